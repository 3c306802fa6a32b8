#include "frontend/login_scene.h"

#include "frontend/register.h"
#include "frontend/scene_kit.h"
#include "services/game_constants.h"

namespace velmora {

void LoginScene::Start() {
  if (audioSource) audioSource->clip = "click";
  if (Element* back = engine().Find(kBackButton))
    if (auto* b = back->Get<Button>()) b->AddListener([this] { BackBtn(); });
}

void LoginScene::Update(float) {
  if (engine().BackKeyDown()) BackBtn();
}

void LoginScene::BackBtn() {
  if (Register::isSoundPlaying && audioSource) audioSource->Play();
  engine().LoadScene(GameConstants::REGISTER_SCENE);
}

void BuildLoginScene(Engine& engine) {
  namespace colors = kit::colors;
  kit::AddPersistentManagers(engine);
  Element* canvas = kit::Canvas(engine, "LoginCanvas");
  kit::Backdrop(canvas);
  Element* logo = kit::Picture(canvas, "LoginLogo", "ui/splash_logo", {0, 560}, {560, 420});
  logo->Get<Image>()->raycastTarget = false;
  Element* panel = kit::Panel(canvas, "LoginPanel", {0, -120}, {900, 640});
  Element* icon = kit::Picture(panel, "LoginIcon", "icons/profile", {0, 200}, {140, 140});
  icon->Get<Image>()->color = colors::kSecondary;
  icon->Get<Image>()->raycastTarget = false;
  kit::Label(panel, "LoginTitle", "Login", {0, 70}, {800, 110}, 80, colors::kInk);
  const Color muted{0.42f, 0.38f, 0.55f, 1};
  kit::Label(panel, "LoginText", "Signing in is not available yet.", {0, -40}, {800, 60}, 38, muted)
      ->Get<Text>()
      ->bold = false;
  kit::Label(panel, "LoginText2", "Play as a guest!", {0, -95}, {800, 60}, 38, muted)->Get<Text>()->bold = false;
  kit::TextButton(panel, LoginScene::kBackButton, "BACK", {0, -220}, {480, 130}, colors::kPrimary, "icons/back");
  Element* manager = engine.CreateRoot("LoginManager");
  auto* controller = manager->Add<LoginScene>();
  controller->audioSource = manager->Add<AudioSource>();
}

}  // namespace velmora

#pragma once
// The log-in scene's controller: signs a player in with user name and password, leads to a new
// account or in as a guest, and resets a forgotten password with a token from the support team.
#include <array>
#include <string>

#include "frontend/online_account.h"
#include "platform/element.h"
#include "platform/sprite.h"

namespace velmora {

class AudioSource;
class CanvasGroup;

class LoginScene : public Component {
 public:
  AudioSource* audioSource = nullptr;  // the click
  // The eye's pictures: 0 while the password is masked, 1 while it is shown.
  std::array<Sprite, 2> passwordEye_sprites{Sprite::FromPath("icons/eye_off"), Sprite::FromPath("icons/eye")};
  int passwordEye_spriteCheck = 0;

  void Start() override;
  // The back key leaves the uppermost panel, or the scene.
  void Update(float dt) override;
  bool NeedsFrames() const override { return false; }  // the back key wakes the loop

  // Handlers, one per control.
  void LoginBtn();
  void LoginPasswordEyeBtn();
  void CreateOneBtn();
  void BackBtn();
  void PlayAsGuestBtn();
  void PlayAsGuestCanvasBackBtn();
  void GuestImageBtn();
  void DefaultPicturesCanvasBackBtn();
  void PlayAsGuestContinueBtn();
  void ForgetPasswordBtn();
  void ForgetPasswordBackBtn();
  void ForgetPasswordContinueBtn();
  void ResetPasswordBackBtn();
  void ResetPasswordContinueBtn();

 private:
  void Click();
  void Connect(const std::string& control, void (LoginScene::*handler)());
  void SetMainScreenTaps(bool on);
  void ChooseDefaultPicture(size_t index);
  void SignedIn(const ServiceReply& reply, const std::string& button, const std::string& caption);

  CanvasGroup* mainCanvas_ = nullptr;
  bool busy_ = false;  // a sign-in is waiting for its answer
  AnswerGuard guard_;
};

}  // namespace velmora

#pragma once
// The onboarding scene's controller and the process-wide state it owns. The player enters as a
// guest with a name and one of twelve pictures; the screen also holds a registration form, an
// exit dialog, a link to the log-in scene and three cross-promotion buttons.
#include <array>
#include <cstdint>
#include <string>

#include "frontend/online_account.h"
#include "platform/element.h"
#include "platform/sprite.h"

namespace velmora {

class AudioSource;
class CanvasGroup;
class Image;
class InputField;

class Register : public Component {
 public:
  // Prefix of the per-user preference keys. Nothing assigns it, so per-user keys are bare.
  static std::string userId;
  // The current game id of the menus: "Velmora" or "SnakesAndLadder".
  static std::string Game;
  // The sound-effects switch; every click and effect sound plays only while it is on.
  static bool isSoundPlaying;
  static std::string GuestName;
  // The guest's picture as the guest picture element showed it at Continue (the element itself
  // goes with the scene); the first default picture until a guest continues.
  static Sprite guestImage;
  // The guest came through this screen in this run: the menus show the guest's name and picture.
  static bool RegisterScreen;

  // The exit dialog was opened by the back key.
  bool isExitCanvasEnabled = false;
  // 0 = the password is masked, 1 = it is shown.
  int32_t passwordEye_spriteCheck = 0;
  // The eye's pictures: 0 while the password is masked, 1 while it is shown.
  std::array<Sprite, 2> passwordEye_sprites{Sprite::FromPath("icons/eye_off"), Sprite::FromPath("icons/eye")};
  // The click of the screen's buttons.
  AudioSource* audioSource = nullptr;

  void Start() override;
  // Polls the back key (the escape key on the desktop).
  void Update(float dt) override;
  bool NeedsFrames() const override { return false; }  // the back key wakes the loop

  // Handlers, one per control.
  void PlayAsGuestBtn();
  void PlayAsGuestCanvasBackBtn();
  void GuestImageBtn();
  void DefaultPic01();
  void DefaultPic02();
  void DefaultPic03();
  void DefaultPic04();
  void DefaultPic05();
  void DefaultPic06();
  void DefaultPic07();
  void DefaultPic08();
  void DefaultPic09();
  void DefaultPic10();
  void DefaultPic11();
  void DefaultPic12();
  void DefaultPicturesCanvasBackBtn();
  void PlayAsGuestContinueBtn();
  void PasswordEye();
  // Submits the registration form; success signs the player in and opens the start menu.
  void RegisterBtn();
  void RegisterExitBtn();
  void ExitCanvasYesButton();
  void ExitCanvasNoButton();
  void AlreadyHaveAnAccount();
  void MoreGame1Btn();
  void MoreGame2Btn();
  void MoreGame3Btn();
  // The back key: opens the exit dialog over the main screen once.
  void BackKeyBtn();

 private:
  void Click();
  void ChooseDefaultPicture(int index);
  void SetMainScreenTaps(bool on);
  void Connect(const std::string& control, void (Register::*handler)());

  CanvasGroup* mainCanvas_ = nullptr;
  Element* loginStatusCanvas_ = nullptr;
  Element* guestCanvas_ = nullptr;
  Element* defaultImagesCanvas_ = nullptr;
  Element* exitCanvas_ = nullptr;
  Image* guestImage_ = nullptr;
  InputField* guestName_ = nullptr;
  Element* passwordObject_ = nullptr;
  InputField* password_ = nullptr;
  Image* passwordEye_ = nullptr;
  bool registering_ = false;  // a registration is waiting for its answer
  AnswerGuard guard_;
};

}  // namespace velmora

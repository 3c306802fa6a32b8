#pragma once
// The start menu's controller and the process-wide state it owns. Both start menus ("Start
// Menu" for Ludo, "Start Menu SAL" for Snakes and Ladders) run it; it looks its elements up
// by name and leaves out what a scene lacks (the game switch of the other scene).
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "frontend/online_account.h"
#include "platform/animation.h"
#include "platform/element.h"
#include "platform/sprite.h"
#include "platform/ui.h"
#include "services/rewards.h"

namespace velmora {

class StartMenu : public Component {
 public:
  // The player is a guest: true from process start until a sign-in (or a session kept from an
  // earlier run) clears it; a log-out sets it again.
  static bool playAsGuest;
  // Raised by the coin-room service when opponents are found.
  static bool startGame;
  // The source picture of the profile; nothing fills it yet, so it stays empty.
  static Texture texture;
  // The chosen profile picture as Base64 text; "None" from every scene start on.
  static std::string displayImage_string;
  // The main canvas and the profile-box picture of the live start menu; bound at each scene
  // start, null while no start menu is open.
  static CanvasGroup* main_canvas;
  static Image* displayImage;

  // The share message.
  std::string subject = "Get Velmora Now for free! and play with you friends";
  std::string body = "Actual text (Link)";
  // Picture 0 = switched on, picture 1 = switched off.
  std::array<Sprite, 2> music_sprites{Sprite::FromPath("icons/music_on"), Sprite::FromPath("icons/music_off")};
  std::array<Sprite, 2> sound_sprites{Sprite::FromPath("icons/sound_on"), Sprite::FromPath("icons/sound_off")};
  // The click sound, the result dialog's sound and the turning wheel's.
  AudioSource* audioSource = nullptr;
  AudioSource* dialogSource = nullptr;
  AudioSource* spinSource = nullptr;

  // Reward state, put back at every scene start. `getOneMoreSpin` mirrors a claimed extra
  // spin that is waiting; `ADCoins` the advert bonus waiting to be collected.
  int dailyBonusCoins = 0;
  bool getOneMoreSpin = false;
  int ADCoins = 0;
  // The prize wheel turns at least this long and at most kSpinMaxSeconds (whole seconds),
  // and the result shows this long after it stops.
  static constexpr int kSpinMinSeconds = 4, kSpinMaxSeconds = 7;
  static constexpr float kResultDelaySeconds = 1.5f;

  // Scene start, part one (every element exists) and part two (after every part one).
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  // Ticks the waiting time for the next free spin once a second.
  void Update(float dt) override;
  // The waiting time ticks by the clock: a timed task wakes the screen twice a second for it.
  bool NeedsFrames() const override { return false; }

  // Handlers, one per control.
  void PlayBtn();
  void SettingsBtn();
  void SettingsBackBtn();
  void SettingsEditProfileBtn();
  void EditProfileBakcBtn();
  void EditProfileUserImageBtn();
  void EditProfileContinueBtn();
  void ProfileBoxBtn();
  void StatsBackBtn();
  void GameRulesBtn();
  void GameRulesBackBtn();
  void SoundBtn();
  void MusicBtn();
  void RegisterYourAccountBtn();
  // Ends the session on the game service and on this device; the onboarding screen opens.
  void LogOutBtn();
  void ExitBtn();
  void ExitNoBtn();
  void ExitYesBtn();
  void LudoToSalBtn();
  void SalToLudoBtn();
  void OnAndroidTextSharingClick();
  void RateUs();
  void MoreGamesButton();
  // The reward controls: a guest is refused with a notice.
  void SpinBtn();
  void SpinCanvasSpinBtn();
  void SpinCanvasBackBtn();
  void GetSpinByWatchingAdBtn();
  void AdBtn();
  void DailyBonus();
  void DailyBonusOkBtn();
  void SpinWinDialogOkButton();
  void SpinWinDialogBtn();
  void WatchAdBonusOkBtn();
  // The wheel comes to rest on the spin's prize and credits show; the result follows.
  void StopSpinWheel(const SpinOutcome& outcome);
  void spinWinDialogEnumerator();
  // Where the reward answers come from: the game service when one is set, else this device.
  IRewards& rewards();
  // The waiting time for the next free spin ("HH:MM:SS", or "---" while one is there).
  std::string WaitingTimeText() const;

  // Name, country, coins and picture from the store into every text that shows them.
  void LoadPlayerData();

  // The profile picture's forms: a picture in memory, Base64 text of a PNG file, JPEG bytes.
  // PNG of the picture as Base64; the empty text when there is no such picture.
  static std::string Texture2DToBase64(const Texture& texture);
  // A new picture (ARGB32, drawn with the nearest pixel) from Base64 text of a PNG or JPEG
  // file; no picture (an invalid texture) for any text that is not that. The caller owns it:
  // PictureBank::Release gives it back.
  static Texture Base64ToTexture2D(const std::string& encodedData);
  // The size a PNG header gives (the low 16 bits of each side); false when there are fewer
  // than 24 bytes.
  static bool GetImageSize(const std::vector<uint8_t>& imageData, int& width, int& height);
  // The unsigned 16-bit big-endian number at `offset`; -1 when the data ends before it.
  static int ReadInt(const std::vector<uint8_t>& imageData, size_t offset);
  // A readable copy (RGBA32) of any picture; no picture when the source cannot be read.
  static Texture duplicateTexture(const Texture& source);

  // The twelve pictures a profile may take instead of one of its own.
  static constexpr int kDefaultPictures = 12;
  // The side of a profile picture made from a file.
  static constexpr int kPictureSide = 256;
  // A file dropped on the window while the profile is being edited becomes its picture.
  void OnFileDrop(const std::string& path) override;
  // Picks default picture `index` (0-11) in the edit-profile dialog.
  void EditProfileDefaultPictureBtn(int index);

 private:
  void Click();
  void Cover(Element* dialog);
  void Uncover(Element* dialog);
  void Show(Element* e, bool on);
  void SetText(Element* e, const std::string& text);
  void Connect(const std::string& control, void (StartMenu::*handler)());
  void ShowGuestOrPlayer();
  void FillCounters();
  void ShowSwitchStates();
  Element* Find(const std::string& name) const;

  void RefreshRewards(bool offerWaiting);
  void ShowProfilePicture(const Sprite& picture);
  void LoadStoredPicture();
  void SaveChosenPicture();
  void DiscardChosenPicture();
  void PreviewPicture(const Sprite& picture);
  // The default picture chosen in the open edit-profile dialog, -1 for none.
  int chosenDefault_ = -1;
  void ShowBalance(int32_t coins);
  void SetWheelAngle(float degrees);
  void ShowSpinResult(int prizeIndex);
  // Guards callbacks that may come after the scene is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<LocalRewards> local_;
  bool freeSpin_ = false;
  std::string statusDate_;
  long shownSecond_ = -1;
  int tickTask_ = 0;
  float tickDue_ = 0;  // engine time the tick task is due at
  bool resultPending_ = false;

  CanvasGroup* boundCanvas_ = nullptr;
  Image* boundPicture_ = nullptr;
  bool savingProfile_ = false;  // a profile change is waiting for the service's answer
  AnswerGuard guard_;
};

}  // namespace velmora

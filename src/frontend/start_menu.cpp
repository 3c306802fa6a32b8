/*
 * Drives the start menu of both games: controls are found by name, filled from the device's
 * database and connected to the handlers that open dialogs, save settings and change scenes. Awake
 * binds and fills everything first; Start then resets the reward fields and asks for the current
 * rewards. Names that a scene lacks are skipped, which lets one class serve both layouts, while
 * Register::Game tells which game is current. An open dialog keeps the main canvas from taking
 * input, and moving between settings, profile and rules keeps it locked until the last dialog
 * closes. The static canvas and picture pointers are valid only while the scene that bound them
 * lives.
 */
#include "frontend/start_menu.h"

#include <charconv>

#include "frontend/account_forms.h"
#include "frontend/game_rules_text.h"
#include "frontend/music.h"
#include "frontend/register.h"
#include "frontend/show_toast.h"
#include "frontend/start_menu_layout.h"
#include "frontend/store_pages.h"
#include "platform/engine.h"
#include "rules/player_activation.h"
#include "services/ads_controller.h"
#include "services/database.h"
#include "services/game_constants.h"

namespace velmora {

// Static, so the choice between guest and player survives the scene changes that destroy and
// rebuild this component.
bool StartMenu::playAsGuest = true;
bool StartMenu::startGame = false;
Texture StartMenu::texture;
std::string StartMenu::displayImage_string = "None";
CanvasGroup* StartMenu::main_canvas = nullptr;
Image* StartMenu::displayImage = nullptr;

namespace {

using GC = GameConstants;

// A balance text as the store takes it: a decimal integer, 0 for anything else.
int32_t ParseCoins(const std::string& text) {
  int32_t value = 0;
  // from_chars takes no leading space or plus sign and reports overflow as an error. It stops
  // quietly at the first odd character, so the end check is what turns "1,250" into 0 and not 1;
  // "" and "3000000000" fail on the error code.
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (err != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

void ShowGameAd() {
  // Without an ads controller this does nothing, so handlers can call it unconditionally.
  if (AdsController* ads = AdsController::Instance()) ads->ShowInterstitialGameAd();
}

}  // namespace

Element* StartMenu::Find(const std::string& name) const { return engine().Find(name); }

// Accepts null so that the result of Find can be passed straight in; SetText does the same.
void StartMenu::Show(Element* e, bool on) {
  if (e) e->SetActive(on);
}

// Fills whichever of the two components the element has, so callers need not know whether a name
// is shown as a label or in an editable field.
void StartMenu::SetText(Element* e, const std::string& text) {
  if (!e) return;
  if (auto* t = e->Get<Text>()) t->text = text;
  if (auto* f = e->Get<InputField>()) f->text = text;
}

void StartMenu::Click() {
  // The flag is read at each click, so the sound switch takes effect from the next one.
  if (Register::isSoundPlaying && audioSource) audioSource->Play();
}

// Locks the menu before the dialog appears, so buttons underneath cannot be pressed. Each Cover
// needs an Uncover, or another step that makes the canvas interactable again, before the menu can
// be used.
void StartMenu::Cover(Element* dialog) {
  if (main_canvas) main_canvas->interactable = false;
  Show(dialog, true);
}

void StartMenu::Uncover(Element* dialog) {
  if (main_canvas) main_canvas->interactable = true;
  Show(dialog, false);
}

// The listener keeps this object's address, so the button must not fire after the component is
// gone. Handlers that need an argument cannot go through here.
void StartMenu::Connect(const std::string& control, void (StartMenu::*handler)()) {
  Element* e = Find(control);
  if (!e) return;  // a control this scene does not have
  if (auto* b = e->Get<Button>()) b->AddListener([this, handler] { (this->*handler)(); });
}

void StartMenu::Awake() {
  Element* canvas = Find(GC::START_MENU_CANVAS_MAIN);
  main_canvas = canvas ? canvas->Get<CanvasGroup>() : nullptr;
  Element* picture = Find(GC::START_MENU_DISPLAY_IMAGE);
  displayImage = picture ? picture->Get<Image>() : nullptr;
  // Records what this instance bound, so that OnDestroy can tell its own references from those of
  // a newer menu.
  boundCanvas_ = main_canvas;
  boundPicture_ = displayImage;

  // The prize wheel rests hidden until a signed-in player opens it.
  if (Element* wheel = Find(GC::SPIN_ANIM)) {
    if (auto* anim = wheel->Get<Animator>()) anim->Stop();
    wheel->SetActive(false);
  }

  // The data is loaded before the guest view is applied: ShowGuestOrPlayer hides the account's
  // statistics for a guest and puts the guest's picture over the one already there.
  LoadPlayerData();
  FillCounters();
  ShowGuestOrPlayer();
  ShowSwitchStates();

  if (Element* rules = Find(menus::kRulesText)) SetText(rules, GameRulesText::Rules(Register::Game));
  if (Element* title = Find(menus::kRulesTitle)) SetText(title, GameRulesText::Title(Register::Game));

  Connect(GC::START_MENU_PLAY_BUTTON, &StartMenu::PlayBtn);
  Connect(GC::SETTINGS_BUTTON, &StartMenu::SettingsBtn);
  Connect(GC::SETTINGS_CANVAS_BACK_BUTTON, &StartMenu::SettingsBackBtn);
  Connect(GC::SETTINGS_CANVAS_EDIT_PROFILE_BUTTON, &StartMenu::SettingsEditProfileBtn);
  Connect(GC::EDIT_PROFILE_CANVAS_BACK_BUTTON, &StartMenu::EditProfileBakcBtn);
  Connect(GC::EDIT_PROFILE_CANVAS_USER_IMAGE_BUTTON, &StartMenu::EditProfileUserImageBtn);
  Connect(GC::EDIT_PROFILE_CANVAS_CONTINUE_BUTTON, &StartMenu::EditProfileContinueBtn);
  // Added by hand because the handler needs the picture's index. The index is captured by value,
  // so each button keeps its own number after the loop has moved on.
  for (int i = 0; i < kDefaultPictures; ++i) {
    if (Element* e = Find(menus::DefaultPictureButton(i))) {
      if (auto* b = e->Get<Button>()) b->AddListener([this, i] { EditProfileDefaultPictureBtn(i); });
    }
  }
  Connect(GC::START_MENU_PROFILE_BOX_BUTTON, &StartMenu::ProfileBoxBtn);
  Connect(GC::START_MENU_STATS_CANVAS_BACK_BUTTON, &StartMenu::StatsBackBtn);
  Connect(GC::GAME_RULES_BUTTON, &StartMenu::GameRulesBtn);
  Connect(GC::GAME_RULES_CANVAS_BACK_BUTTON, &StartMenu::GameRulesBackBtn);
  Connect(GC::SOUND_BUTTON, &StartMenu::SoundBtn);
  Connect(GC::MUSIC_BUTTON, &StartMenu::MusicBtn);
  Connect(GC::SETTINGS_CANVAS_REGISTER_ACCOUNT_BUTTON, &StartMenu::RegisterYourAccountBtn);
  Connect(GC::LOG_OUT_BUTTON, &StartMenu::LogOutBtn);
  Connect(GC::EXIT_BUTTON, &StartMenu::ExitBtn);
  Connect(GC::EXIT_CANVAS_NO_BUTTON, &StartMenu::ExitNoBtn);
  Connect(GC::EXIT_CANVAS_YES_BUTTON, &StartMenu::ExitYesBtn);
  Connect(GC::LUDO_TO_SAL_BUTTON, &StartMenu::LudoToSalBtn);
  Connect(GC::SAL_TO_LUDO_BUTTON, &StartMenu::SalToLudoBtn);
  Connect(GC::START_MENU_SHARE_BUTTON, &StartMenu::OnAndroidTextSharingClick);
  Connect(GC::START_MENU_RATE_BUTTON, &StartMenu::RateUs);
  Connect(GC::MORE_GAMES_BUTTON, &StartMenu::MoreGamesButton);
  Connect(GC::START_MENU_SPIN_BUTTON, &StartMenu::SpinBtn);
  Connect(GC::SPIN_CANVAS_SPIN_BUTTON, &StartMenu::SpinCanvasSpinBtn);
  Connect(GC::SPIN_CANVAS_BACK_BUTTON, &StartMenu::SpinCanvasBackBtn);
  Connect(GC::GET_SPIN_BY_WATCHING_AD_BUTTON, &StartMenu::GetSpinByWatchingAdBtn);
  Connect(GC::START_MENU_AD_BUTTON, &StartMenu::AdBtn);
  Connect(GC::CANVAS_DAILY_BONUS_OK_BUTTON, &StartMenu::DailyBonusOkBtn);
  Connect(GC::SPIN_WIN_DIALOG_OK_BUTTON, &StartMenu::SpinWinDialogOkButton);
  Connect(GC::CANVAS_WATCH_AD_BONUS_OK_BUTTON, &StartMenu::WatchAdBonusOkBtn);
}

// The reward fields are cleared before the requests below, so values from those requests are not
// wiped afterwards. The daily bonus is asked for only in a scene that has its dialog.
void StartMenu::Start() {
  displayImage_string = "None";
  dailyBonusCoins = 0;
  getOneMoreSpin = false;
  ADCoins = 0;
  if (Find(GC::CANVAS_DAILY_BONUS)) DailyBonus();
  // A spin credited while the app was stopped shows its result now, and a granted advert
  // bonus waits for its collection.
  RefreshRewards(true);
}

// When the next scene's menu has already bound its own canvas and picture, the pointers differ
// from the recorded ones and are left alone; clearing them regardless would cut off the new menu.
void StartMenu::OnDestroy() {
  alive_.reset();
  // The class-level references must not outlive the scene they point into.
  if (main_canvas == boundCanvas_) main_canvas = nullptr;
  if (displayImage == boundPicture_) displayImage = nullptr;
}

// Runs at start-up and again after a profile is saved, and writes the same values to the menu box,
// the statistics and the profile dialog so that the three agree. A player without a stored country
// gets an empty text.
void StartMenu::LoadPlayerData() {
  const std::string name = Database::GetPlayerDisplayName(Register::userId);
  const std::string country = Database::GetPlayerCountryName(Register::userId).value_or("");
  const std::string coins = std::to_string(Database::GetPlayerCoins(Register::userId));
  SetText(Find(GC::EDIT_PROFILE_CANVAS_DISPLAY_NAME), name);
  SetText(Find(GC::START_MENU_STATS_CANVAS_DISPLAY_NAME), name);
  SetText(Find(GC::START_MENU_STATS_CANVAS_COUNTRY_NAME), country);
  SetText(Find(GC::START_MENU_STATS_CANVAS_NO_OFCOINS), coins);
  SetText(Find(GC::START_MENU_DISPLAY_NAME), name);
  SetText(Find(GC::START_MENU_COUNTRY_NAME), country);
  SetText(Find(GC::START_MENU_NO_OF_COINS), coins);

  // The flags follow the stored country; with none they stay empty.
  for (const std::string& flag : {GC::START_MENU_COUNTRY_IMAGE, GC::START_MENU_STATS_CANVAS_COUNTRY_IMAGE}) {
    if (Element* e = Find(flag)) {
      if (auto* img = e->Get<Image>()) {
        img->sprite = country.empty() ? Sprite() : Database::LoadCountryImage(country);
        // Set in both directions because this method runs more than once, and a country stored in
        // the meantime has to make the flag visible again.
        img->color.a = country.empty() ? 0.0f : 1.0f;
      }
    }
  }

  LoadStoredPicture();
}

void StartMenu::FillCounters() {
  const std::string& u = Register::userId;
  // Covers the counters of both games; SetText ignores the ones this scene has no element for. The
  // pairs hold references to the name constants, so a temporary string must not be put in the
  // list.
  const std::pair<const std::string&, int32_t> counters[] = {
      {GC::START_MENUVS_COMPUTER_WIN, Database::getVsComputerWins(u)},
      {GC::START_MENUVS_COMPUTER_LOSE, Database::getVsComputerLoses(u)},
      {GC::START_MENUVS_MULTIPLAYER_WIN, Database::getVsMultiplayerWins(u)},
      {GC::START_MENUVSMULTIPLAYER_LOSE, Database::getVsMultiplayerLoses(u)},
      {GC::START_MENU_VS_COMPUTER_WIN_SAL, Database::getVsComputerWinsSAL(u)},
      {GC::START_MENU_VS_COMPUTER_LOSE_SAL, Database::getVsComputerLosesSAL(u)},
      {GC::START_MENU_VS_MULTIPLAYER_WIN_SAL, Database::getVsMultiplayerWinsSAL(u)},
      {GC::START_MENU_VS_MULTIPLAYER_LOSE_SAL, Database::getVsMultiplayerLosesSAL(u)},
  };
  for (const auto& [element, value] : counters) SetText(Find(element), std::to_string(value));
}

void StartMenu::ShowGuestOrPlayer() {
  const std::string boxTexts[] = {GC::START_MENU_DISPLAY_NAME, GC::START_MENU_COUNTRY_NAME, GC::START_MENU_NO_OF_COINS,
                                  GC::START_MENU_COUNTRY_IMAGE};
  const std::string statsTexts[] = {GC::START_MENU_STATS_CANVAS_DISPLAY_NAME, GC::START_MENU_STATS_CANVAS_COUNTRY_NAME,
                                    GC::START_MENU_STATS_CANVAS_NO_OFCOINS, GC::START_MENU_STATS_CANVAS_COUNTRY_IMAGE,
                                    GC::START_MENU_STATS_COIN_IMAGE};
  // The guest branch returns early and leaves the edit, log-out and register buttons as the scene
  // laid them out; only the player branch below sets whether they accept input.
  if (playAsGuest) {
    Show(Find(GC::START_MENU_COIN_IMAGE), false);
    for (const std::string& n : statsTexts) Show(Find(n), false);
    Show(Find(GC::START_MENU_GUEST_TEXT), true);
    // Without this flag the guest text and pictures stay as they already are, and no guest name is
    // filled in.
    if (Register::RegisterScreen) {
      SetText(Find(GC::START_MENU_GUEST_TEXT), Register::GuestName);
      const Sprite guest = menus::GuestPicture();
      if (displayImage) displayImage->sprite = guest;
      if (Element* stats = Find(GC::START_MENU_STATS_CANVAS_DISPLAY_IMAGE)) {
        if (auto* img = stats->Get<Image>()) img->sprite = guest;
      }
    }
    // A guest has no statistics to open.
    if (Element* box = Find(GC::START_MENU_PROFILE_BOX_BUTTON)) {
      if (auto* b = box->Get<Button>()) b->interactable = false;
    }
    return;
  }
  for (const std::string& n : boxTexts) Show(Find(n), true);
  Show(Find(GC::START_MENU_COIN_IMAGE), true);
  for (const std::string& n : statsTexts) Show(Find(n), true);
  Show(Find(GC::START_MENU_GUEST_TEXT), false);
  // Not being a guest is not the same as being signed in: a player known only to the device can
  // edit the profile and log out here, and can still register an account.
  menus::SetAcceptsInput(Find(GC::SETTINGS_CANVAS_EDIT_PROFILE_BUTTON), true);
  menus::SetAcceptsInput(Find(GC::LOG_OUT_BUTTON), true);
  // A signed-in player already has an account; another one needs a log-out first.
  menus::SetAcceptsInput(Find(GC::SETTINGS_CANVAS_REGISTER_ACCOUNT_BUTTON), !OnlineAccount::SignedIn());
}

void StartMenu::ShowSwitchStates() {
  // The switches open as they were stored; the sound flag agrees with its switch from the
  // first frame on, also when the menu was opened without the onboarding scene before it.
  const std::string sound = Database::GetSoundStatus();
  // "0" counts as on, just like the stored true value; any other text is off. With "0" stored the
  // flag becomes true and the icon takes sprite 0.
  const bool soundOn = sound == "0" || Is(sound, GC::SOUND_PLAYING_TRUE);
  Register::isSoundPlaying = soundOn;
  if (Image* icon = menus::SwitchPicture(engine(), GC::SOUND_BUTTON))
    icon->sprite = sound_sprites[soundOn ? 0 : 1];
  const std::string music = Database::GetMusicStatus();
  // Follows the same rule as the sound, but only the icon is set here; Music::isMusicPlaying keeps
  // its value until the switch is pressed.
  const bool musicOn = music == "0" || Is(music, GC::MUSIC_PLAYING_TRUE);
  if (Image* icon = menus::SwitchPicture(engine(), GC::MUSIC_BUTTON))
    icon->sprite = music_sprites[musicOn ? 0 : 1];
}

// ---- Handlers

void StartMenu::PlayBtn() {
  Click();
  // Only Snakes and Ladders has its own branch; any other value of Register::Game opens the
  // standard main menu.
  engine().LoadScene(Is(Register::Game, GC::SNAKES_AND_LADDER) ? GC::MAIN_MENU_SAL_SCENE : GC::MAINMENU_SCENE);
  ShowGameAd();
}

void StartMenu::SettingsBtn() {
  Click();
  Cover(Find(GC::SETTINGS_CANVAS));
  ShowGameAd();
}

void StartMenu::SettingsBackBtn() {
  Click();
  Uncover(Find(GC::SETTINGS_CANVAS));
}

void StartMenu::SettingsEditProfileBtn() {
  Click();
  Element* boxName = Find(GC::START_MENU_DISPLAY_NAME);
  // Copies the name shown in the menu into the field, so an edit abandoned on an earlier visit
  // does not reappear.
  if (boxName && boxName->Get<Text>()) SetText(Find(GC::EDIT_PROFILE_CANVAS_DISPLAY_NAME), boxName->Get<Text>()->text);
  // Swaps the dialogs with Show, not Uncover, because the main canvas has to stay locked while
  // another dialog takes over. The rules dialog is opened and left in the same way.
  Show(Find(GC::SETTINGS_CANVAS), false);
  Show(Find(GC::EDIT_PROFILE_CANVAS), true);
  // No default picture is chosen yet; 0 cannot mean that, since it is the index of the first one.
  chosenDefault_ = -1;
}

void StartMenu::EditProfileBakcBtn() {
  Click();
  DiscardChosenPicture();
  Show(Find(GC::EDIT_PROFILE_CANVAS), false);
  Show(Find(GC::SETTINGS_CANVAS), true);
}

// Saves in one of two ways. A signed-in player's change goes to the service and the dialog closes
// only when the answer is good; for anyone else the device's database is written at once and the
// dialog closes straight away.
void StartMenu::EditProfileContinueBtn() {
  Click();
  if (OnlineAccount::SignedIn()) {
    // The account's profile lives on the game service: the dialog stays open until the
    // service has taken the change, and the device then shows what the service keeps.
    if (savingProfile_) return;
    // The name is checked before the saving flag is set, so a rejected name leaves the button
    // ready for another try.
    const std::string name = account_forms::FieldText(engine(), GC::EDIT_PROFILE_CANVAS_DISPLAY_NAME);
    if (auto problem = account_forms::CheckDisplayName(name)) {
      ShowToast::MyShowToastMethod(engine(), *problem);
      return;
    }
    Element* countryText = Find(GC::START_MENU_COUNTRY_NAME);
    // Stays unset when the scene has no country text, which differs from an empty text: the latter
    // is passed on as an empty country.
    std::optional<std::string> country;
    if (countryText && countryText->Get<Text>()) country = countryText->Get<Text>()->text;
    // Set before the call, so a second tap is ignored and an answer that comes straight away still
    // finds the flag to clear.
    savingProfile_ = true;
    account_forms::SetBusy(engine(), GC::EDIT_PROFILE_CANVAS_CONTINUE_BUTTON, true, "Save");
    OnlineAccount::UpdateProfile(name, country, guard_([this](const ServiceReply& reply) {
      // Flag and button are released before the result is looked at; otherwise a refused change
      // would leave the open dialog unable to save again.
      savingProfile_ = false;
      account_forms::SetBusy(engine(), GC::EDIT_PROFILE_CANVAS_CONTINUE_BUTTON, false, "Save");
      if (!reply.ok) {
        ShowToast::MyShowToastMethod(engine(), reply.message);
        return;
      }
      // A new picture is kept here and goes to the account as well.
      SaveChosenPicture();
      // Reads the database again after the picture is saved, so the menu box and statistics show
      // the stored profile and not the typed text.
      LoadPlayerData();
      Show(Find(GC::EDIT_PROFILE_CANVAS), false);
      // Settings locked the canvas and the profile dialog took its place, so closing this dialog
      // has to unlock the menu.
      if (main_canvas) main_canvas->interactable = true;
    }));
    return;
  }
  // Reads a label or an input field alike, taking the label when both exist. A missing element
  // gives an empty text.
  auto textOf = [this](const std::string& name) -> std::string {
    Element* e = Find(name);
    if (!e) return {};
    if (auto* t = e->Get<Text>()) return t->text;
    if (auto* f = e->Get<InputField>()) return f->text;
    return {};
  };
  // The save below takes the whole record, balance included, so the balance is read back from its
  // label. LoadPlayerData writes that label with std::to_string, so "1250" comes back as 1250.
  const int32_t balance = ParseCoins(textOf(GC::START_MENU_NO_OF_COINS));
  const std::string name = textOf(GC::EDIT_PROFILE_CANVAS_DISPLAY_NAME);
  const std::string country = textOf(GC::START_MENU_COUNTRY_NAME);
  Database::setPlayerDataInLocalDatabase(name, country, balance, Register::userId);
  SaveChosenPicture();
  LoadPlayerData();
  Show(Find(GC::EDIT_PROFILE_CANVAS), false);
  if (main_canvas) main_canvas->interactable = true;
}

void StartMenu::ProfileBoxBtn() {
  Click();
  Cover(Find(GC::STATR_MENU_STATS_CANVAS));
}

void StartMenu::StatsBackBtn() {
  Click();
  Uncover(Find(GC::STATR_MENU_STATS_CANVAS));
}

void StartMenu::GameRulesBtn() {
  Click();
  Show(Find(GC::SETTINGS_CANVAS), false);
  Show(Find(GC::GAME_RULES_CANVAS), true);
}

void StartMenu::GameRulesBackBtn() {
  Click();
  Show(Find(GC::SETTINGS_CANVAS), true);
  Show(Find(GC::GAME_RULES_CANVAS), false);
}

void StartMenu::SoundBtn() {
  // The click comes first, so switching the sound off still clicks.
  Click();
  Image* icon = menus::SwitchPicture(engine(), GC::SOUND_BUTTON);
  if (!icon) return;
  // The icon itself holds the switch's state: picture 0 is on and 1 is off, as ShowSwitchStates
  // set them. The comparison is by texture, so the two pictures need different textures. Icon,
  // flag and stored value change together, which keeps the next visit to the menu in agreement.
  if (icon->sprite.texture == sound_sprites[0].texture) {
    icon->sprite = sound_sprites[1];
    Register::isSoundPlaying = false;
    Database::SetSoundStatus(GC::SOUND_PLAYING_FALSE);
  } else {
    icon->sprite = sound_sprites[0];
    Register::isSoundPlaying = true;
    Database::SetSoundStatus(GC::SOUND_PLAYING_TRUE);
  }
}

void StartMenu::MusicBtn() {
  // The click follows the sound switch, not the music one, so it is heard even while music is off.
  Click();
  Image* icon = menus::SwitchPicture(engine(), GC::MUSIC_BUTTON);
  if (!icon) return;
  // Works as in SoundBtn: picture 0 means the music was on, so this press turns it off and stores
  // that. Without an icon the method has already returned and nothing changes.
  if (icon->sprite.texture == music_sprites[0].texture) {
    icon->sprite = music_sprites[1];
    Music::isMusicPlaying = false;
    Database::SetMusicStatus(GC::MUSIC_PLAYING_FALSE);
  } else {
    icon->sprite = music_sprites[0];
    Music::isMusicPlaying = true;
    Database::SetMusicStatus(GC::MUSIC_PLAYING_TRUE);
  }
}

void StartMenu::RegisterYourAccountBtn() {
  Click();
  // Goes to the onboarding scene without ending a session, unlike LogOutBtn.
  engine().LoadScene(GC::REGISTER_SCENE);
}

void StartMenu::LogOutBtn() {
  Click();
  // The device forgets the session at once; the service is told as well, and when it cannot
  // be reached the session runs out there by itself.
  OnlineAccount::Logout(nullptr);
  // Until this is set again, a guest's start menu does not fill in the guest name or picture.
  Register::RegisterScreen = false;
  engine().LoadScene(GC::REGISTER_SCENE);
}

void StartMenu::ExitBtn() {
  Click();
  Cover(Find(GC::EXIT_CANVAS));
  ShowGameAd();
}

void StartMenu::ExitNoBtn() {
  Click();
  Uncover(Find(GC::EXIT_CANVAS));
}

void StartMenu::ExitYesBtn() {
  Click();
  // The dialog is closed before quitting, so the menu is usable again when there is no device to
  // quit.
  Uncover(Find(GC::EXIT_CANVAS));
  if (engine().services().device) engine().services().device->Quit();
}

void StartMenu::LudoToSalBtn() {
  Click();
  // Set before the load because the new scene's Awake picks the rules text by it, and PlayBtn
  // later chooses the main menu by it.
  Register::Game = GC::SNAKES_AND_LADDER;
  engine().LoadScene(GC::START_MENU_SAL_SCENE);
  PlayerActivation::canMoveMarker = true;
}

void StartMenu::SalToLudoBtn() {
  Click();
  // Changes together with the scene; with the old value the play button of the new menu would open
  // the other game's main menu.
  Register::Game = GC::VELMORA;
  engine().LoadScene(GC::STARTMENU_SCENE);
}

// The subject and body are read when the delayed call runs, not at the moment of the tap.
void StartMenu::OnAndroidTextSharingClick() {
  // No click; the share sheet opens once the current frame is on screen.
  engine().After(&element(), 0, [this] { ShareSheet::Share(engine(), subject, body); });
}

// Like MoreGamesButton, opens its store page without a click sound and without locking the menu.
void StartMenu::RateUs() { StorePages::Open(engine(), StorePages::AppPage()); }

void StartMenu::MoreGamesButton() { StorePages::Open(engine(), StorePages::DeveloperPage()); }

}  // namespace velmora

#pragma once
// The main menu's controller and the process-wide state it owns. Both main menus ("Main
// Menu" for Ludo, "Main Menu SAL" for Snakes and Ladders) run it: it fixes how the next match
// is played (against the computer, or people passing the device, with seats, colours and
// names) and, for a signed-in player, picks a coin room and waits for opponents.
#include <array>
#include <string>

#include "frontend/online_account.h"
#include "platform/animation.h"
#include "platform/element.h"
#include "platform/sprite.h"
#include "platform/ui.h"

namespace velmora {

class MainMenu : public Component {
 public:
  // Seat names for the next match, seat 0 first.
  static std::string player1Name, player2Name, player3Name, player4Name;
  // The last coin room chosen: its stake and seat count.
  static int matchCost;
  static int roomForPlayers;
  // Seconds left in the running search for opponents, and whether one runs.
  static float timeLeftToSearchPlayer;
  static bool isSearchingForPlayer;

  // Which button opened the player-count panel: 1 = against the computer, 0 = pass and play.
  int checkClick = 0;
  // Seat count and colour of seat 0 for a match against the computer.
  int playWithComputer_players = 2;
  std::string playWithComputer_color = "Red";
  // Taps on the hidden control in this visit.
  int loopHoleCount = 0;
  // Index 0 = marked, index 1 = unmarked.
  std::array<Sprite, 2> checkBox_sprite{Sprite::FromPath("ui/check"), Sprite::FromPath("ui/checkbox_off")};
  // The click sound.
  AudioSource* audioSource = nullptr;

  void Awake() override;
  void Update(float dt) override;
  // The search countdown ticks, and a match found by the service starts, only in frames.
  bool NeedsFrames() const override;
  // Going to the background and back. The match goes on, and nothing is stored: the day of
  // the daily bonus is the bonus's own to write, so leaving the app for a moment never
  // offers it a second time.
  void OnApplicationPause(bool paused) override;

  // Handlers, one per control.
  void MainMenuBackBtn();
  void PlayWithComputerBtn();
  void LocalMultiplayerBtn();
  void OnlineMultiplayerBtn();
  void LocalMultiplayer2PlayersBtn();
  void LocalMultiplayer3PlayersBtn();
  void LocalMultiplayer4PlayersBtn();
  void LocalMultiplayerBackBtn();
  void PlayWithComputerBtn1();
  void PlayWithComputerBtn2();
  void PlayWithComputerBtn3();
  void PlayWithComputerBtn4();
  void PlayWithComputerPlayBtn();
  // The level of the computer seats (Ludo), kept in the preferences store.
  void PlayWithComputerClassicBtn();
  void PlayWithComputerExpertBtn();
  // The level of every seat of the next computer match: seat 0 is the player's own, the
  // others play at the stored level.
  static std::array<std::string, 4> ComputerLevels();
  void PlayWithComputerBackBtn();
  void SelectYourColor2PlayersOption1Btn();
  void SelectYourColor2PlayersOption2Btn();
  void SelectYourColor3PlayersOption1Btn();
  void SelectYourColor3PlayersOption2Btn();
  void SelectYourColor2PlayersPlayButton();
  void SelectYouColor3PlayersPlayBtn();
  void SelectYourColor4PlayersPlayBtn();
  void SelectYourColor2PlayersBackBtn();
  void SelectYouColor3PlayersBackBtn();
  void SelectYourColor4PlayersBackBtn();
  void OnlineMultiplayer2PlayersBtn();
  void OnlineMultiplayer4PlayersBtn();
  void OnlineMultiplayerBackBtn();
  void Room2Players(int cost, const std::string& match_key);
  void Room4Players(int cost, const std::string& match_key);
  void MakeMatch(int costOfMatch, const std::string& match);
  void Room2PlayersBackBtn();
  void Room4PlayersBackBtn();
  void PlayAnotherRoomBtn();
  void GetMoreCoinsBtn();
  void ProfileBoxBtn();
  void StatsBackBtn();
  void LoopHoleBtn();
  void CrossPromotionBtn1();
  void CrossPromotionBtn2();
  void CrossPromotionBtn3();

  // Whether a colour or option button shows the marked picture.
  bool IsMarked(const std::string& button) const;

 private:
  void Click();
  Element* Find(const std::string& name) const;
  void Show(const std::string& name, bool on);
  void MainTakesTaps(bool on);
  void Connect(const std::string& control, void (MainMenu::*handler)());
  void Mark(const std::string& button, bool marked);
  void ChoosePlayerCount(int players);
  void ChooseComputerColour(int button);
  void ChooseComputerLevel(const char* level);
  void ShowComputerLevel();
  void ChooseOption(const std::string& chosen, const std::string& other, const std::string& chosenFields,
                    const std::string& otherFields);
  std::string FieldText(const std::string& field) const;
  void ShowProfile();
  void ConnectRooms();
  void EndSearch();
  // Asks the service for a place in the queue of the room searched for.
  void JoinQueue();
  // The back key closes the topmost open panel; false when none is open.
  bool CloseTopmostPanel();
  // The game id a match started here plays: Ludo for "Velmora", Snakes and Ladders otherwise.
  static const std::string& MatchGame();

  AnswerGuard guard_;
  std::string searchKey_;      // the room of the running search
  bool joining_ = false;       // its request waits for an answer
  bool noConnectionTold_ = false;
  float rejoinAt_ = 0;
  bool startingMatch_ = false;  // a match was found and starts in a moment
};

}  // namespace velmora

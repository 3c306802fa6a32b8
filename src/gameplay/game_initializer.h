#pragma once
// The game-play scene's controller: the match settings, the set-up of the table for them (seats,
// colours, board, names, pictures, first turn), the end of a match with its statistics and coin
// prize, the exit dialog and the return to the start menu.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/element.h"
#include "platform/sprite.h"

namespace velmora {

class AudioSource;
class CanvasGroup;
class Dice;
class Image;
class Marker;
class PlayerActivation;
class Text;

// The game-play scene's elements that GameInitializer::LookUp finds by name.
struct GameplaySceneRefs {
  Element* board = nullptr;
  std::array<Element*, 4> player{};
  std::array<Element*, 4> player_image{};
  std::array<std::array<Marker*, 4>, 4> marker{};
  std::array<std::array<Element*, 4>, 4> markerPosition{};
  std::array<std::array<Element*, 4>, 4> markerHome{};
  std::array<Dice*, 4> dice{};
  std::array<Element*, 4> arrow{};
  std::array<Element*, 4> stops{};
  std::array<Image*, 4> progressBox{};
  std::array<Element*, 4> pointsObject{};
  std::array<Text*, 4> points_text{};
  Element* gamePlayCoinsObject = nullptr;
  Text* gamePlayCoins_text = nullptr;
  Element* gameManager = nullptr;
  Element* chat_canvas = nullptr;
  std::array<Element*, 3> playerMessageBox{};  // seats 1, 2, 3
  Element* exitGame_canvas = nullptr;
};

class GameInitializer final : public Component, public GameplaySceneRefs {
 public:
  std::unique_ptr<Component> SaveState() const override { return SavedCopy(*this); }
  // Puts the state back; what LookUp found stays when no element came or went since it looked
  // (see LookUp).
  void RestoreState(const Component& saved) override;
  // --- Match settings, written only by SetGame (the Is... questions below answer from what it
  // set); absent (empty) and 0 before the first call ---
  static std::string Game;
  static std::string GameType;
  static std::string PlayerColor;
  static int NoOfPlayers;
  static void SetGame(const std::string& game, const std::string& gameType, const std::string& color,
                      int noOfPlayers);

  static bool IsSnakesAndLadders();
  static bool IsComputerMatch();
  static bool IsLocalMatch();
  static bool IsCoinRoom();
  // Colour index of a colour id: Red 0, Blue 1, Yellow 2, Green 3; -1 for anything else.
  static int ColourIndex(const std::string& color);
  // Colour index of every seat for the current settings; -1 where the set-up colours nothing.
  static std::array<int, 4> SeatColours();
  // Whether seat `seat` takes part in a match of the current game and seat count.
  static bool SeatInPlay(int seat);

  // --- References that class-level operations need; refreshed by every game-play scene ---
  static Text* Player1Name;
  static Text* Player2Name;
  static Text* Player3Name;
  static Text* Player4Name;
  static CanvasGroup* MainCanvas;
  static Element* EndGame;
  static Element* congratualtionsImage;
  static Text* endGameWinnerText;
  static Element* YouWon;
  static Text* youWonCoinsText;
  static Text* youWonCanvasWin_text;
  static Text* youWonCanvasLose_text;
  static Element* YouLose;
  static Text* youLoseCanvasWin_text;
  static Text* youLoseCanvasLose_text;
  static Element* tapToChat_btn;
  static Text* player2MessageText;
  static Text* player3MessageText;
  static Text* player4MessageText;

  // --- Coin-room state shared with the outside match service ---
  static float fillAmount;       // fill of the turn bar of the seat to move
  static bool player2_out, player3_out, player4_out;  // seat 1, 2 or 3 has left
  static std::string messageToSend;                    // last quick-chat message sent
  static bool player2Message, player3Message, player4Message;

  // Asked for the main full-screen advert whenever a match is left; the advertising service
  // connects itself here. Empty = nothing to show.
  static std::function<void()> requestMainInterstitial;
  // What requestMainInterstitial does unless replaced: asks the running advertising controller.
  static void ShowMainInterstitial();

  // --- Assets given with the scene ---
  std::array<Sprite, 4> ludoBoards;  // by colour index of seat 0
  Sprite salBoard;
  std::array<Sprite, 4> markerSprite;  // by colour index
  AudioSource* diceSource = nullptr;
  AudioSource* diceSix = nullptr;
  AudioSource* markerKill = nullptr;
  AudioSource* markerClear = nullptr;
  AudioSource* alarm = nullptr;
  AudioSource* dialogSource = nullptr;
  AudioSource* markerSource = nullptr;  // a token's step
  AudioSource* clickSource = nullptr;

  bool wasMusicPlaying_before = false;

  void Awake() override;
  void Start() override;
  void Update(float dt) override;
  void OnDestroy() override;
  // Going to the background and back. The match goes on, and nothing is stored: the day of
  // the daily bonus is the bonus's own to write, so leaving the app for a moment never
  // offers it a second time.
  void OnApplicationPause(bool paused) override;
  // Finds the scene's elements by name, once; the other rules components share the result.
  // After a reset that put back the very elements of the scene as they stood when it last
  // looked, with none come or gone since, the names would find the same elements again: what
  // it found is kept, and only the class-level references are set from it again.
  void LookUp();

  // --- Set-up steps, in the order the scene start runs them ---
  void ShowCoinBalance();
  void HideUnusedElements();
  void SetMarkersPosition();
  void SetBoard();
  void SetPlayerNames();
  void SetPlayerImage();
  void SetImageSize();
  void SetPlayerMarker();
  void SetNoOfPlayers();
  void setPlayer();
  void ConnectControls();

  // --- Match end ---
  static void EndGameMethod();
  // The result panel's picture: the trophy for a win at the device, the loss picture otherwise.
  static void ShowResultPicture(bool won);
  static void SetValues_YouWin();
  static void SetValues_YouLose();
  void BackToMenu();
  void ExitGameYesBtn();
  void ExitGameNoBtn();
  void BackButton();
  void OnBackPress();

  // --- Quick chat, as far as a forfeit needs it ---
  void TapToChatBtn();
  void ChatCanvasBackBtn();
  void ChatSendBtn();
  // Closes the chat panel and brings its button back, as its back button does.
  void CloseChatPanel();

  // The live scene controller, or nullptr outside the game-play scene.
  static GameInitializer* current() { return current_; }

 private:
  void Click();
  void OpenExitDialog();
  void LeaveToStartMenu();
  static void PlayDialogSound();
  static void ShowCounter(Text* text, int value);

  static GameInitializer* current_;
  // What SetGame's game and mode are, worked out when it sets them.
  struct Kind {
    bool snakes = false, computer = false, local = false, coinRoom = false;
  };
  static Kind kind_;
  PlayerActivation* activation_ = nullptr;
  bool lookedUp_ = false;
  // The class-level references as LookUp found them, set again after a reset that kept them.
  struct ClassRefs {
    Text* names[4] = {};
    CanvasGroup* mainCanvas = nullptr;
    Element* endGame = nullptr;
    Element* congratualtionsImage = nullptr;
    Text* endGameWinnerText = nullptr;
    Element* youWon = nullptr;
    Text* youWonCoinsText = nullptr;
    Text* youWonCanvasWin_text = nullptr;
    Text* youWonCanvasLose_text = nullptr;
    Element* youLose = nullptr;
    Text* youLoseCanvasWin_text = nullptr;
    Text* youLoseCanvasLose_text = nullptr;
    Element* tapToChat_btn = nullptr;
    Text* messageTexts[3] = {};
  };
  ClassRefs classRefs_;
  void PublishClassRefs() const;
  // Set by RestoreState: the scene was put back by a reset.
  bool restored_ = false;
  // The engine's elements version when LookUp last looked after a reset; -1: not after one.
  long lookedUpAt_ = -1;
  // What LookUp found is kept and the class-level references wait to be set again.
  bool republish_ = false;
};

}  // namespace velmora

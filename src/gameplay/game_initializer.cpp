/*
 * Dresses the game-play scene for the match held in the class-level settings, then runs its
 * dialogs, quick chat and result panels. SetGame has to come before the scene starts, because
 * every set-up step asks the kind flags it stores. Awake finds the elements and publishes
 * class-level pointers to some of them; Start then colours, names and hides the seats and connects
 * the buttons. A computer or local match ends in EndGameMethod, while coin-room results use
 * SetValues_YouWin and SetValues_YouLose. The ways out meet in LeaveToStartMenu, except that a
 * live coin-room match is left through CoinRoomPlay.
 */
#include "gameplay/game_initializer.h"

#include <algorithm>
#include <cstdint>

#include "frontend/main_menu.h"
#include "frontend/music.h"
#include "frontend/register.h"
#include "frontend/show_toast.h"
#include "gameplay/coin_room.h"
#include "gameplay/coin_room_play.h"
#include "gameplay/gameplay_layout.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "rules/check_win.h"
#include "rules/dice.h"
#include "rules/game_controller.h"
#include "rules/marker.h"
#include "rules/player_activation.h"
#include "services/ads_controller.h"
#include "services/database.h"
#include "services/game_constants.h"

namespace velmora {

using GC = GameConstants;

std::string GameInitializer::Game;
std::string GameInitializer::GameType;
std::string GameInitializer::PlayerColor;
int GameInitializer::NoOfPlayers = 0;

// These point into the live scene: PublishClassRefs fills them and OnDestroy sets them back to
// null. An element the scene lacks also leaves null, so check before use.
Text* GameInitializer::Player1Name = nullptr;
Text* GameInitializer::Player2Name = nullptr;
Text* GameInitializer::Player3Name = nullptr;
Text* GameInitializer::Player4Name = nullptr;
CanvasGroup* GameInitializer::MainCanvas = nullptr;
Element* GameInitializer::EndGame = nullptr;
Element* GameInitializer::congratualtionsImage = nullptr;
Text* GameInitializer::endGameWinnerText = nullptr;
Element* GameInitializer::YouWon = nullptr;
Text* GameInitializer::youWonCoinsText = nullptr;
Text* GameInitializer::youWonCanvasWin_text = nullptr;
Text* GameInitializer::youWonCanvasLose_text = nullptr;
Element* GameInitializer::YouLose = nullptr;
Text* GameInitializer::youLoseCanvasWin_text = nullptr;
Text* GameInitializer::youLoseCanvasLose_text = nullptr;
Element* GameInitializer::tapToChat_btn = nullptr;
Text* GameInitializer::player2MessageText = nullptr;
Text* GameInitializer::player3MessageText = nullptr;
Text* GameInitializer::player4MessageText = nullptr;

// Class-level state outlives the scene, so Start puts these back to the same values for each
// match.
float GameInitializer::fillAmount = 0.92f;
bool GameInitializer::player2_out = false;
bool GameInitializer::player3_out = false;
bool GameInitializer::player4_out = false;
std::string GameInitializer::messageToSend;
bool GameInitializer::player2Message = false;
bool GameInitializer::player3Message = false;
bool GameInitializer::player4Message = false;

void GameInitializer::ShowMainInterstitial() {
  if (AdsController* ads = AdsController::Instance()) ads->ShowInterstitialMainAd();
}

// A hook that can be replaced: LeaveToStartMenu calls whatever it holds and skips it when empty.
// The default does nothing without an ads controller.
std::function<void()> GameInitializer::requestMainInterstitial = GameInitializer::ShowMainInterstitial;

GameInitializer* GameInitializer::current_ = nullptr;

namespace {


// Seat name colours by colour index.
const Color kNameColours[4] = {
    {1, 0, 0, 1},                       // red
    {0, 0, 1, 1},                       // blue
    {1, 0.92156863f, 0.015686275f, 1},  // yellow
    {0, 1, 0, 1},                       // green
};

// Snakes and Ladders seats its colours by this table, by colour of seat 0 and seat count.
constexpr int R = 0, B = 1, Y = 2, G = 3;
// The second index is the seat count minus two and the third is the seat; -1 marks a seat nobody
// takes. Blue with three players reads row [1][1], so seats 0 to 2 are blue, yellow and green.
constexpr int kSalColours[4][3][4] = {
    {{R, Y, -1, -1}, {R, B, Y, -1}, {R, B, G, Y}},
    {{B, G, -1, -1}, {B, Y, G, -1}, {B, Y, G, R}},
    {{Y, R, -1, -1}, {Y, R, G, -1}, {Y, R, G, B}},
    {{G, B, -1, -1}, {G, B, Y, -1}, {G, B, Y, R}},
};

Element* FindIn(Engine& engine, const std::string& name) { return engine.Find(name); }

template <class T>
T* ComponentOf(Element* e) {
  return e ? e->Get<T>() : nullptr;
}

// Null when the element is missing as well as when it lacks the component, so callers need a
// single check.
template <class T>
T* FindComponent(Engine& engine, const std::string& name) {
  return ComponentOf<T>(engine.Find(name));
}

void Show(Element* e, bool on) {
  if (e) e->SetActive(on);
}

}  // namespace

// ---- Match settings

void GameInitializer::SetGame(const std::string& game, const std::string& gameType, const std::string& color,
                              int noOfPlayers) {
  Game = game;
  GameType = gameType;
  PlayerColor = color;
  NoOfPlayers = noOfPlayers;
  // The rules ask these many times a frame; the settings change only here.
  kind_.snakes = Is(Game, GC::SNAKES_AND_LADDER);
  // Exact matches against the known names: a game type that is none of the three leaves all three
  // flags false, and the branches for each kind are then skipped.
  kind_.computer = Is(GameType, GC::PLAY_WITH_COMPUTER);
  kind_.local = Is(GameType, GC::LOCAL_MULTIPLAYER);
  kind_.coinRoom = Is(GameType, GC::ONLINE_MULTIPLAYER);
}

GameInitializer::Kind GameInitializer::kind_;

bool GameInitializer::IsSnakesAndLadders() { return kind_.snakes; }
bool GameInitializer::IsComputerMatch() { return kind_.computer; }
bool GameInitializer::IsLocalMatch() { return kind_.local; }
bool GameInitializer::IsCoinRoom() { return kind_.coinRoom; }

// Gives the index used by the colour tables and sprite arrays, or -1 for an unknown name, which
// callers must test before indexing.
int GameInitializer::ColourIndex(const std::string& color) {
  if (Is(color, GC::RED)) return 0;
  if (Is(color, GC::BLUE)) return 1;
  if (Is(color, GC::YELLOW)) return 2;
  if (Is(color, GC::GREEN)) return 3;
  return -1;
}

// Colour index for each seat, with seat 0 taking the player's own colour. Ludo goes round the four
// colours and fills all seats whatever the player count: yellow (2) gives 2, 3, 0, 1. Snakes and
// Ladders reads the table instead: green with four players gives 3, 1, 2, 0. An unknown colour
// gives -1 everywhere.
std::array<int, 4> GameInitializer::SeatColours() {
  std::array<int, 4> colours = {-1, -1, -1, -1};
  const int c = ColourIndex(PlayerColor);
  if (c < 0) return colours;
  if (!IsSnakesAndLadders()) {
    for (int k = 0; k < 4; ++k) colours[k] = (c + k) % 4;
    return colours;
  }
  // Keeps the table index below within its three rows; any other count leaves every seat at -1.
  if (NoOfPlayers < GC::TWO_PLAYERS || NoOfPlayers > GC::FOUR_PLAYERS) return colours;
  for (int k = 0; k < 4; ++k) colours[k] = kSalColours[c][NoOfPlayers - 2][k];
  return colours;
}

// Two players sit at seats 0 and 2 in Ludo but at 0 and 1 in Snakes and Ladders. Three players
// take seats 0 to 2 in both games, and any other count is treated as four. SetNoOfPlayers hides
// seats by the same rule, so the two must change together.
bool GameInitializer::SeatInPlay(int seat) {
  switch (NoOfPlayers) {
    case GC::TWO_PLAYERS: return seat == 0 || seat == (IsSnakesAndLadders() ? 1 : 2);
    case GC::THREE_PLAYERS: return seat >= 0 && seat <= 2;
    default: return seat >= 0 && seat <= 3;
  }
}

// ---- Scene creation and start

void GameInitializer::Awake() {
  current_ = this;
  LookUp();
  for (Element* box : playerMessageBox) Show(box, false);
}

// Puts the saved fields back but spares the next LookUp its search when the element tree has not
// changed since the last one. The found pointers are held aside across RestoreCopy, which would
// otherwise replace them with the saved ones.
void GameInitializer::RestoreState(const Component& saved) {
  // Has to be worked out before RestoreCopy replaces these fields. The look after the first build
  // stores -1, so the first reset always searches again; later resets can keep what they found.
  const bool keep = lookedUp_ && lookedUpAt_ >= 0 && lookedUpAt_ == engine().elementsVersion();
  const GameplaySceneRefs refs = *this;
  const ClassRefs classRefs = classRefs_;
  PlayerActivation* const activation = activation_;
  const long lookedUpAt = lookedUpAt_;
  RestoreCopy(*this, saved);
  // Set after the copy, which would overwrite it. It tells LookUp that the tree is one put back by
  // a reset, whose version is worth remembering.
  restored_ = true;
  if (!keep) return;
  // Assigns only the scene-reference part of this object; the other fields keep the values just
  // restored.
  static_cast<GameplaySceneRefs&>(*this) = refs;
  classRefs_ = classRefs;
  activation_ = activation;
  lookedUpAt_ = lookedUpAt;
  lookedUp_ = true;
  // OnDestroy may have cleared the class-level pointers in the meantime, so the next LookUp has to
  // publish them again although it skips the search.
  republish_ = true;
}

// Copies this object's own cache to the class-level pointers, which lets them be filled again
// without a search. Message texts 0 to 2 belong to players 2 to 4, as the player at this device
// has no speech box.
void GameInitializer::PublishClassRefs() const {
  const ClassRefs& r = classRefs_;
  Player1Name = r.names[0];
  Player2Name = r.names[1];
  Player3Name = r.names[2];
  Player4Name = r.names[3];
  MainCanvas = r.mainCanvas;
  EndGame = r.endGame;
  congratualtionsImage = r.congratualtionsImage;
  endGameWinnerText = r.endGameWinnerText;
  YouWon = r.youWon;
  youWonCoinsText = r.youWonCoinsText;
  youWonCanvasWin_text = r.youWonCanvasWin_text;
  youWonCanvasLose_text = r.youWonCanvasLose_text;
  YouLose = r.youLose;
  youLoseCanvasWin_text = r.youLoseCanvasWin_text;
  youLoseCanvasLose_text = r.youLoseCanvasLose_text;
  tapToChat_btn = r.tapToChat_btn;
  player2MessageText = r.messageTexts[0];
  player3MessageText = r.messageTexts[1];
  player4MessageText = r.messageTexts[2];
}

// Searches once and remembers it; later calls return at once, apart from a pending republish after
// a reset. Whatever is not found stays null and is skipped by the set-up steps.
void GameInitializer::LookUp() {
  if (lookedUp_) {
    if (republish_) {
      republish_ = false;
      PublishClassRefs();
    }
    return;
  }
  lookedUp_ = true;
  Engine& e = engine();
  // Only a look after a reset is kept for the next one: the tree a reset puts back is the same
  // every time, down to the order of the roots.
  lookedUpAt_ = restored_ ? e.elementsVersion() : -1;
  gameManager = FindIn(e, GC::GAME_MANAGER);
  activation_ = gameManager ? gameManager->Get<PlayerActivation>() : nullptr;
  board = FindIn(e, GC::BOARD);
  for (int s = 0; s < 4; ++s) {
    player[s] = FindIn(e, GC::PLAYER[s]);
    stops[s] = FindIn(e, GC::GAMEPLAY_STOPS[s]);
    // A seat's own elements are looked for in its group first.
    auto find = [&](const std::string& name) {
      // Falls back to the whole scene when the seat has no group or the group lacks the name, so
      // an element may also lie outside its seat's group.
      Element* found = player[s] ? e.FindUnder(*player[s], name) : nullptr;
      return found ? found : e.Find(name);
    };
    player_image[s] = find(GC::PLAYER_IMAGE[s]);
    arrow[s] = find(GC::ARROW[s]);
    dice[s] = ComponentOf<Dice>(find(GC::PLAYER_DICE[s]));
    progressBox[s] = ComponentOf<Image>(find(GC::PLAYER_PROGRESS_BOX[s]));
    pointsObject[s] = find(GC::PLAYER_POINTS_OBJECT[s]);
    points_text[s] = ComponentOf<Text>(find(GC::PLAYER_POINTS_TEXT[s]));
    for (int t = 0; t < 4; ++t) {
      marker[s][t] = ComponentOf<Marker>(find(GC::MARKER[s][t]));
      markerPosition[s][t] = find(GC::MARKER_POSITION[s][t]);
      markerHome[s][t] = find(GC::MARKER_HOME[s][t]);
    }
  }
  gamePlayCoinsObject = FindIn(e, GC::GAME_PLAY_COINS);
  gamePlayCoins_text = FindComponent<Text>(e, GC::GAME_PLAY_COINS_TEXT);
  chat_canvas = FindIn(e, GC::CANVAS_CHAT);
  exitGame_canvas = FindIn(e, GC::GAME_PLAY_CANVAS_EXIT_GAME);
  for (int i = 0; i < 3; ++i) playerMessageBox[i] = FindIn(e, GC::PLAYER_MESSAGE_BOX[i]);

  ClassRefs& r = classRefs_;
  r.names[0] = FindComponent<Text>(e, GC::GAME_PLAY_PLAYER_1_NAME);
  r.names[1] = FindComponent<Text>(e, GC::GAME_PLAY_PLAYER_2_NAME);
  r.names[2] = FindComponent<Text>(e, GC::GAME_PLAY_PLAYER_3_NAME);
  r.names[3] = FindComponent<Text>(e, GC::GAME_PLAY_PLAYER_4_NAME);
  r.mainCanvas = FindComponent<CanvasGroup>(e, GC::GAME_PLAY_CANVAS_MAIN);
  r.endGame = FindIn(e, GC::END_GAME_CANVAS);
  r.congratualtionsImage = FindIn(e, GC::END_GAME_CONGRATUALTIONS_IMAGE);
  r.endGameWinnerText = FindComponent<Text>(e, GC::END_GAME_WINNER_TEXT);
  r.youWon = FindIn(e, GC::YOUWON_CANVAS);
  r.youWonCoinsText = FindComponent<Text>(e, GC::YOUWON_CANVAS_COINS_TEXT);
  r.youWonCanvasWin_text = FindComponent<Text>(e, GC::YOUWON_CANVAS_WINS_TEXT);
  r.youWonCanvasLose_text = FindComponent<Text>(e, GC::YOUWON_CANVAS_LOSES_TEXT);
  r.youLose = FindIn(e, GC::YOULOSE_CANVAS);
  r.youLoseCanvasWin_text = FindComponent<Text>(e, GC::YOULOSE_CANVAS_WINS_TEXT);
  r.youLoseCanvasLose_text = FindComponent<Text>(e, GC::YOULOSE_CANVAS_LOSES_TEXT);
  r.tapToChat_btn = FindIn(e, GC::TAP_TO_CHAT_BUTTON);
  r.messageTexts[0] = FindComponent<Text>(e, GC::PLAYER_2_MESSAGE_TEXT);
  r.messageTexts[1] = FindComponent<Text>(e, GC::PLAYER_3_MESSAGE_TEXT);
  r.messageTexts[2] = FindComponent<Text>(e, GC::PLAYER_4_MESSAGE_TEXT);
  PublishClassRefs();
}

// Expects Awake to have run, since the steps below use the pointers found there. The class-level
// match state is cleared first, so nothing carries over from the match before.
void GameInitializer::Start() {
  fillAmount = 0.92f;
  player2_out = player3_out = player4_out = false;
  messageToSend.clear();
  player2Message = player3Message = player4Message = false;

  ShowCoinBalance();
  HideUnusedElements();
  SetMarkersPosition();
  SetBoard();
  SetPlayerNames();
  SetPlayerImage();
  SetPlayerMarker();
  SetNoOfPlayers();
  setPlayer();
  ConnectControls();
  // The flag must be read before it is turned off on the next line: BackToMenu and ExitGameYesBtn
  // use the remembered value to decide whether the music comes back.
  wasMusicPlaying_before = Music::isMusicPlaying;
  Music::isMusicPlaying = false;
}

void GameInitializer::OnDestroy() {
  // If another initializer has become current since, the class-level pointers belong to its scene
  // and clearing them here would break it.
  if (current_ != this) return;
  current_ = nullptr;
  // The class-level references must not outlive the scene they point into.
  Player1Name = Player2Name = Player3Name = Player4Name = nullptr;
  MainCanvas = nullptr;
  EndGame = YouWon = YouLose = congratualtionsImage = tapToChat_btn = nullptr;
  endGameWinnerText = youWonCoinsText = youWonCanvasWin_text = youWonCanvasLose_text = nullptr;
  youLoseCanvasWin_text = youLoseCanvasLose_text = nullptr;
  player2MessageText = player3MessageText = player4MessageText = nullptr;
}

void GameInitializer::Update(float) { OnBackPress(); }

// The balance is read once, at the start; later changes do not reach this text from here.
void GameInitializer::ShowCoinBalance() {
  if (IsCoinRoom() && gamePlayCoins_text)
    gamePlayCoins_text->text = std::to_string(Database::GetPlayerCoins(Register::userId));
}

// Snakes and Ladders plays with token 0 of each seat alone, so tokens 1 to 3 and the stops are
// hidden. The progress bars lose only their picture in computer and local matches; their elements
// stay active.
void GameInitializer::HideUnusedElements() {
  if (IsSnakesAndLadders()) {
    for (auto& seat : marker)
      for (int t = 1; t < 4; ++t)
        if (seat[t]) seat[t]->element().SetActive(false);
    for (Element* stop : stops) Show(stop, false);
  }
  if (IsComputerMatch() || IsLocalMatch()) {
    for (Image* bar : progressBox)
      if (bar) bar->enabled = false;
  }
}

// Snakes and Ladders gives each seat's single token its own waiting place, while position 0 of all
// four seats gets the same local point. Ludo keeps the places set in the scene.
void GameInitializer::SetMarkersPosition() {
  if (!IsSnakesAndLadders()) return;
  const Vec2 yard[4] = {{-120, -240}, {120, -240}, {120, 240}, {-120, 240}};
  for (int s = 0; s < 4; ++s) {
    if (marker[s][0]) marker[s][0]->element().localPosition = yard[s];
    if (markerPosition[s][0]) markerPosition[s][0]->localPosition = {-355, -345};
  }
}

// Snakes and Ladders has one board, while Ludo picks the picture that matches the player's colour.
// Outside coin rooms the Ludo names are tinted in the same rotation as SeatColours: for green (3)
// they become green, red, blue, yellow.
void GameInitializer::SetBoard() {
  Image* picture = board ? board->Get<Image>() : nullptr;
  if (IsSnakesAndLadders()) {
    if (picture) picture->sprite = salBoard;
    return;
  }
  const int c = ColourIndex(PlayerColor);
  if (c < 0) return;
  if (picture) picture->sprite = ludoBoards[c];
  if (IsCoinRoom()) return;
  Text* names[4] = {Player1Name, Player2Name, Player3Name, Player4Name};
  for (int k = 0; k < 4; ++k)
    if (names[k]) names[k]->color = kNameColours[(c + k) % 4];
}

// Takes the names entered in the menu; in a coin room the texts are left alone here.
void GameInitializer::SetPlayerNames() {
  if (!IsComputerMatch() && !IsLocalMatch()) return;
  const std::string* from[4] = {&MainMenu::player1Name, &MainMenu::player2Name, &MainMenu::player3Name,
                                &MainMenu::player4Name};
  Text* names[4] = {Player1Name, Player2Name, Player3Name, Player4Name};
  for (int k = 0; k < 4; ++k)
    if (names[k]) names[k]->text = *from[k];
}

// Coin-room pictures are wider, and those of seats 2 and 3 are turned half round. Size and
// rotation are written in both cases, so no earlier value stays behind.
void GameInitializer::SetImageSize() {
  const bool coinRoom = IsCoinRoom();
  for (int s = 0; s < 4; ++s) {
    Element* pic = player_image[s];
    if (!pic) continue;
    pic->size = coinRoom ? Vec2{75, 70} : Vec2{50, 70};
    pic->localRotation = coinRoom && s >= 2 ? 180.0f : 0.0f;
  }
}

// Size applies to every kind of match, but only computer and local ones use the token's picture as
// the seat's picture.
void GameInitializer::SetPlayerImage() {
  SetImageSize();
  if (!IsComputerMatch() && !IsLocalMatch()) return;
  const std::array<int, 4> colours = SeatColours();
  for (int s = 0; s < 4; ++s) {
    // An index of -1 must not reach the sprite array. Two-player Ludo still paints seats 1 and 3
    // here, which does no harm because SetNoOfPlayers hides them.
    if (colours[s] < 0 || !player_image[s]) continue;
    if (IsSnakesAndLadders() && !SeatInPlay(s)) continue;
    if (auto* img = player_image[s]->Get<Image>()) img->sprite = markerSprite[colours[s]];
  }
}

// Unlike the seat pictures, the tokens are coloured in coin rooms too. Snakes and Ladders colours
// just token 0, the one HideUnusedElements leaves showing.
void GameInitializer::SetPlayerMarker() {
  const std::array<int, 4> colours = SeatColours();
  for (int s = 0; s < 4; ++s) {
    if (colours[s] < 0) continue;
    const int tokens = IsSnakesAndLadders() ? 1 : 4;
    if (IsSnakesAndLadders() && !SeatInPlay(s)) continue;
    for (int t = 0; t < tokens; ++t)
      if (marker[s][t] && marker[s][t]->image()) marker[s][t]->image()->sprite = markerSprite[colours[s]];
  }
}

// Hides the whole group of each empty seat. With four players nothing is hidden, and the seats
// left showing must be those SeatInPlay accepts.
void GameInitializer::SetNoOfPlayers() {
  if (NoOfPlayers == GC::TWO_PLAYERS) {
    if (IsSnakesAndLadders()) {
      Show(player[2], false);
      Show(player[3], false);
    } else {
      Show(player[1], false);
      Show(player[3], false);
    }
  } else if (NoOfPlayers == GC::THREE_PLAYERS) {
    Show(player[3], false);
  }
}

// Gives seat 0 the first turn in computer and local matches. A coin room gets no die or arrow
// here, because its turns come from the game service.
void GameInitializer::setPlayer() {
  if (!activation_ || (!IsComputerMatch() && !IsLocalMatch())) return;
  activation_->ActivateDice(0);
  activation_->ActivateArrows(0);
}

void GameInitializer::ConnectControls() {
  Engine& e = engine();
  // A button the scene lacks is skipped. The listener holds this object, so it must not be called
  // after the object is gone.
  auto connect = [&](const std::string& name, void (GameInitializer::*handler)()) {
    if (auto* b = FindComponent<Button>(e, name)) b->AddListener([this, handler] { (this->*handler)(); });
  };
  connect(GC::END_GAME_BUTTON, &GameInitializer::BackToMenu);
  connect(GC::YOUWON_BUTTON, &GameInitializer::BackToMenu);
  connect(GC::YOULOSE_BUTTON, &GameInitializer::BackToMenu);
  connect(GC::GAME_PLAY_CANVAS_EXIT_GAME_YES_BUTTON, &GameInitializer::ExitGameYesBtn);
  connect(GC::GAME_PLAY_CANVAS_EXIT_GAME_NO_BUTTON, &GameInitializer::ExitGameNoBtn);
  connect(GC::TAP_TO_CHAT_BUTTON, &GameInitializer::TapToChatBtn);
  connect(GC::CANVAS_CHAT_BACK_BUTTON, &GameInitializer::ChatCanvasBackBtn);
  connect(gameplay_layout::kBackButtonName, &GameInitializer::BackButton);

  if (IsComputerMatch() || IsLocalMatch()) {
    Show(tapToChat_btn, false);
    Show(gamePlayCoinsObject, false);
    for (Element* p : pointsObject) Show(p, false);
  }
}

// ---- Match end

void GameInitializer::Click() {
  if (Register::isSoundPlaying && clickSource) clickSource->Play();
}

// Static, so it borrows the sound source of the current scene and stays silent when there is none.
void GameInitializer::PlayDialogSound() {
  if (Register::isSoundPlaying && current_ && current_->dialogSource) current_->dialogSource->Play();
}

void GameInitializer::ShowCounter(Text* text, int value) {
  if (text) text->text = std::to_string(value);
}

// The picture is looked for inside the end panel, so this works only while EndGame is set, and it
// changes the sprite without showing the panel.
void GameInitializer::ShowResultPicture(bool won) {
  Element* picture = EndGame ? EndGame->Find(gameplay_layout::kEndGamePicture) : nullptr;
  if (auto* img = picture ? picture->Get<Image>() : nullptr)
    img->sprite = Sprite::FromPath(won ? gameplay_layout::kWinPicture : gameplay_layout::kLossPicture);
}

// Ends a computer or local match: stops play, locks the board, and puts up the end panel. In a
// coin room only the stop and the lock take effect. The winner's name is read from CheckWin, which
// must have set it before this call.
void GameInitializer::EndGameMethod() {
  GameController::gameRunning = false;
  if (MainCanvas) MainCanvas->interactable = false;
  const std::string line = CheckWin::playerWon + " Won!";
  if (IsLocalMatch()) {
    ShowResultPicture(true);  // someone at the device won
    Show(congratualtionsImage, true);
    if (endGameWinnerText) endGameWinnerText->text = line;
    Show(EndGame, true);
    if (current_ && current_->activation_) current_->activation_->DeactivateAllArrows();
    GameController* controller = current_ && current_->gameManager ? current_->gameManager->Get<GameController>() : nullptr;
    if (controller && controller->dice) controller->dice->enabled = false;
  } else if (IsComputerMatch()) {
    Show(congratualtionsImage, false);
    if (endGameWinnerText) endGameWinnerText->text = line;
    // The turn tells who won, so this must run before the turn passes on. A win at any other seat
    // counts as a loss for the player.
    const bool playerWon = GameController::playerTurn == GC::PLAYER_1;
    ShowResultPicture(playerWon);
    Show(EndGame, true);
    if (Is(Game, GC::VELMORA)) {
      playerWon ? Database::setVsComputerWins(Register::userId) : Database::setVsComputerLoses(Register::userId);
    } else if (Is(Game, GC::SNAKES_AND_LADDER)) {
      playerWon ? Database::setVsComputerWinsSAL(Register::userId) : Database::setVsComputerLosesSAL(Register::userId);
    }
  }
}

void GameInitializer::SetValues_YouWin() {
  PlayDialogSound();
  // The prize is the match cost times the seats of the room: a cost of 100 pays 200 in a room for
  // two and 400 in a room for four. Other room sizes pay 0.
  const int prize = MainMenu::roomForPlayers == 2   ? MainMenu::matchCost * 2
                    : MainMenu::roomForPlayers == 4 ? MainMenu::matchCost * 4
                                                    : 0;
  if (youWonCoinsText) youWonCoinsText->text = std::to_string(prize);
  const std::string& u = Register::userId;
  // The prize and the win are one result: both are kept, or neither. A balance never wraps
  // round: it stops at the largest the store can hold.
  Database::Transact([&] {
    Database::AddPlayerCoins(u, prize);
    if (Is(Game, GC::VELMORA))
      Database::setVsMultiplayerWins(u);
    else if (Is(Game, GC::SNAKES_AND_LADDER))
      Database::setVsMultiplayerWinsSAL(u);
  });
  // Read after the transaction, so that the panel's counters take in the win just stored. Each
  // game keeps its own pair of counters.
  if (Is(Game, GC::VELMORA)) {
    ShowCounter(youWonCanvasWin_text, Database::getVsMultiplayerWins(u));
    ShowCounter(youWonCanvasLose_text, Database::getVsMultiplayerLoses(u));
  } else if (Is(Game, GC::SNAKES_AND_LADDER)) {
    ShowCounter(youWonCanvasWin_text, Database::getVsMultiplayerWinsSAL(u));
    ShowCounter(youWonCanvasLose_text, Database::getVsMultiplayerLosesSAL(u));
  }
  Show(YouWon, true);
}

// The loss is stored before the counters are read, so the panel already includes it. Each call
// stores another loss, so call it once per match.
void GameInitializer::SetValues_YouLose() {
  PlayDialogSound();
  const std::string& u = Register::userId;
  if (Is(Game, GC::VELMORA)) {
    Database::setVsMultiplayerLoses(u);
    ShowCounter(youLoseCanvasWin_text, Database::getVsMultiplayerWins(u));
    ShowCounter(youLoseCanvasLose_text, Database::getVsMultiplayerLoses(u));
  } else if (Is(Game, GC::SNAKES_AND_LADDER)) {
    Database::setVsMultiplayerLosesSAL(u);
    ShowCounter(youLoseCanvasWin_text, Database::getVsMultiplayerWinsSAL(u));
    ShowCounter(youLoseCanvasLose_text, Database::getVsMultiplayerLosesSAL(u));
  }
  Show(YouLose, true);
}

// Each game returns to its own start menu. The interstitial is asked for after the scene change,
// whichever menu was chosen.
void GameInitializer::LeaveToStartMenu() {
  if (Is(Game, GC::VELMORA)) {
    engine().LoadScene(GC::STARTMENU_SCENE);
  } else if (Is(Game, GC::SNAKES_AND_LADDER)) {
    engine().LoadScene(GC::START_MENU_SAL_SCENE);
  }
  if (requestMainInterstitial) requestMainInterstitial();
}

// The turn and the music flag are class-level and outlive the scene, so they are put right before
// it is left. Music is only ever turned back on here, and only if it was playing when the match
// started.
void GameInitializer::BackToMenu() {
  Click();
  GameController::playerTurn = 0;
  if (wasMusicPlaying_before) Music::isMusicPlaying = true;
  if (MainCanvas) MainCanvas->interactable = true;
  Show(YouWon, false);
  Show(YouLose, false);
  Show(EndGame, false);
  LeaveToStartMenu();
}

// Does nothing while the dialog is already open. It locks the board beneath, and ExitGameNoBtn has
// to undo that. The click sound is left to BackButton, so the back key opens the dialog silently.
void GameInitializer::OpenExitDialog() {
  if (!exitGame_canvas || exitGame_canvas->activeSelf()) return;
  exitGame_canvas->SetActive(true);
  if (MainCanvas) MainCanvas->interactable = false;
}

void GameInitializer::BackButton() {
  Click();
  OpenExitDialog();
}

void GameInitializer::OnBackPress() {
  if (!engine().BackKeyDown()) return;
  // A second press over the open exit dialog takes it away again, as its No button does.
  if (exitGame_canvas && exitGame_canvas->activeSelf()) {
    ExitGameNoBtn();
  } else {
    OpenExitDialog();
  }
}

// The back key can open the exit dialog over a result panel; if YouWon is showing then, No closes
// the dialog and the board stays locked.
void GameInitializer::ExitGameNoBtn() {
  Click();
  Show(exitGame_canvas, false);
  // The board takes taps again unless a result panel still covers it.
  const bool covered = (EndGame && EndGame->activeSelf()) || (YouWon && YouWon->activeSelf()) ||
                       (YouLose && YouLose->activeSelf());
  if (MainCanvas) MainCanvas->interactable = !covered;
}

// What Yes does depends on the match: a local one goes straight to the menu, a computer one shows
// the YouLose panel first, and a coin room hands over to CoinRoomPlay if it is live.
void GameInitializer::ExitGameYesBtn() {
  Click();
  Show(exitGame_canvas, false);
  if (wasMusicPlaying_before) Music::isMusicPlaying = true;
  if (IsLocalMatch()) {
    LeaveToStartMenu();
  } else if (IsComputerMatch()) {
    // The counters are shown as they stand. The board stays locked behind the panel until its
    // button calls BackToMenu, which unlocks it and loads the menu.
    const std::string& u = Register::userId;
    if (Is(Game, GC::VELMORA)) {
      ShowCounter(youLoseCanvasWin_text, Database::getVsComputerWins(u));
      ShowCounter(youLoseCanvasLose_text, Database::getVsComputerLoses(u));
    } else if (Is(Game, GC::SNAKES_AND_LADDER)) {
      ShowCounter(youLoseCanvasWin_text, Database::getVsComputerWinsSAL(u));
      ShowCounter(youLoseCanvasLose_text, Database::getVsComputerLosesSAL(u));
    }
    Show(YouLose, true);
  } else if (IsCoinRoom()) {
    // Leaving forfeits the match, once: it is no message, costs no chat fee, and a second
    // Yes finds nothing left to forfeit.
    if (CoinRoomPlay* play = CoinRoomPlay::current()) play->Leave();
    else LeaveToStartMenu();
  }
}

// ---- Quick chat

void GameInitializer::TapToChatBtn() {
  // The chat button and the chat panel take each other's place; CloseChatPanel swaps them back.
  Click();
  Show(tapToChat_btn, false);
  Show(chat_canvas, true);
}

void GameInitializer::CloseChatPanel() {
  Show(chat_canvas, false);
  Show(tapToChat_btn, true);
}

void GameInitializer::ChatCanvasBackBtn() {
  Click();
  CloseChatPanel();
}

// Expects messageToSend to hold the chosen phrase, which must match an entry letter for letter.
// Outside a coin-room match there is no CoinRoomPlay and nothing is sent.
void GameInitializer::ChatSendBtn() {
  // A message is one of the phrases, sent by its number; the game service takes the fee. Any
  // other text (a forfeit word among them) is nothing to send.
  const auto& phrases = CoinRoom::Phrases();
  const auto it = std::find(phrases.begin(), phrases.end(), messageToSend);
  CoinRoomPlay* play = CoinRoomPlay::current();
  if (it == phrases.end() || !play) return;
  // Phrase numbers start at 1 while the list starts at 0: the first entry is sent as 1, the fifth
  // as 5.
  play->ChatPhrase(static_cast<int>(it - phrases.begin()) + 1);
}

void GameInitializer::OnApplicationPause(bool) {}

}  // namespace velmora

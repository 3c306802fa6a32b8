#include "gameplay/gameplay_layout.h"

#include <array>
#include <cmath>

#include "frontend/scene_kit.h"
#include "gameplay/coin_room.h"
#include "gameplay/coin_room_play.h"
#include "gameplay/game_initializer.h"
#include "gameplay/snakes_layout.h"
#include "platform/animation.h"
#include "platform/ui.h"
#include "rules/ai.h"
#include "rules/check_win.h"
#include "rules/dice.h"
#include "rules/game_controller.h"
#include "rules/marker.h"
#include "rules/player_activation.h"
#include "services/game_constants.h"

namespace velmora {

using GC = GameConstants;
using namespace gameplay_layout;

namespace {

constexpr float kPi = 3.14159265358979f;
const char* const kColourNames[4] = {"red", "blue", "yellow", "green"};

// Board units, centre cell at the origin, y up.
const Vec2 kStartSquare[4] = {{-53, -318}, {318, -53}, {53, 318}, {-318, 53}};
const Vec2 kYardSpot[4][4] = {
    {{-294.5f, -182.5f}, {-182.5f, -182.5f}, {-294.5f, -294.5f}, {-182.5f, -294.5f}},
    {{182.5f, -294.5f}, {182.5f, -182.5f}, {294.5f, -294.5f}, {294.5f, -182.5f}},
    {{294.5f, 182.5f}, {182.5f, 182.5f}, {294.5f, 294.5f}, {182.5f, 294.5f}},
    {{-182.5f, 294.5f}, {-182.5f, 182.5f}, {-294.5f, 294.5f}, {-294.5f, 182.5f}},
};
const Vec2 kHomeSlot[4][4] = {
    {{-36, -60}, {0, -60}, {36, -60}, {0, -27}},
    {{60, -36}, {60, 0}, {60, 36}, {27, 0}},
    {{36, 60}, {0, 60}, {-36, 60}, {0, 27}},
    {{-60, 36}, {-60, 0}, {-60, -36}, {-27, 0}},
};
// The ninth square of each quarter, where the stop marks go.
const Vec2 kStopSquare[4] = {{-265, -53}, {53, -265}, {265, 53}, {-53, 265}};

// Seat plates, canvas pixels from the board's centre: seats 0 and 1 below the board, 2 and 3 above.
constexpr float kBoardHalfPx = 397.5f * kPixelsPerBoardUnit;
constexpr float kPlateGap = 70, kPlateHeight = 170, kPlateWidth = 500, kPlateInnerX = 22;
constexpr float kPlateCentreY = kBoardHalfPx + kPlateGap + kPlateHeight / 2;

Sprite TokenSprite(int colour) {
  return Sprite::FromPath(std::string(GameInitializer::IsSnakesAndLadders() ? "snakes/token_" : "ludo/token_") +
                          kColourNames[colour]);
}

Element* Node(Element* parent, const std::string& name, Vec2 pos, Vec2 size = {0, 0}) {
  Element* e = parent->AddChild(name);
  e->localPosition = pos;
  e->size = size;
  return e;
}

Image* Decor(Element* e, const std::string& sprite) {
  auto* img = e->Add<Image>(Sprite::FromPath(sprite));
  img->preserveAspect = true;
  img->raycastTarget = false;
  return img;
}

Image* Shape(Element* e, Color fill, float radius, Color edge = {0, 0, 0, 0}, float edgeWidth = 0) {
  auto* img = e->Add<Image>();
  img->color = fill;
  img->cornerRadius = radius;
  img->outline = edge;
  img->outlineWidth = edgeWidth;
  img->raycastTarget = false;
  return img;
}

Text* Caption(Element* e, const std::string& text, float size, Color color, HAlign align = HAlign::Center) {
  auto* t = e->Add<Text>(text, size);
  t->color = color;
  t->halign = align;
  return t;
}

AudioSource* Sound(Element* parent, const std::string& name, const std::string& clip) {
  return parent->AddChild(name)->Add<AudioSource>(clip);
}

// ---- The board

void AddDie(Element* box, int seat) {
  Element* die = Node(box, GC::PLAYER_DICE[seat], {0, 0}, {112, 112});
  auto* image = die->Add<Image>(Sprite::FromPath("dice/face6"));
  image->preserveAspect = true;
  die->Add<TapArea>(Vec2{140, 140});
  auto* anim = die->Add<Animator>();
  // The die tumbles through its blurred frames, wobbling and bouncing, and settles straight.
  constexpr float kRoll = 0.6f;
  anim->AddClip(Dice::kRollClip,
                {kRoll, false,
                 [image](Element& e, float t) {
                   // Unseen, the die stays as it rests: the roll's length and value are the
                   // die's own, not the clip's.
                   if (!e.engine().cosmeticMotion) return;
                   static const Sprite blur[3] = {Sprite::FromPath("dice/blur1"), Sprite::FromPath("dice/blur2"),
                                                  Sprite::FromPath("dice/blur3")};
                   image->sprite = blur[static_cast<int>(t / 0.07f) % 3];
                   float fade = 1 - t / kRoll;
                   e.localRotation = 28 * std::sin(t * 31) * fade;
                   float k = 1 + 0.16f * std::sin(kPi * t / kRoll);
                   e.localScale = {k, k};
                 },
                 [](Element& e) {
                   e.localRotation = 0;
                   e.localScale = {1, 1};
                 }});
  auto* dice = die->Add<Dice>();
  for (int v = 0; v < 6; ++v) dice->staticDice[v] = Sprite::FromPath("dice/face" + std::to_string(v + 1));
}

struct TurnIndicator {
  CanvasGroup* diceBox = nullptr;
  Element* arrow = nullptr;
  Element* picture = nullptr;
  Image* glow = nullptr;
  Vec2 rest;
  float direction = 1;
};

// Shows whose turn it is: the die of the seat to move is bright and the others are dimmed; the
// arrow that is showing bobs towards its die and the glow behind the die box breathes.
class TurnIndicatorMotion : public Component {
 public:
  VELMORA_COPIED_STATE(TurnIndicatorMotion)
  explicit TurnIndicatorMotion(const std::array<TurnIndicator, 4>& indicators) : indicators_(indicators) {}
  void Update(float dt) override {
    // Unseen, nothing of it moves and the dimming is left to the drawing: no step per frame.
    if (!engine().cosmeticMotion) {
      SetSleeping(true);
      return;
    }
    constexpr float kPeriod = 0.9f;
    t_ = std::fmod(t_ + dt, kPeriod);
    const float s = std::sin(2 * kPi * t_ / kPeriod);
    DimByTurn();
    for (int seat = 0; seat < 4; ++seat) {
      const TurnIndicator& i = indicators_[seat];
      if (!i.arrow->activeSelf()) continue;
      i.picture->localPosition = {i.rest.x, i.rest.y + i.direction * 9 * s};
      i.glow->color.a = 0.55f + 0.2f * s;
      const float k = 1 + 0.05f * s;
      i.glow->element().localScale = {k, k};
    }
  }
  // The board is drawn before the die boxes on it: a still indicator dims them by the turn
  // here, and one that moves again wakes.
  void Draw(DrawContext&) override {
    if (engine().cosmeticMotion) {
      SetSleeping(false);
      return;
    }
    DimByTurn();
  }

 private:
  void DimByTurn() {
    for (int seat = 0; seat < 4; ++seat)
      indicators_[seat].diceBox->alpha = seat == GameController::playerTurn ? 1.0f : 0.55f;
  }
  std::array<TurnIndicator, 4> indicators_;
  float t_ = 0;
};

TurnIndicator AddArrow(Element* plate, int seat, Vec2 diceBoxPos, bool below) {
  // Over the die of the seat to move: an arrow pointing at it and a glow behind the box.
  Element* arrow = Node(plate, GC::ARROW[seat], diceBoxPos);
  Element* glow = Node(arrow, GC::PLAYER_GLOW[seat], {0, 0}, {196, 196});
  Image* glowImage = Decor(glow, "ludo/glow");
  const Vec2 tip = {0, below ? -116.0f : 116.0f};
  Element* picture = Node(arrow, GC::ARROW[seat] + "Picture", tip, {76, 76});
  Decor(picture, "ludo/arrow");
  if (below) picture->localRotation = 180;
  arrow->SetActive(false);
  return {nullptr, arrow, picture, glowImage, tip, below ? -1.0f : 1.0f};
}

TurnIndicator AddSeatPlate(Element* seatGroup, int seat) {
  const bool right = seat == 1 || seat == 2;
  const bool top = seat >= 2;
  const float side = right ? 1.0f : -1.0f;
  const Vec2 centre = {side * (kPlateInnerX + kPlateWidth / 2), (top ? 1.0f : -1.0f) * kPlateCentreY};

  // The plate is laid out in canvas pixels.
  Element* plate = Node(seatGroup, GC::PLAYER[seat] + "Plate", centre * kPixelContainerScale);
  plate->localScale = {kPixelContainerScale, kPixelContainerScale};

  Element* back = Node(plate, GC::PLAYER[seat] + "PlateBack", {0, 0}, {kPlateWidth, kPlateHeight});
  Shape(back, {0.99f, 0.97f, 1.0f, 0.96f}, 44, kit::colors::kPanelEdge, 5);

  // Outer end, towards the screen's corner: the die box; inner end: the seat's picture.
  const float dieX = side * (kPlateWidth / 2 - 86);
  const float picX = -side * (kPlateWidth / 2 - 72);
  Element* frame = Node(plate, GC::PLAYER[seat] + "PicFrame", {picX, 0}, {120, 120});
  Shape(frame, {0.90f, 0.86f, 0.99f, 1}, 60, {1, 1, 1, 1}, 5);
  Element* picHolder = Node(frame, GC::PLAYER[seat] + "PicHolder", {0, 2});
  picHolder->localScale = {1.45f, 1.45f};
  Element* pic = Node(picHolder, GC::PLAYER_IMAGE[seat], {0, 0}, {50, 70});
  auto* picImage = pic->Add<Image>(TokenSprite(seat));
  picImage->preserveAspect = true;
  picImage->raycastTarget = false;

  const float nameX = (picX + dieX) / 2 - side * 4;
  Element* name = Node(plate, GC::GAMEPLAY_PLAYER_NAME[seat], {nameX, 12}, {200, 70});
  Text* nameText = Caption(name, "Player " + std::to_string(seat + 1), 32, kit::colors::kInk);
  nameText->wrap = false;
  // Seat colours such as yellow and green read on the white plate through a dark outline (the
  // names that keep the ink colour need none); a long name keeps a readable size and ends in
  // an ellipsis instead of shrinking away.
  if (!GameInitializer::IsSnakesAndLadders() && !GameInitializer::IsCoinRoom()) {
    nameText->outline = {0.10f, 0.06f, 0.22f, 1};
    nameText->outlineWidth = 3;
  }
  nameText->minScreenPixels = kNameMinScreenPixels;
  nameText->ellipsis = true;

  // The coin-room turn bar and points, under the name.
  Element* bar = Node(plate, GC::PLAYER_PROGRESS_BOX[seat], {nameX, -44}, {190, 18});
  Image* barImage = Shape(bar, kit::colors::kOk, 9);
  barImage->fillAmount = 0.92f;
  Element* points = Node(plate, GC::PLAYER_POINTS_OBJECT[seat], {picX - side * 50, -50}, {64, 64});
  Decor(points, "ui/star");
  Element* pointsText = Node(points, GC::PLAYER_POINTS_TEXT[seat], {0, -2}, {60, 40});
  Caption(pointsText, "5", 30, kit::colors::kInk);

  Element* box = Node(plate, GC::PLAYER_DICE_BOX[seat], {dieX, 0}, {140, 140});
  Shape(box, {1, 1, 1, 1}, 30, kit::colors::kPanelEdge, 5);
  TurnIndicator indicator = AddArrow(plate, seat, {dieX, 0}, top);
  indicator.diceBox = box->Add<CanvasGroup>();
  box->SetAsLastSibling();
  AddDie(box, seat);

  // Coin-room speech bubbles beside the other seats.
  if (seat >= 1) {
    Element* bubble = Node(plate, GC::PLAYER_MESSAGE_BOX[seat - 1], {0, top ? -175.0f : 175.0f}, {330, 150});
    Decor(bubble, "ui/chat_bubble");
    Element* text = Node(bubble, GC::PLAYER_MESSAGE_TEXT[seat - 1], {0, 10}, {290, 100});
    Caption(text, "", 34, kit::colors::kInk);
  }
  return indicator;
}

void AddToken(Element* seatGroup, int seat, int token) {
  // Target point and home slot first, so that the tokens are drawn over them.
  Node(seatGroup, GC::MARKER_POSITION[seat][token], kStartSquare[seat] + Vec2{0, kTokenLift});

  Element* e = Node(seatGroup, GC::MARKER[seat][token], kYardSpot[seat][token] + Vec2{0, kTokenLift}, {44, 55});
  auto* image = e->Add<Image>(TokenSprite(seat));
  image->preserveAspect = true;
  auto* area = e->Add<TapArea>(Vec2{kTokenTapSize, kTokenTapSize});
  area->enabled = false;
  auto* anim = e->Add<Animator>();
  // Blinking: a token that may be moved pulses until it is chosen; unseen, it stands still.
  anim->AddClip("blink", {0.8f, true,
                          [image](Element& el, float t) {
                            float p = 0.5f - 0.5f * std::cos(2 * kPi * t / 0.8f);
                            float k = 1 + 0.14f * p;
                            el.localScale = {k, k};
                            image->color.a = 1 - 0.3f * p;
                          },
                          [image](Element& el) {
                            el.localScale = {1, 1};
                            image->color.a = 1;
                          },
                          /*cosmetic=*/true});
  anim->BindBool(GC::START_BLINKING, "blink");
  e->Add<Marker>();
}

void AddHomeSlot(Element* seatGroup, int seat, int token) {
  Element* slot = Node(seatGroup, GC::MARKER_HOME[seat][token], kHomeSlot[seat][token] + Vec2{0, 6}, {28, 35});
  Image* img = Decor(slot, "");
  img->sprite = TokenSprite(seat);
  img->color.a = 0;
}

void BuildBoard(Element* main) {
  Element* board = Node(main, GC::BOARD, {0, kBoardCentreY / 180.0f}, {795, 795});
  board->localScale = {kBoardScale, kBoardScale};
  Decor(board, "ludo/board_red");
  for (int q = 0; q < 4; ++q) {
    Element* stop = Node(board, GC::GAMEPLAY_STOPS[q], kStopSquare[q], {40, 40});
    Decor(stop, "ludo/stop");
  }
  std::array<TurnIndicator, 4> indicators;
  for (int s = 0; s < 4; ++s) {
    Element* seat = Node(board, GC::PLAYER[s], {0, 0});
    indicators[s] = AddSeatPlate(seat, s);
    for (int t = 0; t < 4; ++t) AddHomeSlot(seat, s, t);
    for (int t = 0; t < 4; ++t) AddToken(seat, s, t);
  }
  board->Add<TurnIndicatorMotion>(indicators);
}

// ---- Top bar and dialogs (canvas pixels)

std::string ModeTitle() {
  if (GameInitializer::IsComputerMatch()) return "VS COMPUTER";
  if (GameInitializer::IsLocalMatch()) return "PASS & PLAY";
  return "";
}

void BuildTopBar(Element* main) {
  Element* bar = Node(main, "GamePlayTopBar", {0, 0});
  bar->localScale = {1.0f / kPixelsPerUnit, 1.0f / kPixelsPerUnit};
  const float y = 868;
  kit::IconButton(bar, kBackButtonName, "icons/back", {-452, y}, 104);
  Element* title = kit::Label(bar, kTitleName, ModeTitle(), {0, y}, {520, 80}, 46, kit::colors::kWhite);
  title->Get<Text>()->outline = {0.12f, 0.05f, 0.30f, 0.8f};
  title->Get<Text>()->outlineWidth = 3;

  Element* coins = kit::Panel(bar, GC::GAME_PLAY_COINS, {0, y}, {300, 84}, {0.16f, 0.10f, 0.34f, 0.92f}, 42,
                              kit::colors::kPrimary, 4);
  coins->Get<Image>()->raycastTarget = false;
  kit::Picture(coins, "GamePlayCoinsIcon", "ui/coin", {-108, 0}, {64, 64})->Get<Image>()->raycastTarget = false;
  kit::Label(coins, GC::GAME_PLAY_COINS_TEXT, "0", {30, 0}, {200, 70}, 42, kit::colors::kWhite);
  kit::IconButton(bar, GC::TAP_TO_CHAT_BUTTON, "icons/chat", {452, y}, 104, kit::colors::kOk);
}

Element* DialogPanel(Element* layer) { return layer->children().back().get(); }

Element* ResultDialog(Element* root, const std::string& name, Vec2 size) {
  Element* layer = kit::DialogLayer(root, name, size);
  layer->SetActive(false);
  return layer;
}

void StatRow(Element* panel, const std::string& winsName, const std::string& losesName, float y) {
  kit::Label(panel, panel->name() + "WinsLabel", "WINS", {-150, y + 34}, {240, 50}, 34, kit::colors::kPanelEdge);
  kit::Label(panel, panel->name() + "LosesLabel", "LOSSES", {150, y + 34}, {240, 50}, 34, kit::colors::kPanelEdge);
  kit::Label(panel, winsName, "0", {-150, y - 22}, {240, 70}, 56, kit::colors::kInk);
  kit::Label(panel, losesName, "0", {150, y - 22}, {240, 70}, 56, kit::colors::kInk);
}

void DiceCheckRow(Element* panel, int which) {
  kit::Label(panel, gameplay_layout::kDiceCheckText[which], "", {0, -222}, {800, 50}, 30, kit::colors::kInk);
  Element* b = kit::TextButton(panel, gameplay_layout::kDiceDetailsButton[which], "DICE DETAILS", {0, -286}, {340, 62},
                               kit::colors::kSecondary);
  if (Element* caption = b->Find(gameplay_layout::kDiceDetailsButton[which] + "Text"))
    caption->Get<Text>()->fontSize = 28;
}

void BuildDialogs(Engine& engine) {
  Element* root = kit::Canvas(engine, "GamePlayDialogs");

  // Quick chat: 22 phrases, for coin rooms.
  Element* chat = ResultDialog(root, GC::CANVAS_CHAT, {960, 1460});
  Element* chatPanel = DialogPanel(chat);
  kit::Label(chatPanel, "CanvasChatTitle", "QUICK CHAT", {0, 650}, {600, 80}, 50, kit::colors::kPanelEdge);
  kit::IconButton(chatPanel, GC::CANVAS_CHAT_BACK_BUTTON, "icons/close", {410, 650}, 90, kit::colors::kDanger);
  const auto& kPhrases = CoinRoom::Phrases();
  for (int i = 0; i < 22; ++i) {
    const float x = (i % 2 == 0) ? -225.0f : 225.0f;
    const float y = 540 - (i / 2) * 112.0f;
    Element* b =
        kit::TextButton(chatPanel, GC::CANVAS_CHAT_BUTTONS[i], kPhrases[i], {x, y}, {430, 92}, kit::colors::kSecondary);
    // Every phrase on one line.
    if (Element* caption = b->Find(GC::CANVAS_CHAT_BUTTONS[i] + "Text")) {
      caption->Get<Text>()->fontSize = 31;
      caption->Get<Text>()->wrap = false;
    }
  }

  // A match won by the rules.
  // The congratulations banner rides on the panel's top edge, so the panel reads the same
  // without it.
  Element* end = ResultDialog(root, GC::END_GAME_CANVAS, {820, 740});
  Element* endPanel = DialogPanel(end);
  kit::Picture(endPanel, gameplay_layout::kEndGamePicture, gameplay_layout::kWinPicture, {0, 120}, {230, 230});
  kit::Label(endPanel, GC::END_GAME_WINNER_TEXT, "", {0, -80}, {760, 110}, 64, kit::colors::kPanelEdge);
  kit::TextButton(endPanel, GC::END_GAME_BUTTON, "CONTINUE", {0, -250}, {440, 120}, kit::colors::kOk);
  kit::Picture(endPanel, GC::END_GAME_CONGRATUALTIONS_IMAGE, "ui/congratulations", {0, 410}, {620, 310});

  // Coin-room results.
  Element* won = ResultDialog(root, GC::YOUWON_CANVAS, {860, 980});
  Element* wonPanel = DialogPanel(won);
  kit::Picture(wonPanel, "YouWonTrophy", "ui/trophy", {0, 300}, {240, 240});
  kit::Label(wonPanel, "YouWonTitle", "YOU WON!", {0, 130}, {700, 100}, 70, kit::colors::kOk);
  kit::Picture(wonPanel, "YouWonCoin", "ui/coin", {-120, 30}, {76, 76});
  kit::Label(wonPanel, GC::YOUWON_CANVAS_COINS_TEXT, "0", {80, 30}, {300, 90}, 60, kit::colors::kInk, HAlign::Left);
  StatRow(wonPanel, GC::YOUWON_CANVAS_WINS_TEXT, GC::YOUWON_CANVAS_LOSES_TEXT, -130);
  DiceCheckRow(wonPanel, 0);
  kit::TextButton(wonPanel, GC::YOUWON_BUTTON, "CONTINUE", {0, -400}, {440, 110}, kit::colors::kOk);

  Element* lose = ResultDialog(root, GC::YOULOSE_CANVAS, {860, 980});
  Element* losePanel = DialogPanel(lose);
  kit::Picture(losePanel, "YouLosePicture", "ui/lose", {0, 300}, {240, 240});
  kit::Label(losePanel, "YouLoseTitle", "YOU LOSE", {0, 130}, {700, 100}, 70, kit::colors::kDanger);
  kit::Label(losePanel, GC::YOULOSE_CANVAS_WINNER_TEXT, "", {0, 55}, {700, 60}, 40, kit::colors::kInk);
  kit::Label(losePanel, GC::YOULOSE_CANVAS_COINS_TEXT, "", {0, 0}, {700, 60}, 40, kit::colors::kInk);
  StatRow(losePanel, GC::YOULOSE_CANVAS_WINS_TEXT, GC::YOULOSE_CANVAS_LOSES_TEXT, -130);
  DiceCheckRow(losePanel, 1);
  kit::TextButton(losePanel, GC::YOULOSE_BUTTON, "CONTINUE", {0, -400}, {440, 110}, kit::colors::kSecondary);

  // Every roll of a coin-room match, over its result panel.
  Element* details = ResultDialog(root, gameplay_layout::kDiceDetails, {960, 1500});
  Element* detailsPanel = DialogPanel(details);
  kit::Label(detailsPanel, "CanvasDiceDetailsTitle", "THE DICE OF THIS MATCH", {0, 680}, {760, 80}, 44,
             kit::colors::kPanelEdge);
  kit::IconButton(detailsPanel, gameplay_layout::kDiceDetailsClose, "icons/close", {410, 680}, 90, kit::colors::kDanger);
  Element* list = kit::Label(detailsPanel, gameplay_layout::kDiceDetailsText, "", {0, -40}, {880, 1340}, 22,
                             kit::colors::kInk, HAlign::Left);
  list->Get<Text>()->wrap = true;
  // The list starts under the title; a long match's list is laid out smaller to fit the card.
  list->Get<Text>()->valign = VAlign::Top;

  // Leaving: opened by the back key or the back button, over everything else.
  Element* exit = ResultDialog(root, GC::GAME_PLAY_CANVAS_EXIT_GAME, {820, 560});
  Element* exitPanel = DialogPanel(exit);
  Element* badge = kit::Panel(exitPanel, "GamePlayExitBadge", {0, 170}, {136, 136}, kit::colors::kDanger, 68,
                              kit::colors::kWhite, 6);
  badge->Get<Image>()->raycastTarget = false;
  kit::Picture(badge, "GamePlayExitIcon", "icons/exit", {0, 0}, {84, 84})->Get<Image>()->raycastTarget = false;
  kit::Label(exitPanel, "GamePlayExitTitle", "Leave this match?", {0, 40}, {740, 90}, 54, kit::colors::kInk);
  kit::Label(exitPanel, "GamePlayExitNote", "The game will not be saved.", {0, -40}, {740, 60}, 34,
             kit::colors::kPanelEdge);
  kit::TextButton(exitPanel, GC::GAME_PLAY_CANVAS_EXIT_GAME_YES_BUTTON, "YES", {-190, -170}, {320, 116},
                  kit::colors::kDanger);
  kit::TextButton(exitPanel, GC::GAME_PLAY_CANVAS_EXIT_GAME_NO_BUTTON, "NO", {190, -170}, {320, 116},
                  kit::colors::kOk);
}

void BuildManager(Engine& engine) {
  Element* manager = engine.CreateRoot(GC::GAME_MANAGER);
  auto* init = manager->Add<GameInitializer>();
  manager->Add<GameController>();
  manager->Add<PlayerActivation>();
  manager->Add<CheckWin>();
  manager->Add<AI>();
  // Last, so that it starts after the table is set: the coin room's side of the scene.
  manager->Add<CoinRoomPlay>();

  const char* const boards[4] = {"ludo/board_red", "ludo/board_blue", "ludo/board_yellow", "ludo/board_green"};
  for (int c = 0; c < 4; ++c) {
    init->ludoBoards[c] = Sprite::FromPath(boards[c]);
    init->markerSprite[c] = TokenSprite(c);
  }
  init->salBoard = Sprite::FromPath("snakes/board");
  init->diceSource = Sound(manager, "DiceRollSound", "dice_roll");
  init->diceSix = Sound(manager, "DiceSixSound", "dice_six");
  init->markerSource = Sound(manager, "MarkerStepSound", "marker_step");
  init->markerKill = Sound(manager, "MarkerKillSound", "marker_kill");
  init->markerClear = Sound(manager, "MarkerClearSound", "marker_clear");
  init->alarm = Sound(manager, "AlarmSound", "alarm");
  init->dialogSource = Sound(manager, "DialogSound", "dialog");
  init->clickSource = Sound(manager, "ClickSound", "click");
}

}  // namespace

void BuildGamePlayScene(Engine& engine) {
  kit::AddPersistentManagers(engine);
  // The manager comes first: the table is set up before the tokens note their yard spots.
  BuildManager(engine);

  Element* main = engine.CreateRoot(GC::GAME_PLAY_CANVAS_MAIN);
  main->size = {kCanvasWidth / kPixelsPerUnit, kCanvasHeight / kPixelsPerUnit};
  main->Add<CanvasGroup>();
  Element* background = Node(main, "GamePlayBackground", {0, 0}, {kCanvasWidth, kCanvasHeight});
  background->localScale = {1.0f / kPixelsPerUnit, 1.0f / kPixelsPerUnit};
  kit::Backdrop(background);
  BuildTopBar(main);
  BuildBoard(main);
  if (GameInitializer::IsSnakesAndLadders()) BuildSnakesBoard(engine);

  BuildDialogs(engine);
}

}  // namespace velmora

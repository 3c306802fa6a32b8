#include "gameplay/snakes_layout.h"

#include "gameplay/game_initializer.h"
#include "gameplay/gameplay_layout.h"
#include "platform/animation.h"
#include "platform/ui.h"
#include "rules/marker.h"
#include "rules/snakes_board.h"
#include "services/game_constants.h"

namespace velmora {

using GC = GameConstants;
using namespace snakes_layout;

namespace {

// The yard spots the match set-up gives the seats' tokens, in their waiting spots' space.
const Vec2 kYardSpot[4] = {{-120, -240}, {120, -240}, {120, 240}, {-120, 240}};

void AddSquareNumbers(Element* board) {
  // Laid out in canvas pixels, drawn straight over the picture and under everything else.
  Element* numbers = board->AddChild(kNumbersName);
  numbers->localScale = {gameplay_layout::kPixelContainerScale, gameplay_layout::kPixelContainerScale};
  numbers->SetAsFirstSibling();
  constexpr float kPx = gameplay_layout::kPixelsPerBoardUnit;
  const Vec2 corner = {-25 * kPx, 25 * kPx};
  for (int n = 1; n <= 100; ++n) {
    const Vec2 centre = (snakes_board::CentreOf(n) - kPictureCentre) * kPx;
    Element* e = numbers->AddChild(kSquareNumberPrefix + std::to_string(n));
    e->localPosition = centre + corner;
    e->size = {48, 30};
    auto* text = e->Add<Text>(std::to_string(n), kNumberFontSize);
    text->color = {0.27f, 0.20f, 0.36f, 1};
    text->outline = {1, 1, 1, 0.85f};
    text->outlineWidth = 2;
    text->wrap = false;
  }
}

// Seats 0 .. n-1 play this board; a count the set-up does not know keeps all four.
int SeatsInPlay() {
  const int n = GameInitializer::NoOfPlayers;
  return n >= 2 && n <= 4 ? n : 4;
}

// The start spot: a tab of the board's frame under the bottom row, beside square 1, with a
// ring for each seat in play where its token waits. Drawn over the picture's edge so that it
// reads as part of the frame.
Element* AddStartSpot(Element* board) {
  Element* tab = board->AddChild(kStartSpotName);
  tab->localPosition = kStartSpotCentre;
  tab->size = kStartSpotSize;
  auto* img = tab->Add<Image>();
  img->color = {0.86f, 0.80f, 0.69f, 1};
  img->cornerRadius = kStartSpotSize.y / 2;
  img->outline = {0.55f, 0.42f, 0.28f, 1};
  img->outlineWidth = 3;
  img->raycastTarget = false;
  // One ring per seat in play; a seat that does not play leaves its place empty.
  for (int s = 0; s < SeatsInPlay(); ++s) {
    Element* ring = tab->AddChild(kStartSpotName + std::to_string(s + 1));
    ring->localPosition = StartPlace(s) - kStartSpotCentre;
    ring->size = {42, 42};
    auto* r = ring->Add<Image>();
    r->color = {1, 0.98f, 0.93f, 0.9f};
    r->cornerRadius = 21;
    r->outline = {0.55f, 0.42f, 0.28f, 0.8f};
    r->outlineWidth = 2.5f;
    r->raycastTarget = false;
  }
  return tab;
}

}  // namespace

void BuildSnakesBoard(Engine& engine) {
  Element* board = engine.Find(GC::BOARD);
  Element* manager = engine.Find(GC::GAME_MANAGER);
  GameInitializer* init = manager ? manager->Get<GameInitializer>() : nullptr;
  if (!board || !init) return;

  board->size = {kPictureSize, kPictureSize};
  if (auto* picture = board->Get<Image>()) picture->sprite = init->salBoard;
  AddSquareNumbers(board);

  Element* tab = AddStartSpot(board);

  // The tokens on the board and their target points share one layer over the seats.
  Element* layer = board->AddChild(kTokenLayerName);
  layer->localPosition = Vec2{0, 0} - kPictureCentre;

  for (int s = 0; s < 4; ++s) {
    Element* seat = engine.Find(GC::PLAYER[s]);
    Element* token = engine.Find(GC::MARKER[s][0]);
    Element* target = engine.Find(GC::MARKER_POSITION[s][0]);
    if (!seat || !token || !target) continue;
    target->SetParent(layer);
    token->size = {kTokenSize, kTokenSize};

    // Until it comes onto the board the token waits, a little smaller, at its seat's place on
    // the start spot; the match set-up puts it at its yard spot in this element's space.
    // It is drawn over the start spot, so it belongs to the spot, and a seat that does not
    // play keeps its token out of sight there as its hidden seat group would.
    Element* waiting = tab->AddChild(GC::PLAYER[s] + kWaitingSuffix);
    waiting->localScale = {kWaitingScale, kWaitingScale};
    waiting->localPosition = StartPlace(s) - kStartSpotCentre - kYardSpot[s] * kWaitingScale;
    waiting->SetActive(s < SeatsInPlay());
    token->SetParent(waiting);
    // Nothing finishes into a home slot on this board.
    for (int t = 0; t < 4; ++t)
      if (Element* slot = engine.Find(GC::MARKER_HOME[s][t])) slot->SetActive(false);
  }

  // The ladder and the snake have their own sounds here.
  if (init->markerClear) init->markerClear->clip = "ladder";
  if (init->markerKill) init->markerKill->clip = "snake";
}

}  // namespace velmora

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

}  // namespace

void BuildSnakesBoard(Engine& engine) {
  Element* board = engine.Find(GC::BOARD);
  Element* manager = engine.Find(GC::GAME_MANAGER);
  GameInitializer* init = manager ? manager->Get<GameInitializer>() : nullptr;
  if (!board || !init) return;

  board->size = {kPictureSize, kPictureSize};
  if (auto* picture = board->Get<Image>()) picture->sprite = init->salBoard;
  AddSquareNumbers(board);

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

    // Until it comes onto the board the token waits on its seat's picture, off the board.
    Element* waiting = seat->AddChild(GC::PLAYER[s] + kWaitingSuffix);
    if (Element* picture = seat->Find(GC::PLAYER_IMAGE[s])) {
      const Vec2 spot = seat->LocalToWorld().Inverse().Apply(picture->position());
      waiting->localPosition = spot - kYardSpot[s];
    }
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

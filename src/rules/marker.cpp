#include "rules/marker.h"

#include <cmath>

#include "frontend/register.h"
#include "gameplay/game_initializer.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "rules/check_win.h"
#include "rules/classic_choice.h"
#include "rules/dice.h"
#include "rules/game_controller.h"
#include "rules/player_activation.h"
#include "services/game_constants.h"

namespace velmora {

using GC = GameConstants;

namespace {

// The step that brings a token of seat 0 to box `b`, tracing the 15 x 15 cross clockwise from
// its start square; the diagonal steps jump across the corners of the centre.
bool Seat0Step(int b, int* x, int* y) {
  constexpr int S = Marker::kSquare;
  struct Run {
    int from, to, x, y;
  };
  static constexpr Run kRuns[] = {
      {1, 4, 0, S},    {5, 5, -S, S},   {6, 10, -S, 0},  {11, 12, 0, S},  {13, 17, S, 0},  {18, 18, S, S},
      {19, 23, 0, S},  {24, 25, S, 0},  {26, 30, 0, -S}, {31, 31, S, -S}, {32, 36, S, 0},  {37, 38, 0, -S},
      {39, 43, -S, 0}, {44, 44, -S, -S}, {45, 49, 0, -S}, {50, 50, -S, 0}, {51, 56, 0, S},
  };
  for (const Run& r : kRuns) {
    if (b >= r.from && b <= r.to) {
      *x = r.x;
      *y = r.y;
      return true;
    }
  }
  return false;
}

// Tokens' tap areas for one look at the board: the tokens share a parent, whose world map is
// worked out once for all of them.
class TokenAreas {
 public:
  Rect Of(const TapArea& area) {
    const Element* p = area.element().parent();
    if (!p) return area.SceneRect();
    if (p != parent_) {
      parent_ = p;
      parentToWorld_ = p->LocalToWorld();
    }
    return area.SceneRectUnder(parentToWorld_);
  }

 private:
  const Element* parent_ = nullptr;
  Affine parentToWorld_;
};

}  // namespace

bool Marker::LudoStep(int seat, int box, int* x, int* y) {
  int sx = 0, sy = 0;
  if (seat < 0 || seat > 3 || !Seat0Step(box, &sx, &sy)) return false;
  // Seat s walks seat 0's path turned s quarter-turns counter-clockwise.
  switch (seat) {
    case 0: *x = sx, *y = sy; break;
    case 1: *x = -sy, *y = sx; break;
    case 2: *x = -sx, *y = -sy; break;
    default: *x = sy, *y = -sx; break;
  }
  return true;
}

int Marker::NextQuarter(int seat, int quarter) { return QuarterAfter(seat, quarter); }

void Marker::Awake() {
  gameManager = engine().Find(GC::GAME_MANAGER);
  if (gameManager) {
    init_ = gameManager->Get<GameInitializer>();
    controller_ = gameManager->Get<GameController>();
    activation_ = gameManager->Get<PlayerActivation>();
  }
  if (init_) {
    init_->LookUp();
    dice = init_->dice;
  }
  tapArea_ = element().Get<TapArea>();
  animator_ = element().Get<Animator>();
  image_ = element().Get<Image>();
  // "Player<seat>Marker<token>", both counted from 1.
  const std::string& name = element().name();
  if (!name.empty() && name.back() >= '1' && name.back() <= '4') tokenIndex_ = name.back() - '1';
  if (name.size() > 6 && name[6] >= '1' && name[6] <= '4') seatIndex_ = name[6] - '1';
  boxCount = -1;
  temp_boxCount = -1;
  markerPassed = true;
}

void Marker::Start() {
  starting_X = element().localPosition.x;
  starting_Y = element().localPosition.y;
}

void Marker::Update(float) {
  // Entering the home column takes the token out of every square comparison.
  if (boxCount > 50 && !playingAreaChecked && !GameInitializer::IsSnakesAndLadders()) {
    playingAreaChecked = true;
    setPlayingArea(_playerTurn, tokenIndex_);
  }
  // Nothing to do until the box count passes 50 (see BoxCountChanged); nothing more for this
  // match once the token is in its home column, and a race has no home column.
  if (playingAreaChecked || boxCount <= 50 || GameInitializer::IsSnakesAndLadders()) SetSleeping(true);
}

void Marker::BoxCountChanged() {
  if (GameInitializer::IsSnakesAndLadders()) return;
  if (boxCount > 50 && !playingAreaChecked) SetSleeping(false);
  if (boxCount != LudoPosition::kHome || !gameManager) return;
  if (!checkWin_) checkWin_ = gameManager->Get<CheckWin>();  // looked for when first needed
  if (checkWin_) checkWin_->TokenAtHome();
}

bool Marker::SoundOn() const { return Register::isSoundPlaying && init_; }

Marker* Marker::Token(int seat, int token) const {
  if (!init_ || seat < 0 || seat > 3 || token < 0 || token > 3) return nullptr;
  return init_->marker[seat][token];
}

int& Marker::Quarter(int seat, int token) const {
  static int none = 0;
  if (!controller_ || seat < 0 || seat > 3 || token < 0 || token > 3) return none = 0;
  return controller_->playingArea[seat][token];
}

void Marker::MarkChosen() {
  isOpen = true;
  isClicked = true;
  isMoving = true;
  isTranslating = true;
  canClick = false;
}

void Marker::OnTap() {
  if (!canClick) return;
  // Computer and remote seats choose their own tokens.
  if (!GameController::IsTappingSeat(seatIndex_)) return;
  // One token per roll: once a token of the seat is chosen, the others wait for the next roll.
  for (int t = 0; t < 4; ++t) {
    Marker* m = Token(seatIndex_, t);
    if (m && m->isClicked) return;
  }
  if (!isOpen) temp_boxCount = 0;
  MarkChosen();
  markerKilled = false;
  ResetMarkersOnSameSpot();
}

void Marker::SelectAutomatically() {
  MarkChosen();
  markerKilled = false;
  ResetMarkersOnSameSpot();
}

void Marker::MoveMarker(int playerTurn, int markerNo) {
  if (GameInitializer::IsSnakesAndLadders()) {
    // One token per seat, moved by its own start rule, ladders and snakes.
    MoveMarkerSAL(playerTurn);
    return;
  }
  MoveMarkerLudo(playerTurn, markerNo);
}

void Marker::MoveMarkerLudo(int playerTurn, int markerNo) {
  if (playerTurn < 0 || playerTurn > 3 || markerNo < 0 || markerNo > 3 || !init_) return;
  _playerTurn = playerTurn;
  const float dt = engine().deltaTime();

  // A computer or remote seat takes its chosen token as if it had been tapped.
  if (GameController::IsAutomaticSeat(playerTurn) && canClick) {
    if (!isOpen) {
      temp_boxCount = 0;
      markerPassed = false;
    }
    MarkChosen();
    ResetMarkersOnSameSpot();
  }

  targetPosition = init_->markerPosition[playerTurn][markerNo];
  if (!targetPosition) return;
  // A token nobody chose for this roll stays where it is; the turn goes on without a move.
  if (!isMoving && !isClicked) return;

  if (!isMarkerMoved) {
    if (isClicked) {
      // The offsets of the whole move are counted now, square by square.
      const int d = dice[playerTurn] ? dice[playerTurn]->diceValue : 0;
      for (int i = 0; i < d; ++i) {
        if (boxCount == -1) continue;  // leaving the yard keeps the offset
        if (temp_boxCount == -1) {
          temp_boxCount = 1;
          continue;
        }
        ++temp_boxCount;
        if (temp_boxCount == 13) {
          temp_boxCount = 0;
          setPlayingArea(playerTurn, markerNo);
        }
      }
      if (activation_) activation_->DeactivatePlayerMarkersBlink(playerTurn);
      ++boxCount;
      BoxCountChanged();
      SetXY(playerTurn);
      if (boxCount != 0) targetPosition->Translate({static_cast<float>(X), static_cast<float>(Y)});
      isClicked = false;
      temp_diceValue = d - 1;
    }

    // Glide, hopping off the square.
    Element& e = element();
    if (isTranslating) {
      e.localScale += {0.2f, 0.2f};
      e.depthScale = 4 * dt;
      isTranslating = false;
    }
    if (GlideTo(*targetPosition, kStepSpeed * dt)) {
      // Landing.
      if (SoundOn() && init_->markerSource) init_->markerSource->Play();
      e.localScale -= {0.2f, 0.2f};
      e.depthScale = 4 * dt;
      isTranslating = true;
      if (temp_diceValue != 0 && boxCount != 0) {
        --temp_diceValue;
        ++boxCount;
        BoxCountChanged();
        SetXY(playerTurn);
        targetPosition->Translate({static_cast<float>(X), static_cast<float>(Y)});
      } else {
        isTranslating = false;
        isMarkerMoved = true;
        SetMarkersOnSameSpot(playerTurn, markerNo);
        if (SoundOn() && (boxCount == 0 || boxCount == 8) && init_->diceSix) init_->diceSix->Play();
      }
    }
  }

  if (isMarkerMoved) KillCoin(playerTurn, markerNo);
}

void Marker::SetXY(int playerTurn) {
  if (GameInitializer::IsSnakesAndLadders()) {
    SetXYSAL();  // that game's board has its own steps
    return;
  }
  int x = 0, y = 0;
  if (LudoStep(playerTurn, boxCount, &x, &y)) {
    X = x;
    Y = y;
  }
}

void Marker::setPlayingArea(int playerTurn, int markerNo) {
  if (playerTurn < 0 || playerTurn > 3 || markerNo < 0 || markerNo > 3) return;
  int& quarter = Quarter(playerTurn, markerNo);
  Marker* m = Token(playerTurn, markerNo);
  if (m && m->boxCount >= 51) {
    // In the home column the token leaves the loop: a quarter no loop square has.
    Random* random = engine().services().random;
    quarter = (random ? random->Range(1, 10000) : 1) + (markerNo + playerTurn) * markerNo;
    return;
  }
  quarter = NextQuarter(playerTurn, quarter);
}

bool Marker::AtTarget(const Element& target) const {
  const Element& e = element();
  if (e.parent() && e.parent() == target.parent()) {
    Vec2 s = e.parent()->lossyScale();
    return (e.localPosition - target.localPosition).Length() * std::fabs(s.x) < 1e-5f;
  }
  return e.position() == target.position();
}

bool Marker::GlideTo(const Element& target, float sceneDistance) {
  Element& e = element();
  if (e.parent() && e.parent() == target.parent()) {
    // Token and target share the board's space: glide there, scaled to scene units.
    Vec2 s = e.parent()->lossyScale();
    float k = std::fabs(s.x);
    if (k > 0 && std::fabs(std::fabs(s.y) - k) <= 1e-6f * k) {
      e.localPosition = MoveTowards(e.localPosition, target.localPosition, sceneDistance / k);
      if (!AtTarget(target)) return false;
      e.localPosition = target.localPosition;  // there: no rounding left over
      return true;
    }
  }
  e.SetPosition(MoveTowards(e.position(), target.position(), sceneDistance));
  return AtTarget(target);
}

void Marker::KillCoin(int playerTurn, int markerNo) {
  Marker* M = Token(playerTurn, markerNo);
  if (!M) return;
  const float dt = engine().deltaTime();
  const int offset = M->temp_boxCount;
  const int quarter = Quarter(playerTurn, markerNo);
  // Only a token on the shared loop captures: the home column and home are no loop squares.
  const bool canCapture = M->boxCount <= 50 && offset != 0 && offset != 8;
  if (canCapture) {
    // Every token on the square walks home, each at its own pace: the move stays open until
    // the last of them is in its yard, and each earns its own extra turn.
    bool anyWalking = false;
    for (int p = 0; p < 4; ++p) {
      if (p == playerTurn) continue;
      for (int i = 0; i < 4; ++i) {
        Marker* V = Token(p, i);
        if (!V || V->temp_boxCount != offset || Quarter(p, i) != quarter || V->boxCount > 50) continue;
        M->checkLoop = true;
        M->movingBack = true;
        if (SoundOn() && init_->markerKill && !init_->markerKill->isPlaying()) init_->markerKill->Play();
        Element* target = init_->markerPosition[p][i];
        if (!target) continue;
        if (!V->GlideTo(*target, kWalkBackSpeed * dt)) {
          anyWalking = true;
          continue;
        }
        // One square back along its own path.
        target->Translate({static_cast<float>(-V->X), static_cast<float>(-V->Y)});
        --V->boxCount;
        V->SetXY(p);
        if (V->boxCount == 0) {
          // Back at its start square: into the yard.
          V->element().localPosition = {V->starting_X, V->starting_Y};
          V->isOpen = false;
          V->temp_boxCount = -1;
          V->noOfMarkersOnSameSpot = 0;
          V->boxCount = -1;
          V->markerKilled = true;
          V->markerPassed = true;
          Quarter(p, i) = p;
        } else {
          anyWalking = true;
        }
      }
    }
    if (M->checkLoop && !anyWalking) {
      M->movingBack = false;
      M->checkLoop = false;
      if (init_->markerKill) init_->markerKill->Stop();
    }
  }
  if (!M->checkLoop) {
    M->isMoving = false;
    M->isMarkerMoved = false;
  }
}

void Marker::SetMarkersOnSameSpot(int playerTurn, int markerNo) {
  Marker* M = Token(playerTurn, markerNo);
  if (!M) return;
  auto offsetM = [M] {
    M->element().Translate({-kStackOffset, kStackOffset});
    M->element().SetAsFirstSibling();
    ++M->noOfMarkersOnSameSpot;
  };
  if (GameInitializer::IsSnakesAndLadders()) {
    // Without a tap area a token overlaps nothing; its area is worked out again only when it
    // moves aside.
    if (!M->tapArea_) return;
    TokenAreas areas;
    Rect mine = areas.Of(*M->tapArea_);
    for (int i = 0; i < 4; ++i) {
      Marker* O = Token(i, 0);
      if (i == playerTurn || !O || O == M || !O->tapArea_) continue;
      if (!mine.Overlaps(areas.Of(*O->tapArea_))) continue;
      offsetM();
      mine = areas.Of(*M->tapArea_);
    }
    return;
  }
  const bool safe = M->temp_boxCount == 0 || M->temp_boxCount == 8;
  TokenAreas areas;
  for (int s = 0; s < 4; ++s) {
    for (int t = 0; t < 4; ++t) {
      Marker* O = Token(s, t);
      if (!O || O == M || O->temp_boxCount != M->temp_boxCount) continue;
      // Tokens of one seat share any square; tokens of other seats share only a safe one.
      if (s != playerTurn && !safe) continue;
      if (M->tapArea_ && O->tapArea_ && areas.Of(*M->tapArea_).Overlaps(areas.Of(*O->tapArea_))) offsetM();
    }
  }
}

void Marker::ResetMarkersOnSameSpot() {
  const int seat = GameController::playerTurn;
  Marker* L = Token(seat, tokenIndex_);
  if (!L) L = this;
  const int quarter = Quarter(seat, tokenIndex_);
  TokenAreas areas;
  for (int s = 0; s < 4; ++s) {
    for (int t = 0; t < 4; ++t) {
      Marker* O = Token(s, t);
      if (!O || O == L) continue;
      if (O->noOfMarkersOnSameSpot <= L->noOfMarkersOnSameSpot || O->temp_boxCount != L->temp_boxCount ||
          Quarter(s, t) != quarter || !L->tapArea_ || !O->tapArea_ ||
          !areas.Of(*L->tapArea_).Overlaps(areas.Of(*O->tapArea_)))
        continue;
      --O->noOfMarkersOnSameSpot;
      O->element().Translate({kStackOffset, -kStackOffset});
    }
  }
  L->noOfMarkersOnSameSpot = 0;
}

}  // namespace velmora

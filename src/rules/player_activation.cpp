/*
 * Runs the turn around a move: ActivateMarkers turns a die value into tokens on offer, and
 * ChangePlayer names the seat that rolls next and switches on its die and arrow. The two are
 * linked by canMoveMarker, which the Ludo branch of ActivateMarkers sets and ChangePlayer reads to
 * decide whether a six keeps the turn. Awake has to run first, because everything works on the
 * tables it copies from GameInitializer.
 */
#include "rules/player_activation.h"

#include <vector>

#include "gameplay/game_initializer.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "rules/dice.h"
#include "rules/game_controller.h"
#include "rules/marker.h"
#include "services/game_constants.h"

namespace velmora {

using GC = GameConstants;

bool PlayerActivation::canMoveMarker = true;

namespace {
// The draw-order place of the seat group whose tokens are offered: in front of the others.
constexpr int kOfferedSeatSiblingIndex = 9;

void SetSiblingIndex(Element* e, int index) {
  if (!e || !e->parent()) return;
  const auto& siblings = e->parent()->children();
  const int last = static_cast<int>(siblings.size()) - 1;
  if (index > last) index = last;
  if (index < 0) index = 0;
  if (e->SiblingIndex() == index) return;
  if (index == 0) {
    e->SetAsFirstSibling();
    return;
  }
  // Move it to the end, then send the siblings that belong behind it there too.
  e->SetAsLastSibling();
  // The list is gathered before anything moves, since siblings is a live reference that each
  // SetAsLastSibling reorders. Moving A to index 1 of A B C D gives B C D A, then C and D go
  // behind it: B A C D.
  std::vector<Element*> after;
  for (int i = index; i < last; ++i) after.push_back(siblings[i].get());
  for (Element* s : after) s->SetAsLastSibling();
}
}  // namespace

// An open token needs an exact roll to reach 56: from box 51 a 5 fits and a 6 does not. A closed
// one needs a six.
bool PlayerActivation::CanMoveLudo(const Marker& m, int d) {
  return (d + m.boxCount <= 56 && m.isOpen) || (d == 6 && !m.isOpen && m.boxCount != 57);
}

// Two players sit on seats 0 and 2 in Ludo but 0 and 1 in Snakes and Ladders. An unknown player
// count keeps the seat.
int PlayerActivation::NextSeat(int seat, int players, bool snakesAndLadders) {
  switch (players) {
    case GC::TWO_PLAYERS:
      if (snakesAndLadders) return seat == 0 ? 1 : seat == 1 ? 0 : seat;
      return seat == 0 ? 2 : seat == 2 ? 0 : seat;
    case GC::THREE_PLAYERS:
      return seat >= 0 && seat < 2 ? seat + 1 : 0;
    case GC::FOUR_PLAYERS:
      return seat >= 0 && seat < 3 ? seat + 1 : 0;
    default:
      return seat;
  }
}

void PlayerActivation::Awake() {
  gameManager = engine().Find(GC::GAME_MANAGER);
  auto* init = gameManager ? gameManager->Get<GameInitializer>() : nullptr;
  if (!init) return;
  // Must precede the assignments below, which copy whole arrays and do not follow later changes.
  init->LookUp();
  dice = init->dice;
  marker = init->marker;
  arrow = init->arrow;
  player = init->player;
}

void PlayerActivation::ActivateMarkers(int playerNo) {
  if (playerNo < 0 || playerNo > 3 || !dice[playerNo]) return;
  const int d = dice[playerNo]->diceValue;
  for (auto& seat : marker)
    for (Marker* m : seat)
      if (m && m->tapArea()) m->tapArea()->enabled = false;

  if (GameInitializer::IsSnakesAndLadders()) {
    ActivateMarkersSAL(playerNo, d);
    return;
  }

  canMoveMarker = false;
  int n = 0;
  std::array<int, 4> list{};
  for (int j = 0; j < 4; ++j) {
    Marker* m = marker[playerNo][j];
    if (!m || !CanMoveLudo(*m, d)) continue;
    m->canClick = true;
    // Raises the token's parent, not the token, so the order among its siblings is kept.
    SetSiblingIndex(m->element().parent(), kOfferedSeatSiblingIndex);
    if (m->tapArea()) m->tapArea()->enabled = true;
    startBlinkAnimation(m, playerNo);
    list[n++] = j;
    canMoveMarker = true;
  }

  // A plain choice goes by itself: one movable token, or several standing on the same box.
  // A computer's or remote seat's own choice is its selection, so only tapping seats get one.
  bool plain = n == 1;
  if (n >= 2) {
    plain = true;
    for (int i = 1; i < n; ++i)
      if (marker[playerNo][list[i]]->boxCount != marker[playerNo][list[0]]->boxCount) plain = false;
  }
  // For an automatic seat canClick simply stays set, and MoveMarkerLudo acts on it.
  if (plain && GameController::IsTappingSeat(playerNo)) marker[playerNo][list[0]]->SelectAutomatically();

  if (n == 0) GameController::GAME_STATE = GC::CHANGE_PLAYER;
}

int PlayerActivation::ChangePlayer(int playerTurn) {
  int seat = playerTurn;
  const int d = playerTurn >= 0 && playerTurn < 4 && dice[playerTurn] ? dice[playerTurn]->diceValue : 0;
  if (GameInitializer::IsSnakesAndLadders()) {
    Marker* m = playerTurn >= 0 && playerTurn < 4 ? marker[playerTurn][0] : nullptr;
    // Tested after the move: a six ending on box 94 rolls again, one ending on 95 passes the turn.
    if (!(d == 6 && m && m->boxCount <= 94 && canMoveMarker))
      seat = NextSeat(playerTurn, GameInitializer::NoOfPlayers, true);
  } else {
    // A capture or a token reaching home earns one extra turn, one flag per hand-over.
    bool extra = false;
    // All seats are searched because markerKilled sits on the captured token, not on the capturer.
    // Stopping at the first flag leaves a second capture to earn its turn at the next call.
    for (int i = 0; i < 4 && !extra; ++i) {
      for (int j = 0; j < 4 && !extra; ++j) {
        Marker* m = marker[i][j];
        if (m && (m->markerKilled || m->markerHomed)) {
          m->markerKilled = false;
          m->markerHomed = false;
          extra = true;
        }
      }
    }
    // A six that moved nothing passes the turn, as canMoveMarker is then false.
    if (!extra && !(d == 6 && canMoveMarker)) seat = NextSeat(playerTurn, GameInitializer::NoOfPlayers, false);
  }
  ActivateDice(seat);
  ActivateArrows(seat);
  return seat;
}

void PlayerActivation::ActivateDice(int playerNo) {
  if (playerNo < 0 || playerNo > 3 || !dice[playerNo]) return;
  if (GameController::IsTappingSeat(playerNo)) dice[playerNo]->canClick = true;
}

void PlayerActivation::ActivateArrows(int playerNo) {
  if (playerNo < 0 || playerNo > 3) return;
  const bool shows = GameInitializer::IsLocalMatch() || GameInitializer::IsCoinRoom() ||
                     (GameInitializer::IsComputerMatch() && playerNo == GC::PLAYER_1);
  // Returning before the arrows are cleared leaves the one already showing in place.
  if (!shows) return;
  DeactivateAllArrows();
  if (arrow[playerNo]) arrow[playerNo]->SetActive(true);
}

void PlayerActivation::DeactivateAllArrows() {
  for (Element* a : arrow)
    if (a) a->SetActive(false);
}

void PlayerActivation::DeactivatePlayerMarkers(int playerNo) {
  if (playerNo < 0 || playerNo > 3) return;
  for (Marker* m : marker[playerNo])
    if (m) m->canClick = false;
}

void PlayerActivation::DeactivatePlayerMarkersBlink(int playerNo) {
  if (playerNo < 0 || playerNo > 3) return;
  for (Marker* m : marker[playerNo])
    if (m && m->animator() && m->animator()->playing()) m->animator()->SetBool(GC::START_BLINKING, false);
  // Also withdraws the tokens not chosen; a canClick left set would let MoveMarkerLudo choose
  // again for an automatic seat.
  DeactivatePlayerMarkers(playerNo);
}

void PlayerActivation::startBlinkAnimation(Marker* _marker, int playerNo) {
  if (_marker && _marker->animator() && GameController::IsTappingSeat(playerNo))
    _marker->animator()->SetBool(GC::START_BLINKING, true);
}

void PlayerActivation::stopBlinkAniamtion(Marker* _marker) {
  if (_marker && _marker->animator()) _marker->animator()->SetBool(GC::START_BLINKING, false);
}

}  // namespace velmora

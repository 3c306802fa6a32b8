/*
 * Plays a coin-room match on the game-play scene: the rules on this device move dice and tokens,
 * while the service decides the rolls and the order of turns. Start ties the scene to the match,
 * and the first Update sets the board from the snapshot. Later frames send this player's roll and
 * token choice, then offer the service's queued messages to the board, oldest first; one that
 * comes too early stays at the front and holds back those behind it. Messages and snapshots use
 * the service's seats and the board uses local ones, so seats pass through Local or Server on the
 * way. When board and service disagree, a fresh state is requested, and a rebuild loads the scene
 * again. Once the result panel is up, turn messages are dropped.
 */
#include "gameplay/coin_room_play.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "frontend/music.h"
#include "frontend/register.h"
#include "frontend/show_toast.h"
#include "gameplay/coin_room.h"
#include "gameplay/game_initializer.h"
#include "gameplay/gameplay_layout.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "rules/check_win.h"
#include "rules/dice.h"
#include "rules/game_controller.h"
#include "rules/marker.h"
#include "rules/player_activation.h"
#include "rules/snakes_board.h"
#include "services/database.h"
#include "services/game_constants.h"

namespace velmora {

using GC = GameConstants;

// Set by Start only when there is a match to play, and cleared again in OnDestroy.
CoinRoomPlay* CoinRoomPlay::current_ = nullptr;

namespace {

const char* const kNotEnoughCoins = "You don't have enough coins!";
const char* const kTooFast = "One message every 2 seconds, please!";

void Show(Element* e, bool on) {
  if (e) e->SetActive(on);
}

void SetText(Engine& engine, const std::string& name, const std::string& text) {
  if (Element* e = engine.Find(name))
    if (auto* t = e->Get<Text>()) t->text = text;
}

// A missing key or a value that is not a JSON integer gives the fallback, so 3.0 and "3" both
// count as absent.
int IntOf(const Json& j, const char* key, int fallback) {
  auto it = j.find(key);
  return it != j.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

// Turn numbers are 64-bit, so they do not go through IntOf. A message without a turn gives -1.
int64_t TurnOf(const Json& j) {
  auto it = j.find("turn");
  return it != j.end() && it->is_number_integer() ? it->get<int64_t>() : -1;
}

// A message without a text type gives an empty string, which matches no branch of Apply, so it is
// dropped there without effect.
std::string TypeOf(const Json& j) {
  auto it = j.find("type");
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The most rolls the dice details list four to a line at its full size.
constexpr size_t kDiceDetailsRoomy = 4 * 44;

// The longest start of a UTF-8 text of at most `bytes` bytes that ends between characters.
std::string Utf8Prefix(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  // text[n] is the first byte to be cut off. While it is a continuation byte (10xxxxxx) the cut
  // would split a character, so it moves back. For the bytes 61 C3 B1 62 and a limit of 2, text[2]
  // is B1, n becomes 1 and only the first letter is kept.
  size_t n = bytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

// The start squares of the seats in board units, where a token stands on box 0.
const Vec2 kStartSquare[4] = {{-53, -318}, {318, -53}, {53, 318}, {-318, 53}};

}  // namespace

// ---- Scene start

void CoinRoomPlay::Start() {
  // Both conditions are needed: the rest of the class reads the snapshot, which exists only while
  // there is a match.
  if (!GameInitializer::IsCoinRoom() || !CoinRoom::Get().HasMatch()) {
    enabled = false;
    SetSleeping(true);  // nothing to do in this match: off the frame's walk as well
    return;
  }
  current_ = this;
  Element* manager = engine().Find(GC::GAME_MANAGER);
  init_ = manager ? manager->Get<GameInitializer>() : nullptr;
  controller_ = manager ? manager->Get<GameController>() : nullptr;
  activation_ = manager ? manager->Get<PlayerActivation>() : nullptr;
  CoinRoom::Get().TakeStart();
  // The board is about to be built from the newest snapshot, which also answers any rebuild asked
  // for. Left standing, the flag would make the first Update load the scene once more.
  CoinRoom::Get().TakeRebuild();
  // These two are static and outlive the scene, so a value from the board before must not reach
  // this one.
  GameController::coinRoomNextSeat = -1;
  GameController::isNetworkAvaiable = false;

  // Names, pictures and points of every seat in play, as the service has them.
  const CoinRoom& room = CoinRoom::Get();
  const CoinRoomSnapshot& s = room.snapshot();
  Text* names[4] = {GameInitializer::Player1Name, GameInitializer::Player2Name, GameInitializer::Player3Name,
                    GameInitializer::Player4Name};
  const std::array<int, 4> colours = GameInitializer::SeatColours();
  for (int local = 0; local < 4; ++local) {
    // The loop runs over local seats, but the snapshot's players are stored by the service's seat,
    // so each one is translated first.
    const int seat = room.Server(local);
    if (seat < 0 || !GameInitializer::SeatInPlay(local) || !init_) continue;
    const CoinRoomPlayer& p = s.players[seat];
    if (names[local]) names[local]->text = p.seated ? p.name : "Player " + std::to_string(local + 1);
    if (Element* pic = init_->player_image[local]) {
      if (auto* img = pic->Get<Image>()) {
        if (std::optional<Sprite> picture = CoinRoom::CheckedPicture(p.picture)) {
          img->sprite = *picture;
        } else if (colours[local] >= 0) {
          // Without a picture that passes the check, the seat shows the marker of its colour. A
          // colour below 0 leaves the image as the scene had it.
          img->sprite = init_->markerSprite[colours[local]];
        }
      }
    }
    if (init_->points_text[local]) init_->points_text[local]->text = std::to_string(p.points);
    // A seat that left before this scene was built may have no seat_left message waiting, so its
    // flag is set from the snapshot. CheckifSurvived depends on these flags. Local seat 0 has
    // none, being this player.
    if (p.state == "left") {
      if (local == 1) GameInitializer::player2_out = true;
      if (local == 2) GameInitializer::player3_out = true;
      if (local == 3) GameInitializer::player4_out = true;
    }
  }
  if (init_) {
    for (int local = 0; local < 4; ++local)
      if (init_->pointsObject[local]) init_->pointsObject[local]->SetActive(GameInitializer::SeatInPlay(local));
    if (init_->gamePlayCoins_text)
      init_->gamePlayCoins_text->text = std::to_string(Database::GetPlayerCoins(Register::userId));
  }

  // The chat's phrase buttons.
  for (int i = 0; i < 22; ++i) {
    // Buttons count from 0 and phrases from 1, so the first button sends phrase 1 and the last
    // phrase 22.
    if (Element* e = engine().Find(GC::CANVAS_CHAT_BUTTONS[i]))
      if (auto* b = e->Get<Button>()) b->AddListener([this, i] { ChatPhrase(i + 1); });
  }
  for (const std::string& name : gameplay_layout::kDiceDetailsButton)
    if (Element* e = engine().Find(name))
      if (auto* b = e->Get<Button>()) b->AddListener([this] { OpenDiceDetails(); });
  if (Element* e = engine().Find(gameplay_layout::kDiceDetailsClose))
    if (auto* b = e->Get<Button>()) b->AddListener([this] { CloseDiceDetails(); });
  // The dice check has nothing to say until the match ends; FillResult shows these again.
  for (const std::string& name : gameplay_layout::kDiceCheckText) Show(engine().Find(name), false);
  for (const std::string& name : gameplay_layout::kDiceDetailsButton) Show(engine().Find(name), false);
}

void CoinRoomPlay::OnDestroy() {
  // Cleared only if it still points here, so an instance that has started in the meantime stays
  // current.
  if (current_ == this) current_ = nullptr;
  GameController::isNetworkAvaiable = false;
  GameController::coinRoomNextSeat = -1;
}

// Takes a local seat. An out-of-range one, such as the -1 that Local gives for an unknown seat,
// yields a neutral name instead of an index outside the players.
std::string CoinRoomPlay::NameOf(int localSeat) const {
  const CoinRoom& room = CoinRoom::Get();
  const int seat = room.Server(localSeat);
  if (seat < 0) return "A player";
  return room.snapshot().players[seat].name;
}

// Puts a token straight onto its box without a glide, setting the counters and position that the
// rules read later. The seat is the local one. A box below 0 means the token is still in the yard,
// where it is left as it stands.
void CoinRoomPlay::PlaceLudoToken(int seat, int token, int box) {
  if (!init_ || !controller_ || box < 0) return;
  Marker* m = init_->marker[seat][token];
  Element* target = init_->markerPosition[seat][token];
  if (!m || !target) return;
  // Box 57 stands for a finished token. It is first laid on box 56 like any other, and FinishToken
  // below then takes it to its slot.
  const int onBoard = std::min(box, 56);
  Vec2 p = kStartSquare[seat] + Vec2{0, gameplay_layout::kTokenLift};
  // There is no table of box positions: the place is the sum of the single steps from the start
  // square. Box 0 takes no step, and box 3 is the start square plus steps 1, 2 and 3.
  for (int b = 1; b <= onBoard; ++b) {
    int x = 0, y = 0;
    if (Marker::LudoStep(seat, b, &x, &y)) p += Vec2{static_cast<float>(x), static_cast<float>(y)};
  }
  m->boxCount = onBoard;
  m->isOpen = true;
  m->SetXY(seat);
  // The track is counted in stretches of 13 boxes. On box 30 the count within the stretch is 30 %
  // 13 = 4, and 30 / 13 = 2 moves the quarter on twice from the seat's own.
  m->temp_boxCount = onBoard % 13;
  int quarter = seat;
  for (int wraps = onBoard / 13; wraps > 0; --wraps) quarter = Marker::NextQuarter(seat, quarter);
  controller_->playingArea[seat][token] = quarter;
  m->markerPassed = GameController::IsTappingSeat(seat);
  // The token and its target spot get the same place, so no distance is left between them.
  target->localPosition = p;
  m->element().localPosition = p;
  // Boxes 51 to 56 need their playing area set here, because the token did not walk past box 50 on
  // this board. A finished token, laid on 56, takes this path too.
  if (onBoard > 50) {
    m->playingAreaChecked = true;
    m->setPlayingArea(seat, token);
  }
  m->BoxCountChanged();
  if (box == 57) {
    // A finished token goes to its home slot, as the win detector puts it there.
    if (CheckWin* w = init_->gameManager ? init_->gameManager->Get<CheckWin>() : nullptr) w->FinishToken(seat, token);
    m->markerHomed = false;
  }
}

// Snakes and Ladders has one token a seat, at index 0. A token that is on the board counts as
// unlocked whatever the flag says; with a box below 0 only the flag is set and the token stays
// put.
void CoinRoomPlay::PlaceSnakesToken(int seat, int box, bool unlocked) {
  if (!init_) return;
  Marker* m = init_->marker[seat][0];
  Element* target = init_->markerPosition[seat][0];
  if (!m || !target) return;
  m->sal_markerStartCheck = unlocked || box >= 0;
  if (box < 0) return;
  m->boxCount = box;
  m->isOpen = true;
  // Boxes count from 0 and the board's squares from 1, so box 0 lies on square 1.
  target->localPosition = snakes_board::CentreOf(box + 1);
  Element& e = m->element();
  // The position copied below is relative to the target's parent, so the token has to hang under
  // the same parent before it is set.
  if (Element* board = target->parent(); board && e.parent() != board) e.SetParent(board);
  e.localPosition = target->localPosition;
}

// Sets tokens, turn and die from the snapshot. Its boxes are stored by the service's seat, while
// everything on the board goes by the local one. A match that is already over goes to the result
// panel and no turn is set up.
void CoinRoomPlay::BuildFromSnapshot() {
  const CoinRoom& room = CoinRoom::Get();
  const CoinRoomSnapshot& s = room.snapshot();
  for (int seat = 0; seat < 4; ++seat) {
    const int local = room.Local(seat);
    if (local < 0 || !GameInitializer::SeatInPlay(local)) continue;
    if (s.ludo()) {
      for (int t = 0; t < 4; ++t) PlaceLudoToken(local, t, s.box[seat][t]);
    } else {
      PlaceSnakesToken(local, s.box[seat][0], s.unlocked[seat]);
    }
  }
  if (room.over()) {
    ShowResult(room.end()->winner == s.you);
    return;
  }
  const int local = room.Local(s.seat);
  if (local < 0) return;
  // This always prepares a turn waiting for its roll; the block below then moves it on when the
  // roll has already been made.
  SetTurn(local);
  if (s.phase == "move" && s.value >= 1 && s.value <= 6 && init_ && init_->dice[local]) {
    // Rolled, the token still to choose: the die shows the roll and the tokens are offered.
    Dice* die = init_->dice[local];
    // The faces are stored from 0, so a roll of 4 shows staticDice[3]. The range check above keeps
    // the index within the six faces.
    die->diceValue = s.value;
    die->canClick = false;
    if (auto* img = die->element().Get<Image>()) img->sprite = die->staticDice[s.value - 1];
    // Marks the roll of this turn as made. OwnTurn then asks for no second roll, and it sends a
    // token choice only for a turn marked this way.
    if (local == 0) ownRolledTurn_ = s.turn;
    controller_->checkLoop_AI_Dice = true;
    controller_->markerNo_AI = -1;
    // Ludo waits for a token to be chosen. Snakes and Ladders has a single token and goes straight
    // to the move.
    GameController::GAME_STATE = s.ludo() ? GC::MARKER_SELECT : GC::MARKER_MOVE;
    if (s.ludo() && activation_) activation_->ActivateMarkers(local);
  }
}

// ---- Every frame

void CoinRoomPlay::Update(float) {
  CoinRoom& room = CoinRoom::Get();
  if (!room.HasMatch()) return;
  if (!built_) {
    // The first frame: every token has noted its yard spot, so the board can be set.
    built_ = true;
    BuildFromSnapshot();
  }
  room.Tick();
  // Checked after Tick and before any message is played, since messages applied now would act on a
  // board that is about to be replaced.
  if (room.rebuildNeeded()) {
    Rebuild();
    return;
  }
  if (!resultShown_) {
    OwnTurn();
    TraceTokenChoice();
  }
  ApplyEvents();
  // The balance shown is the service's, as the device last heard it.
  if (init_ && init_->gamePlayCoins_text) {
    const std::string coins = std::to_string(Database::GetPlayerCoins(Register::userId));
    // The text is written only when the balance has changed, not on every frame.
    if (init_->gamePlayCoins_text->text != coins) init_->gamePlayCoins_text->text = coins;
  }
  ProgressBox();
  if (!resultShown_) CheckifSurvived();
}

void CoinRoomPlay::Rebuild() {
  CoinRoom::Get().TakeRebuild();
  // The scene is made anew and sets its table from the service's snapshot.
  engine().LoadScene(GC::GAMEPLAY_SCENE);
  // Keeps Update from running on this board again while the new scene takes its place.
  enabled = false;
}

// A seat out of range or without a die counts as not rolling, so a message is never held back for
// a die that does not exist.
bool CoinRoomPlay::DieRolling(int localSeat) const {
  if (!init_ || localSeat < 0 || localSeat > 3 || !init_->dice[localSeat]) return false;
  return init_->dice[localSeat]->rolling();
}

// Hands the turn to a local seat by wiping whatever the last one left behind, however far it got.
// That is why a normal turn, an expired one and a rebuilt board can all use it. A seat out of
// range, such as -1 from Local, changes nothing.
void CoinRoomPlay::SetTurn(int localSeat) {
  if (!init_ || !controller_ || localSeat < 0 || localSeat > 3) return;
  // All four dice are reset, not only the last one used. A tap left on this player's die would
  // otherwise be sent as a roll as soon as the next own turn began.
  for (Dice* d : init_->dice)
    if (d) {
      d->canClick = false;
      d->isClicked = false;
    }
  if (activation_) {
    for (int s = 0; s < 4; ++s) activation_->DeactivatePlayerMarkersBlink(s);
  }
  GameController::playerTurn = localSeat;
  controller_->dice = init_->dice[localSeat];
  controller_->checkLoop_AI_Dice = false;
  controller_->checkLoop_AI_Marker = false;
  controller_->markerNo = -1;
  // In Ludo -1 means that no token is chosen yet. In Snakes and Ladders the choice is settled from
  // the start, as token 0 is the only one.
  controller_->markerNo_AI = CoinRoom::Get().snapshot().ludo() ? -1 : 0;
  GameController::GAME_STATE = GC::DICE_ROLL;
  GameController::checkChangeTurn = false;
  GameController::coinRoomNextSeat = -1;
  GameController::onlineMultiplayer_diceRoll = false;
  if (activation_) {
    activation_->ActivateDice(localSeat);
    activation_->ActivateArrows(localSeat);
  }
}

// Sends this player's roll and token choice, each at most once at a time. It runs every frame
// while a tap may stay set for many, so rollInFlight_, ownRolledTurn_ and moveSentTurn_ record
// what has already gone out.
void CoinRoomPlay::OwnTurn() {
  CoinRoom& room = CoinRoom::Get();
  if (!init_ || !controller_ || !init_->dice[0]) return;
  Dice* die = init_->dice[0];
  // The flag is raised together with serverValue to say that the die's value is here. It is taken
  // back once the die is rolling, so it serves one roll only.
  if (die->rolling()) GameController::isNetworkAvaiable = false;
  // The die was tapped on this device's turn: the service draws the value.
  if (GameController::playerTurn == 0 && Is(GameController::GAME_STATE, GC::DICE_ROLL) &&
      !GameController::checkChangeTurn && die->isClicked && !rollInFlight_ && room.MayRoll() &&
      ownRolledTurn_ != room.turn()) {
    // Set before the request goes out, because the tap still stands on the next frames and would
    // send the roll again.
    rollInFlight_ = true;
    // Kept by value for the answer, since the service's turn may have moved on by the time it
    // arrives.
    const int64_t turn = room.turn();
    room.Roll(guard_([this, turn](const ServiceReply& reply) {
      rollInFlight_ = false;
      Dice* d = init_ ? init_->dice[0] : nullptr;
      if (!d) return;
      if (reply.ok) {
        const int value = IntOf(reply.body, "value", 0);
        // The "rolled" message can bring the value before this answer does. The turn is then
        // already marked, and using the value twice would throw the die again.
        if (value < 1 || value > 6 || ownRolledTurn_ == turn) return;
        ownRolledTurn_ = turn;
        d->serverValue = value;
        GameController::isNetworkAvaiable = true;
        return;
      }
      if (reply.noConnection()) return;  // the tap stays; it is sent again once the service is back
      // The turn has gone (it ran out, or the service disagrees): its messages set the board.
      d->isClicked = false;
      if (reply.code != "stale" && reply.code != "match_over") CoinRoom::Get().RequestState();
    }));
  }
  // A token taken on this device's turn goes to the service, unless it moves by itself.
  if (room.snapshot().ludo() && GameController::playerTurn == 0 && ownRolledTurn_ == room.turn() &&
      moveSentTurn_ != room.turn() && room.turnSeat() == room.snapshot().you && !room.autoMove() &&
      (Is(GameController::GAME_STATE, GC::MARKER_SELECT) || Is(GameController::GAME_STATE, GC::MARKER_MOVE))) {
    // A token counts as chosen from its tap or, if it has already set off, from its movement.
    int chosen = -1;
    for (int t = 0; t < 4; ++t) {
      Marker* m = init_->marker[0][t];
      if (m && (m->isClicked || m->isMoving)) chosen = t;
    }
    if (chosen >= 0) {
      // Remembers the turn before the request is sent, so the same choice is not sent again on the
      // frames while the token glides.
      moveSentTurn_ = room.turn();
      room.Move(chosen, guard_([](const ServiceReply& reply) {
        // A refused choice means the board here is not the service's: it is built again.
        if (!reply.ok && (reply.code == "illegal_move" || reply.code == "not_your_turn"))
          CoinRoom::Get().RequestState();
      }));
    }
  }
}

void CoinRoomPlay::TraceTokenChoice() {
  // Read once per process. The variable only has to be set; its value does not matter.
  static const bool trace = std::getenv("VELMORA_TRACE_COIN_ROOM") != nullptr;
  CoinRoom& room = CoinRoom::Get();
  if (!trace || !init_ || !room.snapshot().ludo() || GameController::playerTurn != 0 ||
      !Is(GameController::GAME_STATE, GC::MARKER_SELECT) || tracedChoiceTurn_ == room.turn())
    return;
  // Where the tokens this roll offers are on the canvas, in pixels, once a turn.
  std::string line;
  for (int t = 0; t < 4; ++t) {
    Marker* m = init_->marker[0][t];
    if (!m || !m->canClick || !m->tapArea() || !m->tapArea()->enabled) continue;
    const Rect r = m->tapArea()->SceneRect();
    // Gives the centre of the tap area. With tokens 0 and 2 on offer the line could read "
    // 0@120,640 2@300,640".
    const Vec2 c = Engine::SceneToCanvas({r.x + r.w / 2, r.y + r.h / 2});
    line += " " + std::to_string(t) + "@" + std::to_string(static_cast<int>(c.x)) + "," + std::to_string(static_cast<int>(c.y));
  }
  // With nothing on offer yet, the turn is not marked as traced, so the next frame looks again.
  if (line.empty()) return;
  tracedChoiceTurn_ = room.turn();
  std::fprintf(stderr, "coin room: turn %lld offers tokens%s\n", static_cast<long long>(room.turn()), line.c_str());
}

// Plays as many waiting messages as the board can take, up to 64 a frame. The first one refused
// ends the round and is offered again next frame, which keeps the service's order.
void CoinRoomPlay::ApplyEvents() {
  CoinRoom& room = CoinRoom::Get();
  for (int guard = 0; guard < 64 && room.HasEvent(); ++guard) {
    if (!Apply(room.NextEvent())) break;
    room.PopEvent();
    // Checked after each message: without a match there is no snapshot for the next one, and
    // before a rebuild the rest would go to the wrong board.
    if (!CoinRoom::Get().HasMatch() || room.rebuildNeeded()) return;
  }
  // A message the board cannot take for a long time: ask the service how things stand.
  if (room.HasEvent() && room.turn() != stallAskedFor_ &&
      std::chrono::duration<double>(CoinRoom::Clock::now() - room.eventWaitingSince()).count() > kStallSeconds) {
    // Remembering the turn limits this to one question per turn, however many frames the message
    // goes on waiting.
    stallAskedFor_ = room.turn();
    room.RequestState();
  }
}

// Returns true when the message is finished with and may be removed, false when the board is not
// ready for it. A refused message comes back every frame, so a branch must return false before it
// changes anything. An opponent's "moved", for example, waits until the die has stopped and the
// tokens are on offer.
bool CoinRoomPlay::Apply(const Json& event) {
  CoinRoom& room = CoinRoom::Get();
  const CoinRoomSnapshot& s = room.snapshot();
  const std::string type = TypeOf(event);
  const int seat = IntOf(event, "seat", -1);
  const int local = room.Local(seat);
  const bool own = seat == s.you;
  const std::string& state = GameController::GAME_STATE;
  const int turnSeat = GameController::playerTurn;
  // The board waits for a roll and no change of turn is under way, so the last turn has been
  // played out.
  const bool betweenTurns = Is(state, GC::DICE_ROLL) && !GameController::checkChangeTurn;
  // Without the scene's parts nothing can be shown, so messages are taken off rather than left to
  // pile up.
  if (!init_ || !controller_) return true;

  if (type == "chat") {
    const int phrase = IntOf(event, "phrase", 0);
    if (phrase >= 1 && phrase <= 22 && local >= 1 && local <= 3) ShowMessage(local, CoinRoom::Phrases()[phrase - 1]);
    return true;
  }
  if (type == "seat_away" || type == "seat_back" || type == "seat_left") {
    // A local seat below 1 is either this player or a seat that is not at the table.
    if (own || local < 1) return true;
    if (type == "seat_left") {
      // CheckifSurvived reads these flags later in the same Update and ends the match once no
      // opponent is left.
      if (local == 1) GameInitializer::player2_out = true;
      if (local == 2) GameInitializer::player3_out = true;
      if (local == 3) GameInitializer::player4_out = true;
      if (!resultShown_) ShowToast::MyShowToastMethod(engine(), NameOf(local) + " left the match");
    } else if (!resultShown_) {
      ShowToast::MyShowToastMethod(engine(), NameOf(local) + (type == "seat_away" ? " lost the connection" : " is back"));
    }
    return true;
  }
  if (type == "match_end") {
    // The last move glides to its end first (but not for ever); a board already under its
    // result panel (this player left) has nothing more to play out.
    const bool gliding = !resultShown_ && (Is(state, GC::MARKER_MOVE) || DieRolling(turnSeat));
    if (gliding && std::chrono::duration<double>(CoinRoom::Clock::now() - room.eventWaitingSince()).count() < 4.0)
      return false;
    // The panel can be up before this message, after leaving or once all opponents have gone. It
    // then only gets the final figures and does not change between won and lost.
    if (resultShown_) {
      FillResult();
    } else {
      ShowResult(room.end() && room.end()->winner == s.you);
    }
    return true;
  }
  // Everything below plays out turns, which a finished board no longer does.
  if (resultShown_ || !GameController::gameRunning) return true;
  if (local < 0) return true;

  if (type == "turn") {
    // A turn begins; the board plays out the one before first.
    if (!betweenTurns || DieRolling(turnSeat)) return false;
    if (init_->points_text[local]) init_->points_text[local]->text = std::to_string(IntOf(event, "points", 5));
    // The rules here may have passed the turn to this seat already. SetTurn would then wipe a tap
    // made on the die before the message came, so only the arrows and an untapped die are
    // refreshed.
    if (turnSeat != local) {
      SetTurn(local);
    } else if (activation_) {
      activation_->ActivateArrows(local);
      if (local == 0 && !init_->dice[0]->isClicked) activation_->ActivateDice(0);
    }
    return true;
  }
  if (type == "rolled") {
    const int value = IntOf(event, "value", 0);
    if (value < 1 || value > 6) return true;
    if (own) {
      // This device's roll: its value came with the answer; a roll whose answer was lost
      // (a dropped connection) is played out from here.
      if (turnSeat != 0) return false;
      // If the answer for turn 12 has come, ownRolledTurn_ is 12 and the message for turn 12 is
      // simply taken off. If not, the value and a tap are set here as the answer and the player
      // would have done.
      if (ownRolledTurn_ != TurnOf(event) && betweenTurns && !DieRolling(0)) {
        ownRolledTurn_ = TurnOf(event);
        init_->dice[0]->serverValue = value;
        init_->dice[0]->isClicked = true;
        GameController::isNetworkAvaiable = true;
      }
      return true;
    }
    // An opponent's roll waits until the board shows that seat's turn with its die at rest.
    if (turnSeat != local || !betweenTurns || DieRolling(local)) return false;
    if (Dice* d = init_->dice[local]) d->serverValue = value;
    // Forgets the token of an earlier turn. In Ludo the new one is not known until the "moved"
    // message.
    controller_->markerNo_AI = s.ludo() ? -1 : 0;
    GameController::onlineMultiplayer_diceRoll = true;
    return true;
  }
  if (type == "moved") {
    const int token = IntOf(event, "token", -1);
    const int next = IntOf(event, "next", -1);
    // The move can only follow on the same seat's turn, after its die has been thrown and has
    // stopped.
    if (turnSeat != local || betweenTurns || DieRolling(local)) return false;
    if (own) {
      if (s.ludo() && token >= 0 && token <= 3) {
        Marker* m = init_->marker[0][token];
        // Covers a token at any stage: tapped, moving or already moved. The player's own choice is
        // then playing out and must not be joined by a second one.
        bool anyChosen = false;
        for (Marker* t : init_->marker[0])
          if (t && (t->isClicked || t->isMoving || t->isMarkerMoved)) anyChosen = true;
        if (!anyChosen && Is(state, GC::MARKER_SELECT) && m) {
          m->SelectAutomatically();  // the service moved it by itself
        } else if (!anyChosen && !Is(state, GC::CHANGE_PLAYER)) {
          // No token is taken and the turn is not passing either, so the board has not yet got
          // from the roll to the choice.
          return false;
        }
      }
    } else if (s.ludo() && token >= 0 && token <= 3) {
      if (Is(state, GC::CHANGE_PLAYER)) {
        // The rules here found no move where the service made one.
        room.RequestState();
        return true;
      }
      if (!Is(state, GC::MARKER_SELECT)) return false;
      Marker* m = init_->marker[local][token];
      if (!m || !m->canClick) {
        // The rules here do not let that token move: this board is not the service's.
        room.RequestState();
        return true;
      }
      // Names the opponent's token in the field the controller uses for choices not made by a tap.
      controller_->markerNo_AI = token;
    }
    // Tells the rules who moves next once this move is done. Here -2 means the service named no
    // next seat, which differs from the -1 that SetTurn leaves before any move has been heard of.
    GameController::coinRoomNextSeat = next >= 0 ? room.Local(next) : -2;
    return true;
  }
  if (type == "expired") {
    // A turn that ran out, for any seat: the turn passes on, and the seat loses a point. A
    // token on its way finishes its glide first.
    if (Is(state, GC::MARKER_MOVE) || Is(state, GC::CHECK_WIN) || DieRolling(local)) return false;
    if (init_->alarm) init_->alarm->Stop();
    if (init_->points_text[local]) init_->points_text[local]->text = std::to_string(IntOf(event, "points", 0));
    const int next = IntOf(event, "next", -1);
    // Unlike after a move there is nothing left to play out, so the turn passes at once. Without a
    // next seat the board stays as it is.
    if (next >= 0) SetTurn(room.Local(next));
    return true;
  }
  // An unknown type is taken off the queue, so it cannot block the messages behind it.
  return true;
}

// Shows the time left on the bar of the seat to move and sounds the alarm for this player. It runs
// after the messages have been applied and goes by the service's clock, not the board's progress.
void CoinRoomPlay::ProgressBox() {
  CoinRoom& room = CoinRoom::Get();
  if (!init_) return;
  const float fill = room.Fill();
  GameInitializer::fillAmount = fill;
  // The service's turn can be ahead of the board, and the time belongs to that turn. The board's
  // own seat is used only when the service's is unknown.
  int seat = room.Local(room.turnSeat());
  if (seat < 0) seat = GameController::playerTurn;
  for (int s = 0; s < 4; ++s) {
    Image* bar = init_->progressBox[s];
    if (!bar) continue;
    const bool shown = s == seat && GameInitializer::SeatInPlay(s) && !resultShown_;
    bar->color.a = shown ? 1.0f : 0.0f;
    if (shown) bar->fillAmount = fill;
  }
  // The alarm, once a turn, when this device's time runs low; a tap on the die stops it.
  if (room.TimerRunning() && room.turnSeat() == room.snapshot().you && fill <= 0.4 && alarmedTurn_ != room.turn()) {
    // The mark of 0.4 is not 40% of the time, because the fill starts at 0.085: (0.4 - 0.085) /
    // 0.835 is about 0.38. For a turn of 33.4 seconds that leaves roughly 12.6 seconds.
    alarmedTurn_ = room.turn();
    if (Register::isSoundPlaying && init_->alarm) init_->alarm->Play();
  }
  if ((!room.TimerRunning() || room.turnSeat() != room.snapshot().you) && init_->alarm && init_->alarm->isPlaying())
    init_->alarm->Stop();
}

void CoinRoomPlay::CheckifSurvived() {
  // Every opponent in play gone: the match is this device's. With two seats one is enough.
  bool all = true;
  // Indexed by local seat. Entry 0 is this player and is not looked at, as the loop starts at 1.
  bool out[4] = {false, GameInitializer::player2_out, GameInitializer::player3_out, GameInitializer::player4_out};
  for (int s = 1; s < 4; ++s)
    if (GameInitializer::SeatInPlay(s) && !out[s]) all = false;
  if (all) ShowResult(true);
}

// ---- The end

void CoinRoomPlay::ShowResult(bool won) {
  // The first call decides between won and lost. Later calls only refresh the figures, so the two
  // panels cannot both come up.
  if (resultShown_) {
    FillResult();
    return;
  }
  resultShown_ = true;
  resultWon_ = won;
  // From here on Apply drops the remaining turn messages, and the board no longer moves under the
  // panel.
  GameController::gameRunning = false;
  GameController::isNetworkAvaiable = false;
  if (GameInitializer::MainCanvas) GameInitializer::MainCanvas->interactable = false;
  if (init_) {
    init_->CloseChatPanel();
    if (init_->alarm) init_->alarm->Stop();
    Show(init_->exitGame_canvas, false);
    if (Register::isSoundPlaying && init_->dialogSource) init_->dialogSource->Play();
  }
  if (activation_) activation_->DeactivateAllArrows();
  Show(won ? GameInitializer::YouWon : GameInitializer::YouLose, true);
  FillResult();
}

// Fills the open panel with what is known so far. It can run before the service has reported the
// end and again afterwards, so it has to work without an end and overwrite what it wrote earlier.
void CoinRoomPlay::FillResult() {
  const CoinRoom& room = CoinRoom::Get();
  if (!room.HasMatch()) return;
  const CoinRoomSnapshot& s = room.snapshot();
  const std::optional<CoinRoomEnd>& end = room.end();
  const std::string& u = Register::userId;
  const bool ludo = s.ludo();
  const int wins = ludo ? Database::getVsMultiplayerWins(u) : Database::getVsMultiplayerWinsSAL(u);
  const int loses = ludo ? Database::getVsMultiplayerLoses(u) : Database::getVsMultiplayerLosesSAL(u);
  // Before the end is known, a stake of 100 with four seats shows 400; the amount actually paid
  // replaces it later.
  if (resultWon_) {
    // The prize is what the service paid; until it says, the pot the match is played for.
    const int64_t prize = end ? end->prize : s.stake * s.seats;
    if (GameInitializer::youWonCoinsText) GameInitializer::youWonCoinsText->text = std::to_string(prize);
    if (GameInitializer::youWonCanvasWin_text) GameInitializer::youWonCanvasWin_text->text = std::to_string(wins);
    if (GameInitializer::youWonCanvasLose_text) GameInitializer::youWonCanvasLose_text->text = std::to_string(loses);
  } else {
    if (GameInitializer::youLoseCanvasWin_text) GameInitializer::youLoseCanvasWin_text->text = std::to_string(wins);
    if (GameInitializer::youLoseCanvasLose_text) GameInitializer::youLoseCanvasLose_text->text = std::to_string(loses);
    std::string line, coins;
    // Both reasons show the match as called off, but the stake is said to be returned only for
    // "abandoned".
    if (end && (end->reason == "abandoned" || end->reason == "gone")) {
      line = "The match was called off.";
      coins = end->reason == "abandoned" ? "Every stake has been given back." : "";
    } else if (end && end->winner >= 0) {
      line = NameOf(room.Local(end->winner)) + " won the match.";
      coins = "Stake lost: " + std::to_string(s.stake);
    } else {
      // Reached when no end has been heard yet, as right after leaving, or when the end names no
      // winner. The winner line is then emptied.
      coins = "Stake lost: " + std::to_string(s.stake);
    }
    SetText(engine(), GC::YOULOSE_CANVAS_WINNER_TEXT, line);
    SetText(engine(), GC::YOULOSE_CANVAS_COINS_TEXT, coins);
  }
  if (init_ && init_->gamePlayCoins_text)
    init_->gamePlayCoins_text->text = std::to_string(Database::GetPlayerCoins(u));
  // The dice check's text and button exist once per panel: index 0 on the winning one, 1 on the
  // losing one.
  const int panel = resultWon_ ? 0 : 1;
  // The details button appears only after a check was really made. An end without one shows just
  // its line, and without an end the text says that it is still waiting.
  if (end && end->check.done) {
    SetText(engine(), gameplay_layout::kDiceCheckText[panel], end->check.Line());
    Show(engine().Find(gameplay_layout::kDiceCheckText[panel]), true);
    Show(engine().Find(gameplay_layout::kDiceDetailsButton[panel]), true);
  } else if (end) {
    SetText(engine(), gameplay_layout::kDiceCheckText[panel], end->check.Line());
    Show(engine().Find(gameplay_layout::kDiceCheckText[panel]), true);
  } else {
    SetText(engine(), gameplay_layout::kDiceCheckText[panel], "Dice check: waiting for the service\u2026");
    Show(engine().Find(gameplay_layout::kDiceCheckText[panel]), true);
  }
}

// Needs the end of the match, since the seed and the full list of rolls come with it. Commitment
// and seed are cut to their first 32 characters.
void CoinRoomPlay::OpenDiceDetails() {
  const CoinRoom& room = CoinRoom::Get();
  if (!room.HasMatch() || !room.end()) return;
  const CoinRoomEnd& end = *room.end();
  const CoinRoomSnapshot& s = room.snapshot();
  std::string text = end.check.Line() + "\n";
  text += "Commitment " + s.commitment.substr(0, 32) + "\u2026\n";
  text += "Seed " + end.seed.substr(0, 32) + "\u2026\n\n";
  // Rolls a line: number, who, value; four while they fill no more lines than the card shows
  // at the list's size, six with shorter names for a longer match.
  const size_t perLine = end.rolls.size() > kDiceDetailsRoomy ? 6 : 4;
  // The limit includes the closing dot. "Moonlight" has 9 bytes and becomes "Moonlig." at four to
  // a line and "Moonl." at six. Six to a line starts at 177 rolls, which then take 30 lines.
  const size_t nameBytes = perLine == 4 ? 8 : 6;
  for (size_t i = 0; i < end.rolls.size(); ++i) {
    const CoinRoomRoll& r = end.rolls[i];
    std::string who = r.seat == s.you ? "You" : NameOf(room.Local(r.seat));
    if (who.size() > nameBytes) who = Utf8Prefix(who, nameBytes - 1) + ".";
    text += std::to_string(i + 1) + ". " + who + " " + std::to_string(r.value);
    // Breaks the line after every perLine entries and after the last one, so a short final row is
    // closed too.
    text += (i % perLine == perLine - 1 || i + 1 == end.rolls.size()) ? "\n" : "    ";
  }
  SetText(engine(), gameplay_layout::kDiceDetailsText, text);
  Show(engine().Find(gameplay_layout::kDiceDetails), true);
}

void CoinRoomPlay::CloseDiceDetails() { Show(engine().Find(gameplay_layout::kDiceDetails), false); }

// Leaving a running match forfeits it, and the losing panel opens at once without waiting for the
// service. Its report of the end fills in the rest later. Asked again with the panel up, it goes
// back to the menu.
void CoinRoomPlay::Leave() {
  CoinRoom& room = CoinRoom::Get();
  if (resultShown_ || room.over()) {
    // Nothing is at stake any more: leaving is going back to the menu.
    if (init_) init_->BackToMenu();
    return;
  }
  room.Leave();
  ShowResult(false);
}

// ---- Quick chat

void CoinRoomPlay::ChatPhrase(int phrase) {
  if (phrase < 1 || phrase > 22 || !init_) return;
  GameInitializer::messageToSend = CoinRoom::Phrases()[phrase - 1];
  if (Register::isSoundPlaying && init_->clickSource) init_->clickSource->Play();
  // Spares a request that the shown balance cannot pay for. The service still has the last word
  // and may answer "insufficient_coins" below.
  if (Database::GetPlayerCoins(Register::userId) < CoinRoom::kChatPrice) {
    ShowToast::MyShowToastMethod(engine(), kNotEnoughCoins);
    return;
  }
  init_->CloseChatPanel();
  CoinRoom::Get().Chat(phrase, guard_([this](const ServiceReply& reply) {
    if (reply.ok) {
      if (init_ && init_->gamePlayCoins_text)
        init_->gamePlayCoins_text->text = std::to_string(Database::GetPlayerCoins(Register::userId));
    } else if (reply.code == "insufficient_coins") {
      ShowToast::MyShowToastMethod(engine(), kNotEnoughCoins);
    } else if (reply.code == "rate_limited") {
      ShowToast::MyShowToastMethod(engine(), kTooFast);
    } else {
      ShowToast::MyShowToastMethod(engine(), reply.message);
    }
  }));
}

// Shows an opponent's phrase in the box of that seat. Boxes count from 0 and DisableChatBox takes
// a player number, so local seat 2 uses box 1 and passes 3.
void CoinRoomPlay::ShowMessage(int localSeat, const std::string& text) {
  if (localSeat < 1 || localSeat > 3 || !init_) return;
  Text* texts[3] = {GameInitializer::player2MessageText, GameInitializer::player3MessageText,
                    GameInitializer::player4MessageText};
  bool* flags[3] = {&GameInitializer::player2Message, &GameInitializer::player3Message,
                    &GameInitializer::player4Message};
  if (texts[localSeat - 1]) texts[localSeat - 1]->text = text;
  *flags[localSeat - 1] = true;
  Show(init_->playerMessageBox[localSeat - 1], true);
  // Counted up before the hiding task is set, so that the task remembers the number of its own
  // message.
  ++messageNo_[localSeat - 1];
  DisableChatBox(kMessageSeconds, localSeat + 1);
}

void CoinRoomPlay::DisableChatBox(float timer, int p_no) {
  if (p_no < 2 || p_no > 4 || !init_) return;
  const int box = p_no - 2;
  // If a second message reaches the same box before the first has timed out, the first task holds
  // number 1 while the box is at 2. It does nothing, and the second message gets its full time.
  const int message = messageNo_[box];
  engine().After(&element(), timer, [this, box, message] {
    // An older message's task leaves a newer message standing.
    if (messageNo_[box] != message || !init_) return;
    Show(init_->playerMessageBox[box], false);
    bool* flags[3] = {&GameInitializer::player2Message, &GameInitializer::player3Message,
                      &GameInitializer::player4Message};
    *flags[box] = false;
  });
}

}  // namespace velmora

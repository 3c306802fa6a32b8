#pragma once
// A person at one device in a coin-room match, as the tests play it: from the start menu to a
// room by taps, then the die when it is offered and a token when the roll offers several, all
// through the hit test at the places where they are drawn. It notes what it saw on the way
// (messages in the speech boxes, the result panel and its dice check).
#include <string>
#include <vector>

#include "gameplay/coin_room.h"
#include "gameplay/coin_room_play.h"
#include "gameplay/game_initializer.h"
#include "gameplay/gameplay_layout.h"
#include "online/online_fixture.h"
#include "rules/dice.h"
#include "rules/game_controller.h"
#include "rules/marker.h"

namespace velmora::online {

class CoinRoomSeat {
 public:
  explicit CoinRoomSeat(AppRun& run) : run_(run) {}

  // From the start menu (signed in) into the search of a room.
  bool EnterRoom(bool snakes, int seats, size_t roomIndex) {
    using GC = GameConstants;
    Engine& e = run_.engine();
    if (snakes && e.activeScene() == GC::STARTMENU_SCENE) {
      // The start menu's game switch.
      OpenSceneDirectly(e, GC::START_MENU_SAL_SCENE);
      run_.app().Frames(1);
      run_.DismissDailyBonus();
    }
    if (!run_.app().Tap(GC::START_MENU_PLAY_BUTTON)) return false;
    run_.app().Frames(2);
    if (!run_.app().Tap(GC::MAIN_MENU_ONLINE_MULTIPLAYER_BUTTON)) return false;
    if (!run_.app().Tap(seats == 2 ? GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER_2_PLAYERS_BUTTON
                                   : GC::MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER_4_PLAYERS_BUTTON))
      return false;
    return run_.app().Tap(seats == 2 ? GC::ROOM_2_PLAYERS_BUTTONS[roomIndex] : GC::ROOM_4_PLAYERS_BUTTONS[roomIndex]);
  }

  // Whether the match is on this device's screen.
  bool InMatch() const { return run_.engine().activeScene() == GameConstants::GAMEPLAY_SCENE && CoinRoomPlay::current(); }

  // One frame of a person's attention: taps what the turn offers. `tap` false leaves the turn
  // to run out.
  void Look(bool tap = true) {
    using GC = GameConstants;
    GameInitializer* init = GameInitializer::current();
    if (!InMatch() || !init) return;
    NoteMessages(init);
    if (CoinRoomPlay::current()->resultShown()) return;
    if (!tap || GameController::playerTurn != 0) return;
    Dice* die = init->dice[0];
    if (die && die->canClick && Is(GameController::GAME_STATE, GC::DICE_ROLL) && !die->rolling()) {
      if (run_.app().Tap(die->element().name())) ++rollsTapped;
      return;
    }
    if (!Is(GameController::GAME_STATE, GC::MARKER_SELECT) || (die && die->rolling())) return;
    for (Marker* m : init->marker[0])
      if (m && (m->isClicked || m->isMoving)) return;
    for (Marker* m : init->marker[0]) {
      if (m && m->canClick && m->tapArea() && m->tapArea()->enabled) {
        if (run_.app().Tap(m->element().name())) ++tokensTapped;
        return;
      }
    }
  }

  bool ResultShown() const { return InMatch() && CoinRoomPlay::current()->resultShown(); }
  bool Won() const { return run_.Shown(GameConstants::YOUWON_CANVAS); }
  std::string DiceCheckLine() { return run_.TextOf(gameplay_layout::kDiceCheckText[Won() ? 0 : 1]); }

  // Sends a phrase by taps: the chat button, then the phrase.
  bool SendPhrase(int phrase) {
    using GC = GameConstants;
    if (!run_.app().Tap(GC::TAP_TO_CHAT_BUTTON)) return false;
    return run_.app().Tap(GC::CANVAS_CHAT_BUTTONS[phrase - 1]);
  }

  int rollsTapped = 0;
  int tokensTapped = 0;
  std::vector<std::string> messagesSeen;

 private:
  void NoteMessages(GameInitializer* init) {
    Text* texts[3] = {GameInitializer::player2MessageText, GameInitializer::player3MessageText,
                      GameInitializer::player4MessageText};
    for (int box = 0; box < 3; ++box) {
      Element* e = init->playerMessageBox[box];
      if (!e || !e->activeInHierarchy() || !texts[box]) continue;
      if (shown_[box] != texts[box]->text) {
        shown_[box] = texts[box]->text;
        messagesSeen.push_back(shown_[box]);
      }
    }
    for (int box = 0; box < 3; ++box) {
      Element* e = init->playerMessageBox[box];
      if (e && !e->activeInHierarchy()) shown_[box].clear();
    }
  }

  AppRun& run_;
  std::string shown_[3];
};

}  // namespace velmora::online

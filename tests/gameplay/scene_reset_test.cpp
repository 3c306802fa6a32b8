// A game-play scene put back to its start after a whole match is the scene a fresh build
// gives: the same tree, the same state of the rules, and the same match from the same seed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "rules/match_fixture.h"

namespace velmora::testing {
namespace {

// Everything of the scene a match can change, one line per element, then the rules' state.
std::string Describe(Engine& engine, GameInitializer& init) {
  std::string out;
  // Lines built here are cut at 255 characters by snprintf. Texts and clip names are appended to
  // the string directly, so their length is not limited.
  char buf[256];
  // A std::function, because the lambda has to call itself for the children. The depth becomes
  // indentation, so an element moved to another parent changes the description even if its own
  // values are equal.
  std::function<void(const Element&, int)> walk = [&](const Element& e, int depth) {
    if (e.destroyed()) return;  // a manager already running drops its new copy at the frame's end
    // Positions and scales are rounded to four decimals, so smaller differences do not count. The
    // component count at the end reveals a component added or left over, even of a kind not
    // described below.
    std::snprintf(buf, sizeof buf, "%*s%s %d %.4f,%.4f %.4f,%.4f %.4f %.4f %.2f,%.2f c%zu\n", depth, "",
                  e.name().c_str(), e.activeSelf() ? 1 : 0, e.localPosition.x, e.localPosition.y, e.localScale.x,
                  e.localScale.y, e.localRotation, e.depthScale, e.size.x, e.size.y, e.components().size());
    out += buf;
    for (auto& c : e.components()) {
      if (auto* img = dynamic_cast<const Image*>(c.get())) {
        std::snprintf(buf, sizeof buf, "%*s image %s %d %.3f %.3f\n", depth, "", img->sprite.texture.c_str(),
                      img->enabled ? 1 : 0, img->color.a, img->fillAmount);
        out += buf;
      } else if (auto* text = dynamic_cast<const Text*>(c.get())) {
        out += std::string(depth, ' ') + " text " + text->text + "\n";
      } else if (auto* group = dynamic_cast<const CanvasGroup*>(c.get())) {
        std::snprintf(buf, sizeof buf, "%*s group %d %.3f\n", depth, "", group->interactable ? 1 : 0, group->alpha);
        out += buf;
      } else if (auto* anim = dynamic_cast<const Animator*>(c.get())) {
        out += std::string(depth, ' ') + " animator " + anim->currentClip() + "\n";
      }
    }
    for (auto& ch : e.children()) walk(*ch, depth + 1);
  };
  // Roots and children are written in their stored order, so a changed order counts as a
  // difference too.
  for (auto& r : engine.roots()) walk(*r, 0);
  for (int s = 0; s < 4; ++s) {
    const Dice* d = init.dice[s];
    std::snprintf(buf, sizeof buf, "die %d: %d %d %d\n", s, d->diceValue, d->canClick ? 1 : 0, d->isClicked ? 1 : 0);
    out += buf;
    for (int t = 0; t < 4; ++t) {
      const Marker* m = init.marker[s][t];
      // The five digits in a row are isOpen, canClick, isClicked, isMoving and isMarkerMoved: an
      // open token waiting for a tap reads 11000. The last number comes from the controller's
      // playingArea, which has to agree after a reset as well.
      std::snprintf(buf, sizeof buf, "token %d/%d: %d %d %d%d%d%d%d %d %d %d%d%d quarter %d\n", s, t, m->boxCount,
                    m->temp_boxCount, m->isOpen, m->canClick, m->isClicked, m->isMoving, m->isMarkerMoved,
                    m->noOfMarkersOnSameSpot, m->temp_diceValue, m->markerKilled, m->markerHomed, m->markerPassed,
                    init.gameManager->Get<GameController>()->playingArea[s][t]);
      out += buf;
    }
  }
  // This line has to stay last and end with the load count, because the reset test cuts that count
  // off the end of the description.
  std::snprintf(buf, sizeof buf, "state %s, seat %d, running %d, loads %d\n", GameController::GAME_STATE.c_str(),
                GameController::playerTurn, GameController::gameRunning ? 1 : 0, engine.sceneLoads());
  out += buf;
  return out;
}

// The first line where two descriptions part, for a readable failure.
std::string FirstDifference(const std::string& a, const std::string& b) {
  // i runs over the common part and line remembers where the current line began. For "x\nab\n" and
  // "x\nac\n" the scan stops at 3 with line at 2, so "ab" and "ac" are reported.
  size_t i = 0, line = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) {
    if (a[i] == '\n') line = i + 1;
    ++i;
  }
  // Both must be used up to count as equal; if one is merely the start of the other, the line
  // where it stops is reported.
  if (i == a.size() && i == b.size()) return "";
  // Without a further newline, find returns npos and the length stays huge, so substr takes the
  // rest of the string.
  auto lineAt = [&](const std::string& s) { return s.substr(line, s.find('\n', line) - line); };
  // The labels are fixed, so the fresh description has to be passed first.
  return "\n  fresh: " + lineAt(a) + "\n  reset: " + lineAt(b);
}

class SceneResetTest : public MatchFixture {
 protected:
  // Plays the match to its end with taps for the seats that tap, and returns its rolls.
  std::vector<int> PlayToTheEnd() {
    std::vector<int> rolls;
    // Starts at the present count, since rollsStarted is class-level and includes the rolls of
    // earlier matches.
    long seen = Dice::rollsStarted;
    app.frameSeconds = 0.5f;
    // EXPECT rather than ASSERT, because a fatal googletest assertion cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(app.RunUntil(
        [&] {
          // A changed count means a roll has started since the last call, and its value is read
          // from the die of the seat to move. This comes before the tap, so a roll begun by that
          // tap is noted on the next call.
          if (Dice::rollsStarted != seen) {
            seen = Dice::rollsStarted;
            rolls.push_back(init->dice[GameController::playerTurn]->diceValue);
          }
          TapForTheSeatToMove();
          return !GameController::gameRunning;
        },
        400000));
    return rolls;
  }

  void TapForTheSeatToMove() {
    const int seat = GameController::playerTurn;
    if (!GameController::IsTappingSeat(seat)) return;
    if (init->dice[seat]->canClick) {
      app.Tap(init->dice[seat]->element().name());
      return;
    }
    // In snakes and ladders a seat only taps its die, so there is no token to choose; in ludo the
    // choice waits until the die has stopped.
    if (GameInitializer::IsSnakesAndLadders() || !Is(State(), GC::MARKER_SELECT) || init->dice[seat]->rolling()) return;
    for (Marker* m : init->marker[seat])
      if (m->isClicked) return;
    // The seat takes the best token if it may be tapped, otherwise the first one that may. The
    // choice is the same for the same position, which the replay from one seed depends on.
    const int best = ai->ChooseBestMove(seat);
    Marker* pick = nullptr;
    for (Marker* m : init->marker[seat])
      if (m->canClick && (!pick || m->tokenIndex() == best)) pick = m;
    if (pick) app.Tap(pick->element().name());
  }
};

TEST_F(SceneResetTest, AfterAWholeMatchTheResetSceneIsTheFreshOneAndPlaysTheSameMatch) {
  struct Case {
    const char *game, *mode;
    int players;
  } cases[] = {
      {"Velmora", "PlayWithComputer", 4},
      {"Velmora", "LocalMultiplayer", 2},
      {"SnakesAndLadder", "PlayWithComputer", 3},
      {"SnakesAndLadder", "LocalMultiplayer", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.game) + " " + c.mode + " " + std::to_string(c.players));
    // Asked for before the match starts, because the copy is kept when the scene is loaded.
    app.engine().KeepSceneForReset(GC::GAMEPLAY_SCENE);
    // Seeded before the scene is built, and again with the same number before the reset, so both
    // matches draw the same random values from the start.
    app.random().Seed(41);
    StartMatch(c.mode, c.players, GC::BLUE, c.game);
    // Taken before any roll, so it describes the starting scene and not a match in progress.
    const std::string fresh = Describe(app.engine(), *init);
    GameInitializer* const built = init;
    const std::vector<int> first = PlayToTheEnd();
    ASSERT_FALSE(first.empty());

    const int loads = app.engine().sceneLoads();
    app.random().Seed(41);
    // The finished match left the turn on the winner's seat, and the second match must begin with
    // seat 0 like the first.
    GameController::playerTurn = 0;
    std::string why;
    ASSERT_TRUE(app.engine().ResetScene(&why)) << why;
    EXPECT_EQ(GameInitializer::current(), built);  // the same scene, not a new one
    EXPECT_EQ(app.engine().sceneLoads(), loads + 1);
    std::string reset = Describe(app.engine(), *init);
    // The load counter is the one line that must differ.
    const std::string loadsFresh = "loads " + std::to_string(loads) + "\n";
    const std::string loadsReset = "loads " + std::to_string(loads + 1) + "\n";
    // If the count before the reset was 1, the description must now end in "loads 2". That ending
    // is swapped for "loads 1", so the remaining text can be compared in full.
    ASSERT_EQ(reset.substr(reset.size() - loadsReset.size()), loadsReset);
    reset = reset.substr(0, reset.size() - loadsReset.size()) + loadsFresh;
    EXPECT_EQ(FirstDifference(fresh, reset), "");
    // Equal descriptions cover only what Describe prints; the same rolls to the end show that the
    // rest of the state behaves the same too.
    EXPECT_EQ(PlayToTheEnd(), first);
  }
}

// Where the scene controller's references and the class-level ones part from what the names
// find now; empty when none do.
std::string StaleReferences(Engine& engine, const GameInitializer& init) {
  std::string stale;
  // Only addresses are compared, so both sides must be pointers of the same class. Each mismatch
  // adds its name, and the failure then lists all of them at once.
  auto check = [&](const void* held, const std::string& name, const void* found) {
    if (held != found) stale += " " + name;
  };
  auto element = [&](const std::string& name) { return engine.Find(name); };
  auto text = [&](const std::string& name) { return engine.Get(name).Get<Text>(); };
  check(init.board, GC::BOARD, element(GC::BOARD));
  check(init.gameManager, GC::GAME_MANAGER, element(GC::GAME_MANAGER));
  check(init.chat_canvas, GC::CANVAS_CHAT, element(GC::CANVAS_CHAT));
  for (int s = 0; s < 4; ++s) {
    check(init.player[s], GC::PLAYER[s], element(GC::PLAYER[s]));
    check(init.arrow[s], GC::ARROW[s], element(GC::ARROW[s]));
    check(init.dice[s], GC::PLAYER_DICE[s], engine.Get(GC::PLAYER_DICE[s]).Get<Dice>());
    for (int t = 0; t < 4; ++t) {
      check(init.marker[s][t], GC::MARKER[s][t], engine.Get(GC::MARKER[s][t]).Get<Marker>());
      check(init.markerPosition[s][t], GC::MARKER_POSITION[s][t], element(GC::MARKER_POSITION[s][t]));
    }
  }
  // From here on the class-level references are sampled: the first and last player names stand for
  // the four.
  check(GameInitializer::Player1Name, GC::GAME_PLAY_PLAYER_1_NAME, text(GC::GAME_PLAY_PLAYER_1_NAME));
  check(GameInitializer::Player4Name, GC::GAME_PLAY_PLAYER_4_NAME, text(GC::GAME_PLAY_PLAYER_4_NAME));
  check(GameInitializer::MainCanvas, GC::GAME_PLAY_CANVAS_MAIN,
        engine.Get(GC::GAME_PLAY_CANVAS_MAIN).Get<CanvasGroup>());
  check(GameInitializer::EndGame, GC::END_GAME_CANVAS, element(GC::END_GAME_CANVAS));
  check(GameInitializer::YouWon, GC::YOUWON_CANVAS, element(GC::YOUWON_CANVAS));
  check(GameInitializer::youLoseCanvasLose_text, GC::YOULOSE_CANVAS_LOSES_TEXT, text(GC::YOULOSE_CANVAS_LOSES_TEXT));
  check(GameInitializer::player4MessageText, GC::PLAYER_4_MESSAGE_TEXT, text(GC::PLAYER_4_MESSAGE_TEXT));
  return stale;
}

TEST_F(SceneResetTest, AfterEveryResetTheReferencesAreWhatTheNamesFindAndAnElementThatCameIsLookedAt) {
  app.engine().KeepSceneForReset(GC::GAMEPLAY_SCENE);
  StartMatch();
  std::string why;
  // Several resets in a row show that the kept copy is not used up by the first one.
  for (int reset = 0; reset < 3; ++reset) {
    SCOPED_TRACE("reset " + std::to_string(reset + 1));
    app.Frames(3);
    ASSERT_TRUE(app.engine().ResetScene(&why)) << why;
    EXPECT_EQ(StaleReferences(app.engine(), *init), "");
  }
  // A kept-alive root that also carries the board's name: after the next reset it comes
  // first among the roots, where the name finds it, and so must the scene.
  Element* other = app.engine().CreateRoot(GC::BOARD);
  // KeepAlive lets this root outlast the reset, so two elements share the board's name afterwards.
  other->KeepAlive();
  ASSERT_TRUE(app.engine().ResetScene(&why)) << why;
  // The checks below mean something only if the name really finds the newcomer, so the test stops
  // here if it does not.
  ASSERT_EQ(app.engine().Find(GC::BOARD), other);
  EXPECT_EQ(StaleReferences(app.engine(), *init), "");
  EXPECT_EQ(init->board, other);
  // Gone again: the scene's own board once more.
  other->Destroy();
  // A destroyed element is dropped at the end of a frame, so one has to pass before the reset.
  app.Frames(1);
  ASSERT_TRUE(app.engine().ResetScene(&why)) << why;
  EXPECT_EQ(StaleReferences(app.engine(), *init), "");
  // StaleReferences would also be content if both the reference and the lookup were null, so the
  // board is checked on its own.
  EXPECT_NE(init->board, nullptr);
}

TEST_F(SceneResetTest, ThereIsNothingToResetWithoutAKeptCopyOrAfterAnotherSceneLoaded) {
  StartMatch();
  std::string why;
  // Nobody asked for a copy in this first match, so the reset must refuse and give the reason.
  EXPECT_FALSE(app.engine().ResetScene(&why));
  EXPECT_NE(why.find("no copy"), std::string::npos) << why;

  app.engine().KeepSceneForReset(GC::GAMEPLAY_SCENE);
  StartMatch();
  // The copy belongs to the game-play scene. With the start menu active the reset must fail and
  // leave that menu in place.
  app.engine().LoadSceneNow(GC::STARTMENU_SCENE);
  EXPECT_FALSE(app.engine().ResetScene(&why));
  EXPECT_EQ(app.engine().activeScene(), GC::STARTMENU_SCENE);
}

TEST_F(SceneResetTest, AnElementOfTheSceneFreedSinceMakesTheResetRefuse) {
  app.engine().KeepSceneForReset(GC::GAMEPLAY_SCENE);
  StartMatch();
  app.engine().Get(GC::END_GAME_CANVAS).Destroy();
  // The frame lets the element really go, so the reset meets a missing element and not one merely
  // marked as destroyed.
  app.Frames(1);
  std::string why;
  EXPECT_FALSE(app.engine().ResetScene(&why));
  // The reason has to name the missing element, so that whoever reads the failure knows which one
  // went.
  EXPECT_NE(why.find(GC::END_GAME_CANVAS), std::string::npos) << why;
  // Building it again still works, and keeps a new copy.
  StartMatch();
  EXPECT_TRUE(app.engine().ResetScene(&why)) << why;
}

}  // namespace
}  // namespace velmora::testing

// Match set-up: the seats in play, every seat's colour, the board picture, names, pictures and
// tokens, what coin rooms show and hide, the first turn and the music during a match.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "frontend/music.h"
#include "frontend/scene_kit.h"
#include "rules/match_fixture.h"

namespace velmora::testing {
namespace {

// Starts matches through the fixture's StartMatch with a mode, a seat count, a colour and
// sometimes a game, then compares the resulting scene with tables written out here. A colour is
// handled as an index into these two parallel arrays, so expected textures and name colours come
// from arithmetic on that index or from a per-seat list. Most checks read element state straight
// after the set-up. The motion tests also run frames and draw, with cosmeticMotion first off and
// then on, because what they compare is a position or scale before and after.
const char* const kColours[4] = {"Red", "Blue", "Yellow", "Green"};
const char* const kColourFiles[4] = {"red", "blue", "yellow", "green"};

// The accessors look their element up on each call, so a test can start several matches in a loop
// and keep using them.
class SetUpTest : public MatchFixture {
 protected:
  std::string TokenPicture(int seat, int token) { return Token(seat, token).image()->sprite.texture; }
  std::string SeatPicture(int seat) { return init->player_image[seat]->Get<Image>()->sprite.texture; }
  Text& Name(int seat) { return *app.engine().Get(GC::GAMEPLAY_PLAYER_NAME[seat]).Get<Text>(); }
};

TEST_F(SetUpTest, LudoSeatsPlayTheColourCycleFromSeatZerosColourWhoseBoardSitsAtTheBottom) {
  // Indexed by colour, not by seat, in the order of kColours.
  const Color nameColours[4] = {{1, 0, 0, 1}, {0, 0, 1, 1}, {1, 0.92156863f, 0.015686275f, 1}, {0, 1, 0, 1}};
  for (int c = 0; c < 4; ++c) {
    for (int players = 2; players <= 4; ++players) {
      SCOPED_TRACE(std::string(kColours[c]) + ", " + std::to_string(players) + " players");
      StartMatch(GC::PLAY_WITH_COMPUTER, players, kColours[c]);
      EXPECT_EQ(init->board->Get<Image>()->sprite.texture, std::string("ludo/board_") + kColourFiles[c]);
      for (int seat = 0; seat < 4; ++seat) {
        // The cycle wraps past Green: with Yellow (2), seats 0 to 3 get 2, 3, 0, 1, which is
        // yellow, green, red, blue. Seats out of play are checked too, since they get their colour
        // all the same.
        const int colour = (c + seat) % 4;
        const std::string token = std::string("ludo/token_") + kColourFiles[colour];
        for (int t = 0; t < 4; ++t) EXPECT_EQ(TokenPicture(seat, t), token) << "seat " << seat;
        EXPECT_EQ(SeatPicture(seat), token);
        EXPECT_EQ(Name(seat).color, nameColours[colour]) << "seat " << seat;
        // Two players sit at seats 0 and 2, three at seats 0 to 2.
        const bool inPlay = players == 4 || (players == 3 ? seat < 3 : seat % 2 == 0);
        EXPECT_EQ(init->player[seat]->activeSelf(), inPlay) << "seat " << seat;
      }
    }
  }
}

TEST_F(SetUpTest, AComputerMatchNamesTheSeatsAndHandsTheFirstTurnToSeatZero) {
  StartMatch(GC::PLAY_WITH_COMPUTER, 2, GC::GREEN);
  EXPECT_EQ(Name(0).text, "You");
  // With two players the opponent sits at seat 2, and a lone computer has no number in its name.
  EXPECT_EQ(Name(2).text, "Computer");
  EXPECT_TRUE(Die(0).canClick);
  EXPECT_FALSE(Die(2).canClick);
  EXPECT_TRUE(init->arrow[0]->activeSelf());
  EXPECT_EQ(GameController::playerTurn, 0);
  EXPECT_EQ(State(), GC::DICE_ROLL);
  EXPECT_TRUE(GameController::gameRunning);
  EXPECT_EQ(CheckWin::playerWon, "None");
  // What only coin rooms show stays out of the way.
  for (const std::string& hidden : {GC::TAP_TO_CHAT_BUTTON, GC::GAME_PLAY_COINS, GC::PLAYER_POINTS_OBJECT[0],
                                    GC::CANVAS_CHAT, GC::PLAYER_MESSAGE_BOX[0], GC::GAME_PLAY_CANVAS_EXIT_GAME})
    EXPECT_FALSE(app.engine().Get(hidden).activeInHierarchy()) << hidden;
  for (Image* bar : init->progressBox) EXPECT_FALSE(bar->enabled);
  EXPECT_TRUE(app.Draw().Shows("You"));
  EXPECT_FALSE(app.Draw().Shows("Hi!"));
}

TEST_F(SetUpTest, ACoinRoomLeavesNamesAndPicturesToTheServiceAndShowsTheBalance) {
  // Set before the match starts, because the balance text is read right after the set-up with no
  // frame in between.
  Database::SetPlayerCoins(Register::userId, 1234);
  StartMatch(GC::ONLINE_MULTIPLAYER, 4, GC::BLUE);
  EXPECT_EQ(init->gamePlayCoins_text->text, "1234");
  EXPECT_TRUE(app.engine().Get(GC::TAP_TO_CHAT_BUTTON).activeInHierarchy());
  for (int seat = 0; seat < 4; ++seat) {
    Element* pic = init->player_image[seat];
    EXPECT_EQ(pic->size, (Vec2{75, 70}));
    EXPECT_EQ(pic->localRotation, seat >= 2 ? 180.0f : 0.0f);
    EXPECT_EQ(Name(seat).text, "Player " + std::to_string(seat + 1)) << "the scene's own text";
    EXPECT_EQ(Name(seat).color, kit::colors::kInk);
    // No die is clickable and no arrow shows on any seat: in this mode the set-up itself hands
    // nobody the first turn.
    EXPECT_FALSE(Die(seat).canClick);
    EXPECT_FALSE(init->arrow[seat]->activeSelf());
    EXPECT_EQ(TokenPicture(seat, 0), std::string("ludo/token_") + kColourFiles[(1 + seat) % 4]);
  }
  EXPECT_EQ(init->board->Get<Image>()->sprite.texture, "ludo/board_blue");
}

TEST_F(SetUpTest, SnakesAndLaddersSeatsItsOwnColoursWithOneTokenEach) {
  struct Case {
    const char* colour;
    int players;
    // Indices into kColours by seat. The order is not Ludo's cycle: Red with four players gives
    // red, blue, green, yellow. Two players take seats 0 and 1 here, not 0 and 2.
    std::array<int, 4> colours;  // -1: not in play
  } cases[] = {
      {"Red", 4, {0, 1, 3, 2}}, {"Yellow", 2, {2, 0, -1, -1}}, {"Green", 3, {3, 1, 2, -1}}, {"Blue", 2, {1, 3, -1, -1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.colour) + ", " + std::to_string(c.players));
    StartMatch(GC::LOCAL_MULTIPLAYER, c.players, c.colour, GC::SNAKES_AND_LADDER);
    EXPECT_EQ(init->board->Get<Image>()->sprite.texture, "snakes/board");
    for (int seat = 0; seat < 4; ++seat) {
      EXPECT_EQ(init->player[seat]->activeSelf(), c.colours[seat] >= 0) << seat;
      for (int t = 1; t < 4; ++t) EXPECT_FALSE(Token(seat, t).element().activeSelf());
      EXPECT_EQ(Name(seat).color, kit::colors::kInk) << "names keep their colour";
      // Stands before the skip below, so it holds for seats out of play as well.
      EXPECT_TRUE(Near(Target(seat, 0).localPosition, {-355, -345}));
      // Must come before the texture lookup, where -1 would index outside kColourFiles.
      if (c.colours[seat] < 0) continue;
      const std::string token = std::string("snakes/token_") + kColourFiles[c.colours[seat]];
      EXPECT_EQ(TokenPicture(seat, 0), token) << seat;
      EXPECT_EQ(SeatPicture(seat), token) << seat;
    }
    for (Element* stop : init->stops) EXPECT_FALSE(stop->activeSelf());
    EXPECT_TRUE(Near(Token(0, 0).element().localPosition, {-120, -240}));
    // Checked in the two-player cases too, where seat 2 is out of play: its token is placed
    // regardless.
    EXPECT_TRUE(Near(Token(2, 0).element().localPosition, {120, 240}));
    EXPECT_EQ(Token(2, 0).starting_X, 120) << "its yard spot is where the set-up put it";
  }
}

TEST_F(SetUpTest, AnUnknownColourLeavesTheSceneAsItIs) {
  StartMatch(GC::PLAY_WITH_COMPUTER, 4, "Purple");
  EXPECT_EQ(init->board->Get<Image>()->sprite.texture, "ludo/board_red");
  EXPECT_EQ(TokenPicture(1, 0), "ludo/token_blue");
  // This is the check that tells an unknown colour from Red, as the board and token pictures above
  // match a Red match too. Red would have turned seat 1's name blue.
  EXPECT_EQ(Name(1).color, kit::colors::kInk);
  // The names still follow the mode, so the unknown colour does not stop the rest of the set-up.
  EXPECT_EQ(Name(1).text, "Computer 1");
}

TEST_F(SetUpTest, UnseenTheTurnIndicatorDimsTheDieBoxesWhenDrawnAndMovesAgainOnceShown) {
  app.engine().cosmeticMotion = false;
  StartMatch();
  app.Frames(2);
  auto alpha = [&](int seat) { return app.engine().Get(GC::PLAYER_DICE_BOX[seat]).Get<CanvasGroup>()->alpha; };
  // No frame runs between changing the turn and drawing, so the draw itself has to bring the
  // alphas up to date. Turn 2, for example, gives 0.55, 0.55, 1, 0.55.
  for (int turn : {2, 1, 0}) {
    GameController::playerTurn = turn;
    app.Draw();
    for (int seat = 0; seat < 4; ++seat) EXPECT_EQ(alpha(seat), seat == turn ? 1.0f : 0.55f) << turn << " " << seat;
  }
  Element* picture = nullptr;
  for (int seat = 0; seat < 4; ++seat)
    if (app.engine().Get(GC::ARROW[seat]).activeSelf()) picture = &app.engine().Get(GC::ARROW[seat] + "Picture");
  ASSERT_NE(picture, nullptr) << "no arrow shows whose turn it is";
  // A copy, not a reference, so that it keeps the old position while the picture moves.
  const Vec2 rest = picture->localPosition;
  app.Frames(3);
  EXPECT_EQ(picture->localPosition, rest) << "the arrow moved with nobody watching";
  // Drawn for a screen again: the arrow bobs.
  app.engine().cosmeticMotion = true;
  app.Draw();
  app.Frames(1);
  EXPECT_NE(picture->localPosition, rest);
}

TEST_F(SetUpTest, UnseenATokenThatMayMoveStandsStillAndPulsesOnceShown) {
  app.engine().cosmeticMotion = false;
  StartMatch();
  Marker& token = Token(0, 0);
  // Sets the flag directly, so no roll is needed to make the token movable.
  token.animator()->SetBool(GC::START_BLINKING, true);
  app.Frames(4);
  EXPECT_EQ(token.element().localScale.x, 1.0f) << "the token pulsed with nobody watching";
  EXPECT_EQ(token.image()->color.a, 1.0f);
  // The animator still counts as playing, so the stillness above comes from the motion being held
  // back and not from a stopped animation.
  EXPECT_TRUE(token.animator()->playing());
  app.engine().cosmeticMotion = true;
  app.Draw();
  app.Frames(1);
  EXPECT_NE(token.element().localScale.x, 1.0f) << "shown again, the token pulses";
  // No frame follows: clearing the flag must itself put scale and alpha back, or the token would
  // keep whatever size the pulse had reached.
  token.animator()->SetBool(GC::START_BLINKING, false);
  EXPECT_EQ(token.element().localScale.x, 1.0f);
  EXPECT_EQ(token.image()->color.a, 1.0f);
}

TEST_F(SetUpTest, MusicRestsDuringTheMatchAndComesBackOnTheWayOut) {
  // The true round shows that the match silences the music and the way out restores it. The false
  // round shows that leaving does not start music that was off before.
  for (bool before : {true, false}) {
    Music::isMusicPlaying = before;
    // The stored status is kept in step with the flag, so both sources agree on the state before
    // the match.
    Database::SetMusicStatus(before ? "MusicPlayingTrue" : "MusicPlayingFalse");
    StartMatch(GC::LOCAL_MULTIPLAYER);
    EXPECT_FALSE(Music::isMusicPlaying);
    EXPECT_EQ(init->wasMusicPlaying_before, before);
    init->BackToMenu();
    EXPECT_EQ(Music::isMusicPlaying, before);
  }
}

}  // namespace
}  // namespace velmora::testing

// A coin-room match on the device as the game service's messages drive it, without a service:
// the messages are handed to the match as the service client would hand them over, and the
// requests the device makes find no service. What needs a real service (this device's own
// rolls and moves, the chat fee, a reconnection) is tested in tests/online.
#include <gtest/gtest.h>

#include <string>

#include "frontend/main_menu.h"
#include "frontend/start_menu.h"
#include "gameplay/coin_room.h"
#include "gameplay/coin_room_play.h"
#include "platform/picture.h"
#include "rules/fair_dice.h"
#include "rules/match_fixture.h"

namespace velmora::testing {
namespace {

// A match as the service announces it.
Json Snapshot(const std::string& game, int seats, int you, Json players = Json::array()) {
  // A caller's own list of players is kept as it is. Otherwise the seats follow the game: two-seat
  // Ludo uses seats 0 and 2, which face each other, while another game fills its seats from 0
  // upwards.
  if (players.empty()) {
    for (int s = 0; s < 4; ++s) {
      if (game == "ludo" && seats == 2 && s != 0 && s != 2) continue;
      if (game != "ludo" && s >= seats) continue;
      players.push_back({{"seat", s}, {"name", "Seat" + std::to_string(s)}, {"country", "Chile"}, {"picture", ""},
                         {"points", 5}, {"state", "playing"}});
    }
  }
  // Ludo has four tokens a seat, so its entry is an array of four, while the other games have one
  // number a seat. The braces and the parentheses matter here: they make the difference between an
  // array and a plain number. -1 is a token that has not entered the board.
  Json box = Json::array();
  for (int s = 0; s < 4; ++s) box.push_back(game == "ludo" ? Json{-1, -1, -1, -1} : Json(-1));
  // The commitment is made for the seed "s". A test that ends its match with another seed has to
  // replace it before pushing the snapshot, or the dice check reports a seed that does not match.
  return {{"type", "match_start"}, {"match", "m1"},      {"game", game},          {"room", "2_PLAYER_MCH_500"},
          {"stake", 500},          {"seats", seats},     {"you", you},            {"commitment", fair::Commitment("s")},
          {"turnMs", 33400},       {"startMs", 5000},    {"players", players},    {"turn", 1},
          {"seat", 0},             {"phase", "start"},   {"value", 0},            {"moves", Json::array()},
          {"leftMs", 33400},       {"position", {{"box", box}}}, {"rolls", Json::array()}, {"winner", -1}};
}

// Drives the game-play scene with service messages. Begin must come before the other helpers,
// since it announces the match and loads the scene they look into; after that Push and Turn hand
// messages to the one CoinRoom, and frames have to run before their effect is looked for on the
// screen.
class CoinRoomSceneTest : public MatchFixture {
 protected:
  // Opens the game-play scene for a match the service made, as its start delay would.
  void Begin(const std::string& game, int seats, int you, Json players = Json::array()) {
    // The match is announced before the scene loads, so that the scene finds it when it starts.
    // The pointers are fetched after the load because they belong to the scene just built.
    CoinRoom::Get().OnPush(Snapshot(game, seats, you, std::move(players)));
    app.engine().LoadSceneNow(GC::GAMEPLAY_SCENE);
    init = GameInitializer::current();
    ASSERT_NE(init, nullptr);
    controller = init->gameManager->Get<GameController>();
    activation = init->gameManager->Get<PlayerActivation>();
    play = CoinRoomPlay::current();
    ASSERT_NE(play, nullptr);
    app.Frames(2);
  }
  // Adds the match id to its own copy of the message. The id has to be the one in Snapshot,
  // because the room ignores messages of another match.
  void Push(Json m) {
    m["match"] = "m1";
    CoinRoom::Get().OnPush(m);
  }
  // The default time left equals turnMs in Snapshot, so a turn starts with a full bar unless a
  // test asks for less. The single frame lets the scene take the message in.
  void Turn(int seat, int turn, int leftMs = 33400) {
    Push({{"type", "turn"}, {"turn", turn}, {"seat", seat}, {"leftMs", leftMs}, {"points", 5}});
    app.Frames(1);
  }
  // An element that cannot be found counts as not shown, so a false result does not prove that the
  // name exists.
  bool Shown(const std::string& name) {
    Element* e = app.engine().Find(name);
    return e && e->activeInHierarchy();
  }
  // Unlike Shown, this has no answer for a missing element or one without a Text: the name must be
  // that of an existing text.
  std::string TextOf(const std::string& name) { return app.engine().Get(name).Get<Text>()->text; }

  // Only the bar of `seat` shows, at about `fill` (the bar runs on the real clock).
  void ProgressBoxIs(int seat, float fill) {
    app.Frames(1);
    // The bars of the other seats are hidden by an alpha of 0, so the colour is what tells which
    // one shows.
    for (int s = 0; s < 4; ++s) EXPECT_EQ(init->progressBox[s]->color.a, s == seat ? 1.0f : 0.0f) << "bar " << s;
    // With 0.835 of the bar standing for 33.4 s, a tolerance of 0.02 allows about 0.8 s of real
    // time between the message and this check.
    EXPECT_NEAR(init->progressBox[seat]->fillAmount, fill, 0.02);
  }

  CoinRoomPlay* play = nullptr;
  const std::string u = "";
};

// ---- The match object

TEST(CoinRoomSeats, EachDeviceShowsItselfAtSeatZeroAndTheTableTurnsWithIt) {
  // CoinRoom and the GameInitializer fields are shared by the whole process, and a plain TEST has
  // no fixture to clear them, so the state is reset before and after.
  ResetProcessWideState();
  struct Case { const char* game; int seats; int you; int server[4]; };
  // The server seat is the local seat plus `you`, wrapped round the table. Two-seat Ludo still
  // wraps at four because its seats are corners: with you = 2, local seat 2 is server seat 0.
  // Two-seat snakes wraps at two, and local seats 2 and 3 have no server seat, which is -1.
  const Case cases[] = {
      {"ludo", 2, 0, {0, 1, 2, 3}},  {"ludo", 2, 2, {2, 3, 0, 1}},  {"ludo", 4, 1, {1, 2, 3, 0}},
      {"ludo", 4, 3, {3, 0, 1, 2}},  {"snakes", 2, 1, {1, 0, -1, -1}}, {"snakes", 4, 3, {3, 0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.game) + " " + std::to_string(c.seats) + " seats, you " + std::to_string(c.you));
    CoinRoom::Get().OnPush(Snapshot(c.game, c.seats, c.you));
    ASSERT_TRUE(CoinRoom::Get().HasMatch());
    for (int local = 0; local < 4; ++local) {
      EXPECT_EQ(CoinRoom::Get().Server(local), c.server[local]) << "local seat " << local;
      // Local must undo Server, but only for seats that exist; -1 is no seat to convert back.
      if (c.server[local] >= 0) {
        EXPECT_EQ(CoinRoom::Get().Local(c.server[local]), local);
      }
    }
    // The announcement alone also sets the globals that the menus otherwise fill in, so the
    // game-play scene can start from them.
    EXPECT_EQ(GameInitializer::GameType, GC::ONLINE_MULTIPLAYER);
    EXPECT_EQ(GameInitializer::NoOfPlayers, c.seats);
    EXPECT_TRUE(StartMenu::startGame);
  }
  // Ludo colours agree between the devices: the seat the service numbers s plays one colour on
  // every device.
  for (int you : {0, 1, 2, 3}) {
    CoinRoom::Get().OnPush(Snapshot("ludo", 4, you));
    const std::array<int, 4> colours = GameInitializer::SeatColours();
    // SeatColours is indexed by local seat and holds the server's seat number as the colour. With
    // you = 1 it is {1, 2, 3, 0}, so the player at local seat 0 has colour 1 on this device and on
    // the others.
    for (int local = 0; local < 4; ++local) EXPECT_EQ(colours[local], CoinRoom::Get().Server(local)) << you;
  }
  ResetProcessWideState();
}

TEST(CoinRoomSeats, ASnapshotThisGameCannotPlayIsRefused) {
  struct Case { const char* why; const char* key; Json value; };
  const Case cases[] = {
      {"no match id", "match", ""},           {"an unknown game", "game", "chess"}, {"three seats", "seats", 3},
      {"a seat out of range", "you", 4},      {"an odd seat in two-seat Ludo", "you", 1},
      {"seats as text", "seats", "2"},
  };
  for (const Case& c : cases) {
    // Each case spoils one field of a snapshot that is otherwise valid, so the refusal can only
    // come from that field.
    Json j = Snapshot("ludo", 2, 0);
    j[c.key] = c.value;
    EXPECT_FALSE(CoinRoomSnapshot::Parse(j)) << c.why;
  }
  // Seat 1 is refused in two-seat Ludo but is an ordinary seat in two-seat snakes: the valid range
  // depends on the game as well as on the number of seats.
  EXPECT_TRUE(CoinRoomSnapshot::Parse(Snapshot("snakes", 2, 1)));
}

TEST(CoinRoomChecks, NamesFromTheServiceAreCheckedBeforeTheyAreShown) {
  struct Case { std::string name; bool kept; };
  // The limit of 24 counts bytes, not letters, so accented names reach it sooner. Besides length,
  // a name must be well-formed UTF-8, hold something other than spaces, and have no control
  // characters or line separators.
  const Case cases[] = {
      {"Rosa", true},
      {"Jos\u00e9 \u00d1and\u00fa", true},
      {"\xF0\x9F\x8E\xB2 dice", true},
      {"abcdefghijklmnopqrstuvwx", true},    // 24 bytes
      {"abcdefghijklmnopqrstuvwxy", false},  // 25
      {"", false},
      {"   ", false},
      {"tab\there", false},
      {"bell\a", false},
      {"del\x7f", false},
      {"c1\xC2\x85", false},           // a control character of the second block
      {"\xC0\xAF", false},             // an overlong slash
      {"half\xE2\x82", false},         // cut short
      {"\xED\xA0\x80", false},         // a surrogate
      {"line\xE2\x80\xA8sep", false},  // a line separator
  };
  // A refused name is replaced whole by the fallback; it is not shortened or repaired. A kept name
  // comes back byte for byte.
  for (const Case& c : cases)
    EXPECT_EQ(CoinRoom::CheckedName(c.name, "Player 2"), c.kept ? c.name : "Player 2") << c.name;
}

TEST(CoinRoomChecks, APictureIsShownOnlyWhenItIsASmallEnoughImage) {
  Picture small;
  small.width = small.height = 40;
  small.pixels.assign(40 * 40 * 4, 200);
  // Only four pixels high, this picture has few bytes, so it is the limit on the side that refuses
  // it and not the limit on the size.
  Picture wide;
  wide.width = 1100;
  wide.height = 4;
  wide.pixels.assign(1100 * 4 * 4, 100);
  EXPECT_TRUE(CoinRoom::CheckedPicture(Base64Encode(EncodePng(small))));
  EXPECT_FALSE(CoinRoom::CheckedPicture(Base64Encode(EncodePng(wide)))) << "wider than 1024";
  EXPECT_FALSE(CoinRoom::CheckedPicture("not base64!"));
  // This is correct Base64, but the bytes start like a GIF, which is not an accepted kind of
  // picture.
  EXPECT_FALSE(CoinRoom::CheckedPicture(Base64Encode({'G', 'I', 'F', '8', '9', 'a', 0, 0})));
  // The letters are valid Base64 and decode to 300 KiB, so the size alone is enough to refuse
  // them.
  EXPECT_FALSE(CoinRoom::CheckedPicture(std::string(400 * 1024, 'A'))) << "over 256 KiB";
  EXPECT_FALSE(CoinRoom::CheckedPicture(""));
}

TEST(CoinRoomChecks, TheDiceCheckFindsATamperedRollAWrongSeedAndARollShownDifferently) {
  const std::string seed(32, '\x5a');
  const std::string seedHex = fair::ToHex(seed);
  const std::string commitment = fair::Commitment(seed);
  std::vector<CoinRoomRoll> rolls;
  // Odd turns belong to seat 0 and even turns to seat 2. The value depends on the seed, match,
  // turn, seat and nonce together, so the check must be given the same five to arrive at the same
  // roll.
  for (int turn = 1; turn <= 143; ++turn) {
    const int seat = turn % 2 == 0 ? 2 : 0;
    const std::string nonce = "nonce" + std::to_string(turn);
    rolls.push_back({turn, seat, nonce, fair::RollValue(seed, "m1", turn, seat, nonce)});
  }
  // The last two arguments are the rolls the service lists at the end and the rolls this device
  // saw during the match. Here they agree.
  DiceCheck good = CoinRoom::CheckDice("m1", commitment, seedHex, rolls, rolls);
  EXPECT_TRUE(good.ok);
  EXPECT_EQ(good.Line(), "Dice check: all 143 rolls verified");

  std::vector<CoinRoomRoll> tampered = rolls;
  // Taking the remainder by 6 and adding 1 gives the next face, 6 becoming 1, so the value stays a
  // legal roll but always differs. Index 16 is turn 17. The changed list is passed as both
  // arguments, so only the comparison with the seed can find it.
  tampered[16].value = tampered[16].value % 6 + 1;
  DiceCheck bad = CoinRoom::CheckDice("m1", commitment, seedHex, tampered, tampered);
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.Line(), "Dice check FAILED: 1 of 143 rolls do not follow from the seed (the first in turn 17)");

  // A seed that does not fit the commitment is reported as such, instead of as a count of rolls
  // that fail to follow from it.
  DiceCheck otherSeed = CoinRoom::CheckDice("m1", commitment, fair::ToHex(std::string(32, '\x01')), rolls, rolls);
  EXPECT_FALSE(otherSeed.ok);
  EXPECT_EQ(otherSeed.Line(), "Dice check FAILED: the revealed seed does not match the commitment made at the start");

  std::vector<CoinRoomRoll> seen = rolls;
  // The service's list is sound here and only the device's memory of roll 5 (index 4) differs, so
  // the two lists have to be compared as well as the seed.
  seen[4].value = seen[4].value % 6 + 1;
  EXPECT_EQ(CoinRoom::CheckDice("m1", commitment, seedHex, rolls, seen).Line(),
            "Dice check FAILED: roll 5 is not the one shown during the match");
  EXPECT_EQ(CoinRoom::CheckDice("m1", commitment, "", rolls, rolls).Line(),
            "Dice check: the service revealed no seed");
}

TEST(CoinRoomChecks, TheBarShowsTheTimeTheServiceGives) {
  ResetProcessWideState();
  CoinRoom::Get().OnPush(Snapshot("ludo", 2, 0));
  // The time is taken before the push and handed to Fill, so the later checks can look 16.7 s and
  // 60 s ahead without waiting.
  const auto now = CoinRoom::Clock::now();
  CoinRoom::Get().OnPush({{"type", "turn"}, {"match", "m1"}, {"turn", 2}, {"seat", 0}, {"leftMs", 16700}, {"points", 5}});
  // The bar runs from 0.085 when empty to 0.92 when full, a span of 0.835. With 16700 of 33400 ms
  // left it stands at 0.085 + 0.4175 = 0.5025.
  EXPECT_NEAR(CoinRoom::Get().Fill(now), 0.085 + 0.835 * 0.5, 0.01);
  EXPECT_NEAR(CoinRoom::Get().Fill(now + std::chrono::milliseconds(16700)), 0.085, 0.01);
  EXPECT_NEAR(CoinRoom::Get().Fill(now + std::chrono::seconds(60)), 0.085, 1e-6) << "never below the bottom";
  // Every turn starts with a full bar.
  CoinRoom::Get().OnPush({{"type", "turn"}, {"match", "m1"}, {"turn", 3}, {"seat", 2}, {"leftMs", 33400}, {"points", 5}});
  EXPECT_NEAR(CoinRoom::Get().Fill(), 0.92, 0.01);
  // A message of another match changes nothing.
  CoinRoom::Get().OnPush({{"type", "turn"}, {"match", "m2"}, {"turn", 9}, {"seat", 0}, {"leftMs", 100}, {"points", 5}});
  EXPECT_EQ(CoinRoom::Get().turn(), 3);
  ResetProcessWideState();
}

// ---- The scene

TEST_F(CoinRoomSceneTest, TheMainMenuStartsAFoundMatchFiveSecondsLaterAndTheBackKeyWaits) {
  StartMenu::playAsGuest = false;
  app.engine().LoadSceneNow(GC::MAINMENU_SCENE);
  app.Frames(1);
  CoinRoom::Get().OnPush(Snapshot("ludo", 2, 2));
  app.Frames(1);
  app.engine().PressKey(Key::Back);
  app.Frames(2);
  EXPECT_EQ(app.engine().activeScene(), GC::MAINMENU_SCENE) << "the back key waits for the match";
  // The snapshot gives a start delay of 5000 ms, so 5.1 s is just past it.
  app.Seconds(5.1f);
  ASSERT_EQ(app.engine().activeScene(), GC::GAMEPLAY_SCENE);
  app.Frames(2);
  // Seat 0 is the player; the service's seat 0 sits opposite.
  EXPECT_EQ(GameInitializer::Player1Name->text, "Seat2");
  EXPECT_EQ(GameInitializer::Player3Name->text, "Seat0");
  // The colour goes with the service's seat 2, although the player is shown at local seat 0.
  EXPECT_EQ(GameInitializer::PlayerColor, GC::YELLOW);
}

TEST_F(CoinRoomSceneTest, ARemoteSeatRollsTheServicesValueAndMovesOnlyTheTokenItNames) {
  Begin("ludo", 2, 0);
  Turn(2, 2);
  ASSERT_EQ(GameController::playerTurn, 2);
  app.Frames(30);
  EXPECT_FALSE(Die(2).rolling()) << "nothing rolls a remote die before the service does";
  Push({{"type", "rolled"}, {"turn", 2}, {"seat", 2}, {"value", 6}, {"nonce", "n"}, {"moves", {0, 1, 2, 3}},
        {"auto", false}, {"leftMs", 30000}});
  // The start of the roll is awaited before its end. Waiting only for a die that is not rolling
  // would succeed at once, before the roll had begun.
  ASSERT_TRUE(app.RunUntil([&] { return Die(2).rolling(); }, 10));
  ASSERT_TRUE(app.RunUntil([&] { return !Die(2).rolling(); }, 200));
  EXPECT_EQ(Die(2).diceValue, 6);
  app.Frames(30);
  // The six allows all four tokens to move, and the device still leaves the choice to the "moved"
  // message.
  for (int t = 0; t < 4; ++t) EXPECT_EQ(Token(2, t).boxCount, -1) << "no token moves before the service names one";
  Push({{"type", "moved"}, {"turn", 2}, {"seat", 2}, {"token", 3}, {"value", 6}, {"captured", Json::array()},
        {"home", false}, {"extra", true}, {"next", 2}});
  RunUntilNextRoll();
  // A six brings a token from -1 onto box 0; it does not advance it six boxes.
  EXPECT_EQ(Token(2, 3).boxCount, 0);
  for (int t = 0; t < 3; ++t) EXPECT_EQ(Token(2, t).boxCount, -1);
  EXPECT_EQ(GameController::playerTurn, 2) << "the service gave the six its extra roll";
}

TEST_F(CoinRoomSceneTest, AnExpiredTurnPassesOnAndCostsThatSeatAPoint) {
  Begin("snakes", 2, 0);
  Turn(0, 2);
  ASSERT_EQ(GameController::playerTurn, 0);
  EXPECT_TRUE(Die(0).canClick);
  // The turn passes by the `next` of this message alone; no "turn" message is needed before the
  // new seat is current and the old die stops taking clicks.
  Push({{"type", "expired"}, {"turn", 2}, {"seat", 0}, {"points", 4}, {"next", 1}});
  app.Frames(1);
  EXPECT_EQ(init->points_text[0]->text, "4");
  EXPECT_EQ(GameController::playerTurn, 1);
  EXPECT_FALSE(Die(0).canClick);
  Turn(1, 3);
  Push({{"type", "expired"}, {"turn", 3}, {"seat", 1}, {"points", 4}, {"next", 0}});
  app.Frames(1);
  EXPECT_EQ(init->points_text[1]->text, "4") << "a remote seat's time runs out the same way";
  EXPECT_EQ(GameController::playerTurn, 0);
}

TEST_F(CoinRoomSceneTest, TheBarOfTheSeatToMoveShowsItsTimeAndTheAlarmSoundsOnTheOwnTurn) {
  Begin("ludo", 2, 0);
  Turn(2, 2, 16700);
  ProgressBoxIs(2, 0.085f + 0.835f * 0.5f);
  EXPECT_FALSE(init->alarm->isPlaying()) << "no alarm on another seat's turn";
  Turn(0, 3, 6000);  // below the alarm point
  // 6000 of 33400 ms gives 0.085 + 0.15 = 0.235.
  ProgressBoxIs(0, 0.085f + 0.835f * 6000 / 33400);
  EXPECT_TRUE(init->alarm->isPlaying());
}

TEST_F(CoinRoomSceneTest, AMessageShowsInTheSendersBoxForFourSecondsAndANewerOneStaysItsOwnTime) {
  Begin("ludo", 4, 1);
  // The service's seat 3 is this device's seat 2: its speech box is box 3.
  Push({{"type", "chat"}, {"seat", 3}, {"phrase", 7}});
  app.Frames(1);
  // The player's own seat has no speech box, so the arrays start at local seat 1: local seat 2 is
  // index 1.
  ASSERT_TRUE(Shown(GC::PLAYER_MESSAGE_BOX[1]));
  EXPECT_EQ(TextOf(GC::PLAYER_MESSAGE_TEXT[1]), "Don\u2019t run away!");
  app.Seconds(3);
  // The first message is due to hide at 4 s and this one, sent at 3 s, at 7 s. The checks fall at
  // about 4.5 s, between the two, and at 7.5 s, after both.
  Push({{"type", "chat"}, {"seat", 3}, {"phrase", 22}});
  app.Frames(1);
  app.Seconds(1.5f);
  EXPECT_TRUE(Shown(GC::PLAYER_MESSAGE_BOX[1])) << "the first message's hide task leaves the second standing";
  EXPECT_EQ(TextOf(GC::PLAYER_MESSAGE_TEXT[1]), "LOL");
  app.Seconds(3);
  EXPECT_FALSE(Shown(GC::PLAYER_MESSAGE_BOX[1]));
  // A phrase number out of range, and this device's own seat, show nothing.
  Push({{"type", "chat"}, {"seat", 2}, {"phrase", 23}});
  Push({{"type", "chat"}, {"seat", 1}, {"phrase", 1}});
  app.Frames(1);
  for (int box = 0; box < 3; ++box) EXPECT_FALSE(Shown(GC::PLAYER_MESSAGE_BOX[box]));
}

TEST_F(CoinRoomSceneTest, BelowTenCoinsAPhraseGivesTheNoticeAndThePanelStays) {
  Begin("ludo", 2, 0);
  // One coin short of the ten a phrase needs. The refusal must leave the balance alone and keep
  // the panel open.
  Database::SetPlayerCoins(u, 9);
  ASSERT_TRUE(app.Tap(GC::TAP_TO_CHAT_BUTTON));
  ASSERT_TRUE(app.Tap(GC::CANVAS_CHAT_BUTTONS[0]));
  EXPECT_EQ(app.engine().toasts().back(), "You don't have enough coins!");
  EXPECT_TRUE(Shown(GC::CANVAS_CHAT));
  EXPECT_EQ(Database::GetPlayerCoins(u), 9);
}

TEST_F(CoinRoomSceneTest, TheWinShowsTheServicesPrizeBalanceAndDiceCheckAndIsRecordedOnce) {
  Begin("ludo", 2, 0);
  Database::SetPlayerCoins(u, 4500);
  // The count is compared with its value before the match, so wins already in the database do not
  // matter.
  const int wins = Database::getVsMultiplayerWins(u);
  const std::string seed(32, '\x07');
  Json rolls = Json::array();
  for (int turn = 1; turn <= 3; ++turn)
    rolls.push_back({{"turn", turn}, {"seat", 0}, {"nonce", "x"}, {"value", fair::RollValue(seed, "m1", turn, 0, "x")}});
  // The snapshot committed to another seed: remake it with this one.
  Json start = Snapshot("ludo", 2, 0);
  start["commitment"] = fair::Commitment(seed);
  CoinRoom::Get().OnPush(start);
  app.Frames(2);
  // The win panel comes up as soon as the only opponent has left. The prize, the balance and the
  // dice check are filled in later, when "match_end" arrives.
  Push({{"type", "seat_left"}, {"seat", 2}, {"reason", "quit"}});
  app.Frames(2);
  ASSERT_TRUE(Shown(GC::YOUWON_CANVAS)) << "in a two-seat room one opponent gone wins";
  Push({{"type", "match_end"}, {"winner", 0}, {"reason", "last_seat"}, {"pot", 1000}, {"prize", 1000},
        {"coins", 5500}, {"seed", fair::ToHex(seed)}, {"rolls", rolls}});
  app.Frames(2);
  EXPECT_EQ(TextOf(GC::YOUWON_CANVAS_COINS_TEXT), "1000");
  EXPECT_EQ(Database::GetPlayerCoins(u), 5500) << "the balance is the service's";
  EXPECT_EQ(TextOf(GC::GAME_PLAY_COINS_TEXT), "5500");
  EXPECT_EQ(TextOf(gameplay_layout::kDiceCheckText[0]), "Dice check: all 3 rolls verified");
  EXPECT_EQ(Database::getVsMultiplayerWins(u), wins + 1);
  ASSERT_TRUE(app.Tap(gameplay_layout::kDiceDetailsButton[0]));
  // Each entry is the roll's number, the player and the value. rolls[2] is the third roll, thrown
  // by the player's own seat, which is listed as "You".
  EXPECT_NE(TextOf(gameplay_layout::kDiceDetailsText).find("3. You " + std::to_string(rolls[2]["value"].get<int>())),
            std::string::npos);
  ASSERT_TRUE(app.Tap(gameplay_layout::kDiceDetailsClose));
  // The same end once more records nothing more.
  Push({{"type", "match_end"}, {"winner", 0}, {"reason", "last_seat"}, {"pot", 1000}, {"prize", 1000},
        {"coins", 5500}, {"seed", fair::ToHex(seed)}, {"rolls", rolls}});
  app.Frames(2);
  EXPECT_EQ(Database::getVsMultiplayerWins(u), wins + 1);
}

TEST_F(CoinRoomSceneTest, TheDiceDetailsOfALongMatchListSixRollsALineAndCutNamesBetweenCharacters) {
  // A name whose cut falls inside a two-byte letter.
  Json players = Json::array();
  players.push_back({{"seat", 0}, {"name", "Seat0"}, {"country", "Chile"}, {"picture", ""}, {"points", 5}, {"state", "playing"}});
  // In bytes, the third letter takes 3 and 4 and the fourth takes 5 and 6. A cut after byte 5
  // would leave half a letter, so the text expected below ends after the third.
  players.push_back({{"seat", 2}, {"name", "Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105"}, {"country", "Chile"},
                     {"picture", ""}, {"points", 5}, {"state", "playing"}});
  const std::string seed(32, '\x05');
  // Begin builds its own snapshot and cannot change the commitment, so this test announces the
  // match and loads the scene itself.
  Json start = Snapshot("ludo", 2, 0, players);
  start["commitment"] = fair::Commitment(seed);
  CoinRoom::Get().OnPush(start);
  app.engine().LoadSceneNow(GC::GAMEPLAY_SCENE);
  app.Frames(2);
  const int count = 300;
  Json rolls = Json::array();
  for (int turn = 1; turn <= count; ++turn) {
    const int seat = turn % 2 == 1 ? 0 : 2;
    rolls.push_back({{"turn", turn}, {"seat", seat}, {"nonce", "n"}, {"value", fair::RollValue(seed, "m1", turn, seat, "n")}});
  }
  Push({{"type", "match_end"}, {"winner", 2}, {"reason", "rules"}, {"pot", 1000}, {"prize", 0}, {"coins", 4500},
        {"seed", fair::ToHex(seed)}, {"rolls", rolls}});
  app.Frames(2);
  ASSERT_TRUE(Shown(GC::YOULOSE_CANVAS));
  // Index 1 of the dice texts and buttons belongs to the loss panel, index 0 to the win panel.
  EXPECT_EQ(TextOf(gameplay_layout::kDiceCheckText[1]), "Dice check: all 300 rolls verified");
  ASSERT_TRUE(app.Tap(gameplay_layout::kDiceDetailsButton[1]));
  const std::string text = TextOf(gameplay_layout::kDiceDetailsText);
  const size_t first = text.find("1. You ");
  ASSERT_NE(first, std::string::npos);
  // Takes the line from the first roll up to its line break; it must hold roll 6 and not roll 7.
  const std::string line = text.substr(first, text.find('\n', first) - first);
  EXPECT_NE(line.find("6. "), std::string::npos) << line;
  EXPECT_EQ(line.find("7. "), std::string::npos) << line;
  // Roll 300 is the last of the fiftieth line of six, so it has the gap between two entries before
  // it and not a line break.
  EXPECT_NE(text.find("    300. "), std::string::npos) << "every roll is listed";
  EXPECT_NE(text.find("2. Za\u017c. "), std::string::npos) << "the name is cut between letters: " << line;
}

TEST_F(CoinRoomSceneTest, LeavingForfeitsOnceWithoutAChatFee) {
  Begin("snakes", 2, 0);
  // Ten coins are enough for a phrase, so a fee charged on leaving would show in the balance.
  Database::SetPlayerCoins(u, 10);
  const int loses = Database::getVsMultiplayerLosesSAL(u);
  // The word that used to forfeit is just text nobody sends.
  GameInitializer::messageToSend = "EndGame";
  init->ChatSendBtn();
  EXPECT_FALSE(Shown(GC::YOULOSE_CANVAS));
  EXPECT_EQ(Database::getVsMultiplayerLosesSAL(u), loses);

  // The back key opens the exit question, whose Yes button is what forfeits the match.
  app.engine().PressKey(Key::Back);
  app.Frames(1);
  ASSERT_TRUE(app.Tap(GC::GAME_PLAY_CANVAS_EXIT_GAME_YES_BUTTON));
  app.Frames(1);
  EXPECT_TRUE(Shown(GC::YOULOSE_CANVAS));
  EXPECT_TRUE(CoinRoom::Get().left());
  // The loss is recorded on the device at once, before the service has announced the end.
  EXPECT_EQ(Database::getVsMultiplayerLosesSAL(u), loses + 1);
  EXPECT_EQ(Database::GetPlayerCoins(u), 10) << "leaving is no message and costs no fee";
  for (const std::string& notice : app.engine().toasts()) EXPECT_NE(notice, "You don't have enough coins!");
  // The service's end of the match after the forfeit records no second loss.
  Push({{"type", "match_end"}, {"winner", 1}, {"reason", "last_seat"}, {"pot", 1000}, {"prize", 0}, {"coins", 10},
        {"seed", ""}, {"rolls", Json::array()}});
  app.Frames(2);
  EXPECT_EQ(Database::getVsMultiplayerLosesSAL(u), loses + 1);
  // The winner's name can only be filled in now, because the forfeit itself does not say who won.
  EXPECT_EQ(TextOf(GC::YOULOSE_CANVAS_WINNER_TEXT), "Seat1 won the match.");
  // A second Yes finds nothing left to forfeit and goes back to the menu.
  app.engine().PressKey(Key::Back);
  app.Frames(1);
  ASSERT_TRUE(app.Tap(GC::GAME_PLAY_CANVAS_EXIT_GAME_YES_BUTTON));
  app.Frames(2);
  EXPECT_EQ(Database::getVsMultiplayerLosesSAL(u), loses + 1);
  EXPECT_EQ(app.engine().activeScene(), GC::START_MENU_SAL_SCENE);
}

TEST_F(CoinRoomSceneTest, AfterLeavingDuringARollTheEndOfTheMatchFillsTheLossPanelAtOnce) {
  Begin("snakes", 2, 0);
  Turn(1, 2);
  Push({{"type", "rolled"}, {"turn", 2}, {"seat", 1}, {"value", 5}, {"nonce", "n"}, {"moves", {0}}, {"auto", true},
        {"leftMs", 30000}});
  // The player has to leave while the die is still turning, so the test waits for the roll to
  // start but not for it to finish.
  ASSERT_TRUE(app.RunUntil([&] { return Die(1).rolling(); }, 10));
  app.engine().PressKey(Key::Back);
  app.Frames(1);
  ASSERT_TRUE(app.Tap(GC::GAME_PLAY_CANVAS_EXIT_GAME_YES_BUTTON));
  app.Frames(1);
  ASSERT_TRUE(Shown(GC::YOULOSE_CANVAS));
  // The board stands still under the panel: the other seat's roll has nothing to wait for.
  Push({{"type", "match_end"}, {"winner", 1}, {"reason", "last_seat"}, {"pot", 1000}, {"prize", 0}, {"coins", 10},
        {"seed", ""}, {"rolls", Json::array()}});
  app.Frames(2);
  EXPECT_EQ(TextOf(GC::YOULOSE_CANVAS_WINNER_TEXT), "Seat1 won the match.");
  // Two frames are too few for a roll to end, so a panel that waited for the die would still say
  // so here.
  EXPECT_EQ(TextOf(gameplay_layout::kDiceCheckText[1]).find("waiting"), std::string::npos)
      << TextOf(gameplay_layout::kDiceCheckText[1]);
}

}  // namespace
}  // namespace velmora::testing

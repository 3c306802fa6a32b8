/*
 * Checks the string and number constants of GameConstants, its RoomKey, StartMenuScene and
 * MainMenuScene lookups, and the free function Is. Constants that follow a pattern are compared
 * with names built from that pattern; irregular ones are compared with literals. Many tests walk a
 * local table of cases with non-fatal EXPECT checks, so one wrong row does not hide the rows after
 * it. On-screen element names come from Screens(), where the ELEMENT macro pairs a field's own
 * name with its value; FieldNameFor then works the field name out again from the value, and a
 * further test looks for names used twice. No test writes to shared data, so they can run in any
 * order.
 */
#include "services/game_constants.h"

#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

using GC = GameConstants;

// --- Values that the scenes and the stored settings depend on, letter for letter ---

struct Spelling {
  // Held by reference, so a row names the constant itself instead of copying it. The tables that
  // use this struct are local to a test and do not outlive the constants.
  const std::string& actual;
  // A plain C string is enough here: since the other side is a std::string, EXPECT_EQ compares the
  // characters and not the pointers.
  const char* expected;
};

// The right-hand side is typed out in full and not derived, because these values do not follow one
// rule. Changing a literal here to tidy its spelling means changing an identifier that other code
// may look up by its exact text.
TEST(GameConstantsTest, IdentifiersKeepTheirExactSpelling) {
  // Field name and value are spelled independently, so neither can be inferred from the other.
  // PLAY_WITH_FREINDS holds the regular "PlayWithFriends", while REGISTER_PASSSWORD carries its
  // third "s" into the value as well.
  const Spelling cases[] = {
      // Game, mode and state ids.
      {GC::VELMORA, "Velmora"},
      {GC::SNAKES_AND_LADDER, "SnakesAndLadder"},
      {GC::PLAY_WITH_FREINDS, "PlayWithFriends"},
      {GC::ONLINE_MULTIPLAYER, "OnlineMultiplayer"},
      {GC::LOCAL_MULTIPLAYER, "LocalMultiplayer"},
      {GC::PLAY_WITH_COMPUTER, "PlayWithComputer"},
      {GC::DICE_ROLL, "DiceRoll"},
      {GC::MARKER_SELECT, "MarkerSelect"},
      {GC::MARKER_MOVE, "MarkerMove"},
      {GC::CHECK_WIN, "CheckWin"},
      {GC::CHANGE_PLAYER, "ChangePlayer"},
      {GC::START_GLOWING, "startGlowing"},
      {GC::START_BLINKING, "startBlinking"},
      {GC::LOGGED_IN_WITH_GAMESPARK, "LoggedInWithGameSpark"},
      {GC::LOGGED_IN_WITH_FB, "LoggedInWithFB"},
      {GC::TWO_PLAYER_CHALLENGE_DATA_EVENT, "2_PLAYER_CHALLENGE_DATA"},
      {GC::LOAD_TWO_PLAYER_CHALLENGE_DATA_EVENT, "LOAD_2_PLAYER_CHALLENGE_DATA"},
      // Scene names, spaces included.
      {GC::REGISTER_SCENE, "Register"},
      {GC::LOGIN_SCENE, "Login"},
      {GC::STARTMENU_SCENE, "Start Menu"},
      {GC::START_MENU_SAL_SCENE, "Start Menu SAL"},
      {GC::MAINMENU_SCENE, "Main Menu"},
      {GC::MAIN_MENU_SAL_SCENE, "Main Menu SAL"},
      {GC::GAMEPLAY_SCENE, "GamePlay"},
      // Element names whose odd letters must survive.
      {GC::REGISTER_PASSSWORD, "RegisterPasssword"},
      {GC::STATR_MENU_STATS_CANVAS, "StatrMenuStatsCanvas"},
      {GC::SEELCT_YOUR_COLOR_3_PLAYERS_OPTION_1_BUTTON, "SeelctYourColor3PlayersOption1Button"},
      {GC::SELECT_YOU_COLOR_2_PLAYERS_CANVAS, "SelectYouColor2PlayersCanvas"},
      {GC::END_GAME_CONGRATUALTIONS_IMAGE, "EndGameCongratualtionsImage"},
      {GC::GET_SPIN_BY_WATCHING_TIME_REAMAINING_TEXT, "GetSpinByWatchingTimeReamainingText"},
      {GC::START_MENU_STATS_CANVAS_NO_OFCOINS, "StartMenuStatsCanvasNoOFCoins"},
      {GC::START_MENU_VS_COMPUTER_WIN_SAL, "StartMenuVsCOmputerWinSAL"},
      {GC::START_MENUVSMULTIPLAYER_LOSE, "StartMenuvsmultiplayerLose"},
      {GC::MAIN_MENU_VS_COMPUTER_WIN_SAL, "MainMenuVsComputerWinSal"},
      {GC::START_MENU_CHALLANGE_YES_BUTTON, "StartMenuChallangeYesButton"},
      {GC::DEFAULT_PIC_09, "defaultPic09"},
      {GC::DEFAULT_PIC_010, "defaultPic010"},
      {GC::LOGINDEFAULT_PIC_012, "LogindefaultPic012"},
      {GC::YOUWON_CANVAS_COINS_TEXT, "YouWonCanvasCoinsText"},
      {GC::CANVAS_CHAT_BUTTON_22, "CanvasChatButton22"},
      // Room keys.
      {GC::TWO_PLAYERS_MATCH_100, "2_PLAYER_MCH_100"},
      {GC::FOUR_PLAYERS_MATCH_250000, "4_PLAYER_MCH_250000"},
      {GC::SAL_TWO_PLAYERS_MATCH_500, "SAL_2_PLAYER_MCH_500"},
      {GC::SAL_FOUR_PLAYERS_MATCH_750000, "SAL_4_PLAYER_MCH_750000"},
  };
  // Runs to the end even after a mismatch, because EXPECT_EQ records a failure and carries on. A
  // single run therefore lists each wrong spelling in the table.
  for (const auto& c : cases) {
    EXPECT_EQ(c.actual, c.expected);
  }
}

// Counts and seat numbers use different bases. TWO_PLAYERS is 2, a real count, but PLAYER_1 is 0,
// so a seat number can be used directly as the first index of tables such as MARKER.
TEST(GameConstantsTest, SeatCountsAndSeatNumbers) {
  EXPECT_EQ(GC::TWO_PLAYERS, 2);
  EXPECT_EQ(GC::THREE_PLAYERS, 3);
  EXPECT_EQ(GC::FOUR_PLAYERS, 4);
  // Listed in seat order, so that position i must hold the value i. PLAYER_4 is last and has to be
  // 3; a gap, a swap or a one-based numbering would fail.
  const int seats[] = {GC::PLAYER_1, GC::PLAYER_2, GC::PLAYER_3, GC::PLAYER_4};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(seats[i], i);
  }
}

// --- Seat and token tables ---

// A numbered family: entry i is prefix + (first + i) + suffix.
struct Family {
  // Name of the array under test, used just in the failure message, since the values alone would
  // not tell PLAYER_GLOW from PLAYER_IMAGE when an entry is wrong.
  const char* name;
  // A vector, because the arrays differ in length and so are different std::array types. Copying
  // them into one common type lets a single table hold the lot.
  std::vector<std::string> values;
  // May end in a digit: the picture families put their fixed "0" here, so the number that follows
  // it stays an ordinary unpadded integer.
  std::string prefix;
  std::string suffix;
  // Number carried by entry 0. It is 1 for arrays that start at the first seat and 2 for the
  // speech boxes, where entry 0 is "Player2MessageBox" and entry 2 is "Player4MessageBox".
  int first;
};

// Copies a fixed-size string array into a vector. N is deduced from the argument, so a caller need
// not state the length and an array that changes size still fits.
template <std::size_t N>
std::vector<std::string> Values(const std::array<std::string, N>& a) {
  return {a.begin(), a.end()};
}

// Builds the expected text from the entry's position, so two swapped entries or a repeated one
// show up at the exact index. A new numbered array gets covered by adding one row with its prefix,
// suffix and first number.
TEST(GameConstantsTest, NumberedFamiliesFollowTheirPattern) {
  // The rows hold copies made by Values(), so the loop below works on plain vectors and no longer
  // depends on the individual array types.
  const Family families[] = {
      {"PLAYER", Values(GC::PLAYER), "Player", "", 1},
      {"PLAYER_DICE", Values(GC::PLAYER_DICE), "Player", "Dice", 1},
      {"ARROW", Values(GC::ARROW), "Player", "Arrow", 1},
      {"PLAYER_GLOW", Values(GC::PLAYER_GLOW), "Player", "Glow", 1},
      {"PLAYER_IMAGE", Values(GC::PLAYER_IMAGE), "Player", "Pic", 1},
      {"GAMEPLAY_STOPS", Values(GC::GAMEPLAY_STOPS), "Stop", "", 1},
      {"GAMEPLAY_PLAYER_NAME", Values(GC::GAMEPLAY_PLAYER_NAME), "GamePlayPlayer", "Name", 1},
      {"PLAYER_PROGRESS_BOX", Values(GC::PLAYER_PROGRESS_BOX), "Player", "ProgressBox", 1},
      {"PLAYER_POINTS_OBJECT", Values(GC::PLAYER_POINTS_OBJECT), "Player", "PointsObject", 1},
      {"PLAYER_POINTS_TEXT", Values(GC::PLAYER_POINTS_TEXT), "Player", "PointsText", 1},
      {"PLAYER_DICE_BOX", Values(GC::PLAYER_DICE_BOX), "Player", "DiceBox", 1},
      // The speech boxes belong to the second to fourth seat.
      {"PLAYER_MESSAGE_BOX", Values(GC::PLAYER_MESSAGE_BOX), "Player", "MessageBox", 2},
      {"PLAYER_MESSAGE_TEXT", Values(GC::PLAYER_MESSAGE_TEXT), "Player", "MessageText", 2},
      {"CANVAS_CHAT_BUTTONS", Values(GC::CANVAS_CHAT_BUTTONS), "CanvasChatButton", "", 1},
      {"PLAY_WITH_COMPUTER_CANVAS_BUTTONS", Values(GC::PLAY_WITH_COMPUTER_CANVAS_BUTTONS),
       "PlayWithComputerCanvasButton", "", 1},
      {"SELECT_YOUR_COLOR_4_PLAYERS_PLAYER_NAME", Values(GC::SELECT_YOUR_COLOR_4_PLAYERS_PLAYER_NAME),
       "SelectYourColor4PlayersPlayer", "Name", 1},
      // The pictures put a "0" before every number, also before 10, 11 and 12.
      {"DEFAULT_PICS", Values(GC::DEFAULT_PICS), "defaultPic0", "", 1},
      {"LOGIN_DEFAULT_PICS", Values(GC::LOGIN_DEFAULT_PICS), "LogindefaultPic0", "", 1},
  };
  for (const auto& f : families) {
    // The bound is the array's own length, so the check covers whatever entries the array has. The
    // expected length is not part of a Family row.
    for (std::size_t i = 0; i < f.values.size(); ++i) {
      // For DEFAULT_PICS at i = 9 the sum is 1 + 9 = 10, giving "defaultPic0" + "10" =
      // "defaultPic010". The cast keeps the addition in int instead of mixing a signed start
      // number with an unsigned index.
      EXPECT_EQ(f.values[i], f.prefix + std::to_string(f.first + static_cast<int>(i)) + f.suffix)
          << f.name << "[" << i << "]";
    }
  }
}

// Ties the arrays to the single fields that name the same elements, so code using
// CANVAS_CHAT_BUTTONS[21] and code using CANVAS_CHAT_BUTTON_22 reach the same object. The rows are
// samples, chosen mainly at the first or last entry, where an offset by one would show.
TEST(GameConstantsTest, FamilyArraysHoldTheSameValuesAsTheirFields) {
  // Watch the index offsets: button 22 sits at index 21, but PLAYER_MESSAGE_BOX[0] is seat two,
  // because that array starts there. SAL_FOUR_PLAYERS_ROOM_KEYS[2] is the 5000 room, since 5000 is
  // at index 2 of ROOM_STAKES. The c_str() pointers stay valid because the constants are not
  // changed while the table is in use.
  const Spelling cases[] = {
      {GC::PLAYER_MESSAGE_BOX[0], GC::PLAYER_2_MESSAGE_BOX.c_str()},
      {GC::PLAYER_MESSAGE_TEXT[2], GC::PLAYER_4_MESSAGE_TEXT.c_str()},
      {GC::GAMEPLAY_PLAYER_NAME[3], GC::GAME_PLAY_PLAYER_4_NAME.c_str()},
      {GC::CANVAS_CHAT_BUTTONS[21], GC::CANVAS_CHAT_BUTTON_22.c_str()},
      {GC::DEFAULT_PICS[9], GC::DEFAULT_PIC_010.c_str()},
      {GC::LOGIN_DEFAULT_PICS[11], GC::LOGINDEFAULT_PIC_012.c_str()},
      {GC::ROOM_2_PLAYERS_BUTTONS[0], GC::CANVAS_2_PLAYERS_ROOM_COST_100_BUTTON.c_str()},
      {GC::ROOM_4_PLAYERS_BUTTONS[8], GC::CANVAS_4_PLAYERS_ROOM_COST_750000_BUTTON.c_str()},
      {GC::SAL_FOUR_PLAYERS_ROOM_KEYS[2], GC::SAL_FOUR_PLAYERS_MATCH_5000.c_str()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.actual, c.expected);
  }
}

// Fixes the index order of the three grids, first with one literal case and then for the 4 x 4
// combinations of seat and token.
TEST(GameConstantsTest, TokenGridsAreIndexedSeatThenToken) {
  // The two indexes differ on purpose. With seat and token swapped, [2][1] would give
  // "Player2Marker3", whereas a case such as [1][1] would read the same either way.
  EXPECT_EQ(GC::MARKER[2][1], "Player3Marker2");
  EXPECT_EQ(GC::MARKER_POSITION[2][1], "Player3Marker2Position");
  EXPECT_EQ(GC::MARKER_HOME[2][1], "Player3Marker2Home");

  // Gathers the names of the three grids in one set, so a name shared between two grids is noticed
  // as well as one repeated inside a grid.
  std::set<std::string> names;
  for (int seat = 0; seat < 4; ++seat) {
    for (int token = 0; token < 4; ++token) {
      // Indexes count from 0 but the names count from 1, hence the + 1 on both. The home and
      // position names are this same text with a word added, so one base string serves the three
      // checks.
      const std::string marker = "Player" + std::to_string(seat + 1) + "Marker" + std::to_string(token + 1);
      EXPECT_EQ(GC::MARKER[seat][token], marker);
      EXPECT_EQ(GC::MARKER_POSITION[seat][token], marker + "Position");
      EXPECT_EQ(GC::MARKER_HOME[seat][token], marker + "Home");
      names.insert({GC::MARKER[seat][token], GC::MARKER_POSITION[seat][token], GC::MARKER_HOME[seat][token]});
    }
  }
  // 3 grids x 4 seats x 4 tokens = 48 names. A set drops repeats, so a smaller size means that two
  // entries are equal. The unsigned literals match the type of size().
  EXPECT_EQ(names.size(), 3u * 4u * 4u);
}

// --- Coin rooms ---

TEST(GameConstantsTest, RoomKeyNamesTheRoomOfAGame) {
  // Arguments are game id, seat count and stake. The Snakes and Ladders rooms get a "SAL_" prefix
  // and the VELMORA rooms get none, which is what keeps the rooms of the two games apart when
  // seats and stake are equal.
  EXPECT_EQ(GC::RoomKey(GC::SNAKES_AND_LADDER, 4, 5000), "SAL_4_PLAYER_MCH_5000");
  EXPECT_EQ(GC::RoomKey(GC::VELMORA, 2, 100), "2_PLAYER_MCH_100");
  EXPECT_EQ(GC::RoomKey(GC::VELMORA, 4, 750000), "4_PLAYER_MCH_750000");
}

// Compares three sources that must agree for each room: the key RoomKey computes, the key stored
// in the table, and the button that belongs to the same stake. It then checks that no two rooms
// share a key.
TEST(GameConstantsTest, AllRoomKeysAreDistinctAndWellFormed) {
  // Optional game prefix, a seat count of 2 or 4, then a stake with no leading zero. regex_match
  // needs the whole string to fit, so an empty key or trailing text fails too.
  const std::regex shape("(SAL_)?[24]_PLAYER_MCH_[1-9][0-9]*");
  // One row per pair of game and seat count. The table members are references to arrays of exactly
  // nine strings, so a key or button table of another length would not compile here.
  struct Room {
    const std::string& game;
    int seats;
    const std::array<std::string, 9>& keys;
    // Chosen by seat count alone. Both games use the same button names, so for instance
    // ROOM_2_PLAYERS_BUTTONS appears in two of the rows below.
    const std::array<std::string, 9>& buttons;
    // What the room's keys are expected to start with. It is spelled out per row and not worked
    // out from the game id, so the expected key does not depend on the code under test.
    std::string prefix;
  };
  const Room rooms[] = {
      {GC::VELMORA, 2, GC::TWO_PLAYERS_ROOM_KEYS, GC::ROOM_2_PLAYERS_BUTTONS, ""},
      {GC::VELMORA, 4, GC::FOUR_PLAYERS_ROOM_KEYS, GC::ROOM_4_PLAYERS_BUTTONS, ""},
      {GC::SNAKES_AND_LADDER, 2, GC::SAL_TWO_PLAYERS_ROOM_KEYS, GC::ROOM_2_PLAYERS_BUTTONS, "SAL_"},
      {GC::SNAKES_AND_LADDER, 4, GC::SAL_FOUR_PLAYERS_ROOM_KEYS, GC::ROOM_4_PLAYERS_BUTTONS, "SAL_"},
  };
  std::set<std::string> keys;
  for (const auto& room : rooms) {
    // The index i links the tables: entry i of the stakes, of the keys and of the buttons must
    // describe the same room. Inserting or reordering a stake means making the same change in the
    // key and button tables.
    for (std::size_t i = 0; i < GC::ROOM_STAKES.size(); ++i) {
      const int stake = GC::ROOM_STAKES[i];
      const std::string seats = std::to_string(room.seats);
      const std::string key = GC::RoomKey(room.game, room.seats, stake);
      // Expected key put together by hand. For the Snakes and Ladders row with 4 seats and i = 3
      // the stake is 25000, which gives "SAL_4_PLAYER_MCH_25000".
      EXPECT_EQ(key, room.prefix + seats + "_PLAYER_MCH_" + std::to_string(stake));
      EXPECT_TRUE(std::regex_match(key, shape)) << key;
      // The stored table and the computed key must match exactly, so callers may take a key from
      // either one.
      EXPECT_EQ(room.keys[i], key);
      // Buttons carry the seat count and stake but no game. Two seats at 25000 give
      // "Canvas2PlayersRoomCost25000Button".
      EXPECT_EQ(room.buttons[i], "Canvas" + seats + "PlayersRoomCost" + std::to_string(stake) + "Button");
      keys.insert(key);
    }
  }
  // 4 rows x 9 stakes = 36 keys. A key produced for two different rooms would leave the set
  // smaller than that.
  EXPECT_EQ(keys.size(), 4u * GC::ROOM_STAKES.size());
}

// Pins the order as well as the amounts, because the room key and button tables are read with the
// same index as ROOM_STAKES.
TEST(GameConstantsTest, StakesRiseFrom100To750000) {
  // Typed as an array of nine ints, since std::array values can be compared only when their
  // lengths match. Adding a stake therefore needs this type changed, along with the nine-entry
  // references in the room test.
  const std::array<int, 9> expected = {100, 500, 5000, 25000, 50000, 100000, 250000, 500000, 750000};
  EXPECT_EQ(GC::ROOM_STAKES, expected);
}

// RoomKey reports an unknown room with an empty string, so a caller has to test for that before
// using the result as a key.
TEST(GameConstantsTest, RoomKeyIsEmptyForARoomThatDoesNotExist) {
  struct Case {
    std::string game;
    int seats;
    int stake;
  };
  // Each row breaks the lookup in some way: by seat count, by stake or by game id.
  // "PlayWithComputer" is the value of another constant, PLAY_WITH_COMPUTER, which shows that
  // being a known identifier is not enough; it has to be a game with rooms.
  const Case cases[] = {
      {"Velmora", 3, 100},          // no three-seat rooms
      {"SnakesAndLadder", 1, 500},  // too few seats
      {"Velmora", 2, 1000},         // not a stake
      {"Velmora", 4, 0},
      {"velmora", 2, 100},  // game ids are case-sensitive
      {"PlayWithComputer", 2, 100},
      {"", 4, 5000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GC::RoomKey(c.game, c.seats, c.stake), "") << c.game << " " << c.seats << " " << c.stake;
  }
}

// --- Scenes and comparisons ---

TEST(GameConstantsTest, MenuScenesFollowTheGame) {
  // One game id with the two scene names expected for it. Start and main menu sit in the same row
  // because both lookups must choose the same game.
  struct Case {
    std::string game;
    const char* start;
    const char* main;
  };
  // The fallback differs from RoomKey, which returns an empty string for the same unknown ids
  // "velmora" and "". Getting a menu scene back is therefore no proof that the game id was valid.
  const Case cases[] = {
      {"Velmora", "Start Menu", "Main Menu"},
      {"SnakesAndLadder", "Start Menu SAL", "Main Menu SAL"},
      // Anything but the Ludo id picks the Snakes and Ladders menus.
      {"velmora", "Start Menu SAL", "Main Menu SAL"},
      {"", "Start Menu SAL", "Main Menu SAL"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GC::StartMenuScene(c.game), c.start) << c.game;
    EXPECT_EQ(GC::MainMenuScene(c.game), c.main) << c.game;
  }
}

// Is must act as an exact comparison: no case folding, no trimming and no partial match.
TEST(GameConstantsTest, IsComparesCaseSensitively) {
  struct Case {
    std::string value;
    const std::string& id;
    bool matches;
  };
  // The near misses vary one thing at a time: the case of the first letter, the case of an inner
  // letter, the whole word in capitals, and a trailing blank. The last two rows use a different
  // identifier and an empty value.
  const Case cases[] = {
      {"startGlowing", GC::START_GLOWING, true},
      {"StartGlowing", GC::START_GLOWING, false},
      {"startglowing", GC::START_GLOWING, false},
      {"Velmora", GC::VELMORA, true},
      {"VELMORA", GC::VELMORA, false},
      {"Velmora ", GC::VELMORA, false},
      {"MarkerSelect", GC::MARKER_MOVE, false},
      {"", GC::RED, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Is(c.value, c.id), c.matches) << "'" << c.value << "' vs '" << c.id << "'";
  }
}

// Tries identifiers of 1 to 24 letters and changes one position at a time, 300 variants in total
// (1 + 2 + ... + 24). A comparison that skipped a position, or looked at just part of a longer
// string, would be caught at some length.
TEST(GameConstantsTest, IsFindsADifferenceInAnyLetterOfAnIdentifierOfAnyLength) {
  // Must contain nothing but letters, because the change made below turns a character into its
  // other case only for letters.
  const std::string letters = "MarkerSelectChangePlayer";
  for (size_t n = 1; n <= letters.size(); ++n) {
    const std::string id = letters.substr(0, n);
    // Passes a separate copy, so the match has to come from equal characters and cannot come from
    // both arguments being the same object.
    EXPECT_TRUE(Is(std::string(id), id)) << id;
    for (size_t i = 0; i < n; ++i) {
      // Copied afresh for each position, so exactly one letter differs. Reusing the changed string
      // would pile up differences and no longer show that a single one is enough.
      std::string other = id;
      // In ASCII the two cases of a letter differ in just this bit: 'M' is 0x4D and 0x4D ^ 0x20 =
      // 0x6D is 'm'. The operator yields an int, hence the cast back to char.
      other[i] = static_cast<char>(other[i] ^ 0x20);  // the same letter in the other case
      EXPECT_FALSE(Is(other, id)) << "'" << other << "' vs '" << id << "'";
    }
    // The value starts with the complete identifier and goes on for one more letter, so a
    // comparison that stopped at the end of id would wrongly accept it.
    EXPECT_FALSE(Is(id + "r", id)) << id;
  }
}

// --- On-screen element names ---

// The field name of an element: the words of its value in upper case, joined by
// underscores; a number is a word of its own, and "YouWon" and "YouLose" count as one word.
std::string FieldNameFor(std::string value) {
  // Lowers the inner capital first, so that the scan below sees no word boundary there:
  // "YouWonCanvas" becomes "YouwonCanvas" and ends as YOUWON_CANVAS instead of YOU_WON_CANVAS. The
  // first pair names its type because the loop needs it to deduce what the list holds. The
  // parameter is taken by value since it is edited here.
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"YouWon", "Youwon"}, {"YouLose", "Youlose"}}) {
    // Handles repeated occurrences. Old and new text have the same length, so positions stay valid
    // after the replacement, and the search moves on by one to make progress.
    for (auto at = value.find(from); at != std::string::npos; at = value.find(from, at + 1)) {
      value.replace(at, from.size(), to);
    }
  }
  std::string field;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Converted to unsigned char because the character functions below are undefined for negative
    // values, which a plain char can have.
    const unsigned char c = value[i];
    // The first character has no predecessor to compare with, which also means that a name never
    // starts with an underscore.
    if (i > 0) {
      const unsigned char p = value[i - 1];
      // A boundary is lower to upper case, letter to digit, or digit to letter. Two capitals in a
      // row are not one, so "NoOFCoins" gives NO_OFCOINS and "VsCOmputer" gives VS_COMPUTER.
      // Digits stay together, so "Pic010" gives PIC_010.
      if ((std::islower(p) && std::isupper(c)) || (std::isalpha(p) && std::isdigit(c)) ||
          (std::isdigit(p) && std::isalpha(c))) {
        field += '_';
      }
    }
    // Upper-casing happens after the boundary test, which reads the untouched value; testing the
    // upper-cased output would lose the case changes it looks for.
    field += static_cast<char>(std::toupper(c));
  }
  return field;
}

// Tests the helper by itself, so that a failure in the element test can be traced either to the
// rule or to a constant. The examples cover the joined "YouWon", an odd spelling passed through
// unchanged, numbers between words, and a value that starts in lower case.
TEST(GameConstantsTest, FieldNameRuleMatchesTheKnownExamples) {
  EXPECT_EQ(FieldNameFor("YouWonCanvasCoinsText"), "YOUWON_CANVAS_COINS_TEXT");
  EXPECT_EQ(FieldNameFor("StatrMenuStatsCanvas"), "STATR_MENU_STATS_CANVAS");
  EXPECT_EQ(FieldNameFor("Canvas2PlayersRoomCost100Button"), "CANVAS_2_PLAYERS_ROOM_COST_100_BUTTON");
  EXPECT_EQ(FieldNameFor("defaultPic010"), "DEFAULT_PIC_010");
}

// Pairs the name of a constant, as written in the code, with a copy of its text, because the
// naming test needs both and C++ cannot recover the name from the value.
struct Element {
  std::string field;
  std::string value;
};

// A group of elements. The name appears in failure messages, and the uniqueness test also picks
// the game-play group by comparing it with "game-play", so that label must be changed in both
// places.
struct Screen {
  const char* name;
  std::vector<Element> elements;
};

// Has to be a macro: the # operator turns the argument into text, which a function could not do.
// Writing the field once keeps the text and the constant from drifting apart, and a field that GC
// does not have fails to compile.
#define ELEMENT(field) \
  Element { #field, GC::field }

// The list is kept by hand, so a new element constant is covered by the two element tests only
// after it is added to the group of its screen. It is a function with a local static, so the
// copies of the constants are made on the first call from a running test and not during start-up,
// when initialization order across source files could matter.
const std::vector<Screen>& Screens() {
  static const std::vector<Screen> screens = {
    {"game-play",
     {
         ELEMENT(GAME_PLAY_CANVAS_MAIN),
         ELEMENT(GAME_PLAY_PLAYER_1_NAME),
         ELEMENT(GAME_PLAY_PLAYER_2_NAME),
         ELEMENT(GAME_PLAY_PLAYER_3_NAME),
         ELEMENT(GAME_PLAY_PLAYER_4_NAME),
         ELEMENT(PLAYER_1_PROGRESS_BOX),
         ELEMENT(PLAYER_2_PROGRESS_BOX),
         ELEMENT(PLAYER_3_PROGRESS_BOX),
         ELEMENT(PLAYER_4_PROGRESS_BOX),
         ELEMENT(PLAYER_1_POINTS_OBJECT),
         ELEMENT(PLAYER_2_POINTS_OBJECT),
         ELEMENT(PLAYER_3_POINTS_OBJECT),
         ELEMENT(PLAYER_4_POINTS_OBJECT),
         ELEMENT(PLAYER_1_POINTS_TEXT),
         ELEMENT(PLAYER_2_POINTS_TEXT),
         ELEMENT(PLAYER_3_POINTS_TEXT),
         ELEMENT(PLAYER_4_POINTS_TEXT),
         ELEMENT(PLAYER_1_DICE_BOX),
         ELEMENT(PLAYER_2_DICE_BOX),
         ELEMENT(PLAYER_3_DICE_BOX),
         ELEMENT(PLAYER_4_DICE_BOX),
         ELEMENT(GAME_PLAY_COINS),
         ELEMENT(GAME_PLAY_COINS_TEXT),
         ELEMENT(OVERLAP),
         ELEMENT(TAP_TO_CHAT_BUTTON),
         ELEMENT(CHAT_FIELD),
         ELEMENT(CHAT_SEND_BUTTON),
         ELEMENT(CHAT_MESSAGE_TO_SEND),
         ELEMENT(CANVAS_CHAT),
         ELEMENT(CANVAS_CHAT_BACK_BUTTON),
         ELEMENT(CANVAS_CHAT_BUTTON_1),
         ELEMENT(CANVAS_CHAT_BUTTON_2),
         ELEMENT(CANVAS_CHAT_BUTTON_3),
         ELEMENT(CANVAS_CHAT_BUTTON_4),
         ELEMENT(CANVAS_CHAT_BUTTON_5),
         ELEMENT(CANVAS_CHAT_BUTTON_6),
         ELEMENT(CANVAS_CHAT_BUTTON_7),
         ELEMENT(CANVAS_CHAT_BUTTON_8),
         ELEMENT(CANVAS_CHAT_BUTTON_9),
         ELEMENT(CANVAS_CHAT_BUTTON_10),
         ELEMENT(CANVAS_CHAT_BUTTON_11),
         ELEMENT(CANVAS_CHAT_BUTTON_12),
         ELEMENT(CANVAS_CHAT_BUTTON_13),
         ELEMENT(CANVAS_CHAT_BUTTON_14),
         ELEMENT(CANVAS_CHAT_BUTTON_15),
         ELEMENT(CANVAS_CHAT_BUTTON_16),
         ELEMENT(CANVAS_CHAT_BUTTON_17),
         ELEMENT(CANVAS_CHAT_BUTTON_18),
         ELEMENT(CANVAS_CHAT_BUTTON_19),
         ELEMENT(CANVAS_CHAT_BUTTON_20),
         ELEMENT(CANVAS_CHAT_BUTTON_21),
         ELEMENT(CANVAS_CHAT_BUTTON_22),
         ELEMENT(PLAYER_2_MESSAGE_BOX),
         ELEMENT(PLAYER_3_MESSAGE_BOX),
         ELEMENT(PLAYER_4_MESSAGE_BOX),
         ELEMENT(PLAYER_2_MESSAGE_TEXT),
         ELEMENT(PLAYER_3_MESSAGE_TEXT),
         ELEMENT(PLAYER_4_MESSAGE_TEXT),
         ELEMENT(GAME_PLAY_CANVAS_EXIT_GAME),
         ELEMENT(GAME_PLAY_CANVAS_EXIT_GAME_YES_BUTTON),
         ELEMENT(GAME_PLAY_CANVAS_EXIT_GAME_NO_BUTTON),
         ELEMENT(YOUWON_CANVAS),
         ELEMENT(YOUWON_CANVAS_COINS_TEXT),
         ELEMENT(YOUWON_CANVAS_WINS_TEXT),
         ELEMENT(YOUWON_CANVAS_LOSES_TEXT),
         ELEMENT(YOUWON_BUTTON),
         ELEMENT(YOULOSE_CANVAS),
         ELEMENT(YOULOSE_CANVAS_COINS_TEXT),
         ELEMENT(YOULOSE_CANVAS_WINS_TEXT),
         ELEMENT(YOULOSE_CANVAS_LOSES_TEXT),
         ELEMENT(YOULOSE_CANVAS_WINNER_TEXT),
         ELEMENT(YOULOSE_BUTTON),
         ELEMENT(END_GAME_CANVAS),
         ELEMENT(END_GAME_WINNER_TEXT),
         ELEMENT(END_GAME_CONGRATUALTIONS_IMAGE),
         ELEMENT(END_GAME_BUTTON),
     }},
    {"main menu",
     {
         ELEMENT(MAIN_MENU_CANVAS_MAIN),
         ELEMENT(MAIN_MENU_BACK_BUTTON),
         ELEMENT(MAIN_MENU_PROFILE_BOX_BUTTON),
         ELEMENT(MAIN_MENU_DISPLAY_IMAGE),
         ELEMENT(MAIN_MENU_DISPLAY_NAME),
         ELEMENT(MAIN_MENU_COUNTRY_IMAGE),
         ELEMENT(MAIN_MENU_COUNTRY_NAME),
         ELEMENT(MAIN_MENU_COINS),
         ELEMENT(MAIN_MENU_COIN_IMAGE),
         ELEMENT(MAIN_MENU_GUEST_TEXT),
         ELEMENT(MAIN_MENU_CANVAS_STATS),
         ELEMENT(MAIN_MENU_CANVAS_STATS_BACK_BUTTON),
         ELEMENT(MAIN_MENU_STATS_CANVAS_DISPLAY_IMAGE),
         ELEMENT(MAIN_MENU_STATS_CANVAS_DISPLAY_NAME),
         ELEMENT(MAIN_MENU_STATS_CANVAS_COUNTRY_IMAGE),
         ELEMENT(MAIN_MENU_STATS_CANVAS_COUNTRY_NAME),
         ELEMENT(MAIN_MENU_STATS_CANVAS_COINS),
         ELEMENT(MAIN_MENU_STATS_COIN_IMAGE),
         ELEMENT(MAIN_MENU_VS_COMPUTER_WIN),
         ELEMENT(MAIN_MENU_VS_COMPUTER_LOSE),
         ELEMENT(MAIN_MENU_VS_MULTIPLAYER_WIN),
         ELEMENT(MAIN_MENU_VS_MULTIPLAYER_LOSE),
         ELEMENT(MAIN_MENU_VS_COMPUTER_WIN_SAL),
         ELEMENT(MAIN_MENU_VS_COMPUTER_LOSE_SAL),
         ELEMENT(MAIN_MENU_VS_MULTIPLAYER_WIN_SAL),
         ELEMENT(MAIN_MENU_VS_MULTIPLAYER_LOSE_SAL),
         ELEMENT(MAIN_MENU_ONLINE_MULTIPLAYER_BUTTON),
         ELEMENT(MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER),
         ELEMENT(MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER_2_PLAYERS_BUTTON),
         ELEMENT(MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER_4_PLAYERS_BUTTON),
         ELEMENT(ONLINE_MULTIPLAYER_CANVAS_BACK_BUTTON),
         ELEMENT(MAIN_MENU_CANVAS_2_PLAYERS_ROOM),
         ELEMENT(MAIN_MENU_CANVAS_4_PLAYERS_ROOM),
         ELEMENT(CANVAS_2_PLAYERS_ROOM_COST_100_BUTTON),
         ELEMENT(CANVAS_2_PLAYERS_ROOM_COST_500_BUTTON),
         ELEMENT(CANVAS_2_PLAYERS_ROOM_COST_5000_BUTTON),
         ELEMENT(CANVAS_2_PLAYERS_ROOM_COST_25000_BUTTON),
         ELEMENT(CANVAS_2_PLAYERS_ROOM_COST_50000_BUTTON),
         ELEMENT(CANVAS_2_PLAYERS_ROOM_COST_100000_BUTTON),
         ELEMENT(CANVAS_2_PLAYERS_ROOM_COST_250000_BUTTON),
         ELEMENT(CANVAS_2_PLAYERS_ROOM_COST_500000_BUTTON),
         ELEMENT(CANVAS_2_PLAYERS_ROOM_COST_750000_BUTTON),
         ELEMENT(CANVAS_4_PLAYERS_ROOM_COST_100_BUTTON),
         ELEMENT(CANVAS_4_PLAYERS_ROOM_COST_500_BUTTON),
         ELEMENT(CANVAS_4_PLAYERS_ROOM_COST_5000_BUTTON),
         ELEMENT(CANVAS_4_PLAYERS_ROOM_COST_25000_BUTTON),
         ELEMENT(CANVAS_4_PLAYERS_ROOM_COST_50000_BUTTON),
         ELEMENT(CANVAS_4_PLAYERS_ROOM_COST_100000_BUTTON),
         ELEMENT(CANVAS_4_PLAYERS_ROOM_COST_250000_BUTTON),
         ELEMENT(CANVAS_4_PLAYERS_ROOM_COST_500000_BUTTON),
         ELEMENT(CANVAS_4_PLAYERS_ROOM_COST_750000_BUTTON),
         ELEMENT(ROOM_2_PLAYERS_BACK_BUTTON),
         ELEMENT(ROOM_4_PLAYERS_BACK_BUTTON),
         ELEMENT(CANVAS_SEARCHING_FOR_PLAYER),
         ELEMENT(SEARCHING_FOR_PLAYER_ANIM),
         ELEMENT(SEARCHING_ANIMATION),
         ELEMENT(SEARCHING_FOR_PLAYER_TIME_REMAINING),
         ELEMENT(PLAY_WITH_COMPUTER_BUTTON),
         ELEMENT(PLAY_WITH_COMPUTER_CANVAS),
         ELEMENT(PLAY_WITH_COMPUTER_CANVAS_BACK_BUTTON),
         ELEMENT(PLAY_WITH_COMPUTER_CANVAS_PLAY_BUTTON),
         ELEMENT(PLAY_WITH_COMPUTER_CANVAS_BUTTON_1),
         ELEMENT(PLAY_WITH_COMPUTER_CANVAS_BUTTON_2),
         ELEMENT(PLAY_WITH_COMPUTER_CANVAS_BUTTON_3),
         ELEMENT(PLAY_WITH_COMPUTER_CANVAS_BUTTON_4),
         ELEMENT(LOCAL_MULTIPLAYER_BUTTON),
         ELEMENT(LOCAL_MULTIPLAYER_CANVAS),
         ELEMENT(LOCAL_MULTIPLAYER_CANVAS_BACK_BUTTON),
         ELEMENT(LOCAL_MULTIPLAYER_CANVAS_2_PLAYERS_BUTTON),
         ELEMENT(LOCAL_MULTIPLAYER_CANVAS_3_PLAYERS_BUTTON),
         ELEMENT(LOCAL_MULTIPLAYER_CANVAS_4_PLAYERS_BUTTON),
         ELEMENT(SELECT_YOU_COLOR_2_PLAYERS_CANVAS),
         ELEMENT(SELECT_YOU_COLOR_2_PLAYERS_BACK_BUTTON),
         ELEMENT(SELECT_YOU_COLOR_2_PLAYERS_PLAY_BUTTON),
         ELEMENT(SELECT_YOU_COLOR_OPTION_1_BUTTON),
         ELEMENT(SELECT_YOU_COLOR_OPTION_2_BUTTON),
         ELEMENT(SELECT_YOUR_COLOR_OPTION_1_FIELDS),
         ELEMENT(SELECT_YOUR_COLOR_OPTION_2_FIELDS),
         ELEMENT(SELECT_YOUR_COLOR_2_PLAYERS_OPTION_1_PLAYER_1_NAME),
         ELEMENT(SELECT_YOUR_COLOR_2_PLAYERS_OPTION_1_PLAYER_2_NAME),
         ELEMENT(SELECT_YOUR_COLOR_2_PLAYERS_OPTION_2_PLAYER_1_NAME),
         ELEMENT(SELECT_YOUR_COLOR_2_PLAYERS_OPTION_2_PLAYER_2_NAME),
         ELEMENT(SELECT_YOUR_COLOR_3_PLAYERS_CANVAS),
         ELEMENT(SELECT_YOUR_COLOR_3_PLAYERS_BACK_BUTTON),
         ELEMENT(SELECT_YOUR_COLOR_3_PLAYERS_PLAY_BUTTON),
         ELEMENT(SEELCT_YOUR_COLOR_3_PLAYERS_OPTION_1_BUTTON),
         ELEMENT(SEELCT_YOUR_COLOR_3_PLAYERS_OPTION_2_BUTTON),
         ELEMENT(SELECT_YOUR_COLOR_3_PLAYERS_OPTION_1_FIELDS),
         ELEMENT(SELECT_YOUR_COLOR_3_PLAYERS_OPTION_2_FIELDS),
         ELEMENT(SELECT_YOUR_COLOR_3_PLAYERS_OPTION_1_PLAYER_1_NAME),
         ELEMENT(SELECT_YOUR_COLOR_3_PLAYERS_OPTION_1_PLAYER_2_NAME),
         ELEMENT(SELECT_YOUR_COLOR_3_PLAYERS_OPTION_1_PLAYER_3_NAME),
         ELEMENT(SELECT_YOUR_COLOR_3_PLAYERS_OPTION_2_PLAYER_1_NAME),
         ELEMENT(SELECT_YOUR_COLOR_3_PLAYERS_OPTION_2_PLAYER_2_NAME),
         ELEMENT(SELECT_YOUR_COLOR_3_PLAYERS_OPTION_2_PLAYER_3_NAME),
         ELEMENT(SELECT_YOUR_COLOR_4_PLAYERS_CANVAS),
         ELEMENT(SELECT_YOUR_COLOR_4_PLAYERS_CANVAS_BACK_BUTTON),
         ELEMENT(SELECT_YOUR_COLOR_4_PLAYERS_CANVAS_PLAY_BUTTON),
         ELEMENT(SELECT_YOUR_COLOR_4_PLAYERS_PLAYER_1_NAME),
         ELEMENT(SELECT_YOUR_COLOR_4_PLAYERS_PLAYER_2_NAME),
         ELEMENT(SELECT_YOUR_COLOR_4_PLAYERS_PLAYER_3_NAME),
         ELEMENT(SELECT_YOUR_COLOR_4_PLAYERS_PLAYER_4_NAME),
         ELEMENT(LOOP_HOLE),
         ELEMENT(CANVAS_BACK_BUTTON),
     }},
    {"start menu",
     {
         ELEMENT(START_MENU_CANVAS_MAIN),
         ELEMENT(START_MENU_PLAY_BUTTON),
         ELEMENT(START_MENU_PROFILE_BOX_BUTTON),
         ELEMENT(START_MENU_DISPLAY_IMAGE),
         ELEMENT(START_MENU_DISPLAY_NAME),
         ELEMENT(START_MENU_COUNTRY_NAME),
         ELEMENT(START_MENU_COUNTRY_IMAGE),
         ELEMENT(START_MENU_NO_OF_COINS),
         ELEMENT(START_MENU_COIN_IMAGE),
         ELEMENT(START_MENU_GUEST_TEXT),
         ELEMENT(STATR_MENU_STATS_CANVAS),
         ELEMENT(START_MENU_STATS_CANVAS_BACK_BUTTON),
         ELEMENT(START_MENU_STATS_CANVAS_DISPLAY_IMAGE),
         ELEMENT(START_MENU_STATS_CANVAS_COUNTRY_IMAGE),
         ELEMENT(START_MENU_STATS_CANVAS_DISPLAY_NAME),
         ELEMENT(START_MENU_STATS_CANVAS_COUNTRY_NAME),
         ELEMENT(START_MENU_STATS_CANVAS_NO_OFCOINS),
         ELEMENT(START_MENU_STATS_COIN_IMAGE),
         ELEMENT(START_MENUVS_COMPUTER_WIN),
         ELEMENT(START_MENUVS_COMPUTER_LOSE),
         ELEMENT(START_MENUVS_MULTIPLAYER_WIN),
         ELEMENT(START_MENUVSMULTIPLAYER_LOSE),
         ELEMENT(START_MENU_VS_COMPUTER_WIN_SAL),
         ELEMENT(START_MENU_VS_COMPUTER_LOSE_SAL),
         ELEMENT(START_MENU_VS_MULTIPLAYER_WIN_SAL),
         ELEMENT(START_MENU_VS_MULTIPLAYER_LOSE_SAL),
         ELEMENT(START_MENU_NOT_ENOUGH_COINS_CANVAS),
         ELEMENT(START_MENU_NOT_ENOUGH_COINS_CANVAS_GET_MORE_COINS_BUTTON),
         ELEMENT(START_MENU_NOT_ENOUGH_COINS_CANVAS_PLAY_ANOTHER_ROOM_BUTTON),
         ELEMENT(START_MENU_MESSAGE_BOX_CANVAS),
         ELEMENT(START_MENU_MESSAGE_BOX_BUTTON),
         ELEMENT(START_MENU_MESSAGE_BOX_TEXT),
         ELEMENT(START_MENU_RATE_BUTTON),
         ELEMENT(START_MENU_LIKE_BUTTON),
         ELEMENT(START_MENU_SHARE_BUTTON),
         ELEMENT(START_MENU_AD_BUTTON),
         ELEMENT(START_MENU_SPIN_BUTTON),
         ELEMENT(START_MENU_TRANSITION),
         ELEMENT(SETTINGS_BUTTON),
         ELEMENT(SETTINGS_CANVAS),
         ELEMENT(SETTINGS_CANVAS_BACK_BUTTON),
         ELEMENT(SETTINGS_CANVAS_EDIT_PROFILE_BUTTON),
         ELEMENT(SETTINGS_CANVAS_LIKE_BUTTON),
         ELEMENT(SETTINGS_CANVAS_REGISTER_ACCOUNT_BUTTON),
         ELEMENT(SOUND_BUTTON),
         ELEMENT(MUSIC_BUTTON),
         ELEMENT(SOUND_PLAYING_TRUE),
         ELEMENT(SOUND_PLAYING_FALSE),
         ELEMENT(MUSIC_PLAYING_TRUE),
         ELEMENT(MUSIC_PLAYING_FALSE),
         ELEMENT(EDIT_PROFILE_CANVAS),
         ELEMENT(EDIT_PROFILE_CANVAS_BACK_BUTTON),
         ELEMENT(EDIT_PROFILE_CANVAS_CONTINUE_BUTTON),
         ELEMENT(EDIT_PROFILE_CANVAS_DISPLAY_NAME),
         ELEMENT(EDIT_PROFILE_CANVAS_USER_IMAGE_BUTTON),
         ELEMENT(GAME_RULES_BUTTON),
         ELEMENT(GAME_RULES_CANVAS),
         ELEMENT(GAME_RULES_CANVAS_BACK_BUTTON),
         ELEMENT(MORE_GAMES_BUTTON),
         ELEMENT(EXIT_BUTTON),
         ELEMENT(EXIT_CANVAS),
         ELEMENT(EXIT_CANVAS_YES_BUTTON),
         ELEMENT(EXIT_CANVAS_NO_BUTTON),
         ELEMENT(LUDO_TO_SAL_BUTTON),
         ELEMENT(SAL_TO_LUDO_BUTTON),
         ELEMENT(PLAY_WITH_FRIENDS_BUTTON),
         ELEMENT(CANVAS_SPIN),
         ELEMENT(SPIN_ANIM),
         ELEMENT(SPIN_CANVAS_SPIN_BUTTON),
         ELEMENT(SPIN_CANVAS_BACK_BUTTON),
         ELEMENT(CANVAS_SPIN_WIN_DIALOG),
         ELEMENT(CANVAS_SPIN_WIN_DIALOG_TEXT_IMAGE),
         ELEMENT(CANVAS_SPIN_WIN_DIALOG_BUTTON),
         ELEMENT(SPIN_WIN_DIALOG_COINS_TEXT),
         ELEMENT(SPIN_WIN_DIALOG_OK_BUTTON),
         ELEMENT(GET_SPIN_BY_WATCHING_AD_BUTTON),
         ELEMENT(GET_SPIN_BY_WATCHING_TIME_REAMAINING_TEXT),
         ELEMENT(CANVAS_DAILY_BONUS),
         ELEMENT(CANVAS_DAILY_BONUS_COINS_TEXT),
         ELEMENT(CANVAS_DAILY_BONUS_OK_BUTTON),
         ELEMENT(CANVAS_WATCH_AD_BONUS),
         ELEMENT(CANVAS_WATCH_AD_BONUS_COINS_TEXT),
         ELEMENT(CANVAS_WATCH_AD_BONUS_OK_BUTTON),
     }},
    {"onboarding",
     {
         ELEMENT(REGISTER_MAIN_CANVAS),
         ELEMENT(REGISTER_NAME),
         ELEMENT(REGISTER_USER_NAME),
         ELEMENT(REGISTER_PASSSWORD),
         ELEMENT(REGISTER_PASSWORD_OBJECT),
         ELEMENT(PASSWORD_EYE),
         ELEMENT(REGISTER_BUTTON),
         ELEMENT(REGISTER_COUNTRY_PIC),
         ELEMENT(REGISTER_COUNTRY_NAME),
         ELEMENT(REGISTER_PLAY_AS_GUEST_BUTTON),
         ELEMENT(REGISTER_CANVAS_PLAY_AS_GUEST),
         ELEMENT(REGISTER_CANVAS_PLAY_AS_GUEST_BACK_BUTTON),
         ELEMENT(REGISTER_CANVAS_PLAY_AS_GUEST_CONTINUE_BUTTON),
         ELEMENT(REGISTER_GUEST_IMAGE),
         ELEMENT(REGISTER_GUEST_IMAGE_FRAME),
         ELEMENT(REGISTER_GUEST_NAME_TEXT),
         ELEMENT(REGISTER_CANVAS_DEFAULT_IMAGES),
         ELEMENT(REGISTER_DEFAULT_PICTURES_CANVAS_BACK_BUTTON),
         ELEMENT(DEFAULT_PIC_01),
         ELEMENT(DEFAULT_PIC_02),
         ELEMENT(DEFAULT_PIC_03),
         ELEMENT(DEFAULT_PIC_04),
         ELEMENT(DEFAULT_PIC_05),
         ELEMENT(DEFAULT_PIC_06),
         ELEMENT(DEFAULT_PIC_07),
         ELEMENT(DEFAULT_PIC_08),
         ELEMENT(DEFAULT_PIC_09),
         ELEMENT(DEFAULT_PIC_010),
         ELEMENT(DEFAULT_PIC_011),
         ELEMENT(DEFAULT_PIC_012),
         ELEMENT(REGISTER_EXIT_BUTTON),
         ELEMENT(REGISTER_EXIT_CANVAS),
         ELEMENT(REGISTER_EXIT_CANVAS_YES_BUTTON),
         ELEMENT(REGISTER_EXIT_CANVAS_NO_BUTTON),
     }},
    {"account screens",
     {
         ELEMENT(LOGIN_USERNAME),
         ELEMENT(LOGIN_PASSWORD),
         ELEMENT(LOGIN_BUTTON),
         ELEMENT(REGISTER_LOGIN_BUTTON),
         ELEMENT(LOGIN_CREATE_ONE_BUTTON),
         ELEMENT(LOG_OUT_BUTTON),
         ELEMENT(LOGIN_PLAY_AS_GUEST_BUTTON),
         ELEMENT(REGISTER_LOGIN_WITH_FBBUTTON),
         ELEMENT(REGISTER_CHECK_LOGIN_STATUS_CANVAS),
         ELEMENT(REGISTER_EMAIL),
         ELEMENT(LOGIN_CANVAS_PLAY_AS_GUEST),
         ELEMENT(LOGIN_CANVAS_PLAY_AS_GUEST_BACK_BUTTON),
         ELEMENT(LOGIN_CANVAS_PLAY_AS_GUEST_CONTINUE_BUTTON),
         ELEMENT(LOGIN_GUEST_IMAGE),
         ELEMENT(LOGIN_GUEST_IMAGE_FRAME),
         ELEMENT(LOGIN_GUEST_NAME_TEXT),
         ELEMENT(LOGIN_CANVAS_DEFAULT_IMAGES),
         ELEMENT(LOGIN_CANVAS_DEFAULT_PICS_BACK_BUTTON),
         ELEMENT(LOGINDEFAULT_PIC_01),
         ELEMENT(LOGINDEFAULT_PIC_02),
         ELEMENT(LOGINDEFAULT_PIC_03),
         ELEMENT(LOGINDEFAULT_PIC_04),
         ELEMENT(LOGINDEFAULT_PIC_05),
         ELEMENT(LOGINDEFAULT_PIC_06),
         ELEMENT(LOGINDEFAULT_PIC_07),
         ELEMENT(LOGINDEFAULT_PIC_08),
         ELEMENT(LOGINDEFAULT_PIC_09),
         ELEMENT(LOGINDEFAULT_PIC_010),
         ELEMENT(LOGINDEFAULT_PIC_011),
         ELEMENT(LOGINDEFAULT_PIC_012),
         ELEMENT(LOGIN_PASSWORD_OBJECT),
         ELEMENT(LOGIN_PASSWORD_EYE),
         ELEMENT(FORGET_PASSWORD),
         ELEMENT(CANVAS_FORGET_PASSWORD),
         ELEMENT(CANVAS_FORGET_PASSWORD_BACK_BUTTON),
         ELEMENT(CANVAS_FORGET_PASSWORD_CONTINUE_BUTTON),
         ELEMENT(FORGET_PASSWORD_DISPLAY_NAME),
         ELEMENT(FORGET_PASSWORD_USER_NAME),
         ELEMENT(FORGET_PASSWORD_NEW_PASSWORD),
         ELEMENT(CANVAS_RESET_PASSWORD),
         ELEMENT(CANVAS_RESET_PASSWORD_TOKEN),
         ELEMENT(CANVAS_RESET_PASSWORD_NEW_PASSWORD),
         ELEMENT(CANVAS_RESET_PASSWORD_BACK_BUTTON),
         ELEMENT(CANVAS_RESET_PASSWORD_CONTINUE_BUTTON),
         ELEMENT(CANVAS_FRIEND_LIST),
         ELEMENT(START_MENU_CANVAS_CHALLENGE_REQUEST),
         ELEMENT(START_MENU_CHALLENGE_MESSAGE),
         ELEMENT(START_MENU_CHALLANGE_YES_BUTTON),
         ELEMENT(START_MENU_CHALLANGE_NO_BUTTON),
         ELEMENT(MAIN_MENU_CANVAS_CHALLENGE_REQUEST),
         ELEMENT(MAIN_MENU_CHALLENGE_MESSAGE),
         ELEMENT(MAIN_MENU_CHALLANGE_YES_BUTTON),
         ELEMENT(MAIN_MENU_CHALLANGE_NO_BUTTON),
         ELEMENT(MAIN_MENU_CANVAS_CHALLENGE_RESPONSE),
     }},
  };
  // Returning a reference is valid because the static list lives until the program ends; later
  // calls reuse it without building it again.
  return screens;
}

#undef ELEMENT

// Recomputes each field name from its value, which catches a constant that was given another
// element's text. Odd spellings pass as long as both sides share them:
// "SeelctYourColor3PlayersOption1Button" has to belong to a field starting with SEELCT_.
// Correcting one side alone fails here.
TEST(GameConstantsTest, EveryElementFieldIsNamedAfterItsValue) {
  // A letter followed by letters and digits, with no spaces or underscores. Scene names such as
  // "Start Menu" would not fit, so they do not belong in the screen lists.
  const std::regex name_shape("[A-Za-z][A-Za-z0-9]*");
  for (const auto& screen : Screens()) {
    for (const auto& e : screen.elements) {
      EXPECT_TRUE(std::regex_match(e.value, name_shape)) << screen.name << ": '" << e.value << "'";
      // For example, "StartMenuvsmultiplayerLose" has no capital after "Menu", so the only field
      // name accepted for it is START_MENUVSMULTIPLAYER_LOSE.
      EXPECT_EQ(e.field, FieldNameFor(e.value)) << screen.name << ": " << e.value;
    }
  }
}

// Works in two rounds: first the listed elements of the screens against one another, then the
// game-play elements together with the scene objects that Screens() does not list.
TEST(GameConstantsTest, ElementNamesAreUnique) {
  // Names are looked up in the scene that holds them, and no name is used on two screens.
  std::set<std::string> all;
  // The set is kept across screens, so the same name on two different screens counts as a
  // duplicate. insert() returns false in second when the value was already there.
  for (const auto& screen : Screens()) {
    for (const auto& e : screen.elements) {
      EXPECT_TRUE(all.insert(e.value).second) << "duplicate '" << e.value << "' on " << screen.name;
    }
  }

  // The game-play scene also holds the board, the manager, the seat elements and the tokens.
  std::set<std::string> gameplay;
  // Starts a new set with the game-play names alone, because the objects added below are to be
  // compared with that scene and not with the other screens.
  for (const auto& screen : Screens()) {
    // The name is a C string, so it is wrapped in a std::string to compare the text; comparing it
    // with the literal directly would compare addresses.
    if (std::string(screen.name) != "game-play") continue;
    for (const auto& e : screen.elements) {
      gameplay.insert(e.value);
    }
  }
  // ASSERT and not EXPECT: if the group were renamed or emptied, the set would be empty and the
  // remaining checks would compare the objects just with one another. Stopping here makes that
  // visible.
  ASSERT_FALSE(gameplay.empty());
  // Collects the names first and inserts them later, so that single names, flat arrays and grids
  // go through the same check.
  std::vector<std::string> scene_objects = {GC::BOARD, GC::GAME_MANAGER};
  // Loops over pointers, which avoids copying the arrays but requires the six to have the same
  // type and so the same length. Arrays such as PLAYER_MESSAGE_BOX must stay out: their texts
  // already came in through Screens(), as with PLAYER_2_MESSAGE_BOX, and would be reported as
  // duplicates.
  for (const auto* seats : {&GC::PLAYER, &GC::PLAYER_DICE, &GC::ARROW, &GC::PLAYER_GLOW, &GC::PLAYER_IMAGE,
                            &GC::GAMEPLAY_STOPS}) {
    scene_objects.insert(scene_objects.end(), seats->begin(), seats->end());
  }
  // The grids are nested, one row per seat, so they are flattened row by row. This adds 3 x 4 x 4
  // = 48 names.
  for (const auto* grid : {&GC::MARKER, &GC::MARKER_POSITION, &GC::MARKER_HOME}) {
    for (const auto& row : *grid) {
      scene_objects.insert(scene_objects.end(), row.begin(), row.end());
    }
  }
  // Each name is inserted as it is checked, so it is compared with the listed elements and also
  // with the scene objects that came before it.
  for (const auto& name : scene_objects) {
    EXPECT_TRUE(gameplay.insert(name).second) << "duplicate '" << name << "' in the game-play scene";
  }
}

}  // namespace
}  // namespace velmora

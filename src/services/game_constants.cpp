/*
 * Fills the tables that turn a seat, token, stake or button position into a name, and answers
 * which menu scene or room key belongs to a game. The tables are built during static
 * initialization. Those made from header strings copy them, which works because the inline strings
 * are defined earlier in this unit and so are initialized first. The queries read these constants,
 * change no state and compare the game id through Is. A static initializer in another source file
 * must not read the tables, since the order between source files is not fixed.
 */
#include "services/game_constants.h"

namespace velmora {

namespace {

using Grid = std::array<std::array<std::string, 4>, 4>;

// "Player<s+1>Marker<t+1>" followed by the suffix, for every seat s and token t.
Grid TokenGrid(const std::string& suffix) {
  Grid grid;
  for (int seat = 0; seat < 4; ++seat) {
    for (int token = 0; token < 4; ++token) {
      // Indexes count from 0 and names from 1: seat 2, token 3 with the suffix "Home" becomes
      // "Player3Marker4Home".
      grid[seat][token] = "Player" + std::to_string(seat + 1) + "Marker" + std::to_string(token + 1) + suffix;
    }
  }
  return grid;
}

}  // namespace

// Coin rooms
const std::array<std::string, 9> GameConstants::TWO_PLAYERS_ROOM_KEYS = {
    TWO_PLAYERS_MATCH_100,
    TWO_PLAYERS_MATCH_500,
    TWO_PLAYERS_MATCH_5000,
    TWO_PLAYERS_MATCH_25000,
    TWO_PLAYERS_MATCH_50000,
    TWO_PLAYERS_MATCH_100000,
    TWO_PLAYERS_MATCH_250000,
    TWO_PLAYERS_MATCH_500000,
    TWO_PLAYERS_MATCH_750000,
};
// Position carries the meaning in this list. std::array accepts fewer entries than its size, so a
// forgotten line would still compile: the later keys would move up one place, the last would be
// empty, and RoomKey would answer a stake with the key of the next one.
const std::array<std::string, 9> GameConstants::FOUR_PLAYERS_ROOM_KEYS = {
    FOUR_PLAYERS_MATCH_100,
    FOUR_PLAYERS_MATCH_500,
    FOUR_PLAYERS_MATCH_5000,
    FOUR_PLAYERS_MATCH_25000,
    FOUR_PLAYERS_MATCH_50000,
    FOUR_PLAYERS_MATCH_100000,
    FOUR_PLAYERS_MATCH_250000,
    FOUR_PLAYERS_MATCH_500000,
    FOUR_PLAYERS_MATCH_750000,
};
const std::array<std::string, 9> GameConstants::SAL_TWO_PLAYERS_ROOM_KEYS = {
    SAL_TWO_PLAYERS_MATCH_100,
    SAL_TWO_PLAYERS_MATCH_500,
    SAL_TWO_PLAYERS_MATCH_5000,
    SAL_TWO_PLAYERS_MATCH_25000,
    SAL_TWO_PLAYERS_MATCH_50000,
    SAL_TWO_PLAYERS_MATCH_100000,
    SAL_TWO_PLAYERS_MATCH_250000,
    SAL_TWO_PLAYERS_MATCH_500000,
    SAL_TWO_PLAYERS_MATCH_750000,
};
const std::array<std::string, 9> GameConstants::SAL_FOUR_PLAYERS_ROOM_KEYS = {
    SAL_FOUR_PLAYERS_MATCH_100,
    SAL_FOUR_PLAYERS_MATCH_500,
    SAL_FOUR_PLAYERS_MATCH_5000,
    SAL_FOUR_PLAYERS_MATCH_25000,
    SAL_FOUR_PLAYERS_MATCH_50000,
    SAL_FOUR_PLAYERS_MATCH_100000,
    SAL_FOUR_PLAYERS_MATCH_250000,
    SAL_FOUR_PLAYERS_MATCH_500000,
    SAL_FOUR_PLAYERS_MATCH_750000,
};

// Seats
const std::array<std::string, 4> GameConstants::PLAYER = {
    "Player1",
    "Player2",
    "Player3",
    "Player4",
};
const std::array<std::string, 4> GameConstants::PLAYER_DICE = {
    "Player1Dice",
    "Player2Dice",
    "Player3Dice",
    "Player4Dice",
};
const std::array<std::string, 4> GameConstants::ARROW = {
    "Player1Arrow",
    "Player2Arrow",
    "Player3Arrow",
    "Player4Arrow",
};
const std::array<std::string, 4> GameConstants::PLAYER_GLOW = {
    "Player1Glow",
    "Player2Glow",
    "Player3Glow",
    "Player4Glow",
};
const std::array<std::string, 4> GameConstants::PLAYER_IMAGE = {
    "Player1Pic",
    "Player2Pic",
    "Player3Pic",
    "Player4Pic",
};
const std::array<std::string, 4> GameConstants::GAMEPLAY_STOPS = {
    "Stop1",
    "Stop2",
    "Stop3",
    "Stop4",
};

// Tokens
const Grid GameConstants::MARKER = TokenGrid("");
// TokenGrid reads no other global, so the grids can be built at any point of the static
// initialization.
const Grid GameConstants::MARKER_POSITION = TokenGrid("Position");
const Grid GameConstants::MARKER_HOME = TokenGrid("Home");

// Game-play screen
const std::array<std::string, 4> GameConstants::GAMEPLAY_PLAYER_NAME = {
    GAME_PLAY_PLAYER_1_NAME,
    GAME_PLAY_PLAYER_2_NAME,
    GAME_PLAY_PLAYER_3_NAME,
    GAME_PLAY_PLAYER_4_NAME,
};
const std::array<std::string, 4> GameConstants::PLAYER_PROGRESS_BOX = {
    PLAYER_1_PROGRESS_BOX,
    PLAYER_2_PROGRESS_BOX,
    PLAYER_3_PROGRESS_BOX,
    PLAYER_4_PROGRESS_BOX,
};
const std::array<std::string, 4> GameConstants::PLAYER_POINTS_OBJECT = {
    PLAYER_1_POINTS_OBJECT,
    PLAYER_2_POINTS_OBJECT,
    PLAYER_3_POINTS_OBJECT,
    PLAYER_4_POINTS_OBJECT,
};
const std::array<std::string, 4> GameConstants::PLAYER_POINTS_TEXT = {
    PLAYER_1_POINTS_TEXT,
    PLAYER_2_POINTS_TEXT,
    PLAYER_3_POINTS_TEXT,
    PLAYER_4_POINTS_TEXT,
};
const std::array<std::string, 4> GameConstants::PLAYER_DICE_BOX = {
    PLAYER_1_DICE_BOX,
    PLAYER_2_DICE_BOX,
    PLAYER_3_DICE_BOX,
    PLAYER_4_DICE_BOX,
};
// The first entry belongs to the second seat, so a seat number has to be lowered by one before it
// is used here.
const std::array<std::string, 3> GameConstants::PLAYER_MESSAGE_BOX = {
    PLAYER_2_MESSAGE_BOX,
    PLAYER_3_MESSAGE_BOX,
    PLAYER_4_MESSAGE_BOX,
};
const std::array<std::string, 3> GameConstants::PLAYER_MESSAGE_TEXT = {
    PLAYER_2_MESSAGE_TEXT,
    PLAYER_3_MESSAGE_TEXT,
    PLAYER_4_MESSAGE_TEXT,
};
const std::array<std::string, 22> GameConstants::CANVAS_CHAT_BUTTONS = {
    CANVAS_CHAT_BUTTON_1,
    CANVAS_CHAT_BUTTON_2,
    CANVAS_CHAT_BUTTON_3,
    CANVAS_CHAT_BUTTON_4,
    CANVAS_CHAT_BUTTON_5,
    CANVAS_CHAT_BUTTON_6,
    CANVAS_CHAT_BUTTON_7,
    CANVAS_CHAT_BUTTON_8,
    CANVAS_CHAT_BUTTON_9,
    CANVAS_CHAT_BUTTON_10,
    CANVAS_CHAT_BUTTON_11,
    CANVAS_CHAT_BUTTON_12,
    CANVAS_CHAT_BUTTON_13,
    CANVAS_CHAT_BUTTON_14,
    CANVAS_CHAT_BUTTON_15,
    CANVAS_CHAT_BUTTON_16,
    CANVAS_CHAT_BUTTON_17,
    CANVAS_CHAT_BUTTON_18,
    CANVAS_CHAT_BUTTON_19,
    CANVAS_CHAT_BUTTON_20,
    CANVAS_CHAT_BUTTON_21,
    CANVAS_CHAT_BUTTON_22,
};

// Main menu
const std::array<std::string, 9> GameConstants::ROOM_2_PLAYERS_BUTTONS = {
    CANVAS_2_PLAYERS_ROOM_COST_100_BUTTON,
    CANVAS_2_PLAYERS_ROOM_COST_500_BUTTON,
    CANVAS_2_PLAYERS_ROOM_COST_5000_BUTTON,
    CANVAS_2_PLAYERS_ROOM_COST_25000_BUTTON,
    CANVAS_2_PLAYERS_ROOM_COST_50000_BUTTON,
    CANVAS_2_PLAYERS_ROOM_COST_100000_BUTTON,
    CANVAS_2_PLAYERS_ROOM_COST_250000_BUTTON,
    CANVAS_2_PLAYERS_ROOM_COST_500000_BUTTON,
    CANVAS_2_PLAYERS_ROOM_COST_750000_BUTTON,
};
const std::array<std::string, 9> GameConstants::ROOM_4_PLAYERS_BUTTONS = {
    CANVAS_4_PLAYERS_ROOM_COST_100_BUTTON,
    CANVAS_4_PLAYERS_ROOM_COST_500_BUTTON,
    CANVAS_4_PLAYERS_ROOM_COST_5000_BUTTON,
    CANVAS_4_PLAYERS_ROOM_COST_25000_BUTTON,
    CANVAS_4_PLAYERS_ROOM_COST_50000_BUTTON,
    CANVAS_4_PLAYERS_ROOM_COST_100000_BUTTON,
    CANVAS_4_PLAYERS_ROOM_COST_250000_BUTTON,
    CANVAS_4_PLAYERS_ROOM_COST_500000_BUTTON,
    CANVAS_4_PLAYERS_ROOM_COST_750000_BUTTON,
};
const std::array<std::string, 4> GameConstants::PLAY_WITH_COMPUTER_CANVAS_BUTTONS = {
    PLAY_WITH_COMPUTER_CANVAS_BUTTON_1,
    PLAY_WITH_COMPUTER_CANVAS_BUTTON_2,
    PLAY_WITH_COMPUTER_CANVAS_BUTTON_3,
    PLAY_WITH_COMPUTER_CANVAS_BUTTON_4,
};
const std::array<std::string, 4> GameConstants::SELECT_YOUR_COLOR_4_PLAYERS_PLAYER_NAME = {
    SELECT_YOUR_COLOR_4_PLAYERS_PLAYER_1_NAME,
    SELECT_YOUR_COLOR_4_PLAYERS_PLAYER_2_NAME,
    SELECT_YOUR_COLOR_4_PLAYERS_PLAYER_3_NAME,
    SELECT_YOUR_COLOR_4_PLAYERS_PLAYER_4_NAME,
};

// Onboarding and log-in pictures
const std::array<std::string, 12> GameConstants::DEFAULT_PICS = {
    DEFAULT_PIC_01,
    DEFAULT_PIC_02,
    DEFAULT_PIC_03,
    DEFAULT_PIC_04,
    DEFAULT_PIC_05,
    DEFAULT_PIC_06,
    DEFAULT_PIC_07,
    DEFAULT_PIC_08,
    DEFAULT_PIC_09,
    DEFAULT_PIC_010,
    DEFAULT_PIC_011,
    DEFAULT_PIC_012,
};
const std::array<std::string, 12> GameConstants::LOGIN_DEFAULT_PICS = {
    LOGINDEFAULT_PIC_01,
    LOGINDEFAULT_PIC_02,
    LOGINDEFAULT_PIC_03,
    LOGINDEFAULT_PIC_04,
    LOGINDEFAULT_PIC_05,
    LOGINDEFAULT_PIC_06,
    LOGINDEFAULT_PIC_07,
    LOGINDEFAULT_PIC_08,
    LOGINDEFAULT_PIC_09,
    LOGINDEFAULT_PIC_010,
    LOGINDEFAULT_PIC_011,
    LOGINDEFAULT_PIC_012,
};

const std::string& GameConstants::StartMenuScene(const std::string& game) {
  // Both branches name a string that lives as long as the program, so the reference returned is to
  // the constant itself. Putting a literal in one branch would create a temporary and leave the
  // caller with a dangling reference.
  return Is(game, VELMORA) ? STARTMENU_SCENE : START_MENU_SAL_SCENE;
}

const std::string& GameConstants::MainMenuScene(const std::string& game) {
  return Is(game, VELMORA) ? MAINMENU_SCENE : MAIN_MENU_SAL_SCENE;
}

std::string GameConstants::RoomKey(const std::string& game, int seats, int stake) {
  // Stays null until a table fits both the game and the seat count, so the single check below
  // covers an unknown game and an unsupported count alike.
  const std::array<std::string, 9>* keys = nullptr;
  if (Is(game, VELMORA)) {
    // Two seats take the first table, four the second, and any other count gives null. Working
    // with a pointer avoids copying nine strings for one answer.
    keys = seats == TWO_PLAYERS ? &TWO_PLAYERS_ROOM_KEYS : seats == FOUR_PLAYERS ? &FOUR_PLAYERS_ROOM_KEYS : nullptr;
  } else if (Is(game, SNAKES_AND_LADDER)) {
    keys = seats == TWO_PLAYERS ? &SAL_TWO_PLAYERS_ROOM_KEYS : seats == FOUR_PLAYERS ? &SAL_FOUR_PLAYERS_ROOM_KEYS : nullptr;
  }
  if (keys == nullptr) return {};
  // The stake has to match exactly; nothing is rounded. RoomKey("SnakesAndLadder", 4, 5000)
  // selects the SAL four-seat table, finds 5000 at i = 2 and returns "SAL_4_PLAYER_MCH_5000". The
  // bound is the size of ROOM_STAKES, so the key tables need at least as many entries as that
  // list.
  for (std::size_t i = 0; i < ROOM_STAKES.size(); ++i) {
    if (ROOM_STAKES[i] == stake) return (*keys)[i];
  }
  // The game and seat count were known but the stake, 1000 for example, is in no room. The caller
  // gets the same empty text as for an unknown game and cannot tell the two cases apart.
  return {};
}

}  // namespace velmora

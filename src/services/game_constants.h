/*
 * Holds the texts by which ids, scenes, room keys and scene elements are matched, plus the seat
 * numbers and stakes that go with the tables. The single strings are inline members, so the source
 * files that include the header share one object per name; most tables are only declared here and
 * are filled in the matching source file. Code gets from game, seat count and stake to a room key
 * through RoomKey, from an index to a name through a table, and compares ids with Is. The strings
 * are built at static initialization, so they are ready once main runs.
 */
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace velmora {

// Every name the app compares against or looks up by: game, mode and state ids,
// colours, seats, scene names, room keys and the names of the scene elements.
// Values are what the scenes and the stored settings contain, letter for letter;
// several carry historical misspellings that must not be corrected.
struct GameConstants {
  // --- Match identifiers ---
  // Board element
  static inline const std::string BOARD = "Board";

  // Game ids
  static inline const std::string VELMORA = "Velmora";
  // RoomKey knows exactly two game ids, this one and the one above. A third id would get an empty
  // key there, while the two menu scene lookups would still send it to the SAL scenes, so a new
  // game needs a branch in all three functions.
  static inline const std::string SNAKES_AND_LADDER = "SnakesAndLadder";

  // Mode ids ("PlayWithFriends" is held but never set)
  static inline const std::string LOCAL_MULTIPLAYER = "LocalMultiplayer";
  // This id has sixteen letters and ends in r, as "LocalMultiplayer" does, so neither length nor
  // last letter tells the two modes apart. Is separates them by the first eight letters,
  // "PlayWith" against "LocalMul".
  static inline const std::string PLAY_WITH_COMPUTER = "PlayWithComputer";
  // Only the identifier swaps two letters; the text reads "PlayWithFriends". Renaming the
  // identifier affects just the code that mentions it, whereas changing the text changes what is
  // compared.
  static inline const std::string PLAY_WITH_FREINDS = "PlayWithFriends";
  // Seventeen letters are one more than the two eight-byte windows in Is can cover, so a
  // comparison with a text of the same length goes through the last-letter test and the loop
  // there.
  static inline const std::string ONLINE_MULTIPLAYER = "OnlineMultiplayer";

  // Match states
  static inline const std::string DICE_ROLL = "DiceRoll";
  // "MarkerSelect" and "ChangePlayer" both have twelve letters, so the length check in Is lets
  // that pair through and the eight-byte words decide. "MarkerMove" has ten letters and already
  // fails on length against either.
  static inline const std::string MARKER_SELECT = "MarkerSelect";
  static inline const std::string MARKER_MOVE = "MarkerMove";
  static inline const std::string CHANGE_PLAYER = "ChangePlayer";
  // With exactly eight letters, which "DiceRoll" has too, both windows in Is start at the first
  // letter and cover the same bytes. The second test then repeats the first without changing the
  // result.
  static inline const std::string CHECK_WIN = "CheckWin";

  // Manager elements
  static inline const std::string GAME_MANAGER = "GameManager";
  static inline const std::string START_MENU_MANAGER = "StartMenuManager";
  static inline const std::string MUSIC_MANAGER = "MusicManager";

  // Boolean animation parameters: a seat's glow, a token's blinking
  static inline const std::string START_GLOWING = "startGlowing";
  // Both parameter names start with a small letter, unlike the state and manager names above.
  // "StartBlinking" with a capital would be a different name.
  static inline const std::string START_BLINKING = "startBlinking";

  // Colour ids; picture tables indexed by colour use this order
  static inline const std::string RED = "Red";
  // The ids carry no number of their own. By the order given, Red is 0, Blue 1, Yellow 2 and Green
  // 3, but nothing in the code ties a table to it: reordering these declarations moves no picture,
  // and a table indexed by colour has to be kept in step by hand.
  static inline const std::string BLUE = "Blue";
  static inline const std::string YELLOW = "Yellow";
  static inline const std::string GREEN = "Green";

  // Login states
  static inline const std::string PLAY_AS_GUEST = "PlayAsGuest";
  // Shares its first twelve letters, "LoggedInWith", with the id below, so a test of the beginning
  // alone cannot tell the two apart; the whole text has to be compared.
  static inline const std::string LOGGED_IN_WITH_GAMESPARK = "LoggedInWithGameSpark";
  static inline const std::string LOGGED_IN_WITH_FB = "LoggedInWithFB";
  // None of the four login ids is empty. A status that was never written, which
  // Database::GetLoginStatus reads as the empty text, therefore matches none of them, not even
  // this one, and needs a case of its own.
  static inline const std::string LOGGED_OUT = "LoggedOut";

  // Friend-challenge event names (reserved)
  static inline const std::string TWO_PLAYER_CHALLENGE_DATA_EVENT = "2_PLAYER_CHALLENGE_DATA";
  static inline const std::string LOAD_TWO_PLAYER_CHALLENGE_DATA_EVENT = "LOAD_2_PLAYER_CHALLENGE_DATA";

  // Seat counts and seat numbers; the elements of seat s carry the number s + 1.
  static constexpr int TWO_PLAYERS = 2;
  // Room keys are listed for two and four seats only. RoomKey(VELMORA, THREE_PLAYERS, 500) picks
  // no table and returns the empty text, so code that passes a seat count on has to be ready for
  // that.
  static constexpr int THREE_PLAYERS = 3;
  static constexpr int FOUR_PLAYERS = 4;
  // Seat numbers start at 0 and can index the four-entry tables directly: PLAYER[PLAYER_3] is
  // PLAYER[2], which holds "Player3". The counts above are not indexes; FOUR_PLAYERS used as one
  // would read past the end of such a table.
  static constexpr int PLAYER_1 = 0;
  static constexpr int PLAYER_2 = 1;
  static constexpr int PLAYER_3 = 2;
  static constexpr int PLAYER_4 = 3;

  // --- Scene names ---
  static inline const std::string REGISTER_SCENE = "Register";
  static inline const std::string LOGIN_SCENE = "Login";
  // The menu scene names contain spaces and the element names do not: the scene is "Start Menu",
  // while its elements begin with "StartMenu". One cannot stand in for the other in a lookup.
  static inline const std::string STARTMENU_SCENE = "Start Menu";
  // This is the plain scene name with " SAL" added, so a comparison of beginnings would take it
  // for the plain menu. Is rejects the pair on length alone, ten characters against fourteen.
  static inline const std::string START_MENU_SAL_SCENE = "Start Menu SAL";
  static inline const std::string MAINMENU_SCENE = "Main Menu";
  static inline const std::string MAIN_MENU_SAL_SCENE = "Main Menu SAL";
  // The menus have a plain and an SAL scene name, but there is a single name for game play, so the
  // scene name alone does not tell which game is running.
  static inline const std::string GAMEPLAY_SCENE = "GamePlay";

  // The menu scenes of a game: the plain ones for "Velmora", the SAL ones for any other id.
  static const std::string& StartMenuScene(const std::string& game);
  // Both lookups return a reference to one of the constants above, which live until the program
  // ends, so the caller may keep the reference. An empty or misspelled id is not reported; it
  // leads to the SAL scene, because only "Velmora" is tested.
  static const std::string& MainMenuScene(const std::string& game);

  // --- Coin rooms ---
  // Stakes in coins, in the order of the room buttons.
  static constexpr std::array<int, 9> ROOM_STAKES = {100, 500, 5000, 25000, 50000, 100000, 250000, 500000, 750000};

  // A room key is the seat count, "_PLAYER_MCH_" and the stake, so "2_PLAYER_MCH_100" is the
  // two-seat room at 100 coins. RoomKey does not assemble this text but picks a constant by its
  // position in a table. A new stake therefore needs constants here, an entry in ROOM_STAKES, in
  // the key tables and in the button tables, and larger array sizes.
  static inline const std::string TWO_PLAYERS_MATCH_100 = "2_PLAYER_MCH_100";
  static inline const std::string TWO_PLAYERS_MATCH_500 = "2_PLAYER_MCH_500";
  static inline const std::string TWO_PLAYERS_MATCH_5000 = "2_PLAYER_MCH_5000";
  static inline const std::string TWO_PLAYERS_MATCH_25000 = "2_PLAYER_MCH_25000";
  static inline const std::string TWO_PLAYERS_MATCH_50000 = "2_PLAYER_MCH_50000";
  static inline const std::string TWO_PLAYERS_MATCH_100000 = "2_PLAYER_MCH_100000";
  static inline const std::string TWO_PLAYERS_MATCH_250000 = "2_PLAYER_MCH_250000";
  static inline const std::string TWO_PLAYERS_MATCH_500000 = "2_PLAYER_MCH_500000";
  static inline const std::string TWO_PLAYERS_MATCH_750000 = "2_PLAYER_MCH_750000";

  // These differ from the two-seat keys in the first digit only. A line pasted with the wrong
  // digit would compile and give a four-seat match the key of a two-seat room.
  static inline const std::string FOUR_PLAYERS_MATCH_100 = "4_PLAYER_MCH_100";
  static inline const std::string FOUR_PLAYERS_MATCH_500 = "4_PLAYER_MCH_500";
  static inline const std::string FOUR_PLAYERS_MATCH_5000 = "4_PLAYER_MCH_5000";
  static inline const std::string FOUR_PLAYERS_MATCH_25000 = "4_PLAYER_MCH_25000";
  static inline const std::string FOUR_PLAYERS_MATCH_50000 = "4_PLAYER_MCH_50000";
  static inline const std::string FOUR_PLAYERS_MATCH_100000 = "4_PLAYER_MCH_100000";
  static inline const std::string FOUR_PLAYERS_MATCH_250000 = "4_PLAYER_MCH_250000";
  static inline const std::string FOUR_PLAYERS_MATCH_500000 = "4_PLAYER_MCH_500000";
  static inline const std::string FOUR_PLAYERS_MATCH_750000 = "4_PLAYER_MCH_750000";

  // The SAL keys are the plain keys with "SAL_" in front, which keeps the rooms of the two games
  // apart at equal seats and stake: "2_PLAYER_MCH_500" against "SAL_2_PLAYER_MCH_500".
  static inline const std::string SAL_TWO_PLAYERS_MATCH_100 = "SAL_2_PLAYER_MCH_100";
  static inline const std::string SAL_TWO_PLAYERS_MATCH_500 = "SAL_2_PLAYER_MCH_500";
  static inline const std::string SAL_TWO_PLAYERS_MATCH_5000 = "SAL_2_PLAYER_MCH_5000";
  static inline const std::string SAL_TWO_PLAYERS_MATCH_25000 = "SAL_2_PLAYER_MCH_25000";
  static inline const std::string SAL_TWO_PLAYERS_MATCH_50000 = "SAL_2_PLAYER_MCH_50000";
  static inline const std::string SAL_TWO_PLAYERS_MATCH_100000 = "SAL_2_PLAYER_MCH_100000";
  static inline const std::string SAL_TWO_PLAYERS_MATCH_250000 = "SAL_2_PLAYER_MCH_250000";
  static inline const std::string SAL_TWO_PLAYERS_MATCH_500000 = "SAL_2_PLAYER_MCH_500000";
  static inline const std::string SAL_TWO_PLAYERS_MATCH_750000 = "SAL_2_PLAYER_MCH_750000";

  // As an example, RoomKey("SnakesAndLadder", 4, 100) finds 100 at position 0 of ROOM_STAKES and
  // so returns the first key of this group.
  static inline const std::string SAL_FOUR_PLAYERS_MATCH_100 = "SAL_4_PLAYER_MCH_100";
  static inline const std::string SAL_FOUR_PLAYERS_MATCH_500 = "SAL_4_PLAYER_MCH_500";
  static inline const std::string SAL_FOUR_PLAYERS_MATCH_5000 = "SAL_4_PLAYER_MCH_5000";
  static inline const std::string SAL_FOUR_PLAYERS_MATCH_25000 = "SAL_4_PLAYER_MCH_25000";
  static inline const std::string SAL_FOUR_PLAYERS_MATCH_50000 = "SAL_4_PLAYER_MCH_50000";
  static inline const std::string SAL_FOUR_PLAYERS_MATCH_100000 = "SAL_4_PLAYER_MCH_100000";
  static inline const std::string SAL_FOUR_PLAYERS_MATCH_250000 = "SAL_4_PLAYER_MCH_250000";
  static inline const std::string SAL_FOUR_PLAYERS_MATCH_500000 = "SAL_4_PLAYER_MCH_500000";
  static inline const std::string SAL_FOUR_PLAYERS_MATCH_750000 = "SAL_4_PLAYER_MCH_750000";

  // The room keys of one game and seat count, indexed like ROOM_STAKES.
  static const std::array<std::string, 9> TWO_PLAYERS_ROOM_KEYS;
  // The same position has to mean the same stake in all four tables, since RoomKey finds the
  // position in ROOM_STAKES and applies it to whichever table it chose. Position 3 is 25000 there,
  // so entry 3 must be the 25000 key here as well.
  static const std::array<std::string, 9> FOUR_PLAYERS_ROOM_KEYS;
  static const std::array<std::string, 9> SAL_TWO_PLAYERS_ROOM_KEYS;
  static const std::array<std::string, 9> SAL_FOUR_PLAYERS_ROOM_KEYS;

  // Key of the room for a game id, seat count (2 or 4) and stake, e.g. "SAL_4_PLAYER_MCH_5000";
  // empty when the game id is neither "Velmora" nor "SnakesAndLadder" or no such room exists.
  static std::string RoomKey(const std::string& game, int seats, int stake);

  // --- Per-seat element names, index = seat ---
  static const std::array<std::string, 4> PLAYER;          // "Player1" ...
  // The index is the seat, not the number in the name: seat 1 gives "Player2Dice". The operator []
  // of std::array does not check its index, so a seat of 4 would read past the end.
  static const std::array<std::string, 4> PLAYER_DICE;     // "Player1Dice" ...
  static const std::array<std::string, 4> ARROW;           // "Player1Arrow" ...
  static const std::array<std::string, 4> PLAYER_GLOW;     // "Player1Glow" ...
  // The identifier says image but the text ends in "Pic"; "Player1Image" would be a different
  // name.
  static const std::array<std::string, 4> PLAYER_IMAGE;    // "Player1Pic" ...
  // These names carry only a number, without the "Player" part, so they cannot be built by adding
  // a suffix to an entry of PLAYER.
  static const std::array<std::string, 4> GAMEPLAY_STOPS;  // "Stop1" ...

  // --- Per-token element names, [seat][token] ---
  static const std::array<std::array<std::string, 4>, 4> MARKER;           // "Player1Marker1" ...
  // The three grids share their indexes, so MARKER[2][3], MARKER_POSITION[2][3] and
  // MARKER_HOME[2][3] belong to one token, "Player3Marker4". Swapping the two indexes still
  // compiles and quietly names another seat's token, "Player4Marker3".
  static const std::array<std::array<std::string, 4>, 4> MARKER_POSITION;  // target point: "Player1Marker1Position" ...
  static const std::array<std::array<std::string, 4>, 4> MARKER_HOME;      // home slot: "Player1Marker1Home" ...

  // --- Elements: Game-play screen ---
  static inline const std::string GAME_PLAY_CANVAS_MAIN = "GamePlayCanvasMain";
  // The number stands inside the name, so a seat cannot simply be appended. GAMEPLAY_PLAYER_NAME
  // offers the four by seat: seat 0 gives "GamePlayPlayer1Name".
  static inline const std::string GAME_PLAY_PLAYER_1_NAME = "GamePlayPlayer1Name";
  static inline const std::string GAME_PLAY_PLAYER_2_NAME = "GamePlayPlayer2Name";
  static inline const std::string GAME_PLAY_PLAYER_3_NAME = "GamePlayPlayer3Name";
  static inline const std::string GAME_PLAY_PLAYER_4_NAME = "GamePlayPlayer4Name";
  static inline const std::string PLAYER_1_PROGRESS_BOX = "Player1ProgressBox";
  static inline const std::string PLAYER_2_PROGRESS_BOX = "Player2ProgressBox";
  static inline const std::string PLAYER_3_PROGRESS_BOX = "Player3ProgressBox";
  static inline const std::string PLAYER_4_PROGRESS_BOX = "Player4ProgressBox";
  // The object and its text are separate elements with separate names, "Player1PointsObject" and
  // "Player1PointsText". PLAYER_POINTS_OBJECT and PLAYER_POINTS_TEXT take the same seat index, so
  // the two can be looked up side by side.
  static inline const std::string PLAYER_1_POINTS_OBJECT = "Player1PointsObject";
  static inline const std::string PLAYER_2_POINTS_OBJECT = "Player2PointsObject";
  static inline const std::string PLAYER_3_POINTS_OBJECT = "Player3PointsObject";
  static inline const std::string PLAYER_4_POINTS_OBJECT = "Player4PointsObject";
  static inline const std::string PLAYER_1_POINTS_TEXT = "Player1PointsText";
  static inline const std::string PLAYER_2_POINTS_TEXT = "Player2PointsText";
  static inline const std::string PLAYER_3_POINTS_TEXT = "Player3PointsText";
  static inline const std::string PLAYER_4_POINTS_TEXT = "Player4PointsText";
  static inline const std::string PLAYER_1_DICE_BOX = "Player1DiceBox";
  static inline const std::string PLAYER_2_DICE_BOX = "Player2DiceBox";
  static inline const std::string PLAYER_3_DICE_BOX = "Player3DiceBox";
  static inline const std::string PLAYER_4_DICE_BOX = "Player4DiceBox";
  static inline const std::string GAME_PLAY_COINS = "GamePlayCoins";
  static inline const std::string GAME_PLAY_COINS_TEXT = "GamePlayCoinsText";
  static inline const std::string OVERLAP = "Overlap";
  static inline const std::string TAP_TO_CHAT_BUTTON = "TapToChatButton";
  static inline const std::string CHAT_FIELD = "ChatField";
  static inline const std::string CHAT_SEND_BUTTON = "ChatSendButton";
  static inline const std::string CHAT_MESSAGE_TO_SEND = "ChatMessageToSend";
  static inline const std::string CANVAS_CHAT = "CanvasChat";
  static inline const std::string CANVAS_CHAT_BACK_BUTTON = "CanvasChatBackButton";
  // Button numbers start at 1 and CANVAS_CHAT_BUTTONS at 0, so button 22 is entry 21. Code that
  // takes the number out of a name has to subtract one before it indexes the table.
  static inline const std::string CANVAS_CHAT_BUTTON_1 = "CanvasChatButton1";
  static inline const std::string CANVAS_CHAT_BUTTON_2 = "CanvasChatButton2";
  static inline const std::string CANVAS_CHAT_BUTTON_3 = "CanvasChatButton3";
  static inline const std::string CANVAS_CHAT_BUTTON_4 = "CanvasChatButton4";
  static inline const std::string CANVAS_CHAT_BUTTON_5 = "CanvasChatButton5";
  static inline const std::string CANVAS_CHAT_BUTTON_6 = "CanvasChatButton6";
  static inline const std::string CANVAS_CHAT_BUTTON_7 = "CanvasChatButton7";
  static inline const std::string CANVAS_CHAT_BUTTON_8 = "CanvasChatButton8";
  static inline const std::string CANVAS_CHAT_BUTTON_9 = "CanvasChatButton9";
  static inline const std::string CANVAS_CHAT_BUTTON_10 = "CanvasChatButton10";
  static inline const std::string CANVAS_CHAT_BUTTON_11 = "CanvasChatButton11";
  static inline const std::string CANVAS_CHAT_BUTTON_12 = "CanvasChatButton12";
  static inline const std::string CANVAS_CHAT_BUTTON_13 = "CanvasChatButton13";
  static inline const std::string CANVAS_CHAT_BUTTON_14 = "CanvasChatButton14";
  static inline const std::string CANVAS_CHAT_BUTTON_15 = "CanvasChatButton15";
  static inline const std::string CANVAS_CHAT_BUTTON_16 = "CanvasChatButton16";
  static inline const std::string CANVAS_CHAT_BUTTON_17 = "CanvasChatButton17";
  static inline const std::string CANVAS_CHAT_BUTTON_18 = "CanvasChatButton18";
  static inline const std::string CANVAS_CHAT_BUTTON_19 = "CanvasChatButton19";
  static inline const std::string CANVAS_CHAT_BUTTON_20 = "CanvasChatButton20";
  static inline const std::string CANVAS_CHAT_BUTTON_21 = "CanvasChatButton21";
  static inline const std::string CANVAS_CHAT_BUTTON_22 = "CanvasChatButton22";
  // No speech box is named for the first seat, so the numbers start at 2. The entry for seat s is
  // s - 1: seat 3 reads entry 2, "Player4MessageBox". Seat 0 has to be kept out before the
  // subtraction, or the index falls outside the table.
  static inline const std::string PLAYER_2_MESSAGE_BOX = "Player2MessageBox";
  static inline const std::string PLAYER_3_MESSAGE_BOX = "Player3MessageBox";
  static inline const std::string PLAYER_4_MESSAGE_BOX = "Player4MessageBox";
  static inline const std::string PLAYER_2_MESSAGE_TEXT = "Player2MessageText";
  static inline const std::string PLAYER_3_MESSAGE_TEXT = "Player3MessageText";
  static inline const std::string PLAYER_4_MESSAGE_TEXT = "Player4MessageText";
  static inline const std::string GAME_PLAY_CANVAS_EXIT_GAME = "GamePlayCanvasExitGame";
  static inline const std::string GAME_PLAY_CANVAS_EXIT_GAME_YES_BUTTON = "GamePlayCanvasExitGameYesButton";
  static inline const std::string GAME_PLAY_CANVAS_EXIT_GAME_NO_BUTTON = "GamePlayCanvasExitGameNoButton";
  static inline const std::string YOUWON_CANVAS = "YouWonCanvas";
  static inline const std::string YOUWON_CANVAS_COINS_TEXT = "YouWonCanvasCoinsText";
  static inline const std::string YOUWON_CANVAS_WINS_TEXT = "YouWonCanvasWinsText";
  static inline const std::string YOUWON_CANVAS_LOSES_TEXT = "YouWonCanvasLosesText";
  static inline const std::string YOUWON_BUTTON = "YouWonButton";
  static inline const std::string YOULOSE_CANVAS = "YouLoseCanvas";
  static inline const std::string YOULOSE_CANVAS_COINS_TEXT = "YouLoseCanvasCoinsText";
  static inline const std::string YOULOSE_CANVAS_WINS_TEXT = "YouLoseCanvasWinsText";
  static inline const std::string YOULOSE_CANVAS_LOSES_TEXT = "YouLoseCanvasLosesText";
  // The coins, wins and loses texts have a counterpart on the won panel, but this winner text does
  // not. Code that treats both panels with one list of endings has to leave it out for the won
  // panel.
  static inline const std::string YOULOSE_CANVAS_WINNER_TEXT = "YouLoseCanvasWinnerText";
  static inline const std::string YOULOSE_BUTTON = "YouLoseButton";
  // The end-game panel has a winner text, a picture and a button, but no coins, wins or loses text
  // as the won and lost panels have, so it cannot be filled by the same steps.
  static inline const std::string END_GAME_CANVAS = "EndGameCanvas";
  static inline const std::string END_GAME_WINNER_TEXT = "EndGameWinnerText";
  // "Congratualtions" is misspelled in the identifier and in the text alike; it is the text that
  // has to agree with the scene.
  static inline const std::string END_GAME_CONGRATUALTIONS_IMAGE = "EndGameCongratualtionsImage";
  static inline const std::string END_GAME_BUTTON = "EndGameButton";

  // The same elements by seat; the speech boxes start at the second seat (index 0 = "Player2...").
  static const std::array<std::string, 4> GAMEPLAY_PLAYER_NAME;
  // A loop over four seats may index the four-entry tables directly, but the same loop would run
  // past the end of the two message tables, which hold three.
  static const std::array<std::string, 4> PLAYER_PROGRESS_BOX;
  static const std::array<std::string, 4> PLAYER_POINTS_OBJECT;
  static const std::array<std::string, 4> PLAYER_POINTS_TEXT;
  static const std::array<std::string, 4> PLAYER_DICE_BOX;
  static const std::array<std::string, 3> PLAYER_MESSAGE_BOX;
  static const std::array<std::string, 3> PLAYER_MESSAGE_TEXT;
  // Quick-chat buttons, index 0 = "CanvasChatButton1".
  static const std::array<std::string, 22> CANVAS_CHAT_BUTTONS;

  // --- Elements: Main menu ---
  static inline const std::string MAIN_MENU_CANVAS_MAIN = "MainMenuCanvasMain";
  static inline const std::string MAIN_MENU_BACK_BUTTON = "MainMenuBackButton";
  static inline const std::string MAIN_MENU_PROFILE_BOX_BUTTON = "MainMenuProfileBoxButton";
  static inline const std::string MAIN_MENU_DISPLAY_IMAGE = "MainMenuDisplayImage";
  static inline const std::string MAIN_MENU_DISPLAY_NAME = "MainMenuDisplayName";
  static inline const std::string MAIN_MENU_COUNTRY_IMAGE = "MainMenuCountryImage";
  static inline const std::string MAIN_MENU_COUNTRY_NAME = "MainMenuCountryName";
  static inline const std::string MAIN_MENU_COINS = "MainMenuCoins";
  static inline const std::string MAIN_MENU_COIN_IMAGE = "MainMenuCoinImage";
  static inline const std::string MAIN_MENU_GUEST_TEXT = "MainMenuGuestText";
  static inline const std::string MAIN_MENU_CANVAS_STATS = "MainMenuCanvasStats";
  static inline const std::string MAIN_MENU_CANVAS_STATS_BACK_BUTTON = "MainMenuCanvasStatsBackButton";
  // The panel and its back button say "CanvasStats", while the fields from here on say
  // "StatsCanvas", and the coin image below drops "Canvas" altogether. The names of the fields can
  // therefore not be derived from the name of the panel.
  static inline const std::string MAIN_MENU_STATS_CANVAS_DISPLAY_IMAGE = "MainMenuStatsCanvasDisplayImage";
  static inline const std::string MAIN_MENU_STATS_CANVAS_DISPLAY_NAME = "MainMenuStatsCanvasDisplayName";
  static inline const std::string MAIN_MENU_STATS_CANVAS_COUNTRY_IMAGE = "MainMenuStatsCanvasCountryImage";
  static inline const std::string MAIN_MENU_STATS_CANVAS_COUNTRY_NAME = "MainMenuStatsCanvasCountryName";
  static inline const std::string MAIN_MENU_STATS_CANVAS_COINS = "MainMenuStatsCanvasCoins";
  static inline const std::string MAIN_MENU_STATS_COIN_IMAGE = "MainMenuStatsCoinImage";
  static inline const std::string MAIN_MENU_VS_COMPUTER_WIN = "MainMenuVsComputerWin";
  static inline const std::string MAIN_MENU_VS_COMPUTER_LOSE = "MainMenuVsComputerLose";
  static inline const std::string MAIN_MENU_VS_MULTIPLAYER_WIN = "MainMenuVsMultiplayerWin";
  static inline const std::string MAIN_MENU_VS_MULTIPLAYER_LOSE = "MainMenuVsMultiplayerLose";
  // This set of counter fields ends in "Sal", whereas the matching set of the start menu ends in
  // "SAL". Names are matched letter for letter, so one ending cannot serve both menus.
  static inline const std::string MAIN_MENU_VS_COMPUTER_WIN_SAL = "MainMenuVsComputerWinSal";
  static inline const std::string MAIN_MENU_VS_COMPUTER_LOSE_SAL = "MainMenuVsComputerLoseSal";
  static inline const std::string MAIN_MENU_VS_MULTIPLAYER_WIN_SAL = "MainMenuVsMultiplayerWinSal";
  static inline const std::string MAIN_MENU_VS_MULTIPLAYER_LOSE_SAL = "MainMenuVsMultiplayerLoseSal";
  static inline const std::string MAIN_MENU_ONLINE_MULTIPLAYER_BUTTON = "MainMenuOnlineMultiplayerButton";
  static inline const std::string MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER = "MainMenuCanvasOnlineMultiplayer";
  static inline const std::string MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER_2_PLAYERS_BUTTON = "MainMenuCanvasOnlineMultiplayer2PlayersButton";
  static inline const std::string MAIN_MENU_CANVAS_ONLINE_MULTIPLAYER_4_PLAYERS_BUTTON = "MainMenuCanvasOnlineMultiplayer4PlayersButton";
  // Unlike the names around it, this one lacks the "MainMenu" beginning, so a search for that
  // prefix misses it.
  static inline const std::string ONLINE_MULTIPLAYER_CANVAS_BACK_BUTTON = "OnlineMultiplayerCanvasBackButton";
  static inline const std::string MAIN_MENU_CANVAS_2_PLAYERS_ROOM = "MainMenuCanvas2PlayersRoom";
  static inline const std::string MAIN_MENU_CANVAS_4_PLAYERS_ROOM = "MainMenuCanvas4PlayersRoom";
  // The stake is part of the name, and ROOM_2_PLAYERS_BUTTONS lists the buttons in stake order.
  // The position of a button thus gives its cost without parsing the name: position 4 is
  // "Canvas2PlayersRoomCost50000Button" and ROOM_STAKES[4] is 50000.
  static inline const std::string CANVAS_2_PLAYERS_ROOM_COST_100_BUTTON = "Canvas2PlayersRoomCost100Button";
  static inline const std::string CANVAS_2_PLAYERS_ROOM_COST_500_BUTTON = "Canvas2PlayersRoomCost500Button";
  static inline const std::string CANVAS_2_PLAYERS_ROOM_COST_5000_BUTTON = "Canvas2PlayersRoomCost5000Button";
  static inline const std::string CANVAS_2_PLAYERS_ROOM_COST_25000_BUTTON = "Canvas2PlayersRoomCost25000Button";
  static inline const std::string CANVAS_2_PLAYERS_ROOM_COST_50000_BUTTON = "Canvas2PlayersRoomCost50000Button";
  static inline const std::string CANVAS_2_PLAYERS_ROOM_COST_100000_BUTTON = "Canvas2PlayersRoomCost100000Button";
  static inline const std::string CANVAS_2_PLAYERS_ROOM_COST_250000_BUTTON = "Canvas2PlayersRoomCost250000Button";
  static inline const std::string CANVAS_2_PLAYERS_ROOM_COST_500000_BUTTON = "Canvas2PlayersRoomCost500000Button";
  static inline const std::string CANVAS_2_PLAYERS_ROOM_COST_750000_BUTTON = "Canvas2PlayersRoomCost750000Button";
  // The four-seat buttons run through the same stakes in the same order, so one position works for
  // both button tables, for ROOM_STAKES and for the key tables. Changing a stake means changing it
  // in every one of them, or a button would show one cost and lead to another room.
  static inline const std::string CANVAS_4_PLAYERS_ROOM_COST_100_BUTTON = "Canvas4PlayersRoomCost100Button";
  static inline const std::string CANVAS_4_PLAYERS_ROOM_COST_500_BUTTON = "Canvas4PlayersRoomCost500Button";
  static inline const std::string CANVAS_4_PLAYERS_ROOM_COST_5000_BUTTON = "Canvas4PlayersRoomCost5000Button";
  static inline const std::string CANVAS_4_PLAYERS_ROOM_COST_25000_BUTTON = "Canvas4PlayersRoomCost25000Button";
  static inline const std::string CANVAS_4_PLAYERS_ROOM_COST_50000_BUTTON = "Canvas4PlayersRoomCost50000Button";
  static inline const std::string CANVAS_4_PLAYERS_ROOM_COST_100000_BUTTON = "Canvas4PlayersRoomCost100000Button";
  static inline const std::string CANVAS_4_PLAYERS_ROOM_COST_250000_BUTTON = "Canvas4PlayersRoomCost250000Button";
  static inline const std::string CANVAS_4_PLAYERS_ROOM_COST_500000_BUTTON = "Canvas4PlayersRoomCost500000Button";
  static inline const std::string CANVAS_4_PLAYERS_ROOM_COST_750000_BUTTON = "Canvas4PlayersRoomCost750000Button";
  // The back buttons drop the "Canvas" beginning of the room buttons and are not entries of the
  // room button tables, so a walk over those tables does not reach them.
  static inline const std::string ROOM_2_PLAYERS_BACK_BUTTON = "Room2PlayersBackButton";
  static inline const std::string ROOM_4_PLAYERS_BACK_BUTTON = "Room4PlayersBackButton";
  static inline const std::string CANVAS_SEARCHING_FOR_PLAYER = "CanvasSearchingForPlayer";
  static inline const std::string SEARCHING_FOR_PLAYER_ANIM = "SearchingForPlayerAnim";
  static inline const std::string SEARCHING_ANIMATION = "SearchingAnimation";
  static inline const std::string SEARCHING_FOR_PLAYER_TIME_REMAINING = "SearchingForPlayerTimeRemaining";
  // This name and the panel names after it begin with the text of the mode id PLAY_WITH_COMPUTER
  // but are elements, not modes. Exact comparison keeps them apart; a prefix test would not.
  static inline const std::string PLAY_WITH_COMPUTER_BUTTON = "PlayWithComputerButton";
  static inline const std::string PLAY_WITH_COMPUTER_CANVAS = "PlayWithComputerCanvas";
  static inline const std::string PLAY_WITH_COMPUTER_CANVAS_BACK_BUTTON = "PlayWithComputerCanvasBackButton";
  static inline const std::string PLAY_WITH_COMPUTER_CANVAS_PLAY_BUTTON = "PlayWithComputerCanvasPlayButton";
  // The name gives a number and no colour. The position in PLAY_WITH_COMPUTER_CANVAS_BUTTONS is
  // that number less one, so button 4 is entry 3.
  static inline const std::string PLAY_WITH_COMPUTER_CANVAS_BUTTON_1 = "PlayWithComputerCanvasButton1";
  static inline const std::string PLAY_WITH_COMPUTER_CANVAS_BUTTON_2 = "PlayWithComputerCanvasButton2";
  static inline const std::string PLAY_WITH_COMPUTER_CANVAS_BUTTON_3 = "PlayWithComputerCanvasButton3";
  static inline const std::string PLAY_WITH_COMPUTER_CANVAS_BUTTON_4 = "PlayWithComputerCanvasButton4";
  static inline const std::string LOCAL_MULTIPLAYER_BUTTON = "LocalMultiplayerButton";
  static inline const std::string LOCAL_MULTIPLAYER_CANVAS = "LocalMultiplayerCanvas";
  static inline const std::string LOCAL_MULTIPLAYER_CANVAS_BACK_BUTTON = "LocalMultiplayerCanvasBackButton";
  static inline const std::string LOCAL_MULTIPLAYER_CANVAS_2_PLAYERS_BUTTON = "LocalMultiplayerCanvas2PlayersButton";
  static inline const std::string LOCAL_MULTIPLAYER_CANVAS_3_PLAYERS_BUTTON = "LocalMultiplayerCanvas3PlayersButton";
  static inline const std::string LOCAL_MULTIPLAYER_CANVAS_4_PLAYERS_BUTTON = "LocalMultiplayerCanvas4PlayersButton";
  // The two-player panel says "SelectYou" without the r, in this name and the four after it, while
  // its field groups and name fields say "SelectYour". Both spellings are in use and have to be
  // copied as they stand.
  static inline const std::string SELECT_YOU_COLOR_2_PLAYERS_CANVAS = "SelectYouColor2PlayersCanvas";
  static inline const std::string SELECT_YOU_COLOR_2_PLAYERS_BACK_BUTTON = "SelectYouColor2PlayersBackButton";
  static inline const std::string SELECT_YOU_COLOR_2_PLAYERS_PLAY_BUTTON = "SelectYouColor2PlayersPlayButton";
  static inline const std::string SELECT_YOU_COLOR_OPTION_1_BUTTON = "SelectYouColorOption1Button";
  static inline const std::string SELECT_YOU_COLOR_OPTION_2_BUTTON = "SelectYouColorOption2Button";
  // The field groups of the three-player panel have the player count in their names; these two do
  // not. Their place among the two-player names is the only sign here of the panel they belong to.
  static inline const std::string SELECT_YOUR_COLOR_OPTION_1_FIELDS = "SelectYourColorOption1Fields";
  static inline const std::string SELECT_YOUR_COLOR_OPTION_2_FIELDS = "SelectYourColorOption2Fields";
  // Each option has name fields of its own, numbered again from Player1. The chosen option has to
  // be known before a name is read, because the second player is either
  // "SelectYourColor2PlayersOption1Player2Name" or "SelectYourColor2PlayersOption2Player2Name".
  static inline const std::string SELECT_YOUR_COLOR_2_PLAYERS_OPTION_1_PLAYER_1_NAME = "SelectYourColor2PlayersOption1Player1Name";
  static inline const std::string SELECT_YOUR_COLOR_2_PLAYERS_OPTION_1_PLAYER_2_NAME = "SelectYourColor2PlayersOption1Player2Name";
  static inline const std::string SELECT_YOUR_COLOR_2_PLAYERS_OPTION_2_PLAYER_1_NAME = "SelectYourColor2PlayersOption2Player1Name";
  static inline const std::string SELECT_YOUR_COLOR_2_PLAYERS_OPTION_2_PLAYER_2_NAME = "SelectYourColor2PlayersOption2Player2Name";
  static inline const std::string SELECT_YOUR_COLOR_3_PLAYERS_CANVAS = "SelectYourColor3PlayersCanvas";
  static inline const std::string SELECT_YOUR_COLOR_3_PLAYERS_BACK_BUTTON = "SelectYourColor3PlayersBackButton";
  static inline const std::string SELECT_YOUR_COLOR_3_PLAYERS_PLAY_BUTTON = "SelectYourColor3PlayersPlayButton";
  // "Seelct" has two letters swapped in this name and the next; the other three-player names spell
  // the word normally.
  static inline const std::string SEELCT_YOUR_COLOR_3_PLAYERS_OPTION_1_BUTTON = "SeelctYourColor3PlayersOption1Button";
  static inline const std::string SEELCT_YOUR_COLOR_3_PLAYERS_OPTION_2_BUTTON = "SeelctYourColor3PlayersOption2Button";
  static inline const std::string SELECT_YOUR_COLOR_3_PLAYERS_OPTION_1_FIELDS = "SelectYourColor3PlayersOption1Fields";
  static inline const std::string SELECT_YOUR_COLOR_3_PLAYERS_OPTION_2_FIELDS = "SelectYourColor3PlayersOption2Fields";
  // The number after "Option" and the one after "Player" vary separately, giving two options with
  // three fields each. No table in this struct gathers the six, so a loop over seats needs its own
  // list for the chosen option.
  static inline const std::string SELECT_YOUR_COLOR_3_PLAYERS_OPTION_1_PLAYER_1_NAME = "SelectYourColor3PlayersOption1Player1Name";
  static inline const std::string SELECT_YOUR_COLOR_3_PLAYERS_OPTION_1_PLAYER_2_NAME = "SelectYourColor3PlayersOption1Player2Name";
  static inline const std::string SELECT_YOUR_COLOR_3_PLAYERS_OPTION_1_PLAYER_3_NAME = "SelectYourColor3PlayersOption1Player3Name";
  static inline const std::string SELECT_YOUR_COLOR_3_PLAYERS_OPTION_2_PLAYER_1_NAME = "SelectYourColor3PlayersOption2Player1Name";
  static inline const std::string SELECT_YOUR_COLOR_3_PLAYERS_OPTION_2_PLAYER_2_NAME = "SelectYourColor3PlayersOption2Player2Name";
  static inline const std::string SELECT_YOUR_COLOR_3_PLAYERS_OPTION_2_PLAYER_3_NAME = "SelectYourColor3PlayersOption2Player3Name";
  static inline const std::string SELECT_YOUR_COLOR_4_PLAYERS_CANVAS = "SelectYourColor4PlayersCanvas";
  static inline const std::string SELECT_YOUR_COLOR_4_PLAYERS_CANVAS_BACK_BUTTON = "SelectYourColor4PlayersCanvasBackButton";
  static inline const std::string SELECT_YOUR_COLOR_4_PLAYERS_CANVAS_PLAY_BUTTON = "SelectYourColor4PlayersCanvasPlayButton";
  // There are no options on the four-player panel, so one field per seat is enough and a single
  // table can list them: seat 3 gives "SelectYourColor4PlayersPlayer4Name".
  static inline const std::string SELECT_YOUR_COLOR_4_PLAYERS_PLAYER_1_NAME = "SelectYourColor4PlayersPlayer1Name";
  static inline const std::string SELECT_YOUR_COLOR_4_PLAYERS_PLAYER_2_NAME = "SelectYourColor4PlayersPlayer2Name";
  static inline const std::string SELECT_YOUR_COLOR_4_PLAYERS_PLAYER_3_NAME = "SelectYourColor4PlayersPlayer3Name";
  static inline const std::string SELECT_YOUR_COLOR_4_PLAYERS_PLAYER_4_NAME = "SelectYourColor4PlayersPlayer4Name";
  static inline const std::string LOOP_HOLE = "LoopHole";
  static inline const std::string CANVAS_BACK_BUTTON = "CanvasBackButton";

  // Room buttons indexed like ROOM_STAKES.
  static const std::array<std::string, 9> ROOM_2_PLAYERS_BUTTONS;
  static const std::array<std::string, 9> ROOM_4_PLAYERS_BUTTONS;
  // Colour buttons of the computer panel, index 0 = "PlayWithComputerCanvasButton1".
  static const std::array<std::string, 4> PLAY_WITH_COMPUTER_CANVAS_BUTTONS;
  // Name fields of the four-player colour panel, index = seat.
  static const std::array<std::string, 4> SELECT_YOUR_COLOR_4_PLAYERS_PLAYER_NAME;

  // --- Elements: Start menu ---
  static inline const std::string START_MENU_CANVAS_MAIN = "StartMenuCanvasMain";
  static inline const std::string START_MENU_PLAY_BUTTON = "StartMenuPlayButton";
  static inline const std::string START_MENU_PROFILE_BOX_BUTTON = "StartMenuProfileBoxButton";
  static inline const std::string START_MENU_DISPLAY_IMAGE = "StartMenuDisplayImage";
  static inline const std::string START_MENU_DISPLAY_NAME = "StartMenuDisplayName";
  static inline const std::string START_MENU_COUNTRY_NAME = "StartMenuCountryName";
  static inline const std::string START_MENU_COUNTRY_IMAGE = "StartMenuCountryImage";
  static inline const std::string START_MENU_NO_OF_COINS = "StartMenuNoOfCoins";
  static inline const std::string START_MENU_COIN_IMAGE = "StartMenuCoinImage";
  static inline const std::string START_MENU_GUEST_TEXT = "StartMenuGuestText";
  // The panel is spelled "Statr", while the names that follow begin with "StartMenuStatsCanvas",
  // so the name of the panel is not a prefix of the names of its parts.
  static inline const std::string STATR_MENU_STATS_CANVAS = "StatrMenuStatsCanvas";
  static inline const std::string START_MENU_STATS_CANVAS_BACK_BUTTON = "StartMenuStatsCanvasBackButton";
  static inline const std::string START_MENU_STATS_CANVAS_DISPLAY_IMAGE = "StartMenuStatsCanvasDisplayImage";
  static inline const std::string START_MENU_STATS_CANVAS_COUNTRY_IMAGE = "StartMenuStatsCanvasCountryImage";
  static inline const std::string START_MENU_STATS_CANVAS_DISPLAY_NAME = "StartMenuStatsCanvasDisplayName";
  static inline const std::string START_MENU_STATS_CANVAS_COUNTRY_NAME = "StartMenuStatsCanvasCountryName";
  // The stats field says "NoOFCoins" with a capital F, the coin field of the start menu itself
  // "NoOfCoins". Exchanging the endings would make either lookup miss.
  static inline const std::string START_MENU_STATS_CANVAS_NO_OFCOINS = "StartMenuStatsCanvasNoOFCoins";
  static inline const std::string START_MENU_STATS_COIN_IMAGE = "StartMenuStatsCoinImage";
  // In the four counter fields without "SAL" the "vs" is in small letters, and the last of them
  // also has a small m, "StartMenuvsmultiplayerLose". The SAL fields after them write "Vs".
  static inline const std::string START_MENUVS_COMPUTER_WIN = "StartMenuvsComputerWin";
  static inline const std::string START_MENUVS_COMPUTER_LOSE = "StartMenuvsComputerLose";
  static inline const std::string START_MENUVS_MULTIPLAYER_WIN = "StartMenuvsMultiplayerWin";
  static inline const std::string START_MENUVSMULTIPLAYER_LOSE = "StartMenuvsmultiplayerLose";
  // A capital O follows the C in "COmputer" here; the lose field right below is spelled
  // "Computer". The two names therefore differ in more than "Win" and "Lose".
  static inline const std::string START_MENU_VS_COMPUTER_WIN_SAL = "StartMenuVsCOmputerWinSAL";
  static inline const std::string START_MENU_VS_COMPUTER_LOSE_SAL = "StartMenuVsComputerLoseSAL";
  static inline const std::string START_MENU_VS_MULTIPLAYER_WIN_SAL = "StartMenuVsMultiplayerWinSAL";
  static inline const std::string START_MENU_VS_MULTIPLAYER_LOSE_SAL = "StartMenuVsMultiplayerLoseSAL";
  static inline const std::string START_MENU_NOT_ENOUGH_COINS_CANVAS = "StartMenuNotEnoughCoinsCanvas";
  static inline const std::string START_MENU_NOT_ENOUGH_COINS_CANVAS_GET_MORE_COINS_BUTTON = "StartMenuNotEnoughCoinsCanvasGetMoreCoinsButton";
  static inline const std::string START_MENU_NOT_ENOUGH_COINS_CANVAS_PLAY_ANOTHER_ROOM_BUTTON = "StartMenuNotEnoughCoinsCanvasPlayAnotherRoomButton";
  static inline const std::string START_MENU_MESSAGE_BOX_CANVAS = "StartMenuMessageBoxCanvas";
  static inline const std::string START_MENU_MESSAGE_BOX_BUTTON = "StartMenuMessageBoxButton";
  static inline const std::string START_MENU_MESSAGE_BOX_TEXT = "StartMenuMessageBoxText";
  static inline const std::string START_MENU_RATE_BUTTON = "StartMenuRateButton";
  static inline const std::string START_MENU_LIKE_BUTTON = "StartMenuLikeButton";
  static inline const std::string START_MENU_SHARE_BUTTON = "StartMenuShareButton";
  static inline const std::string START_MENU_AD_BUTTON = "StartMenuAdButton";
  static inline const std::string START_MENU_SPIN_BUTTON = "StartMenuSpinButton";
  static inline const std::string START_MENU_TRANSITION = "StartMenuTransition";
  static inline const std::string SETTINGS_BUTTON = "SettingsButton";
  static inline const std::string SETTINGS_CANVAS = "SettingsCanvas";
  static inline const std::string SETTINGS_CANVAS_BACK_BUTTON = "SettingsCanvasBackButton";
  static inline const std::string SETTINGS_CANVAS_EDIT_PROFILE_BUTTON = "SettingsCanvasEditProfileButton";
  static inline const std::string SETTINGS_CANVAS_LIKE_BUTTON = "SettingsCanvasLikeButton";
  static inline const std::string SETTINGS_CANVAS_REGISTER_ACCOUNT_BUTTON = "SettingsCanvasRegisterAccountButton";
  static inline const std::string SOUND_BUTTON = "SoundButton";
  static inline const std::string MUSIC_BUTTON = "MusicButton";
  // Each state has an element name of its own, so a change of the sound state concerns two names,
  // this one and the next. The music pair is separate, just as Database stores the two switches
  // under operations of their own.
  static inline const std::string SOUND_PLAYING_TRUE = "SoundPlayingTrue";
  static inline const std::string SOUND_PLAYING_FALSE = "SoundPlayingFalse";
  static inline const std::string MUSIC_PLAYING_TRUE = "MusicPlayingTrue";
  static inline const std::string MUSIC_PLAYING_FALSE = "MusicPlayingFalse";
  static inline const std::string EDIT_PROFILE_CANVAS = "EditProfileCanvas";
  static inline const std::string EDIT_PROFILE_CANVAS_BACK_BUTTON = "EditProfileCanvasBackButton";
  static inline const std::string EDIT_PROFILE_CANVAS_CONTINUE_BUTTON = "EditProfileCanvasContinueButton";
  static inline const std::string EDIT_PROFILE_CANVAS_DISPLAY_NAME = "EditProfileCanvasDisplayName";
  static inline const std::string EDIT_PROFILE_CANVAS_USER_IMAGE_BUTTON = "EditProfileCanvasUserImageButton";
  static inline const std::string GAME_RULES_BUTTON = "GameRulesButton";
  static inline const std::string GAME_RULES_CANVAS = "GameRulesCanvas";
  static inline const std::string GAME_RULES_CANVAS_BACK_BUTTON = "GameRulesCanvasBackButton";
  static inline const std::string MORE_GAMES_BUTTON = "MoreGamesButton";
  static inline const std::string EXIT_BUTTON = "ExitButton";
  static inline const std::string EXIT_CANVAS = "ExitCanvas";
  static inline const std::string EXIT_CANVAS_YES_BUTTON = "ExitCanvasYesButton";
  static inline const std::string EXIT_CANVAS_NO_BUTTON = "ExitCanvasNoButton";
  static inline const std::string LUDO_TO_SAL_BUTTON = "LudoToSalButton";
  static inline const std::string SAL_TO_LUDO_BUTTON = "SalToLudoButton";
  static inline const std::string PLAY_WITH_FRIENDS_BUTTON = "PlayWithFriendsButton";
  static inline const std::string CANVAS_SPIN = "CanvasSpin";
  static inline const std::string SPIN_ANIM = "SpinAnim";
  // The panel is "CanvasSpin" but its buttons begin with "SpinCanvas", and the win dialog mixes
  // both orders: "CanvasSpinWinDialogButton" stands beside "SpinWinDialogOkButton". Check the word
  // order when adding a name.
  static inline const std::string SPIN_CANVAS_SPIN_BUTTON = "SpinCanvasSpinButton";
  static inline const std::string SPIN_CANVAS_BACK_BUTTON = "SpinCanvasBackButton";
  static inline const std::string CANVAS_SPIN_WIN_DIALOG = "CanvasSpinWinDialog";
  static inline const std::string CANVAS_SPIN_WIN_DIALOG_TEXT_IMAGE = "CanvasSpinWinDialogTextImage";
  static inline const std::string CANVAS_SPIN_WIN_DIALOG_BUTTON = "CanvasSpinWinDialogButton";
  static inline const std::string SPIN_WIN_DIALOG_COINS_TEXT = "SpinWinDialogCoinsText";
  static inline const std::string SPIN_WIN_DIALOG_OK_BUTTON = "SpinWinDialogOkButton";
  static inline const std::string GET_SPIN_BY_WATCHING_AD_BUTTON = "GetSpinByWatchingAdButton";
  // "Reamaining" has an extra a in the identifier as well as in the text. The counter of the
  // searching panel, SEARCHING_FOR_PLAYER_TIME_REMAINING, is spelled without it.
  static inline const std::string GET_SPIN_BY_WATCHING_TIME_REAMAINING_TEXT = "GetSpinByWatchingTimeReamainingText";
  static inline const std::string CANVAS_DAILY_BONUS = "CanvasDailyBonus";
  static inline const std::string CANVAS_DAILY_BONUS_COINS_TEXT = "CanvasDailyBonusCoinsText";
  static inline const std::string CANVAS_DAILY_BONUS_OK_BUTTON = "CanvasDailyBonusOkButton";
  static inline const std::string CANVAS_WATCH_AD_BONUS = "CanvasWatchAdBonus";
  static inline const std::string CANVAS_WATCH_AD_BONUS_COINS_TEXT = "CanvasWatchAdBonusCoinsText";
  static inline const std::string CANVAS_WATCH_AD_BONUS_OK_BUTTON = "CanvasWatchAdBonusOkButton";

  // --- Elements: Onboarding screen ---
  static inline const std::string REGISTER_MAIN_CANVAS = "RegisterMainCanvas";
  static inline const std::string REGISTER_NAME = "RegisterName";
  static inline const std::string REGISTER_USER_NAME = "RegisterUserName";
  // This name has three s in a row, "RegisterPasssword", while "RegisterPasswordObject" right
  // below has two. Use the constant rather than typing the text.
  static inline const std::string REGISTER_PASSSWORD = "RegisterPasssword";
  static inline const std::string REGISTER_PASSWORD_OBJECT = "RegisterPasswordObject";
  static inline const std::string PASSWORD_EYE = "PasswordEye";
  static inline const std::string REGISTER_BUTTON = "RegisterButton";
  static inline const std::string REGISTER_COUNTRY_PIC = "RegisterCountryPic";
  static inline const std::string REGISTER_COUNTRY_NAME = "RegisterCountryName";
  static inline const std::string REGISTER_PLAY_AS_GUEST_BUTTON = "RegisterPlayAsGuestButton";
  static inline const std::string REGISTER_CANVAS_PLAY_AS_GUEST = "RegisterCanvasPlayAsGuest";
  static inline const std::string REGISTER_CANVAS_PLAY_AS_GUEST_BACK_BUTTON = "RegisterCanvasPlayAsGuestBackButton";
  static inline const std::string REGISTER_CANVAS_PLAY_AS_GUEST_CONTINUE_BUTTON = "RegisterCanvasPlayAsGuestContinueButton";
  static inline const std::string REGISTER_GUEST_IMAGE = "RegisterGuestImage";
  static inline const std::string REGISTER_GUEST_IMAGE_FRAME = "RegisterGuestImageFrame";
  static inline const std::string REGISTER_GUEST_NAME_TEXT = "RegisterGuestNameText";
  static inline const std::string REGISTER_CANVAS_DEFAULT_IMAGES = "RegisterCanvasDefaultImages";
  // The panel above says "DefaultImages" and its back button says "DefaultPictures", with "Canvas"
  // in another place too, so neither name can be derived from the other.
  static inline const std::string REGISTER_DEFAULT_PICTURES_CANVAS_BACK_BUTTON = "RegisterDefaultPicturesCanvasBackButton";
  // The first letter is small, and a fixed 0 stands before the number, so the tenth name is
  // "defaultPic010" and not "defaultPic10". Building the name by padding the number to two digits
  // would work up to nine and fail from ten on; DEFAULT_PICS avoids that.
  static inline const std::string DEFAULT_PIC_01 = "defaultPic01";
  static inline const std::string DEFAULT_PIC_02 = "defaultPic02";
  static inline const std::string DEFAULT_PIC_03 = "defaultPic03";
  static inline const std::string DEFAULT_PIC_04 = "defaultPic04";
  static inline const std::string DEFAULT_PIC_05 = "defaultPic05";
  static inline const std::string DEFAULT_PIC_06 = "defaultPic06";
  static inline const std::string DEFAULT_PIC_07 = "defaultPic07";
  static inline const std::string DEFAULT_PIC_08 = "defaultPic08";
  static inline const std::string DEFAULT_PIC_09 = "defaultPic09";
  static inline const std::string DEFAULT_PIC_010 = "defaultPic010";
  static inline const std::string DEFAULT_PIC_011 = "defaultPic011";
  static inline const std::string DEFAULT_PIC_012 = "defaultPic012";
  static inline const std::string REGISTER_EXIT_BUTTON = "RegisterExitButton";
  static inline const std::string REGISTER_EXIT_CANVAS = "RegisterExitCanvas";
  static inline const std::string REGISTER_EXIT_CANVAS_YES_BUTTON = "RegisterExitCanvasYesButton";
  static inline const std::string REGISTER_EXIT_CANVAS_NO_BUTTON = "RegisterExitCanvasNoButton";

  // Default guest pictures, index 0 = "defaultPic01".
  static const std::array<std::string, 12> DEFAULT_PICS;

  // --- Elements: account screens ---
  // Log-in, account creation, password recovery, social log-in, friend list and
  // challenge requests; no flow shows these screens, their names are kept all the same.
  static inline const std::string LOGIN_USERNAME = "LoginUsername";
  static inline const std::string LOGIN_PASSWORD = "LoginPassword";
  static inline const std::string LOGIN_BUTTON = "LoginButton";
  static inline const std::string REGISTER_LOGIN_BUTTON = "RegisterLoginButton";
  static inline const std::string LOGIN_CREATE_ONE_BUTTON = "LoginCreateOneButton";
  static inline const std::string LOG_OUT_BUTTON = "LogOutButton";
  static inline const std::string LOGIN_PLAY_AS_GUEST_BUTTON = "LoginPlayAsGuestButton";
  // The identifier runs FB and BUTTON together where its neighbours have an underscore; the text
  // is "RegisterLoginWithFBButton".
  static inline const std::string REGISTER_LOGIN_WITH_FBBUTTON = "RegisterLoginWithFBButton";
  static inline const std::string REGISTER_CHECK_LOGIN_STATUS_CANVAS = "RegisterCheckLoginStatusCanvas";
  static inline const std::string REGISTER_EMAIL = "RegisterEmail";
  static inline const std::string LOGIN_CANVAS_PLAY_AS_GUEST = "LoginCanvasPlayAsGuest";
  static inline const std::string LOGIN_CANVAS_PLAY_AS_GUEST_BACK_BUTTON = "LoginCanvasPlayAsGuestBackButton";
  static inline const std::string LOGIN_CANVAS_PLAY_AS_GUEST_CONTINUE_BUTTON = "LoginCanvasPlayAsGuestContinueButton";
  static inline const std::string LOGIN_GUEST_IMAGE = "LoginGuestImage";
  static inline const std::string LOGIN_GUEST_IMAGE_FRAME = "LoginGuestImageFrame";
  static inline const std::string LOGIN_GUEST_NAME_TEXT = "LoginGuestNameText";
  static inline const std::string LOGIN_CANVAS_DEFAULT_IMAGES = "LoginCanvasDefaultImages";
  // The panel says "DefaultImages" and this button "DefaultPics"; the matching button of the
  // onboarding screen uses a third wording, "DefaultPictures".
  static inline const std::string LOGIN_CANVAS_DEFAULT_PICS_BACK_BUTTON = "LoginCanvasDefaultPicsBackButton";
  // Each of these twelve names is the onboarding name with "Login" in front, which leaves a small
  // d in the middle. "Login" plus an entry of DEFAULT_PICS equals the entry of LOGIN_DEFAULT_PICS
  // at the same index, so index 9 is "LogindefaultPic010".
  static inline const std::string LOGINDEFAULT_PIC_01 = "LogindefaultPic01";
  static inline const std::string LOGINDEFAULT_PIC_02 = "LogindefaultPic02";
  static inline const std::string LOGINDEFAULT_PIC_03 = "LogindefaultPic03";
  static inline const std::string LOGINDEFAULT_PIC_04 = "LogindefaultPic04";
  static inline const std::string LOGINDEFAULT_PIC_05 = "LogindefaultPic05";
  static inline const std::string LOGINDEFAULT_PIC_06 = "LogindefaultPic06";
  static inline const std::string LOGINDEFAULT_PIC_07 = "LogindefaultPic07";
  static inline const std::string LOGINDEFAULT_PIC_08 = "LogindefaultPic08";
  static inline const std::string LOGINDEFAULT_PIC_09 = "LogindefaultPic09";
  static inline const std::string LOGINDEFAULT_PIC_010 = "LogindefaultPic010";
  static inline const std::string LOGINDEFAULT_PIC_011 = "LogindefaultPic011";
  static inline const std::string LOGINDEFAULT_PIC_012 = "LogindefaultPic012";
  static inline const std::string LOGIN_PASSWORD_OBJECT = "LoginPasswordObject";
  static inline const std::string LOGIN_PASSWORD_EYE = "LoginPasswordEye";
  static inline const std::string FORGET_PASSWORD = "ForgetPassword";
  static inline const std::string CANVAS_FORGET_PASSWORD = "CanvasForgetPassword";
  static inline const std::string CANVAS_FORGET_PASSWORD_BACK_BUTTON = "CanvasForgetPasswordBackButton";
  static inline const std::string CANVAS_FORGET_PASSWORD_CONTINUE_BUTTON = "CanvasForgetPasswordContinueButton";
  static inline const std::string FORGET_PASSWORD_DISPLAY_NAME = "ForgetPasswordDisplayName";
  static inline const std::string FORGET_PASSWORD_USER_NAME = "ForgetPasswordUserName";
  static inline const std::string FORGET_PASSWORD_NEW_PASSWORD = "ForgetPasswordNewPassword";
  static inline const std::string CANVAS_RESET_PASSWORD = "CanvasResetPassword";
  static inline const std::string CANVAS_RESET_PASSWORD_TOKEN = "CanvasResetPasswordToken";
  static inline const std::string CANVAS_RESET_PASSWORD_NEW_PASSWORD = "CanvasResetPasswordNewPassword";
  static inline const std::string CANVAS_RESET_PASSWORD_BACK_BUTTON = "CanvasResetPasswordBackButton";
  static inline const std::string CANVAS_RESET_PASSWORD_CONTINUE_BUTTON = "CanvasResetPasswordContinueButton";
  static inline const std::string CANVAS_FRIEND_LIST = "CanvasFriendList";
  static inline const std::string START_MENU_CANVAS_CHALLENGE_REQUEST = "StartMenuCanvasChallengeRequest";
  static inline const std::string START_MENU_CHALLENGE_MESSAGE = "StartMenuChallengeMessage";
  // The two answer buttons say "Challange", the panel and the message above say "Challenge". The
  // main menu's set below has the same split.
  static inline const std::string START_MENU_CHALLANGE_YES_BUTTON = "StartMenuChallangeYesButton";
  static inline const std::string START_MENU_CHALLANGE_NO_BUTTON = "StartMenuChallangeNoButton";
  static inline const std::string MAIN_MENU_CANVAS_CHALLENGE_REQUEST = "MainMenuCanvasChallengeRequest";
  static inline const std::string MAIN_MENU_CHALLENGE_MESSAGE = "MainMenuChallengeMessage";
  static inline const std::string MAIN_MENU_CHALLANGE_YES_BUTTON = "MainMenuChallangeYesButton";
  static inline const std::string MAIN_MENU_CHALLANGE_NO_BUTTON = "MainMenuChallangeNoButton";
  // The response panel is named for the main menu only; the start menu has a request panel but no
  // counterpart to this one.
  static inline const std::string MAIN_MENU_CANVAS_CHALLENGE_RESPONSE = "MainMenuCanvasChallengeResponse";

  // Default pictures of the log-in screen, index 0 = "LogindefaultPic01".
  static const std::array<std::string, 12> LOGIN_DEFAULT_PICS;
};

// The one place where identifiers are compared: case-sensitive equality.
// Identifiers are short and compared every frame: a mismatch of length or of the last letter
// (where "MarkerSelect" and "MarkerMove" part) ends it before the letters are walked.
inline bool Is(const std::string& value, const std::string& id) {
  // A string keeps its length, so reading it walks no letters, and pairs such as "Main Menu" and
  // "Main Menu SAL" are settled by the next line. After that one n is valid for both texts.
  const size_t n = value.size();
  if (n != id.size()) return false;
  // Two empty texts are equal. This has to be answered before the code below, where n - 1 would
  // wrap around to the largest size_t for n = 0.
  if (n == 0) return true;
  const char* a = value.data();
  const char* b = id.data();
  // Both bounds matter. With 7 letters, a + n - 8 would point one byte before the text. With 17,
  // the windows would cover bytes 0 to 7 and 9 to 16, and byte 8 would go unchecked. From 8 to 16
  // each byte lies in at least one window.
  if (n >= 8 && n <= 16) {
    // Most identifiers: the first eight letters and the last eight (overlapping), two words each.
    uint64_t a0, b0, a1, b1;
    // memcpy reads the eight bytes at whatever alignment the text has, where a cast to a uint64_t
    // pointer would break the alignment and aliasing rules. The byte order of the machine does not
    // matter, as the words are only tested for equality.
    std::memcpy(&a0, a, 8);
    std::memcpy(&b0, b, 8);
    // The second window ends with the last byte. For "MarkerMove", n = 10, it starts at byte 2 and
    // covers bytes 2 to 9, so bytes 2 to 7 are compared twice, which does not affect the result.
    std::memcpy(&a1, a + n - 8, 8);
    std::memcpy(&b1, b + n - 8, 8);
    // "Player1Dice" and "Player2Dice" agree in length, 11, and in the last letter. Their first
    // words hold "Player1D" and "Player2D", so the first test already gives false.
    return a0 == b0 && a1 == b1;
  }
  // Reached for 1 to 7 letters and for 17 or more. "Player1" and "Player2" differ in the last
  // letter only and are told apart here by one comparison instead of seven.
  if (a[n - 1] != b[n - 1]) return false;
  // The last letter is already known to match, so the loop stops before it. For n = 1 the body
  // does not run and the texts count as equal.
  for (size_t i = 0; i + 1 < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace velmora

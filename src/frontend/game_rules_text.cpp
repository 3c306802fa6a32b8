/*
 * Holds the rules dialog's text for each game and picks one by game id. IsLudo is the single place
 * where the choice is made, so a title and its rules stay paired for any id. Both lookups return
 * references to strings defined here and copy nothing.
 */
#include "frontend/game_rules_text.h"

#include "services/game_constants.h"

namespace velmora {

namespace {

// The strings are file-scope objects built at program start-up, so the references handed out below
// stay valid while the program runs, but other static initialisers should not call Title or Rules.
const std::string kLudoTitle = "How to play Ludo";
const std::string kLudoRules =
    "Everyone has four tokens waiting in their yard. Take turns rolling the die; "
    "turns pass anticlockwise while the tokens travel clockwise.\n"
    "\n"
    "\u2022 Roll a 6 to bring a token out onto your start square.\n"
    "\u2022 Tap the token you want to move. If only one can move, it goes by itself.\n"
    "\u2022 Land on an opponent's token and it goes back to its yard \u2013 except on the "
    "start squares and the star squares, where every token is safe.\n"
    "\u2022 A 6, a capture or a token reaching home earns you another roll.\n"
    "\u2022 After a full lap your tokens turn into your coloured home column. "
    "You need the exact number to reach home.\n"
    "\n"
    "The first player to bring all four tokens home wins!";

const std::string kSnakesTitle = "How to play Snakes and Ladders";
const std::string kSnakesRules =
    "Everyone has one token waiting beside the board. Take turns rolling the die; "
    "your token moves by itself.\n"
    "\n"
    "\u2022 Roll a 6 to get going: your next roll takes you onto the board.\n"
    "\u2022 Your token walks up the numbered squares, from 1 towards 100. "
    "A 6 earns you another roll.\n"
    "\u2022 Stop at the foot of a ladder and you climb straight to its top.\n"
    "\u2022 Stop on a snake's head and you slide all the way down to its tail.\n"
    "\u2022 A roll that would take you past 100 does not move you: you need the exact "
    "number to finish.\n"
    "\n"
    "The first player to reach square 100 wins!";

// One test decides both lookups. An empty or unknown id fails it and falls through to Snakes and
// Ladders, so callers need no error path.
bool IsLudo(const std::string& game) { return Is(game, GameConstants::VELMORA); }

}  // namespace

const std::string& GameRulesText::Title(const std::string& game) { return IsLudo(game) ? kLudoTitle : kSnakesTitle; }

const std::string& GameRulesText::Rules(const std::string& game) { return IsLudo(game) ? kLudoRules : kSnakesRules; }

}  // namespace velmora

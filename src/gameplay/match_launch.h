#pragma once
// Straight into a match from the command line, with the settings and seat names the main
// menu would give it.
#include "frontend/command_line.h"

namespace velmora {

// The game id and mode id of the command line's words: "ludo" is "Velmora", "snakes" is
// "SnakesAndLadder"; "computer" is "PlayWithComputer", "local" is "LocalMultiplayer".
std::string GameIdOf(const std::string& playGame);
std::string ModeIdOf(const std::string& playMode);

// Fixes the match settings, hands the first turn to seat 0 and names the seats as the main
// menu does for that mode and seat count. The caller then loads "GamePlay".
void PrepareMatchFromCommandLine(const CommandLine& cl);

}  // namespace velmora

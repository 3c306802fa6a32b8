#pragma once
// The game-play scene as it is laid out on an upright phone screen: the board and its four
// seats, the tokens with their target points and home slots, the dice, arrows, sounds, the top
// bar and the dialogs. The controllers find everything here by name.
#include <string>

#include "platform/engine.h"

namespace velmora {

namespace gameplay_layout {

// One Ludo square is 53 board units and 0.375 scene units (67.5 canvas pixels), so a token
// gliding at 1.5 scene units a second takes a quarter of a second per square and a captured
// token walking back at 9 a second takes 1/24 s.
constexpr float kSquareSceneUnits = 0.375f;
constexpr float kBoardScale = kSquareSceneUnits / 53.0f;
// The board's centre, in canvas pixels above the screen centre.
constexpr float kBoardCentreY = 20.0f;
// Canvas pixels per board unit, and the scale of a container that is laid out in canvas pixels
// inside the board.
constexpr float kPixelsPerBoardUnit = kBoardScale * 180.0f;
constexpr float kPixelContainerScale = 1.0f / kPixelsPerBoardUnit;
// Token pictures stand on their square: the pawn's base sits near the square's centre.
constexpr float kTokenLift = 14.0f;
// A token's tap area, board units; it also decides which tokens share a square.
constexpr float kTokenTapSize = 40.0f;

inline const std::string kBackButtonName = "GamePlayBackButton";
// A seat's name is never drawn smaller than this many window pixels.
constexpr float kNameMinScreenPixels = 11;
inline const std::string kTitleName = "GamePlayTitle";
// The picture of the result panel: the trophy for a win at the device, its own picture when a
// computer seat beat the player.
inline const std::string kEndGamePicture = "EndGameTrophy";
inline const std::string kWinPicture = "ui/trophy";
inline const std::string kLossPicture = "ui/lose";

// Coin-room results: the check of the match's dice on the win and the loss panel (in that
// order), the button that lists the rolls, and that list.
inline const std::string kDiceCheckText[2] = {"YouWonCanvasDiceCheck", "YouLoseCanvasDiceCheck"};
inline const std::string kDiceDetailsButton[2] = {"YouWonCanvasDiceDetailsButton", "YouLoseCanvasDiceDetailsButton"};
inline const std::string kDiceDetails = "CanvasDiceDetails";
inline const std::string kDiceDetailsText = "CanvasDiceDetailsText";
inline const std::string kDiceDetailsClose = "CanvasDiceDetailsCloseButton";

}  // namespace gameplay_layout

// Builds the "GamePlay" scene for the current match settings.
void BuildGamePlayScene(Engine& engine);

}  // namespace velmora

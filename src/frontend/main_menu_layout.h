#pragma once
// The main menus' screens: the mode buttons, the player-count and colour panels with their
// name fields, the coin-room lists, the search panel and the statistics. Canvas pixels,
// origin at the centre, y up (see scene_kit.h).
#include <array>
#include <string>

#include "platform/engine.h"

namespace velmora::menus {

// Elements of the layout that no other screen looks up.
inline const std::string kMainMenuRoot = "MainMenuCanvas";
inline const std::string kMainMenuManager = "MainMenuManager";
inline const std::array<std::string, 3> kCrossPromotionButtons = {
    "MainMenuCrossPromotion1Button", "MainMenuCrossPromotion2Button", "MainMenuCrossPromotion3Button"};
// The clip of the search animation.
inline const std::string kSearchClip = "searching";
// A colour or option button shows its mark on the child named after it with this suffix.
inline const std::string kCheckSuffix = "Check";
// The level of the computer seats, on the Ludo panel for a match against the computer:
// Classic, then Expert.
inline const std::array<std::string, 2> kComputerLevelButtons = {"PlayWithComputerCanvasClassicButton",
                                                                  "PlayWithComputerCanvasExpertButton"};

void BuildMainMenuScene(Engine& engine);
void BuildMainMenuSalScene(Engine& engine);

}  // namespace velmora::menus

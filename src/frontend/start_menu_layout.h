#pragma once
// The start menus' screens, and the pieces both menus share: the profile box, the
// statistics dialog, dialog headers and close buttons. Canvas pixels, origin at the centre,
// y up (see scene_kit.h).
#include <array>
#include <string>

#include "frontend/scene_kit.h"

namespace velmora::menus {

// Elements of the layout that no other screen looks up.
inline const std::string kStartMenuRoot = "StartMenuCanvas";
inline const std::string kRulesTitle = "GameRulesCanvasTitle";
inline const std::string kRulesText = "GameRulesCanvasText";
inline const std::string kGameTitle = "StartMenuGameTitle";

// The picture a profile shows until the player's own is known.
Sprite DefaultPicture();
// Default picture i (0-11) and the edit-profile control that picks it.
Sprite DefaultPictureAt(int index);
std::string DefaultPictureButton(int index);
// The edit-profile dialog's hint on where a picture of one's own comes from.
inline const std::string kEditProfileHint = "EditProfileCanvasPictureHint";
// The picture a guest chose at onboarding.
Sprite GuestPicture();
// The picture shown by a switch button (its icon), or null when the scene has no such button.
Image* SwitchPicture(Engine& engine, const std::string& button);
// Lets a control take taps or not, and dims it while it does not.
void SetAcceptsInput(Element* control, bool on);

// The names a profile box is built with.
struct ProfileBoxNames {
  std::string box, picture, name, countryName, countryImage, coins, coinImage, guestText;
};
// A profile box: picture in a gold frame, name, flag and country, coins, and the guest text.
// Name, country, flag, coin picture and coins start hidden; the guest text starts as "Guest".
Element* ProfileBox(Element* parent, const ProfileBoxNames& names, Vec2 pos, Vec2 size);

// The names a statistics dialog is built with. The counters, in order: Ludo against the
// computer won and lost, Ludo coin rooms won and lost, the same four for Snakes and Ladders.
struct StatsNames {
  std::string dialog, back, picture, name, countryName, countryImage, coins, coinImage;
  std::array<std::string, 8> counters;
};
Element* StatsDialog(Element* parent, const StatsNames& names);

// A framed avatar picture; the returned element carries the picture.
Element* Avatar(Element* parent, const std::string& name, Vec2 pos, float diameter, const Sprite& picture);
// A coloured header across the top edge of a dialog panel.
Element* DialogHeader(Element* panel, const std::string& name, const std::string& title);
// A round close (or back) button at a dialog panel's upper corner.
Element* CornerButton(Element* panel, const std::string& name, bool back);
// A dialog layer, hidden, whose panel is returned.
Element* HiddenDialog(Element* parent, const std::string& name, Vec2 panelSize);
Element* PanelOf(Element* dialog);

// The reward screens: the wheel, its result, the daily and advert bonuses over `root`, and
// the waiting time for the next spin on the main canvas.
void BuildRewardScreens(Element* root, Element* main);

// The two start menus.
void BuildStartMenuScene(Engine& engine);
void BuildStartMenuSalScene(Engine& engine);

}  // namespace velmora::menus

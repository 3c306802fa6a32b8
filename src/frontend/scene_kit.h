#pragma once
// Building blocks for scene layouts: the interface canvas, panels, labels and buttons in the
// app's look. Layout code uses canvas pixels: the canvas is 1080 x 1920, origin at its
// centre, y up.
#include <string>

#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace velmora::kit {

// The app's palette.
namespace colors {
inline const Color kInk{0.10f, 0.08f, 0.20f, 1};
inline const Color kPanel{0.99f, 0.97f, 1.0f, 1};
inline const Color kPanelEdge{0.36f, 0.22f, 0.62f, 1};
inline const Color kPrimary{1.0f, 0.70f, 0.10f, 1};
inline const Color kPrimaryEdge{0.78f, 0.42f, 0.0f, 1};
inline const Color kSecondary{0.42f, 0.30f, 0.86f, 1};
inline const Color kDanger{0.90f, 0.26f, 0.30f, 1};
inline const Color kOk{0.20f, 0.72f, 0.38f, 1};
inline const Color kWhite{1, 1, 1, 1};
inline const Color kShade{0.04f, 0.02f, 0.10f, 0.62f};
}  // namespace colors

// A root element in canvas pixels (scaled into scene units), the size of the canvas.
Element* Canvas(Engine& engine, const std::string& name);
// The app's backdrop picture, filling the canvas.
Element* Backdrop(Element* canvas, const std::string& name = "Background");
// A rounded panel.
Element* Panel(Element* parent, const std::string& name, Vec2 pos, Vec2 size, Color fill = colors::kPanel,
               float radius = 36, Color edge = colors::kPanelEdge, float edgeWidth = 6);
// A full-screen dialog layer: a dimmed backdrop that keeps taps from what lies behind, with a
// panel in the middle. Returns the layer; the panel is its child named name + "Panel".
Element* DialogLayer(Element* parent, const std::string& name, Vec2 panelSize);
Element* Label(Element* parent, const std::string& name, const std::string& text, Vec2 pos, Vec2 size,
               float fontSize, Color color = colors::kInk, HAlign align = HAlign::Center);
// A pill-shaped button with a caption; `icon` (a picture path) sits left of the caption.
Element* TextButton(Element* parent, const std::string& name, const std::string& caption, Vec2 pos, Vec2 size,
                    Color fill = colors::kPrimary, const std::string& icon = "");
// A round button showing an icon picture.
Element* IconButton(Element* parent, const std::string& name, const std::string& icon, Vec2 pos, float diameter,
                    Color fill = colors::kSecondary);
Element* Picture(Element* parent, const std::string& name, const std::string& sprite, Vec2 pos, Vec2 size);
// The dialog that asks before the app closes, in one look and wording wherever it is opened:
// a badge with the exit icon, the question, a note, YES and NO. Built hidden.
Element* ExitDialog(Element* parent, const std::string& name, const std::string& yesButton,
                    const std::string& noButton);

// The elements every scene carries so that it can be opened on its own: the background music
// player, the screen set-up and the advert controller. Copies that find an older one alive remove themselves.
void AddPersistentManagers(Engine& engine);

}  // namespace velmora::kit

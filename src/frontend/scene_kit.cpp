/*
 * Assembles the common pieces of a scene from plain elements, images, texts and buttons. Larger
 * pieces are made from smaller ones: the exit dialog is a dialog layer holding a panel, labels and
 * text buttons. Each builder returns the outer element, so a caller can adjust it or hang more
 * below it. Inner parts are named after the outer one plus a suffix, which is how they can be
 * found later.
 */
#include "frontend/scene_kit.h"

#include "frontend/music.h"
#include "frontend/screen_resolution.h"
#include "services/ads_controller.h"
#include "services/game_constants.h"

namespace velmora::kit {

Element* Canvas(Engine& engine, const std::string& name) {
  Element* c = engine.CreateRoot(name);
  // This scale lets everything below the canvas be written in pixels: kPixelsPerUnit of them make
  // one scene unit.
  c->localScale = {1.0f / kPixelsPerUnit, 1.0f / kPixelsPerUnit};
  c->size = {static_cast<float>(kCanvasWidth), static_cast<float>(kCanvasHeight)};
  return c;
}

Element* Backdrop(Element* canvas, const std::string& name) {
  Element* bg = canvas->AddChild(name);
  bg->size = canvas->size;
  auto* img = bg->Add<Image>(Sprite::FromPath("ui/background"));
  // The backdrop fills the canvas, so it must not count as the target of a tap.
  img->raycastTarget = false;
  return bg;
}

// The image stays a tap target, so a panel used as mere decoration needs that switched off by its
// caller, as ExitDialog does for its badge.
Element* Panel(Element* parent, const std::string& name, Vec2 pos, Vec2 size, Color fill, float radius, Color edge,
               float edgeWidth) {
  Element* p = parent->AddChild(name);
  p->localPosition = pos;
  p->size = size;
  auto* img = p->Add<Image>();
  img->color = fill;
  img->cornerRadius = radius;
  img->outline = edge;
  img->outlineWidth = edgeWidth;
  return p;
}

Element* DialogLayer(Element* parent, const std::string& name, Vec2 panelSize) {
  Element* layer = parent->AddChild(name);
  // Takes the canvas size and not the parent's, so the shade covers the screen only under a parent
  // centred on the canvas.
  layer->size = {static_cast<float>(kCanvasWidth), static_cast<float>(kCanvasHeight)};
  auto* shade = layer->Add<Image>();
  shade->color = colors::kShade;
  layer->Add<CanvasGroup>();
  // ExitDialog finds the panel by this suffix, so the two must change together.
  Panel(layer, name + "Panel", {0, 0}, panelSize);
  return layer;
}

Element* Label(Element* parent, const std::string& name, const std::string& text, Vec2 pos, Vec2 size, float fontSize,
               Color color, HAlign align) {
  Element* l = parent->AddChild(name);
  l->localPosition = pos;
  l->size = size;
  auto* t = l->Add<Text>(text, fontSize);
  t->color = color;
  t->halign = align;
  return l;
}

// The tappable element is the outer one, which carries the Button but no image. Lip, face and icon
// are decoration and have their tap targets switched off.
Element* TextButton(Element* parent, const std::string& name, const std::string& caption, Vec2 pos, Vec2 size,
                    Color fill, const std::string& icon) {
  Element* b = parent->AddChild(name);
  b->localPosition = pos;
  b->size = size;
  // A darker lip under the face gives the button some depth.
  Element* lip = b->AddChild(name + "Lip");
  // The lip shows 8 pixels below the given size: a button 120 high reaches from 60 down to -68.
  // Leave room for it when stacking elements.
  lip->localPosition = {0, -8};
  lip->size = size;
  auto* lipImg = lip->Add<Image>();
  lipImg->color = {fill.r * 0.62f, fill.g * 0.62f, fill.b * 0.62f, fill.a};
  // Half the height rounds the ends fully, giving the pill shape.
  lipImg->cornerRadius = size.y / 2;
  lipImg->raycastTarget = false;
  lip->SetAsFirstSibling();
  Element* face = b->AddChild(name + "Face");
  face->size = size;
  auto* img = face->Add<Image>();
  img->color = fill;
  img->cornerRadius = size.y / 2;
  img->outline = {1, 1, 1, 0.55f};
  img->outlineWidth = 4;
  img->raycastTarget = false;
  float textLeft = 0;
  if (!icon.empty()) {
    // For a button of 780 by 140, the icon is 86.8 square and centred at x -303.2. The caption box
    // then moves 35 to the right and shrinks from 740 to 670, so its right edge stays 20 inside
    // the button.
    Element* ic = Picture(b, name + "Icon", icon, {-size.x / 2 + size.y * 0.62f, 0}, {size.y * 0.62f, size.y * 0.62f});
    ic->Get<Image>()->raycastTarget = false;
    textLeft = size.y * 0.5f;
  }
  Element* cap = Label(b, name + "Text", caption, {textLeft / 2 + 0, 0}, {size.x - 40 - textLeft, size.y - 10},
                       size.y * 0.40f, colors::kWhite);
  cap->Get<Text>()->outline = {0, 0, 0, 0.35f};
  cap->Get<Text>()->outlineWidth = 2;
  b->Add<Button>();
  return b;
}

// Here the round image sits on the button's own element, and only the icon gives up its tap
// target. A diameter of 120 gives an icon of 72.
Element* IconButton(Element* parent, const std::string& name, const std::string& icon, Vec2 pos, float diameter,
                    Color fill) {
  Element* b = parent->AddChild(name);
  b->localPosition = pos;
  b->size = {diameter, diameter};
  auto* img = b->Add<Image>();
  img->color = fill;
  img->cornerRadius = diameter / 2;
  img->outline = {1, 1, 1, 0.7f};
  img->outlineWidth = 5;
  Element* ic = Picture(b, name + "Icon", icon, {0, 0}, {diameter * 0.6f, diameter * 0.6f});
  ic->Get<Image>()->raycastTarget = false;
  b->Add<Button>();
  return b;
}

Element* Picture(Element* parent, const std::string& name, const std::string& sprite, Vec2 pos, Vec2 size) {
  Element* p = parent->AddChild(name);
  p->localPosition = pos;
  p->size = size;
  auto* img = p->Add<Image>(Sprite::FromPath(sprite));
  // Keeps the picture's proportions, so the size is a box to fit into and one side may stay partly
  // empty.
  img->preserveAspect = true;
  return p;
}

Element* ExitDialog(Element* parent, const std::string& name, const std::string& yesButton,
                    const std::string& noButton) {
  Element* layer = DialogLayer(parent, name, {840, 600});
  Element* panel = layer->Find(name + "Panel");
  // The panel is 600 high, so y 300 is its top edge and half of the badge stands out above it. A
  // radius of 75 on a side of 150 makes it a circle.
  Element* badge = Panel(panel, name + "Badge", {0, 300}, {150, 150}, colors::kDanger, 75, colors::kWhite, 6);
  badge->Get<Image>()->raycastTarget = false;
  Picture(badge, name + "Icon", "icons/exit", {0, 0}, {90, 90})->Get<Image>()->raycastTarget = false;
  Label(panel, name + "Title", "Leave Velmora?", {0, 130}, {760, 90}, 56, colors::kInk);
  Element* note = Label(panel, name + "Note", "Your coins and progress stay saved.", {0, 40}, {760, 60}, 36,
                        colors::kPanelEdge);
  note->Get<Text>()->bold = false;
  // The two buttons span x -350 to -30 and 30 to 350, leaving 60 between YES and NO against a slip
  // of the finger.
  TextButton(panel, yesButton, "YES", {-190, -150}, {320, 120}, colors::kDanger);
  TextButton(panel, noButton, "NO", {190, -150}, {320, 120}, colors::kOk);
  // The controller shows the dialog by switching this layer on, which brings up shade and panel
  // together.
  layer->SetActive(false);
  return layer;
}

void AddPersistentManagers(Engine& engine) {
  Element* music = engine.CreateRoot(GameConstants::MUSIC_MANAGER);
  // The inner call runs first, so Music receives an audio source that already exists on the same
  // element.
  music->Add<Music>(music->Add<AudioSource>("music", true));
  Element* screen = engine.CreateRoot("ScreenResolution");
  screen->Add<ScreenResolution>();
  Element* ads = engine.CreateRoot("AdsController");
  ads->Add<AdsController>();
}

}  // namespace velmora::kit

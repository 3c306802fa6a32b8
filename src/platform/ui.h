#pragma once
// Interface elements: pictures, texts, buttons, groups, tap areas, text fields, drop-downs.
#include <functional>
#include <string>
#include <vector>

#include "platform/element.h"
#include "platform/engine.h"
#include "platform/renderer.h"
#include "platform/sprite.h"

namespace velmora {

// A picture, or a rounded shape when it has no sprite. Covers taps by default, so that a
// panel in front keeps taps from what lies behind it.
class Image final : public Component {
 public:
  VELMORA_COPIED_STATE(Image)
  HitRole hitRole() const override { return HitRole::Picture; }
  Image() { HasNoPerFrameStep(); }
  explicit Image(Sprite s) : sprite(std::move(s)) { HasNoPerFrameStep(); }
  Sprite sprite;
  Color color;
  float fillAmount = 1;
  FillMethod fillMethod = FillMethod::Horizontal;
  bool fillFromEnd = false;
  bool preserveAspect = false;
  float cornerRadius = 0;  // shapes only, local units
  Color outline{0, 0, 0, 0};
  float outlineWidth = 0;
  bool raycastTarget = true;
  bool flipX = false;
  void Draw(DrawContext& ctx) override;
};

// A text drawn with the app's font. Size is in local units.
class Text final : public Component {
 public:
  VELMORA_COPIED_STATE(Text)
  Text() { HasNoPerFrameStep(); }
  explicit Text(std::string t, float size = 40) : text(std::move(t)), fontSize(size) { HasNoPerFrameStep(); }
  std::string text;
  float fontSize = 40;
  Color color{1, 1, 1, 1};
  HAlign halign = HAlign::Center;
  VAlign valign = VAlign::Middle;
  bool bold = true;
  bool wrap = true;
  Color outline{0, 0, 0, 0};
  float outlineWidth = 0;
  // See TextStyle: the smallest size on screen, and the ellipsis for a line too long for it.
  float minScreenPixels = 0;
  bool ellipsis = false;
  void Draw(DrawContext& ctx) override;
};

// A group whose taps are switched on or off as a whole; its alpha fades the subtree.
class CanvasGroup final : public Component {
 public:
  VELMORA_COPIED_STATE(CanvasGroup)
  HitRole hitRole() const override { return HitRole::Group; }
  CanvasGroup() { HasNoPerFrameStep(); }
  bool interactable = true;
  bool blocksRaycasts = true;
  float alpha = 1;
};

// A clickable control. The handlers run when the control is tapped while tappable.
class Button : public Component {
 public:
  VELMORA_COPIED_STATE(Button)
  HitRole hitRole() const override { return HitRole::Control; }
  bool interactable = true;
  std::vector<std::function<void()>> onClick;
  void AddListener(std::function<void()> fn) { onClick.push_back(std::move(fn)); }
  void RemoveAllListeners() { onClick.clear(); }
  void OnTap() override;
  // Brief press feedback: the element shrinks a little for a moment.
  void Update(float dt) override;
  bool NeedsFrames() const override { return pressTimer_ > 0; }
 private:
  float pressTimer_ = 0;
  Vec2 restScale_{1, 1};
};

// A rectangular tap area (collider) for board pieces: taps reach every component's OnTap.
class TapArea final : public Component {
 public:
  VELMORA_COPIED_STATE(TapArea)
  HitRole hitRole() const override { return HitRole::Control; }
  TapArea() { HasNoPerFrameStep(); }
  explicit TapArea(Vec2 s) : size(s) { HasNoPerFrameStep(); }
  Vec2 size{0, 0};  // local units; 0 x 0 = the element's size
  // The area in scene space, axis-aligned.
  Rect SceneRect() const;
  // The same for the given world map of the element's parent (its LocalToWorld): for several
  // areas under one parent, worked out once.
  Rect SceneRectUnder(const Affine& parentToWorld) const;
  // Axis-aligned overlap in scene space, touching edges included.
  bool Overlaps(const TapArea& other) const { return SceneRect().Overlaps(other.SceneRect()); }
};

enum class ContentType { Standard, Password };

// A one-line text field; a tap focuses it and typed text goes in.
class InputField : public Component {
 public:
  HitRole hitRole() const override { return HitRole::Control; }
  std::string text;
  std::string placeholder;
  ContentType contentType = ContentType::Standard;
  int characterLimit = 0;  // 0 = none; counts characters, not bytes
  float fontSize = 40;
  Color textColor{0.1f, 0.1f, 0.15f, 1};
  Color placeholderColor{0.5f, 0.5f, 0.55f, 1};
  bool interactable = true;
  std::function<void(const std::string&)> onValueChanged;
  std::function<void(const std::string&)> onEndEdit;
  void OnTap() override;
  void Draw(DrawContext& ctx) override;
  void OnDestroy() override;
  void Insert(const std::string& utf8);
  void Backspace();
  bool focused() const;
  std::string DisplayText() const;  // masked for passwords
};

// A drop-down whose options carry a text and a picture.
class Dropdown : public Component {
 public:
  HitRole hitRole() const override { return HitRole::Control; }
  struct Option {
    std::string text;
    Sprite image;
  };
  std::vector<Option> options;
  int value = 0;
  int visibleRows = 7;
  float rowHeight = 90;  // local units
  float fontSize = 36;
  bool interactable = true;
  // Canvas pixels at the bottom of the screen that the open list keeps clear (the banner's strip).
  float clearBottom = 0;
  std::function<void(int)> onValueChanged;
  void OnTap() override;
  void Draw(DrawContext& ctx) override;
  void DrawOverlay(IRenderer& r) override;
  void OnDestroy() override;
  bool open() const { return open_; }
  // While open: a tap at a scene point picks the row under it or closes the list.
  void TapWhileOpen(Vec2 scenePoint);
  void ScrollBy(float rows);
  void Select(int index);  // as if the player picked it
  // While open: letters typed in quick succession pick the first option that starts with them
  // (case and accents aside); the same letter again moves on to the next such option.
  void TypeToFind(const std::string& utf8);
  int firstVisibleRow() const { return first_; }
  // Rows the open list shows: as many as asked for that fit above the strip kept clear.
  int RowsShown() const;
 private:
  void ScrollTo(int index);
  bool open_ = false;
  int first_ = 0;
  Affine lastToScene_;
  std::string typed_;
  float typedAt_ = -10;
};

}  // namespace velmora

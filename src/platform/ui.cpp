/*
 * Draws the interface elements and reacts to taps and typed text. The drawing methods scale font
 * sizes, corners and outlines from the element's local units to canvas pixels before handing a
 * style to the renderer. Input fields take keyboard focus from the engine, and an open dropdown
 * registers as its modal element; both let go when destroyed. An open dropdown is drawn by a
 * separate overlay pass, which relies on the transform saved by the last tap or draw. Its row
 * count, scrolling, tap handling and overlay share that transform and the index of the first
 * visible row.
 */
#include "platform/ui.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {
// Takes the length of a transformed horizontal unit vector, so under uneven scaling only the x
// scale decides font and outline sizes.
float PixelsPerLocalUnit(const DrawContext& ctx) {
  return ctx.toCanvas.ApplyVector({1, 0}).Length();
}
Color Faded(Color c, float alpha) { return {c.r, c.g, c.b, c.a * alpha}; }

// Counts the bytes that are not UTF-8 continuation bytes, which gives code points: "é" is two
// bytes but counts as one.
size_t Utf8Count(const std::string& s) {
  size_t n = 0;
  for (unsigned char ch : s)
    if ((ch & 0xC0) != 0x80) ++n;
  return n;
}
}  // namespace

void Image::Draw(DrawContext& ctx) {
  Placement where = ctx.Place(element().size);
  // Toggles rather than sets the flag, so a flipped image inside an already mirrored placement
  // comes out unmirrored.
  if (flipX) where.flipX = !where.flipX;
  if (sprite.valid()) {
    ImageStyle st;
    st.color = Faded(color, ctx.alpha);
    st.fillAmount = fillAmount;
    st.fillMethod = fillMethod;
    st.fillFromEnd = fillFromEnd;
    st.preserveAspect = preserveAspect;
    ctx.renderer.DrawSprite(sprite, where, st);
  } else if (color.a > 0 || outlineWidth > 0) {
    float k = PixelsPerLocalUnit(ctx);
    ShapeStyle st{Faded(color, ctx.alpha), cornerRadius * k, Faded(outline, ctx.alpha), outlineWidth * k};
    if (fillAmount < 1) {
      // A shape fills from the left like a progress bar.
      float f = std::clamp(fillAmount, 0.0f, 1.0f);
      // The centre moves left by half the missing width so the left edge stays put. At width 200
      // and f = 0.25 the part is 50 wide and centred at -75, so it still starts at -100.
      Placement part = ctx.Place({element().size.x * f, element().size.y},
                                 {-element().size.x * (1 - f) / 2, 0});
      if (f > 0) ctx.renderer.DrawShape(part, st);
    } else {
      ctx.renderer.DrawShape(where, st);
    }
  }
}

void Text::Draw(DrawContext& ctx) {
  if (text.empty()) return;
  TextStyle st;
  float k = PixelsPerLocalUnit(ctx);
  st.fontSize = fontSize * k;
  st.color = Faded(color, ctx.alpha);
  st.halign = halign;
  st.valign = valign;
  st.bold = bold;
  st.wrap = wrap;
  st.outline = Faded(outline, ctx.alpha);
  st.outlineWidth = outlineWidth * k;
  st.minScreenPixels = minScreenPixels;
  st.ellipsis = ellipsis;
  ctx.renderer.DrawText(text, ctx.Place(element().size), st);
}

void Button::OnTap() {
  if (!interactable) return;
  // A short squeeze shows the tap landed; the handler may load another scene, in which case
  // the element and its restore task simply go away.
  if (pressTimer_ <= 0) {
    // Saved only when no squeeze is running. A second tap during the squeeze would otherwise store
    // the reduced scale as the resting one, and the button would shrink a little with every quick
    // tap.
    restScale_ = element().localScale;
    element().localScale = restScale_ * 0.94f;
  }
  pressTimer_ = 0.12f;
  // Update puts the button to sleep when idle, so it has to be woken here for the timer to run
  // down and the scale to return.
  SetSleeping(false);
  auto handlers = onClick;  // a handler may replace the listeners
  for (auto& h : handlers) h();
}

void Button::Update(float dt) {
  if (pressTimer_ <= 0) {
    SetSleeping(true);  // until the next tap
    return;
  }
  pressTimer_ -= dt;
  if (pressTimer_ <= 0) element().localScale = restScale_;
}

namespace {
// Bounding box, along the axes, of a centred rectangle after the transform. A rotated area
// therefore grows: a 100 by 100 square turned by 45 degrees gives about 141 by 141.
Rect AreaRect(Vec2 s, const Affine& m) {
  Vec2 pts[4] = {m.Apply({-s.x / 2, -s.y / 2}), m.Apply({s.x / 2, -s.y / 2}), m.Apply({s.x / 2, s.y / 2}),
                 m.Apply({-s.x / 2, s.y / 2})};
  float x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
  for (auto& p : pts) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}
}  // namespace

Rect TapArea::SceneRect() const {
  // One positive component is enough for the area's own size to replace the element's, so a size
  // of {50, 0} gives an area without height.
  const Vec2 s = (size.x > 0 || size.y > 0) ? size : element().size;
  return AreaRect(s, element().LocalToWorld());
}

// Gives the same rectangle as SceneRect, but with the parent's transform supplied by the caller,
// so the element's place can be worked out under a parent transform other than the current one.
Rect TapArea::SceneRectUnder(const Affine& parentToWorld) const {
  const Element& e = element();
  const Vec2 s = (size.x > 0 || size.y > 0) ? size : e.size;
  return AreaRect(s, parentToWorld * Affine::Trs(e.localPosition, e.localRotation, e.localScale));
}

// ---- InputField

void InputField::OnTap() {
  if (interactable) engine().Focus(this);
}

bool InputField::focused() const { return engine().focusedInput() == this; }

void InputField::OnDestroy() {
  if (focused()) engine().Focus(nullptr);
}

// Appends at the end of the text, as the field has no movable caret. The listener hears once per
// call, however many characters were added, and not at all if none were.
void InputField::Insert(const std::string& utf8) {
  std::string add;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char ch = static_cast<unsigned char>(utf8[i]);
    size_t len = ch < 0x80 ? 1 : (ch >> 5) == 6 ? 2 : (ch >> 4) == 14 ? 3 : (ch >> 3) == 30 ? 4 : 1;
    if (ch < 0x20 || i + len > utf8.size()) {  // control characters never enter a field
      i += 1;
      continue;
    }
    // The limit counts characters, not bytes, and zero or less means no limit. With a limit of 5
    // and 3 characters present, inserting "abcd" adds only "ab".
    if (characterLimit > 0 && Utf8Count(text) + Utf8Count(add) >= static_cast<size_t>(characterLimit)) break;
    add.append(utf8, i, len);
    i += len;
  }
  if (add.empty()) return;
  text += add;
  if (onValueChanged) onValueChanged(text);
}

void InputField::Backspace() {
  if (text.empty()) return;
  // Walks back over continuation bytes to the lead byte, so a multi-byte character is removed
  // whole and the text is not left ending in half of one.
  size_t i = text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  text.erase(i);
  if (onValueChanged) onValueChanged(text);
}

std::string InputField::DisplayText() const {
  if (contentType == ContentType::Password) return std::string(Utf8Count(text), '*');
  return text;
}

void InputField::Draw(DrawContext& ctx) {
  float k = PixelsPerLocalUnit(ctx);
  Vec2 inner{element().size.x - 40, element().size.y};
  TextStyle st;
  st.fontSize = fontSize * k;
  st.halign = HAlign::Left;
  st.wrap = false;
  st.bold = false;
  std::string shown = DisplayText();
  if (shown.empty() && !focused()) {
    st.color = Faded(placeholderColor, ctx.alpha);
    ctx.renderer.DrawText(placeholder, ctx.Place(inner), st);
    return;
  }
  // The caret shows for the first 0.55 of each second of engine time.
  bool caretOn = focused() && std::fmod(engine().time(), 1.0f) < 0.55f;
  st.color = Faded(textColor, ctx.alpha);
  ctx.renderer.DrawText(shown + (caretOn ? "|" : " "), ctx.Place(inner), st);
}

// ---- Dropdown

void Dropdown::OnTap() {
  if (!interactable || options.empty()) return;
  open_ = true;
  typed_.clear();
  // Must be refreshed before RowsShown, which uses it to measure the room below the control.
  lastToScene_ = element().LocalToWorld();
  int rows = RowsShown();
  int maxFirst = std::max(0, static_cast<int>(options.size()) - rows);
  // Puts the current value near the middle. With 20 options and 5 rows, value 10 shows rows 8 to
  // 12, while value 19 is held back to a first row of 15.
  first_ = std::clamp(value - rows / 2, 0, maxFirst);
  engine().SetModal(this);
}

namespace {
// The strip at the foot of the open list that says more rows follow, in rows.
constexpr float kFooterRows = 0.6f;

// Lower-case ASCII for comparing; the accented Latin letters fold to their base letter.
std::string FoldForFind(const std::string& utf8) {
  static const char kLatin1[] = "aaaaaaaceeeeiiiidnooooo*ouuuuyts";  // U+00C0 .. U+00DF, lower-cased alike
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c == 0xC3 && i + 1 < utf8.size()) {
      // Upper and lower case lie 0x20 apart in this block, so the remainder maps both to one table
      // entry: É (C3 89) and é (C3 A9) both give index 9, "e".
      unsigned cp = 0xC0 + ((static_cast<unsigned char>(utf8[i + 1]) & 0x3F) % 0x20);
      out += kLatin1[cp - 0xC0];
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(std::tolower(c));
    } else {
      // Bytes of other scripts pass through unchanged, so those letters match only in the same
      // case.
      out += static_cast<char>(c);
    }
  }
  return out;
}
}  // namespace

int Dropdown::RowsShown() const {
  int rows = std::min(visibleRows, static_cast<int>(options.size()));
  if (clearBottom <= 0) return rows;
  // The list hangs below the control; its foot must stay above the strip kept clear.
  Vec2 top = Engine::SceneToCanvas(lastToScene_.Apply({0, -element().size.y / 2}));
  // Height of one row on the canvas, measured by mapping two points one row apart so that the
  // element's scale is included.
  float rowPixels = std::fabs(Engine::SceneToCanvas(lastToScene_.Apply({0, 0})).y -
                              Engine::SceneToCanvas(lastToScene_.Apply({0, -rowHeight})).y);
  if (rowPixels <= 0) return rows;
  float room = kCanvasHeight - clearBottom - top.y - 16;
  // Leaves space for the foot strip as well as whole rows. With 500 pixels of room and rows of 80,
  // 6.25 - 0.6 = 5.65 gives 5 rows. At least one row is shown even when there is no room.
  int fit = static_cast<int>(std::floor(room / rowPixels - kFooterRows));
  return std::clamp(fit, 1, std::max(1, rows));
}

void Dropdown::ScrollTo(int index) {
  int rows = RowsShown();
  int maxFirst = std::max(0, static_cast<int>(options.size()) - rows);
  // A match out of view comes to the middle of the list, with its neighbours around it.
  if (index < first_ || index >= first_ + rows) first_ = index - rows / 2;
  first_ = std::clamp(first_, 0, maxFirst);
}

void Dropdown::TypeToFind(const std::string& utf8) {
  if (!open_ || options.empty()) return;
  std::string piece = FoldForFind(utf8);
  if (piece.empty()) return;
  const float now = engine().time();
  // A pause of more than a second starts a new search; quicker typing extends the prefix, even
  // after a letter that matched nothing.
  if (now - typedAt_ > 1.0f) typed_.clear();
  typedAt_ = now;
  typed_ += piece;
  const int n = static_cast<int>(options.size());
  // The same letter over and over steps through the options that start with it.
  bool repeated = typed_.size() > 1 && typed_.find_first_not_of(typed_[0]) == std::string::npos;
  std::string key = repeated ? typed_.substr(0, 1) : typed_;
  // A single or repeated letter starts after the current option, so pressing it again moves on. A
  // longer prefix starts at the current option, which stays selected if it still matches.
  int from = repeated || typed_.size() == 1 ? value + 1 : value;
  for (int step = 0; step < n; ++step) {
    // Wraps past the end, and the second remainder keeps the index valid when value is negative.
    int i = ((from + step) % n + n) % n;
    if (FoldForFind(options[static_cast<size_t>(i)].text).compare(0, key.size(), key) == 0) {
      if (i != value) {
        value = i;
        if (onValueChanged) onValueChanged(i);
      }
      ScrollTo(i);
      return;
    }
  }
}

void Dropdown::OnDestroy() {
  if (engine().modal() == this) engine().SetModal(nullptr);
}

// Closes the list in every case; an index out of range or equal to the current value changes
// nothing and notifies nobody. The modal is released before the listener runs, so a modal set by
// the listener is not cleared afterwards.
void Dropdown::Select(int index) {
  open_ = false;
  if (engine().modal() == this) engine().SetModal(nullptr);
  if (index < 0 || index >= static_cast<int>(options.size())) return;
  bool changed = index != value;
  value = index;
  if (changed && onValueChanged) onValueChanged(index);
}

void Dropdown::ScrollBy(float rows) {
  int maxFirst = std::max(0, static_cast<int>(options.size()) - RowsShown());
  // Rounds each call to whole rows and keeps no fraction, so a step of 0.4 does not move the list.
  first_ = std::clamp(first_ + static_cast<int>(std::lround(rows)), 0, maxFirst);
}

namespace {
// The open list hangs below the control, in the control's local units.
struct ListRow {
  Vec2 center;
};
}  // namespace

void Dropdown::TapWhileOpen(Vec2 scenePoint) {
  auto toLocal = element().LocalToWorld().Inverse();
  if (!toLocal) {
    Select(value);  // a list squashed to nothing has no rows to tap: close it
    return;
  }
  Vec2 local = toLocal->Apply(scenePoint);
  float top = -element().size.y / 2;
  float width = element().size.x;
  int rows = RowsShown();
  if (std::fabs(local.x) <= width / 2 && local.y <= top && local.y >= top - rows * rowHeight) {
    // Local y points up, so rows run downwards from top. With top = -30 and rows of 60, a tap at y
    // = -170 gives 140 / 60, row 2. The clamp below catches a tap exactly on the lower edge, which
    // would otherwise give one row too many.
    int row = static_cast<int>((top - local.y) / rowHeight);
    Select(first_ + std::clamp(row, 0, rows - 1));
    return;
  }
  if (std::fabs(local.x) <= width / 2 && local.y >= top - (rows + kFooterRows) * rowHeight - 8 &&
      local.y < top - rows * rowHeight) {
    // Moves one row less than a page, so the last visible row stays in view as the first.
    ScrollBy(std::max(1, rows - 1));  // the foot of the list pages down
    return;
  }
  if (std::fabs(local.x) <= width / 2 && std::fabs(local.y) <= element().size.y / 2) {
    ScrollBy(-std::max(1, rows - 1));  // the control itself pages up while open
    return;
  }
  Select(value);  // a tap elsewhere closes the list
}

void Dropdown::Draw(DrawContext& ctx) {
  lastToScene_ = element().LocalToWorld();
  if (options.empty()) return;
  float k = PixelsPerLocalUnit(ctx);
  // The clamp only picks what to show when value is out of range; value itself is left alone.
  const Option& o = options[std::clamp(value, 0, static_cast<int>(options.size()) - 1)];
  float h = element().size.y;
  if (o.image.valid()) {
    ImageStyle is;
    is.color = Faded({1, 1, 1, 1}, ctx.alpha);
    is.preserveAspect = true;
    ctx.renderer.DrawSprite(o.image, ctx.Place({h * 0.9f, h * 0.65f}, {-element().size.x / 2 + h * 0.6f, 0}), is);
  }
  TextStyle st;
  st.fontSize = fontSize * k;
  st.color = Faded({0.1f, 0.1f, 0.15f, 1}, ctx.alpha);
  st.halign = HAlign::Left;
  st.wrap = false;
  float textLeft = o.image.valid() ? h * 1.2f : 20;
  float textWidth = element().size.x - textLeft - 70;
  ctx.renderer.DrawText(o.text, ctx.Place({textWidth, h}, {-element().size.x / 2 + textLeft + textWidth / 2, 0}), st);
  // The little open chevron on the right: two short bars meeting at the bottom.
  ShapeStyle bar{Faded({0.3f, 0.3f, 0.4f, 1}, ctx.alpha), 3 * k};
  for (float side : {-1.0f, 1.0f}) {
    Placement p = ctx.Place({22, 7}, {element().size.x / 2 - 40 + side * 7, 2});
    p.rotation -= side * 45;
    ctx.renderer.DrawShape(p, bar);
  }
}

void Dropdown::DrawOverlay(IRenderer& r) {
  if (!open_) return;
  // Maps scene units to canvas pixels: the scene origin lands at the canvas centre, and y is
  // negated because canvas y grows downwards.
  const Affine toCanvas =
      Affine{kPixelsPerUnit, 0, 0, -kPixelsPerUnit, kCanvasWidth / 2.0f, kCanvasHeight / 2.0f} * lastToScene_;
  DrawContext ctx{r, toCanvas, 1, &element()};
  float k = PixelsPerLocalUnit(ctx);
  int rows = RowsShown();
  float top = -element().size.y / 2;
  float w = element().size.x;
  const float footer = kFooterRows * rowHeight;
  // Dim the screen behind the list.
  r.DrawShape({{kCanvasWidth / 2.0f, kCanvasHeight / 2.0f}, {kCanvasWidth * 1.0f, kCanvasHeight * 1.0f}, 0},
              {Color{0, 0, 0, 0.35f}, 0});
  // The box holds the rows and, at its foot, the strip that says more follow.
  r.DrawShape(ctx.Place({w, rows * rowHeight + footer + 8}, {0, top - (rows * rowHeight + footer) / 2}),
              {Color{1, 1, 1, 1}, 18 * k, Color{0.35f, 0.25f, 0.6f, 1}, 3 * k});
  for (int i = 0; i < rows; ++i) {
    // Stays a valid index because OnTap, ScrollTo and ScrollBy clamp first_ against the option
    // count; code that shortens options while the list is open has to keep this true.
    int idx = first_ + i;
    Vec2 c{0, top - rowHeight * (i + 0.5f)};
    if (idx == value)
      r.DrawShape(ctx.Place({w - 16, rowHeight - 6}, c), {Color{1.0f, 0.85f, 0.3f, 0.6f}, 10 * k});
    const Option& o = options[idx];
    if (o.image.valid()) {
      ImageStyle is;
      is.preserveAspect = true;
      r.DrawSprite(o.image, ctx.Place({rowHeight * 0.9f, rowHeight * 0.6f}, {-w / 2 + rowHeight * 0.65f, c.y}), is);
    }
    TextStyle st;
    st.fontSize = fontSize * k;
    st.color = {0.1f, 0.1f, 0.15f, 1};
    st.halign = HAlign::Left;
    st.wrap = false;
    // The same indent applies with or without an image, so the labels line up.
    float left = rowHeight * 1.3f;
    r.DrawText(o.text, ctx.Place({w - left - 20, rowHeight}, {-w / 2 + left + (w - left - 20) / 2, c.y}), st);
  }
  // Scroll hint, inside the foot of the box.
  TextStyle hint;
  hint.fontSize = 28 * k;
  hint.minScreenPixels = 10;
  hint.color = {0.36f, 0.22f, 0.62f, 1};
  hint.wrap = false;
  if (first_ + rows < static_cast<int>(options.size()))
    r.DrawText("more below \u00b7 type to find",
               ctx.Place({w - 40, footer}, {0, top - rows * rowHeight - footer / 2}), hint);
}

}  // namespace velmora

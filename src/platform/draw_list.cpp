/*
 * Records draw calls as a list of commands instead of painting them. Each Draw method appends one
 * command holding copies of its arguments, so the list keeps draw order and grows until Clear. The
 * comparison operator tells whether two commands would draw the same, and the text queries read
 * the recorded list.
 */
#include "platform/draw_list.h"

#include <algorithm>

namespace velmora {

namespace {
// Floats are compared exactly, so even the smallest movement counts as a change.
bool Same(const Placement& a, const Placement& b) {
  return a.center.x == b.center.x && a.center.y == b.center.y && a.size.x == b.size.x && a.size.y == b.size.y &&
         a.rotation == b.rotation && a.flipX == b.flipX && a.flipY == b.flipY;
}
}  // namespace

bool DrawCommand::operator==(const DrawCommand& o) const {
  // Kinds must match first, because the switch compares only the fields belonging to that kind.
  if (kind != o.kind || !Same(where, o.where)) return false;
  switch (kind) {
    case Kind::Sprite:
      return sprite.texture == o.sprite.texture && sprite.x == o.sprite.x && sprite.y == o.sprite.y &&
             sprite.width == o.sprite.width && sprite.height == o.sprite.height && image.color == o.image.color &&
             image.fillAmount == o.image.fillAmount && image.fillMethod == o.image.fillMethod &&
             image.fillFromEnd == o.image.fillFromEnd && image.preserveAspect == o.image.preserveAspect;
    case Kind::Shape:
      return shape.fill == o.shape.fill && shape.cornerRadius == o.shape.cornerRadius &&
             shape.outline == o.shape.outline && shape.outlineWidth == o.shape.outlineWidth;
    case Kind::Text:
      return utf8 == o.utf8 && text.fontSize == o.text.fontSize && text.color == o.text.color &&
             text.halign == o.text.halign && text.valign == o.text.valign && text.bold == o.text.bold &&
             text.wrap == o.text.wrap && text.outline == o.text.outline && text.outlineWidth == o.text.outlineWidth &&
             text.minScreenPixels == o.text.minScreenPixels && text.ellipsis == o.text.ellipsis;
  }
  return false;
}

void DrawList::DrawSprite(const Sprite& sprite, const Placement& where, const ImageStyle& style) {
  // The new command starts with default values, so the styles of the other kinds stay at their
  // defaults. The reference holds only until the next command is added, which may move the list.
  DrawCommand& c = commands.emplace_back();
  c.kind = DrawCommand::Kind::Sprite;
  c.where = where;
  c.sprite = sprite;
  c.image = style;
}

void DrawList::DrawShape(const Placement& where, const ShapeStyle& style) {
  DrawCommand& c = commands.emplace_back();
  c.kind = DrawCommand::Kind::Shape;
  c.where = where;
  c.shape = style;
}

void DrawList::DrawText(const std::string& utf8, const Placement& box, const TextStyle& style) {
  DrawCommand& c = commands.emplace_back();
  c.kind = DrawCommand::Kind::Text;
  c.where = box;
  c.text = style;
  c.utf8 = utf8;
}

// Recording needs no pictures, so sizes are passed on from sizeSource.
Vec2 DrawList::TextureSize(const std::string& path) { return sizeSource ? sizeSource->TextureSize(path) : Vec2{}; }

std::vector<std::string> DrawList::Texts() const {
  std::vector<std::string> out;
  for (auto& c : commands)
    if (c.kind == DrawCommand::Kind::Text) out.push_back(c.utf8);
  return out;
}

// The whole text must match, case included: a drawn "Play again" does not count as showing "Play".
bool DrawList::Shows(const std::string& utf8) const {
  return std::any_of(commands.begin(), commands.end(),
                     [&](const DrawCommand& c) { return c.kind == DrawCommand::Kind::Text && c.utf8 == utf8; });
}

}  // namespace velmora

#pragma once
// 2D draw list for the user interface: coloured and textured quads, filled
// images (horizontal, vertical, radial) and text. Coordinates are pixels with
// the origin at the bottom-left of the screen. Consecutive draws with the
// same texture merge into one command.
#include <string_view>
#include <vector>

#include "engine/render/font.h"
#include "engine/render/particles.h"
#include "engine/render/resources.h"

namespace tr::render {

enum class FillMethod { Horizontal, Vertical, Radial360 };

// Fill origins: Horizontal 0 left, 1 right; Vertical 0 bottom, 1 top;
// Radial360 0 bottom, 1 right, 2 top, 3 left.
struct ImageFill {
  FillMethod method = FillMethod::Horizontal;
  float amount = 1.0f;  // 0..1
  int origin = 0;
  bool clockwise = true;
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

struct TextStyle {
  float size = 24.0f;
  Color color{1.0f};
  HAlign align = HAlign::Left;
  VAlign valign = VAlign::Top;
  float lineSpacing = 1.0f;
  bool wrap = false;  // break lines at spaces to fit the box width
};

struct UiCommand {
  const Texture* texture = nullptr;  // nullptr: solid colour
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
};

class UiDrawList {
 public:
  void Clear();
  // Applied to every position added afterwards (e.g. a rotation about a pivot).
  void SetTransform(const Mat3& m);
  void ResetTransform();

  void AddRect(const Rect& r, const Color& color);
  // Rectangle border of the given thickness, drawn inside r.
  void AddFrame(const Rect& r, float thickness, const Color& color);
  // uv selects part of the texture (x, y, w, h in 0..1, v = 0 at the bottom).
  void AddImage(const Rect& r, const Texture* texture, const Color& color, const Rect& uv = {0, 0, 1, 1});
  void AddImageFilled(const Rect& r, const Texture* texture, const Color& color, const ImageFill& fill,
                      const Rect& uv = {0, 0, 1, 1});
  // Draws text inside box with the style's alignment; '\n' breaks lines.
  void AddText(Font& font, std::string_view text, const Rect& box, const TextStyle& style);
  // Four corners (bottom-left, bottom-right, top-right, top-left).
  void AddQuad(const Vec2 (&corners)[4], const Texture* texture, const Color& color, const Rect& uv = {0, 0, 1, 1});

  const std::vector<SpriteVertex>& vertices() const { return vertices_; }
  const std::vector<uint32_t>& indices() const { return indices_; }
  const std::vector<UiCommand>& commands() const { return commands_; }
  bool empty() const { return commands_.empty(); }

 private:
  void Begin(const Texture* texture, size_t indexCount);
  void Vertex2(Vec2 p, Vec2 uv, const Color& c);
  void QuadRaw(Vec2 p0, Vec2 p1, Vec2 uv0, Vec2 uv1, const Color& c);

  std::vector<SpriteVertex> vertices_;
  std::vector<uint32_t> indices_;
  std::vector<UiCommand> commands_;
  Mat3 transform_{1.0f};
  bool identity_ = true;
};

}  // namespace tr::render

#pragma once
// TrueType and OpenType fonts through FreeType (hinted, anti-aliased): one
// baked atlas per pixel size, Latin-1 characters (U+0020..U+00FF); others show as '?'.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/resources.h"

namespace tr::render {

class Font {
 public:
  struct Glyph {
    // Quad relative to the pen on the baseline, y up.
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Texture coordinates (v = 0 at the bottom of the atlas).
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    float advance = 0;
    bool empty = true;  // nothing to draw (space)
  };
  struct Atlas {
    int pixelSize = 0;
    float ascent = 0, descent = 0, lineGap = 0;  // pixels; descent is negative
    std::array<Glyph, 224> glyphs{};
    std::shared_ptr<Texture> texture;
    const Glyph& glyph(uint32_t codepoint) const;
  };

  // Reads a TTF file. nullptr and a reason when it is missing or damaged.
  static std::shared_ptr<Font> Load(const std::string& path, std::string* error = nullptr);
  static std::shared_ptr<Font> FromMemory(std::vector<uint8_t> ttf, std::string* error = nullptr);
  // DejaVu Sans from the system fonts, loaded once; nullptr when not installed.
  static std::shared_ptr<Font> Default();
  static constexpr const char* kDefaultPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  static constexpr size_t kMaxFontBytes = size_t{64} << 20;

  // Atlas for a size (rounded, clamped to 4..200 pixels), baked on first use.
  const Atlas& AtlasFor(float size);
  float LineHeight(float size);
  // Width of a single line (no '\n' handling).
  float LineWidth(std::string_view line, float size);
  // Width of the widest line and the height of all lines.
  Vec2 Measure(std::string_view text, float size, float lineSpacing = 1.0f);

  // Splits text into lines at '\n' and, when maxWidth > 0, also at spaces
  // so no line is wider than maxWidth (a single longer word keeps its line).
  std::vector<std::string_view> WrapLines(std::string_view text, float size, float maxWidth);

  // Decodes one UTF-8 code point at text[*i], advancing *i; bad bytes give U+FFFD.
  static uint32_t NextCodepoint(std::string_view text, size_t* i);

 private:
  Font() = default;
  struct Face;
  std::vector<uint8_t> ttf_;    // the file; FreeType reads it in place
  std::shared_ptr<Face> face_;  // declared after ttf_, so released before it
  std::map<int, Atlas> atlases_;
};

}  // namespace tr::render

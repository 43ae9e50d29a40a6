/*
 * Turns a font file into baked glyph atlases and measures and breaks text with their metrics. Font
 * bytes pass from Load to FromMemory, which keeps them beside the FreeType face that reads them.
 * AtlasFor renders the characters at one whole pixel size, packs them into a texture and caches
 * the result in atlases_. The measuring methods take advances from that atlas and scale them by
 * size / pixelSize, so fractional sizes keep their exact width. Text is walked by byte index
 * through NextCodepoint.
 */
#include "engine/render/font.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace tr::render {

namespace {
constexpr uint32_t kFirstChar = 32;
// Slot i of an atlas holds code point 32 + i, so the table ends at 255. The count must stay equal
// to the length of Atlas::glyphs.
constexpr uint32_t kCharCount = 224;
constexpr int kMaxAtlasSide = 4096;
}  // namespace

// One FreeType library and face per font: fonts are used on the main thread
// only, and FreeType objects must not be shared between threads.
struct Font::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Face() {
    // The face goes first, because closing the library also destroys the faces it still owns.
    // Either pointer can be null when FromMemory gave up half way.
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

const Font::Glyph& Font::Atlas::glyph(uint32_t cp) const {
  // Control characters and the U+FFFD that NextCodepoint gives for bad bytes end up here too; '?'
  // is 63, slot 31.
  if (cp < kFirstChar || cp >= kFirstChar + kCharCount) cp = '?';
  return glyphs[cp - kFirstChar];
}

std::shared_ptr<Font> Font::Load(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open font " + path;
    return nullptr;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string why;
  auto f = FromMemory(std::move(bytes), &why);
  if (!f && error) *error = path + ": " + why;
  return f;
}

// Fonts are read by FreeType, which is built to read untrusted font files:
// a damaged font is refused here or draws wrong glyphs, never crashes.
std::shared_ptr<Font> Font::FromMemory(std::vector<uint8_t> ttf, std::string* error) {
  auto fail = [&](const char* why) -> std::shared_ptr<Font> {
    if (error) *error = why;
    return nullptr;
  };
  if (ttf.size() < 12) return fail("not a TrueType font");
  if (ttf.size() > kMaxFontBytes) return fail("font file too large");
  std::shared_ptr<Font> f(new Font());
  // The bytes move to their final place before the face is opened, since FreeType keeps a pointer
  // to them. ttf_ must not be resized or replaced while face_ lives.
  f->ttf_ = std::move(ttf);
  auto face = std::make_shared<Face>();
  if (FT_Init_FreeType(&face->library) != 0) return fail("the font library could not start");
  if (FT_New_Memory_Face(face->library, f->ttf_.data(), static_cast<FT_Long>(f->ttf_.size()), 0, &face->face) != 0)
    return fail("not a TrueType font");
  const FT_Face ft = face->face;
  // AtlasFor divides by units_per_EM and needs outlines to scale, so a font without either is
  // refused here.
  if (!FT_IS_SFNT(ft) || !FT_IS_SCALABLE(ft) || ft->units_per_EM == 0) return fail("not a TrueType font");
  if (FT_Select_Charmap(ft, FT_ENCODING_UNICODE) != 0) return fail("font has no Unicode character map");
  f->face_ = std::move(face);
  return f;
}

std::shared_ptr<Font> Font::Default() {
  // The first result is kept even when it is nullptr, so a font installed later is not picked up
  // until the program restarts.
  static std::shared_ptr<Font> font = Load(kDefaultPath);
  return font;
}

const Font::Atlas& Font::AtlasFor(float size) {
  // Sizes share whole-pixel atlases: 17.6 uses 18, 2 uses 4 and 500 uses 200. References handed
  // out stay valid as more sizes are baked, because a map does not move its elements.
  const int px = std::clamp(static_cast<int>(std::lround(size)), 4, 200);
  auto it = atlases_.find(px);
  if (it != atlases_.end()) return it->second;

  const FT_Face face = face_->face;
  Atlas atlas;
  atlas.pixelSize = px;
  // Font units to pixels: with 2048 units per em at 16 pixels the scale is 0.0078125, so an
  // ascender of 1900 becomes about 14.8.
  const float scale = static_cast<float>(px) / static_cast<float>(face->units_per_EM);
  atlas.ascent = face->ascender * scale;
  atlas.descent = face->descender * scale;
  atlas.lineGap = std::max(0.0f, (face->height - face->ascender + face->descender) * scale);

  // Glyph coverage, one bitmap per character; a glyph whose outline is far
  // bigger than the size asked for (a damaged font) stays empty.
  struct Bitmap {
    int width = 0, rows = 0, left = 0, top = 0;
    std::vector<uint8_t> alpha;
  };
  std::vector<Bitmap> bitmaps(kCharCount);
  const int maxGlyphSide = px * 4 + 16;
  const bool sized = FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px)) == 0;
  for (uint32_t i = 0; sized && i < kCharCount; ++i) {
    Glyph& g = atlas.glyphs[i];
    const FT_UInt index = FT_Get_Char_Index(face, kFirstChar + i);
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0) continue;
    const FT_GlyphSlot slot = face->glyph;
    // The advance is the unhinted width in 16.16 fixed point, so 589824 means 9 pixels. It is
    // taken before the checks below so that a space, which has no bitmap, still moves the pen.
    g.advance = std::clamp(static_cast<float>(slot->linearHoriAdvance) / 65536.0f, 0.0f, static_cast<float>(maxGlyphSide));
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) continue;
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    // Outline coordinates are in 1/64 pixel. At 16 pixels the limit is 80 pixels or 5120 units,
    // tested before rendering so that no huge bitmap is ever made.
    if (box.xMax - box.xMin > maxGlyphSide * 64 || box.yMax - box.yMin > maxGlyphSide * 64 ||
        std::abs(box.xMin) > maxGlyphSide * 64 || std::abs(box.yMax) > maxGlyphSide * 64)
      continue;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_LIGHT) != 0) continue;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0) continue;
    if (static_cast<int>(bm.width) > maxGlyphSide || static_cast<int>(bm.rows) > maxGlyphSide) continue;
    Bitmap& b = bitmaps[i];
    b.width = static_cast<int>(bm.width);
    b.rows = static_cast<int>(bm.rows);
    b.left = slot->bitmap_left;
    b.top = slot->bitmap_top;
    b.alpha.resize(static_cast<size_t>(b.width) * b.rows);
    for (int y = 0; y < b.rows; ++y) {
      // A negative pitch means the top row lies last in memory. Rows are copied without padding,
      // top row first.
      const unsigned char* row = bm.pitch >= 0 ? bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch
                                               : bm.buffer + static_cast<ptrdiff_t>(b.rows - 1 - y) * -bm.pitch;
      std::copy(row, row + b.width, b.alpha.begin() + static_cast<ptrdiff_t>(y) * b.width);
    }
  }

  // Shelves of glyphs, one pixel apart, in the smallest square that holds them.
  struct Place {
    int x = 0, y = 0;
    bool placed = false;
  };
  std::vector<Place> places(kCharCount);
  int side = 128;
  for (;; side *= 2) {
    int x = 1, y = 1, shelf = 0;
    bool all = true;
    for (uint32_t i = 0; i < kCharCount; ++i) {
      const Bitmap& b = bitmaps[i];
      places[i] = Place{};
      if (b.alpha.empty()) continue;
      // In an atlas of side 128, a glyph 10 wide at x = 120 would need 131, so it opens a new
      // shelf below the tallest glyph of this one.
      if (x + b.width + 1 > side) {
        x = 1;
        y += shelf + 1;
        shelf = 0;
      }
      if (b.width + 2 > side || y + b.rows + 1 > side) {
        all = false;
        // Later, smaller glyphs may still fit, which matters at the largest side, where the layout
        // is kept even if incomplete.
        continue;
      }
      places[i] = Place{x, y, true};
      x += b.width + 1;
      shelf = std::max(shelf, b.rows);
    }
    if (all || side >= kMaxAtlasSide) break;
  }

  std::vector<uint8_t> alpha(static_cast<size_t>(side) * side, 0);
  const float inv = 1.0f / static_cast<float>(side);
  for (uint32_t i = 0; i < kCharCount; ++i) {
    Glyph& g = atlas.glyphs[i];
    const Bitmap& b = bitmaps[i];
    const Place& p = places[i];
    g.empty = !p.placed;
    if (!p.placed) continue;
    for (int y = 0; y < b.rows; ++y)
      std::copy(b.alpha.begin() + static_cast<ptrdiff_t>(y) * b.width, b.alpha.begin() + static_cast<ptrdiff_t>(y + 1) * b.width,
                alpha.begin() + static_cast<ptrdiff_t>(p.y + y) * side + p.x);
    g.x0 = static_cast<float>(b.left);
    g.x1 = static_cast<float>(b.left + b.width);
    g.y1 = static_cast<float>(b.top);  // y up from the baseline
    g.y0 = static_cast<float>(b.top - b.rows);
    g.u0 = p.x * inv;
    g.u1 = (p.x + b.width) * inv;
    // With side 128, a glyph 10 rows high placed at y = 1 gets v1 = 0.992 and v0 = 0.914.
    g.v1 = 1.0f - p.y * inv;  // the atlas is uploaded bottom row first
    g.v0 = 1.0f - (p.y + b.rows) * inv;
  }
  // White glyphs with coverage in alpha, so text shares the UI shader.
  Image img;
  img.width = img.height = side;
  img.pixels.resize(static_cast<size_t>(side) * side * 4);
  for (size_t i = 0; i < alpha.size(); ++i) {
    img.pixels[i * 4 + 0] = img.pixels[i * 4 + 1] = img.pixels[i * 4 + 2] = 255;
    img.pixels[i * 4 + 3] = alpha[i];
  }
  atlas.texture = std::make_shared<Texture>(std::move(img), false);
  atlas.texture->wrap = TextureWrap::Clamp;
  atlas.texture->alphaOnly = true;
  atlas.texture->name = "font atlas " + std::to_string(px);
  return atlases_.emplace(px, std::move(atlas)).first->second;
}

float Font::LineHeight(float size) {
  const Atlas& a = AtlasFor(size);
  // Undoes the rounding of AtlasFor: size 17.6 uses the 18 pixel atlas with k = 0.978.
  const float k = size / a.pixelSize;
  return (a.ascent - a.descent + a.lineGap) * k;
}

uint32_t Font::NextCodepoint(std::string_view s, size_t* i) {
  // *i must be below s.size(). At least one byte is consumed on each call, so the callers' loops
  // end. Bytes C3 A9 give cp = 3, then (3 << 6) | 0x29 = 0xE9.
  const auto c = static_cast<unsigned char>(s[*i]);
  int extra = 0;
  uint32_t cp = 0;
  if (c < 0x80) {
    ++*i;
    return c;
  } else if ((c & 0xE0) == 0xC0) {
    extra = 1;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3;
    cp = c & 0x07;
  } else {
    ++*i;
    return 0xFFFD;
  }
  ++*i;
  for (int k = 0; k < extra; ++k) {
    // The offending byte is not consumed, so C3 followed by 'A' yields U+FFFD and then 'A'.
    if (*i >= s.size() || (static_cast<unsigned char>(s[*i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(s[*i]) & 0x3F);
    ++*i;
  }
  return cp;
}

float Font::LineWidth(std::string_view line, float size) {
  const Atlas& a = AtlasFor(size);
  const float k = size / a.pixelSize;
  float w = 0;
  for (size_t i = 0; i < line.size();) w += a.glyph(NextCodepoint(line, &i)).advance;
  return w * k;
}

std::vector<std::string_view> Font::WrapLines(std::string_view text, float size, float maxWidth) {
  // The views point into text, which must outlive them. Empty text gives one empty line, and a
  // trailing '\n' adds one.
  std::vector<std::string_view> out;
  const Atlas& a = AtlasFor(size);
  const float k = size / a.pixelSize;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view para = text.substr(start, end - start);
    if (maxWidth <= 0.0f) {
      out.push_back(para);
    } else {
      // Greedy: keep adding words while the line fits.
      size_t lineStart = 0, lastBreak = std::string_view::npos;
      float width = 0, widthAtBreak = 0;
      for (size_t i = 0; i < para.size();) {
        const size_t at = i;
        const uint32_t cp = NextCodepoint(para, &i);
        if (cp == ' ') {
          lastBreak = at;
          widthAtBreak = width;
        }
        width += a.glyph(cp).advance * k;
        // With 10 pixels per character and maxWidth 55, "aa bb cc" overflows at the second space
        // (width 60): "aa bb" is pushed and width becomes 60 - (50 + 10) = 0.
        if (width > maxWidth && lastBreak != std::string_view::npos && lastBreak > lineStart) {
          out.push_back(para.substr(lineStart, lastBreak - lineStart));
          lineStart = lastBreak + 1;
          width -= widthAtBreak + a.glyph(' ').advance * k;
          lastBreak = std::string_view::npos;
        }
      }
      out.push_back(para.substr(lineStart));
    }
    if (end == text.size()) break;
    start = end + 1;
  }
  return out;
}

Vec2 Font::Measure(std::string_view text, float size, float lineSpacing) {
  float widest = 0;
  int lines = 1;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n') {
      widest = std::max(widest, LineWidth(text.substr(start, i - start), size));
      if (i < text.size()) ++lines;
      start = i + 1;
    }
  }
  // The first line counts in full and each further one adds lineSpacing heights: three lines of 20
  // pixels at 1.5 give 80.
  return Vec2(widest, LineHeight(size) * (1.0f + (lines - 1) * lineSpacing));
}

}  // namespace tr::render

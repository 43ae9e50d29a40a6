#include "engine/render/font.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include <stb_rect_pack.h>
#include <stb_truetype.h>

namespace tr::render {

namespace {
constexpr uint32_t kFirstChar = 32;
constexpr uint32_t kCharCount = 224;
}  // namespace

const Font::Glyph& Font::Atlas::glyph(uint32_t cp) const {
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

std::shared_ptr<Font> Font::FromMemory(std::vector<uint8_t> ttf, std::string* error) {
  std::shared_ptr<Font> f(new Font());
  f->ttf_ = std::move(ttf);
  f->info_.resize(sizeof(stbtt_fontinfo));
  auto* info = reinterpret_cast<stbtt_fontinfo*>(f->info_.data());
  // stb_truetype trusts its input, so check the table directory first.
  if (f->ttf_.size() < 12 || stbtt_GetNumberOfFonts(f->ttf_.data()) < 1) {
    if (error) *error = "not a TrueType font";
    return nullptr;
  }
  const int offset = stbtt_GetFontOffsetForIndex(f->ttf_.data(), 0);
  if (offset < 0 || static_cast<size_t>(offset) >= f->ttf_.size() ||
      !stbtt_InitFont(info, f->ttf_.data(), offset)) {
    if (error) *error = "not a TrueType font";
    return nullptr;
  }
  return f;
}

std::shared_ptr<Font> Font::Default() {
  static std::shared_ptr<Font> font = Load(kDefaultPath);
  return font;
}

const Font::Atlas& Font::AtlasFor(float size) {
  const int px = std::clamp(static_cast<int>(std::lround(size)), 4, 200);
  auto it = atlases_.find(px);
  if (it != atlases_.end()) return it->second;

  auto* info = reinterpret_cast<stbtt_fontinfo*>(info_.data());
  Atlas atlas;
  atlas.pixelSize = px;
  const float scale = stbtt_ScaleForMappingEmToPixels(info, static_cast<float>(px));
  int asc = 0, desc = 0, gap = 0;
  stbtt_GetFontVMetrics(info, &asc, &desc, &gap);
  atlas.ascent = asc * scale;
  atlas.descent = desc * scale;
  atlas.lineGap = gap * scale;

  std::vector<stbtt_packedchar> chars(kCharCount);
  int side = 128;
  std::vector<uint8_t> alpha;
  for (;; side *= 2) {
    alpha.assign(static_cast<size_t>(side) * side, 0);
    stbtt_pack_context pc;
    if (!stbtt_PackBegin(&pc, alpha.data(), side, side, 0, 1, nullptr)) break;
    stbtt_PackSetOversampling(&pc, px < 24 ? 2 : 1, 1);
    const int ok = stbtt_PackFontRange(&pc, ttf_.data(), 0, STBTT_POINT_SIZE(static_cast<float>(px)),
                                       static_cast<int>(kFirstChar), static_cast<int>(kCharCount), chars.data());
    stbtt_PackEnd(&pc);
    if (ok || side >= 4096) break;
  }
  for (uint32_t i = 0; i < kCharCount; ++i) {
    float x = 0, y = 0;
    stbtt_aligned_quad q;
    stbtt_GetPackedQuad(chars.data(), side, side, static_cast<int>(i), &x, &y, &q, 0);
    Glyph& g = atlas.glyphs[i];
    g.x0 = q.x0;
    g.x1 = q.x1;
    g.y0 = -q.y1;  // stb's quads are y-down
    g.y1 = -q.y0;
    g.u0 = q.s0;
    g.u1 = q.s1;
    g.v0 = 1.0f - q.t1;  // the atlas is uploaded bottom row first
    g.v1 = 1.0f - q.t0;
    g.advance = x;
    const int glyphIndex = stbtt_FindGlyphIndex(info, static_cast<int>(kFirstChar + i));
    g.empty = glyphIndex == 0 ? false : stbtt_IsGlyphEmpty(info, glyphIndex) != 0;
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
  atlas.texture->name = "font atlas " + std::to_string(px);
  return atlases_.emplace(px, std::move(atlas)).first->second;
}

float Font::LineHeight(float size) {
  const Atlas& a = AtlasFor(size);
  const float k = size / a.pixelSize;
  return (a.ascent - a.descent + a.lineGap) * k;
}

uint32_t Font::NextCodepoint(std::string_view s, size_t* i) {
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
  return Vec2(widest, LineHeight(size) * (1.0f + (lines - 1) * lineSpacing));
}

}  // namespace tr::render

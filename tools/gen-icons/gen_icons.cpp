// Rasterises the UI icons from the Material Design icon font (Debian's
// fonts-material-design-icons-iconfont) into white-on-transparent PNGs that
// UI images tint with their colour:
//   gen_icons CONTENT_DIR [FONT.ttf]   writes CONTENT_DIR/ui/icons/<name>.png
// Each icon fills a 96 x 96 picture the way the font places it in its em
// square (the icons are designed on that square, with its margins).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

constexpr int kSize = 96;
constexpr const char* kFont = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

struct Icon {
  const char* name;   // file name and what the button does
  unsigned codepoint;  // the font's glyph (its own name in the comment)
};

const Icon kIcons[] = {
    {"engine", 0xe8ac},          // power_settings_new
    {"seat_belt", 0xe637},       // airline_seat_recline_normal
    {"lights", 0xe25f},          // highlight
    {"indicator_left", 0xe5c4},  // arrow_back
    {"indicator_right", 0xe5c8}, // arrow_forward
    {"hazard", 0xe002},          // warning
    {"mirrors", 0xe3e8},         // flip
    {"horn", 0xef49},            // campaign
    {"camera", 0xe04b},          // videocam
    {"weather", 0xe430},         // wb_sunny
    {"speed", 0xe9e4},           // speed
    {"pause", 0xe034},           // pause
    {"map", 0xe55b},             // map
    {"fuel", 0xe546},            // local_gas_station
    {"gold", 0xe263},            // monetization_on
    {"settings", 0xe8b8},        // settings
    {"garage", 0xf011},          // garage
    {"ring", 0xe836},            // radio_button_unchecked (the parking ring)
    {"hint_arrow", 0xe5db},      // arrow_downward
    {"steering_wheel", 0xe57b},  // trip_origin
    {"tilt", 0xe1c1},            // screen_rotation
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gen_icons CONTENT_DIR [FONT.ttf]\n");
    return 2;
  }
  const std::string out = std::string(argv[1]) + "/ui/icons";
  const char* fontPath = argc > 2 ? argv[2] : kFont;
  std::ifstream in(fontPath, std::ios::binary);
  std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  stbtt_fontinfo font;
  if (ttf.empty() || !stbtt_InitFont(&font, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
    std::fprintf(stderr, "gen_icons: cannot read the icon font %s (install fonts-material-design-icons-iconfont)\n", fontPath);
    return 1;
  }
  mkdir((std::string(argv[1]) + "/ui").c_str(), 0755);
  mkdir(out.c_str(), 0755);
  const float scale = stbtt_ScaleForMappingEmToPixels(&font, static_cast<float>(kSize));
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);
  for (const Icon& icon : kIcons) {
    const int glyph = stbtt_FindGlyphIndex(&font, static_cast<int>(icon.codepoint));
    if (glyph == 0) {
      std::fprintf(stderr, "gen_icons: the font has no glyph U+%04X for %s\n", icon.codepoint, icon.name);
      return 1;
    }
    int x0, y0, x1, y1;
    stbtt_GetGlyphBitmapBox(&font, glyph, scale, scale, &x0, &y0, &x1, &y1);
    // The em square's top is the ascent; glyph boxes are relative to the baseline, y down.
    const int baseline = static_cast<int>(ascent * scale + 0.5f);
    std::vector<unsigned char> cover(static_cast<size_t>(kSize) * kSize, 0);
    const int ox = x0, oy = baseline + y0;
    const int w = x1 - x0, h = y1 - y0;
    std::vector<unsigned char> glyphPixels(static_cast<size_t>(w > 0 ? w : 1) * (h > 0 ? h : 1), 0);
    if (w > 0 && h > 0) stbtt_MakeGlyphBitmap(&font, glyphPixels.data(), w, h, w, scale, scale, glyph);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int px = ox + x, py = oy + y;
        if (px >= 0 && px < kSize && py >= 0 && py < kSize) cover[py * kSize + px] = glyphPixels[y * w + x];
      }
    std::vector<unsigned char> rgba(static_cast<size_t>(kSize) * kSize * 4);
    for (int i = 0; i < kSize * kSize; ++i) {
      rgba[i * 4 + 0] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 255;
      rgba[i * 4 + 3] = cover[i];
    }
    const std::string path = out + "/" + icon.name + ".png";
    if (!stbi_write_png(path.c_str(), kSize, kSize, 4, rgba.data(), kSize * 4)) {
      std::fprintf(stderr, "gen_icons: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

// Writes the game's own house-ad list and its pictures (three made-up apps of
// the studio) into CONTENT_DIR/crosspromo:
//   gen_house_ads CONTENT_DIR [FONT.ttf]
//   house_ads.xml             the list: icon, rectangular and full-screen sections
//   icon_<app>.png            256 x 256 icon banners
//   rect_<app>.png            640 x 100 rectangular banners
//   full_<app>.jpg            1280 x 720 full-screen ads (JPEG)
// The list's picture links start with kHost; a server that serves this folder
// (the tests' local server) puts its own address in their place.
#include <algorithm>
#include <cmath>
#include <cstdio>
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

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kHost = "https://houseads.tumbleridge.example/crosspromo/";
constexpr const char* kStore = "https://play.google.com/store/apps/details?id=";
constexpr const char* kOwnApp = "com.tumbleridge.offroad";

struct Rgb {
  float r, g, b;
};
Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

struct App {
  const char* key;   // file names
  const char* id;    // package identifier
  const char* name;  // shown on the pictures
  const char* tagline;
  Rgb sky, ground, accent;
};

const App kApps[] = {
    {"harbour", "com.tumbleridge.harbourhaul", "HARBOUR HAUL", "CRANES, SHIPS AND CARGO", {0.30f, 0.62f, 0.86f},
     {0.08f, 0.30f, 0.52f}, {0.98f, 0.74f, 0.18f}},
    {"rally", "com.tumbleridge.ridgerally", "RIDGE RALLY", "RACE THE MOUNTAIN PASS", {0.96f, 0.62f, 0.30f},
     {0.45f, 0.22f, 0.10f}, {1.0f, 1.0f, 1.0f}},
    {"timber", "com.tumbleridge.timbertracks", "TIMBER TRACKS", "HAUL LOGS THROUGH THE WOODS", {0.62f, 0.82f, 0.60f},
     {0.14f, 0.36f, 0.16f}, {0.98f, 0.86f, 0.40f}},
};

class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h * 4, 255) {}
  int w() const { return w_; }
  int h() const { return h_; }
  void Blend(int x, int y, Rgb c, float a) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || a <= 0.0f) return;
    a = std::min(a, 1.0f);
    unsigned char* p = &px_[(static_cast<size_t>(y) * w_ + x) * 4];
    const float src[3] = {c.r, c.g, c.b};
    for (int k = 0; k < 3; ++k) p[k] = static_cast<unsigned char>(std::lround(p[k] * (1 - a) + src[k] * 255.0f * a));
  }
  // Vertical gradient over the whole picture.
  void Gradient(Rgb top, Rgb bottom) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) Blend(x, y, Mix(top, bottom, static_cast<float>(y) / (h_ - 1)), 1.0f);
  }
  void Box(float x0, float y0, float x1, float y1, Rgb c, float radius = 0, float a = 1) {
    for (int y = static_cast<int>(y0); y < static_cast<int>(std::ceil(y1)); ++y)
      for (int x = static_cast<int>(x0); x < static_cast<int>(std::ceil(x1)); ++x) {
        const float cx = std::clamp(x + 0.5f, x0 + radius, x1 - radius);
        const float cy = std::clamp(y + 0.5f, y0 + radius, y1 - radius);
        const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
        Blend(x, y, c, radius > 0 ? a * std::clamp(radius - d + 0.5f, 0.0f, 1.0f) : a);
      }
  }
  void Disc(float cx, float cy, float r, Rgb c, float a = 1) {
    for (int y = static_cast<int>(cy - r - 1); y <= static_cast<int>(cy + r + 1); ++y)
      for (int x = static_cast<int>(cx - r - 1); x <= static_cast<int>(cx + r + 1); ++x)
        Blend(x, y, c, a * std::clamp(r - std::hypot(x + 0.5f - cx, y + 0.5f - cy) + 0.5f, 0.0f, 1.0f));
  }
  // Rolling hills: everything below a sum of sines.
  void Hills(float base, float amp, float freq, float phase, Rgb c) {
    for (int x = 0; x < w_; ++x) {
      const float t = static_cast<float>(x) / w_;
      const float top = h_ * (base - amp * (std::sin(t * freq + phase) * 0.6f + std::sin(t * freq * 2.3f + phase) * 0.4f));
      for (int y = std::max(0, static_cast<int>(top)); y < h_; ++y) Blend(x, y, c, 1.0f);
    }
  }
  bool WritePng(const std::string& path) const {
    return stbi_write_png(path.c_str(), w_, h_, 4, px_.data(), w_ * 4) != 0;
  }
  bool WriteJpg(const std::string& path) const {
    std::vector<unsigned char> rgb;
    rgb.reserve(static_cast<size_t>(w_) * h_ * 3);
    for (size_t i = 0; i < px_.size(); i += 4) rgb.insert(rgb.end(), &px_[i], &px_[i] + 3);
    return stbi_write_jpg(path.c_str(), w_, h_, 3, rgb.data(), 90) != 0;
  }

 private:
  int w_, h_;
  std::vector<unsigned char> px_;
};

stbtt_fontinfo g_font;

float TextWidth(const std::string& s, float size) {
  const float scale = stbtt_ScaleForPixelHeight(&g_font, size);
  float w = 0;
  for (char ch : s) {
    int adv = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&g_font, ch, &adv, &lsb);
    w += adv * scale;
  }
  return w;
}

// Text with its left end at x and its baseline at y; centred on x when centre is set.
void DrawText(Canvas& c, const std::string& s, float x, float y, float size, Rgb colour, bool centre = true,
              float shadow = 0) {
  const float scale = stbtt_ScaleForPixelHeight(&g_font, size);
  if (centre) x -= TextWidth(s, size) / 2;
  for (int pass = shadow > 0 ? 0 : 1; pass < 2; ++pass) {
    float pen = x + (pass == 0 ? shadow : 0);
    const float base = y + (pass == 0 ? shadow : 0);
    for (char ch : s) {
      int w = 0, h = 0, xo = 0, yo = 0;
      unsigned char* bmp = stbtt_GetCodepointBitmap(&g_font, scale, scale, ch, &w, &h, &xo, &yo);
      for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
          c.Blend(static_cast<int>(pen) + xo + i, static_cast<int>(base) + yo + j,
                  pass == 0 ? Rgb{0, 0, 0} : colour, bmp[j * w + i] / 255.0f * (pass == 0 ? 0.45f : 1.0f));
      stbtt_FreeBitmap(bmp, nullptr);
      int adv = 0, lsb = 0;
      stbtt_GetCodepointHMetrics(&g_font, ch, &adv, &lsb);
      pen += adv * scale;
    }
  }
}

// The largest size up to `size` at which the text fits in `width` pixels.
float FitSize(const std::string& s, float size, float width) {
  const float w = TextWidth(s, size);
  return w > width ? size * width / w : size;
}

// A small jeep-like vehicle seen from the side, standing on y.
void Vehicle(Canvas& c, float x, float y, float s, Rgb body) {
  c.Box(x, y - 34 * s, x + 110 * s, y - 12 * s, body, 6 * s);
  c.Box(x + 18 * s, y - 56 * s, x + 70 * s, y - 32 * s, body, 5 * s);
  c.Box(x + 26 * s, y - 51 * s, x + 62 * s, y - 36 * s, {0.75f, 0.88f, 0.95f}, 3 * s);
  for (float wx : {24.0f, 88.0f}) {
    c.Disc(x + wx * s, y - 10 * s, 14 * s, {0.1f, 0.1f, 0.1f});
    c.Disc(x + wx * s, y - 10 * s, 6 * s, {0.7f, 0.7f, 0.7f});
  }
}

void Scene(Canvas& c, const App& a) {
  c.Gradient(Mix(a.sky, {1, 1, 1}, 0.35f), a.sky);
  c.Disc(c.w() * 0.8f, c.h() * 0.25f, c.h() * 0.12f, {1.0f, 0.95f, 0.7f}, 0.9f);
  c.Hills(0.72f, 0.14f, 6.0f, 1.0f, Mix(a.ground, a.sky, 0.45f));
  c.Hills(0.84f, 0.08f, 9.0f, 2.5f, a.ground);
}

bool Icon(const App& a, const std::string& path) {
  Canvas c(256, 256);
  Scene(c, a);
  Vehicle(c, 70, 214, 1.0f, a.accent);
  std::string initials;
  for (const char* p = a.name; *p; ++p)
    if (p == a.name || p[-1] == ' ') initials += *p;
  DrawText(c, initials, 128, 112, 96, {1, 1, 1}, true, 4);
  return c.WritePng(path);
}

bool Rect(const App& a, const std::string& path) {
  Canvas c(640, 100);
  Scene(c, a);
  c.Box(0, 0, 640, 100, {0, 0, 0}, 0, 0.25f);
  c.Box(14, 10, 94, 90, a.accent, 14);
  Vehicle(c, 20, 78, 0.62f, a.ground);
  DrawText(c, a.name, 110, 52, FitSize(a.name, 40, 360), {1, 1, 1}, false, 3);
  DrawText(c, a.tagline, 112, 82, FitSize(a.tagline, 20, 360), {1, 1, 1}, false, 2);
  c.Box(486, 26, 626, 74, {0.2f, 0.62f, 0.3f}, 12);
  DrawText(c, "PLAY FREE", 556, 58, 24, {1, 1, 1});
  return c.WritePng(path);
}

bool FullJpg(const App& a, const std::string& path) {
  Canvas c(1280, 720);
  Scene(c, a);
  Vehicle(c, 760, 640, 3.2f, a.accent);
  DrawText(c, a.name, 440, 250, FitSize(a.name, 110, 760), {1, 1, 1}, true, 6);
  DrawText(c, a.tagline, 440, 320, FitSize(a.tagline, 40, 760), {1, 1, 1}, true, 3);
  c.Box(260, 420, 620, 510, {0.2f, 0.62f, 0.3f}, 24);
  DrawText(c, "GET IT FREE", 440, 480, 44, {1, 1, 1});
  return c.WriteJpg(path);
}

std::string Ad(const std::string& id, const std::string& image) {
  return "    <ad>\n      <identifier>" + id + "</identifier>\n      <imagelink>" + kHost + image +
         "</imagelink>\n      <storelink>" + kStore + id + "</storelink>\n    </ad>\n";
}

std::string List() {
  std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  x += "<!-- Generated by tools/gen-houseads/gen_house_ads.cpp - do not edit; run: /tmp/gen-houseads/gen_house_ads content -->\n";
  x += "<crosspromotion>\n  <bannericonads>\n";
  for (const App& a : kApps) x += Ad(a.id, std::string("icon_") + a.key + ".png");
  x += "    <!-- this very app: never shown -->\n" + Ad(kOwnApp, "icon_harbour.png");
  x += "  </bannericonads>\n  <bannerrectads>\n";
  for (const App& a : kApps) x += Ad(a.id, std::string("rect_") + a.key + ".png");
  x += "  </bannerrectads>\n  <interstitialads>\n";
  for (const App& a : kApps) x += Ad(a.id, std::string("full_") + a.key + ".jpg");
  x += "  </interstitialads>\n</crosspromotion>\n";
  return x;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gen_house_ads CONTENT_DIR [FONT.ttf]\n");
    return 2;
  }
  const std::string out = std::string(argv[1]) + "/crosspromo";
  std::ifstream in(argc > 2 ? argv[2] : kFont, std::ios::binary);
  std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (ttf.empty() || !stbtt_InitFont(&g_font, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
    std::fprintf(stderr, "cannot read the font\n");
    return 1;
  }
  mkdir(argv[1], 0755);
  mkdir(out.c_str(), 0755);
  bool ok = true;
  for (const App& a : kApps) {
    ok = Icon(a, out + "/icon_" + a.key + ".png") && ok;
    ok = Rect(a, out + "/rect_" + a.key + ".png") && ok;
    ok = FullJpg(a, out + "/full_" + a.key + ".jpg") && ok;
  }
  std::ofstream(out + "/house_ads.xml") << List();
  if (!ok) std::fprintf(stderr, "a picture could not be written\n");
  return ok ? 0 : 1;
}

/*
 * Turns the ad presentation into rectangles, frames and text in a UI draw list, and keeps no state
 * of its own. Banners go in first and the full-screen ad after them, so it covers them. Positions
 * of banners and the close button come from the presentation; the rest of the full-screen layout
 * is worked out from the screen rectangle, with y growing upwards.
 */
#include "engine/ads/ads_draw.h"

#include <algorithm>

namespace tr {

namespace {

using render::Color;

render::Rect ToRect(const AdRect& r) { return {r.x, r.y, r.w, r.h}; }

void Text(render::UiDrawList& list, render::Font* font, const std::string& text, const render::Rect& box, float size,
          const Color& color) {
  if (!font || text.empty() || box.w <= 0 || box.h <= 0) return;
  render::TextStyle style;
  style.size = size;
  style.color = color;
  style.align = render::HAlign::Center;
  style.valign = render::VAlign::Middle;
  list.AddText(*font, text, box, style);
}

const Color kBackdrop{0.07f, 0.09f, 0.13f, 1.0f};
const Color kAccent{0.98f, 0.76f, 0.18f, 1.0f};
const Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};
const Color kMuted{0.75f, 0.78f, 0.85f, 1.0f};
const Color kStrip{0.96f, 0.95f, 0.88f, 1.0f};
const Color kStripEdge{0.35f, 0.35f, 0.32f, 1.0f};
const Color kStripText{0.15f, 0.15f, 0.15f, 1.0f};

void DrawFullScreen(const FullScreenAdPresentation& f, render::UiDrawList& list, render::Font* font) {
  const render::Rect screen = ToRect(f.screen);
  list.AddRect(screen, kBackdrop);
  // The border is 1% of the shorter side but at least 2: 7.2 on a 1280 x 720 screen.
  const float edge = std::max(2.0f, std::min(screen.w, screen.h) * 0.01f);
  list.AddFrame(screen, edge, kAccent);

  // Text scales with the shorter side, so it keeps its proportion in portrait and landscape; at
  // 720 the label size is 100.8.
  const float unit = std::min(screen.w, screen.h);
  // The three text boxes must not overlap: the label fills 50% to 70% of the height, the detail
  // 38% to 48% and the unit id 10% to 18%.
  const render::Rect labelBox{screen.x, screen.y + screen.h * 0.5f, screen.w, screen.h * 0.2f};
  Text(list, font, f.label, labelBox, unit * 0.14f, kWhite);
  const render::Rect detailBox{screen.x, screen.y + screen.h * 0.38f, screen.w, screen.h * 0.1f};
  Text(list, font, f.detail, detailBox, unit * 0.06f, kMuted);
  const render::Rect unitBox{screen.x, screen.y + screen.h * 0.1f, screen.w, screen.h * 0.08f};
  Text(list, font, f.adUnitId, unitBox, unit * 0.03f, kMuted);

  if (f.showCountdown) {
    // Shares the close button's row. Text() always centres, so this left-aligned line sets its own
    // style and repeats the checks for font and empty text.
    const render::Rect countdownBox{screen.x + edge * 4, f.closeButton.y, screen.w * 0.4f, f.closeButton.h};
    render::TextStyle style;
    style.size = unit * 0.05f;
    style.color = kAccent;
    style.align = render::HAlign::Left;
    style.valign = render::VAlign::Middle;
    if (font && !f.countdownText.empty()) list.AddText(*font, f.countdownText, countdownBox, style);

    const render::Rect bar{screen.x + edge, screen.y + edge, screen.w - 2 * edge, std::max(4.0f, unit * 0.012f)};
    list.AddRect(bar, Color(1.0f, 1.0f, 1.0f, 0.2f));
    const double total = f.durationSeconds;
    // The share already played: 12 seconds left of 30 gives 0.6. A total of 0 shows a full bar
    // instead of dividing by zero.
    const float done = total > 0 ? static_cast<float>(std::clamp(1.0 - f.countdownSeconds / total, 0.0, 1.0)) : 1.0f;
    render::ImageFill fill;
    fill.amount = done;
    list.AddImageFilled(bar, nullptr, kAccent, fill);
  }

  const render::Rect close = ToRect(f.closeButton);
  list.AddRect(close, Color(0.0f, 0.0f, 0.0f, 0.6f));
  list.AddFrame(close, 2.0f, kWhite);
  Text(list, font, "X", close, close.h * 0.6f, kWhite);
}

void DrawBanner(const BannerPresentation& b, render::UiDrawList& list, render::Font* font) {
  const render::Rect r = ToRect(b.rect);
  list.AddRect(r, kStrip);
  list.AddFrame(r, 2.0f, kStripEdge);
  // The label is 40% of the strip's height within 10 to 28: a strip 50 high gets 20, one 90 high
  // gets 28.
  Text(list, font, b.label, r, std::clamp(r.h * 0.4f, 10.0f, 28.0f), kStripText);
}

}  // namespace

void DrawAds(const AdsPresentation& ads, render::UiDrawList& list, render::Font* font) {
  for (const auto& b : ads.banners) DrawBanner(b, list, font);
  if (ads.fullScreen) DrawFullScreen(*ads.fullScreen, list, font);
}

void DrawAds(render::UiDrawList& list) {
  std::shared_ptr<render::Font> font = render::Font::Default();  // loaded once by the font cache
  // The local shared_ptr holds the font while the call below uses the raw pointer.
  DrawAds(AdNetworkSimulator::Presentation(), list, font.get());
}

}  // namespace tr

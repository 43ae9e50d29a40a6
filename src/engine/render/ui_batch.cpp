/*
 * Collects user interface shapes as vertices, indices and commands for a renderer to draw in
 * order. The public Add methods drop invisible input, call Begin to open or extend a command, and
 * then append vertices through Vertex2, which applies the current transform. Begin has to come
 * before the indices it counts, because a new command starts at the current end of the index list.
 * Shapes pile up until Clear, and later ones come after earlier ones.
 */
#include "engine/render/ui_batch.h"

#include <algorithm>
#include <cmath>

namespace tr::render {

namespace {
constexpr float kTwoPi = 6.28318530718f;
}

void UiDrawList::Clear() {
  vertices_.clear();
  indices_.clear();
  commands_.clear();
  ResetTransform();
}

// The exact comparison with the identity lets Vertex2 skip the multiplication in the common
// unrotated case.
void UiDrawList::SetTransform(const Mat3& m) {
  transform_ = m;
  identity_ = (m == Mat3(1.0f));
}

void UiDrawList::ResetTransform() {
  transform_ = Mat3(1.0f);
  identity_ = true;
}

// The caller must append exactly indexCount indices afterwards, or later commands point at the
// wrong range. Two plain rectangles and then a textured one give commands (first 0, count 12) and
// (first 12, count 6). Only the last command is compared, so drawing order is kept.
void UiDrawList::Begin(const Texture* texture, size_t indexCount) {
  if (commands_.empty() || commands_.back().texture != texture) {
    commands_.push_back({texture, static_cast<uint32_t>(indices_.size()), 0});
  }
  commands_.back().indexCount += static_cast<uint32_t>(indexCount);
}

void UiDrawList::Vertex2(Vec2 p, Vec2 uv, const Color& c) {
  // The third component is 1 so that the matrix's translation column takes effect.
  if (!identity_) p = Vec2(transform_ * Vec3(p, 1.0f));
  vertices_.push_back({Vec3(p, 0.0f), uv, c});
}

// Corners go bottom-left, bottom-right, top-right, top-left, and the two triangles share the
// diagonal from b to b + 2. The caller has already called Begin.
void UiDrawList::QuadRaw(Vec2 p0, Vec2 p1, Vec2 uv0, Vec2 uv1, const Color& c) {
  const uint32_t b = static_cast<uint32_t>(vertices_.size());
  Vertex2(p0, uv0, c);
  Vertex2({p1.x, p0.y}, {uv1.x, uv0.y}, c);
  Vertex2(p1, uv1, c);
  Vertex2({p0.x, p1.y}, {uv0.x, uv1.y}, c);
  indices_.insert(indices_.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
}

void UiDrawList::AddRect(const Rect& r, const Color& color) { AddImage(r, nullptr, color); }

void UiDrawList::AddFrame(const Rect& r, float t, const Color& color) {
  // The border is at most half the shorter side, so opposite edges do not overlap: 15 on a 100 x
  // 20 rectangle becomes 10. The side strips then have height 0 and AddImage drops them.
  t = std::min({t, r.w * 0.5f, r.h * 0.5f});
  if (t <= 0.0f) return;
  AddRect({r.x, r.y, r.w, t}, color);
  AddRect({r.x, r.yMax() - t, r.w, t}, color);
  // The sides fit between the bottom and top strips, so a translucent colour is not blended twice
  // in the corners.
  AddRect({r.x, r.y + t, t, r.h - 2 * t}, color);
  AddRect({r.xMax() - t, r.y + t, t, r.h - 2 * t}, color);
}

void UiDrawList::AddImage(const Rect& r, const Texture* texture, const Color& color, const Rect& uv) {
  // Returns before Begin, so nothing invisible leaves an empty command or splits a run of one
  // texture.
  if (r.w <= 0.0f || r.h <= 0.0f || color.a <= 0.0f) return;
  Begin(texture, 6);
  QuadRaw({r.x, r.y}, {r.xMax(), r.yMax()}, {uv.x, uv.y}, {uv.xMax(), uv.yMax()}, color);
}

void UiDrawList::AddQuad(const Vec2 (&c)[4], const Texture* texture, const Color& color, const Rect& uv) {
  if (color.a <= 0.0f) return;
  Begin(texture, 6);
  const uint32_t b = static_cast<uint32_t>(vertices_.size());
  Vertex2(c[0], {uv.x, uv.y}, color);
  Vertex2(c[1], {uv.xMax(), uv.y}, color);
  Vertex2(c[2], {uv.xMax(), uv.yMax()}, color);
  Vertex2(c[3], {uv.x, uv.yMax()}, color);
  indices_.insert(indices_.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
}

void UiDrawList::AddImageFilled(const Rect& r, const Texture* texture, const Color& color, const ImageFill& fill,
                                const Rect& uv) {
  // An infinite or NaN amount counts as 0 and draws nothing.
  const float amount = std::clamp(std::isfinite(fill.amount) ? fill.amount : 0.0f, 0.0f, 1.0f);
  if (amount <= 0.0f || r.w <= 0.0f || r.h <= 0.0f || color.a <= 0.0f) return;
  if (amount >= 1.0f) {
    AddImage(r, texture, color, uv);
    return;
  }
  if (fill.method == FillMethod::Horizontal || fill.method == FillMethod::Vertical) {
    // Rectangle and uv are cut by the same share, so the picture is cropped rather than squeezed.
    // At amount 0.25 from the right, a 200 wide rectangle keeps its last 50 pixels and the default
    // uv runs from 0.75 to 1.
    Rect q = r, t = uv;
    if (fill.method == FillMethod::Horizontal) {
      q.w = r.w * amount;
      t.w = uv.w * amount;
      if (fill.origin == 1) {
        q.x = r.xMax() - q.w;
        t.x = uv.xMax() - t.w;
      }
    } else {
      q.h = r.h * amount;
      t.h = uv.h * amount;
      if (fill.origin == 1) {
        q.y = r.yMax() - q.h;
        t.y = uv.yMax() - t.h;
      }
    }
    AddImage(q, texture, color, t);
    return;
  }
  // Radial: a fan from the centre over the swept angle, with a vertex at
  // every rectangle corner passed so the edges stay straight.
  const Vec2 c(r.x + r.w * 0.5f, r.y + r.h * 0.5f);
  const Vec2 half(r.w * 0.5f, r.h * 0.5f);
  static const float kOriginAngle[4] = {-kTwoPi / 4, 0.0f, kTwoPi / 4, kTwoPi / 2};  // bottom, right, top, left
  const float start = kOriginAngle[std::clamp(fill.origin, 0, 3)];
  const float sign = fill.clockwise ? -1.0f : 1.0f;
  const float sweep = amount * kTwoPi;
  // Follows a ray from the centre to the rectangle's edge: tx and ty are the distances to the
  // vertical and horizontal sides, and the nearer one is hit first. A ray parallel to a side gets
  // a huge distance, so the other side decides.
  auto pointAt = [&](float s) {
    const float a = start + sign * s;
    const Vec2 d(std::cos(a), std::sin(a));
    const float tx = std::abs(d.x) > 1e-6f ? half.x / std::abs(d.x) : 1e30f;
    const float ty = std::abs(d.y) > 1e-6f ? half.y / std::abs(d.y) : 1e30f;
    return c + d * std::min(tx, ty);
  };
  // Room for the start, up to four corners and the end.
  float stops[6];
  int n = 0;
  stops[n++] = 0.0f;
  // Sweep distances of the four corners.
  float corners[4];
  const Vec2 cornerDirs[4] = {{half.x, half.y}, {-half.x, half.y}, {-half.x, -half.y}, {half.x, -half.y}};
  // Turns each corner's angle into the distance swept from start, within one turn. For a square
  // filled clockwise from the bottom the corners lie at 45, 135, 225 and 315 degrees; amount 0.5
  // sweeps 180, giving stops 0, 45, 135, 180 and three triangles.
  for (int k = 0; k < 4; ++k) {
    float a = std::atan2(cornerDirs[k].y, cornerDirs[k].x) - start;
    a *= sign;
    a = std::fmod(a, kTwoPi);
    if (a < 0) a += kTwoPi;
    corners[k] = a;
  }
  std::sort(corners, corners + 4);
  // Corners exactly at either end are left out, as they would add triangles without area.
  for (float a : corners)
    if (a > 0.0f && a < sweep) stops[n++] = a;
  stops[n++] = sweep;

  Begin(texture, static_cast<size_t>(n - 1) * 3);
  auto uvOf = [&](Vec2 p) { return Vec2(uv.x + (p.x - r.x) / r.w * uv.w, uv.y + (p.y - r.y) / r.h * uv.h); };
  const uint32_t centre = static_cast<uint32_t>(vertices_.size());
  Vertex2(c, uvOf(c), color);
  for (int i = 0; i < n; ++i) {
    const Vec2 p = pointAt(stops[i]);
    Vertex2(p, uvOf(p), color);
  }
  for (int i = 0; i + 1 < n; ++i) {
    indices_.insert(indices_.end(), {centre, centre + 1 + static_cast<uint32_t>(i), centre + 2 + static_cast<uint32_t>(i)});
  }
}

void UiDrawList::AddText(Font& font, std::string_view text, const Rect& box, const TextStyle& style) {
  if (text.empty() || style.color.a <= 0.0f || style.size <= 0.0f) return;
  const Font::Atlas& atlas = font.AtlasFor(style.size);
  // Atlas measures are in its own pixel size, and k scales them to the size asked for.
  const float k = style.size / atlas.pixelSize;
  const float lineHeight = (atlas.ascent - atlas.descent + atlas.lineGap) * k;
  const float step = lineHeight * style.lineSpacing;
  const std::vector<std::string_view> lines = font.WrapLines(text, style.size, style.wrap ? box.w : 0.0f);
  // The first line counts in full and each further one adds a step: a line height of 30, spacing
  // 1.5 and three lines give 30 + 2 * 45 = 120.
  const float blockHeight = lineHeight + step * (static_cast<float>(lines.size()) - 1);
  float top = box.yMax();
  if (style.valign == VAlign::Middle) top = box.y + (box.h + blockHeight) * 0.5f;
  else if (style.valign == VAlign::Bottom) top = box.y + blockHeight;
  float baseline = top - atlas.ascent * k;

  const Texture* tex = atlas.texture.get();
  for (const std::string_view s : lines) {
    float x = box.x;
    if (style.align != HAlign::Left) {
      float w = 0;
      // NextCodepoint moves i on itself, so the loop header has no increment.
      for (size_t i = 0; i < s.size();) w += atlas.glyph(Font::NextCodepoint(s, &i)).advance;
      w *= k;
      x = style.align == HAlign::Center ? box.x + (box.w - w) * 0.5f : box.xMax() - w;
    }
    for (size_t i = 0; i < s.size();) {
      const Font::Glyph& g = atlas.glyph(Font::NextCodepoint(s, &i));
      // Glyphs without a picture still advance x below.
      if (!g.empty && g.x1 > g.x0) {
        Begin(tex, 6);
        QuadRaw({x + g.x0 * k, baseline + g.y0 * k}, {x + g.x1 * k, baseline + g.y1 * k}, {g.u0, g.v0}, {g.u1, g.v1},
                style.color);
      }
      x += g.advance * k;
    }
    baseline -= step;
  }
}

}  // namespace tr::render

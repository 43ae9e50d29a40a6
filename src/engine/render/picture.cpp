// Pictures from outside the game (house-ad downloads): the format is told by
// its signature, the size is read from the header (the engine's image-limit
// check) before anything is decoded, and only then are the pixels decoded.
#include <algorithm>
#include <climits>

#include "engine/render/resources.h"
#include "platform/render.h"

namespace tr {

namespace {

// Returns false so that a failing check can report and leave in one statement; a null error drops
// the text.
bool Refuse(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

bool IsPng(std::string_view b) { return b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8); }
// char may be signed, where the byte 0xFF reads as -1 and would not equal 0xFF; the casts compare
// plain byte values.
bool IsJpeg(std::string_view b) {
  return b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8 &&
         static_cast<unsigned char>(b[2]) == 0xFF;
}

// maxSide covers both axes, so it takes the larger limit: 800x200 gives maxSide 800 and maxPixels
// 160000. A 200x800 picture meets both and is refused by the height test in CheckPicture. Limits
// below 1 count as 1, since a negative int cast to size_t would be huge.
render::ImageLimits HeaderLimits(const PictureLimits& limits) {
  render::ImageLimits l;
  l.maxSide = std::max(1, std::max(limits.maxWidth, limits.maxHeight));
  l.maxPixels = static_cast<std::size_t>(std::max(1, limits.maxWidth)) * static_cast<std::size_t>(std::max(1, limits.maxHeight));
  return l;
}

bool CheckPicture(std::string_view bytes, const PictureLimits& limits, std::string* error) {
  if (bytes.empty()) return Refuse(error, "the picture is empty");
  // The INT_MAX test holds whatever maxBytes is, so the size still fits an int.
  if (bytes.size() > limits.maxBytes || bytes.size() > static_cast<std::size_t>(INT_MAX))
    return Refuse(error, "the picture has " + std::to_string(bytes.size()) + " bytes, more than the limit of " +
                             std::to_string(limits.maxBytes));
  if (!IsPng(bytes) && !IsJpeg(bytes)) return Refuse(error, "the picture is not a PNG or JPEG file");
  int w = 0, h = 0;
  std::string why;
  if (!render::CheckImageHeader(bytes.data(), bytes.size(), HeaderLimits(limits), &w, &h, &why))
    return Refuse(error, "the picture's header: " + why);
  if (w <= 0 || h <= 0 || w > limits.maxWidth || h > limits.maxHeight)
    return Refuse(error, "the picture is " + std::to_string(w) + "x" + std::to_string(h) + " pixels, over the limit of " +
                             std::to_string(limits.maxWidth) + "x" + std::to_string(limits.maxHeight));
  return true;
}

}  // namespace

std::shared_ptr<render::Texture> DecodePicture(std::string_view bytes, const PictureLimits& limits,
                                               std::string* error) {
  if (!CheckPicture(bytes, limits, error)) return nullptr;
  render::Image image;
  std::string why;
  if (!render::DecodeImage(bytes.data(), bytes.size(), &image, &why, HeaderLimits(limits))) {
    Refuse(error, "the picture does not decode: " + why);
    return nullptr;
  }
  auto texture = std::make_shared<render::Texture>(std::move(image), false);
  // Clamping keeps filtering at one edge from mixing in colours of the opposite edge.
  texture->wrap = render::TextureWrap::Clamp;
  return texture;
}

// A null texture counts as 0x0, so a caller that divides by the size must test for it.
Vec2 TextureSize(const render::Texture* texture) {
  if (!texture) return Vec2(0.0f);
  return Vec2(static_cast<float>(texture->width()), static_cast<float>(texture->height()));
}

}  // namespace tr

/*
 * Reads, checks and writes pictures, and tracks the ids that tie CPU-side resources to their GPU
 * copies. Bytes pass through CheckImageHeader before DecodeImage hands them to stb_image, and
 * LoadImageFile and the Texture factories build on that path. A failing step returns false or
 * nullptr and passes its reason up through the optional error string. Creating a GpuResource takes
 * the next id, and destroying it puts that id on a shared list until TakeReleasedResources
 * collects it. Texture changes bump the version, which tells a renderer that its copy is old.
 */
#include "engine/render/resources.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <stb_image.h>
#include <stb_image_write.h>

namespace tr::render {

namespace {

// Ids start at 1 and only count up, so a new resource does not take over the id of a destroyed
// one. Neither this counter nor the released list takes a lock, so resources have to be created
// and destroyed on one thread.
uint64_t g_nextResourceId = 1;
// Never destroyed: cached resources in other statics are released after it would be.
std::vector<uint64_t>& ReleasedIds() {
  static auto* ids = new std::vector<uint64_t>();
  return *ids;
}

void Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
}

uint8_t ToByte(float v) {
  v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

}  // namespace

Image Image::Filled(int width, int height, Color c) {
  Image img;
  if (width <= 0 || height <= 0) return img;
  img.width = width;
  img.height = height;
  // The cast comes first so the whole product is worked out in size_t rather than int.
  img.pixels.resize(static_cast<size_t>(width) * height * 4);
  const uint8_t px[4] = {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
  for (size_t i = 0; i < img.pixels.size(); i += 4)
    for (int k = 0; k < 4; ++k) img.pixels[i + k] = px[k];
  return img;
}

// Outside the picture the result is transparent black. Inside, rows follow one another without
// padding: at width 4, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
glm::u8vec4 Image::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return glm::u8vec4(0);
  const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
  return glm::u8vec4(p[0], p[1], p[2], p[3]);
}

namespace {

// Each byte is widened before its shift, since a uint8_t would be promoted to int and a high first
// byte would land in the sign bit. Bytes 0, 0, 1, 2 give 258.
uint32_t ReadBigEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Every PNG chunk must lie inside the data; stb_image believes a chunk's
// length and reserves room for it before reading it.
bool CheckPngChunks(const uint8_t* bytes, size_t size, std::string* error) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size < 8 || std::memcmp(bytes, kSignature, 8) != 0) return true;  // not a PNG
  size_t pos = 8;
  while (pos < size) {
    // A chunk takes 12 bytes besides its data: length, type and checksum, 4 each. The subtraction
    // cannot wrap because the loop keeps pos below size.
    if (size - pos < 12) {
      Fail(error, "PNG is cut short at byte " + std::to_string(pos));
      return false;
    }
    const uint64_t length = ReadBigEndian32(bytes + pos);
    const std::string type(reinterpret_cast<const char*>(bytes + pos + 4), 4);
    // Comparing with what is left, rather than adding length to pos, keeps a huge length from
    // overflowing. With 100 bytes and pos 8, up to 80 data bytes fit.
    if (length > size - pos - 12) {
      Fail(error, "PNG chunk at byte " + std::to_string(pos) + " claims " + std::to_string(length) +
                      " bytes, more than the file holds");
      return false;
    }
    pos += 12 + static_cast<size_t>(length);
    // Bytes after the end chunk are not looked at.
    if (type == "IEND") return true;
  }
  Fail(error, "PNG has no end chunk");
  return false;
}

// stb_image also reads PNM, PSD, HDR and PIC, which the game never ships;
// their decoders are refused by signature (the 16-bit PNM one reads past a
// short file).
const char* UnsupportedFormat(const uint8_t* bytes, size_t size) {
  auto starts = [&](const char* magic, size_t n) { return size >= n && std::memcmp(bytes, magic, n) == 0; };
  if (size >= 2 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '6')) return "PNM";
  if (starts("8BPS", 4)) return "PSD";
  if (starts("#?RADIANCE", 10) || starts("#?RGBE", 6)) return "HDR";
  if (starts("\x53\x80\xF6\x34", 4)) return "PIC";
  return nullptr;
}

}  // namespace

bool CheckImageHeader(const void* data, size_t size, const ImageLimits& limits, int* width, int* height,
                      std::string* error) {
  if (!data || size == 0) {
    Fail(error, "image data is empty");
    return false;
  }
  // stb_image takes the length as an int, so a larger size would not survive the casts below.
  if (size > static_cast<size_t>(INT32_MAX)) {
    Fail(error, "image data is too large");
    return false;
  }
  int w = 0, h = 0, comp = 0;
  const auto* bytes = static_cast<const stbi_uc*>(data);
  // Runs before the first stb_image call, so the refused formats do not reach even its header
  // reader.
  if (const char* format = UnsupportedFormat(bytes, size)) {
    Fail(error, std::string(format) + " images are not supported (PNG, JPEG, BMP, TGA or GIF)");
    return false;
  }
  if (!stbi_info_from_memory(bytes, static_cast<int>(size), &w, &h, &comp)) {
    Fail(error, std::string("not a readable image: ") + stbi_failure_reason());
    return false;
  }
  // The product is taken in 64 bits. Under the default limits 8192 x 2048 just passes, while 8192
  // x 4096 has sides that fit but too many pixels.
  if (w <= 0 || h <= 0 || w > limits.maxSide || h > limits.maxSide ||
      static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > limits.maxPixels) {
    Fail(error, "image size " + std::to_string(w) + "x" + std::to_string(h) + " is over the limit (" +
                    std::to_string(limits.maxSide) + " pixels a side, " + std::to_string(limits.maxPixels) +
                    " pixels in all)");
    return false;
  }
  if (!CheckPngChunks(bytes, size, error)) return false;
  if (width) *width = w;
  if (height) *height = h;
  return true;
}

bool DecodeImage(const void* data, size_t size, Image* out, std::string* error, const ImageLimits& limits) {
  int w = 0, h = 0, comp = 0;
  if (!CheckImageHeader(data, size, limits, &w, &h, error)) return false;
  const auto* bytes = static_cast<const stbi_uc*>(data);
  const int headerW = w, headerH = h;
  // The last argument asks for four channels whatever the file holds; comp receives the file's own
  // count and is not used.
  stbi_uc* pixels = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &comp, 4);
  if (!pixels) {
    Fail(error, std::string("image decoding failed: ") + stbi_failure_reason());
    return false;
  }
  if (w != headerW || h != headerH) {  // the header said one size, the decoder found another
    stbi_image_free(pixels);
    Fail(error, "image size differs from its header");
    return false;
  }
  Image img;
  img.width = w;
  img.height = h;
  img.pixels.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
  stbi_image_free(pixels);
  *out = std::move(img);
  return true;
}

bool LoadImageFile(const std::string& path, Image* out, std::string* error, const ImageLimits& limits) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Fail(error, "cannot open image file " + path);
    return false;
  }
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string why;
  // The reason goes into a local string first so the path can be put in front of it. An empty file
  // also ends here, refused by the header check.
  if (!DecodeImage(bytes.data(), bytes.size(), out, &why, limits)) {
    Fail(error, path + ": " + why);
    return false;
  }
  return true;
}

bool WritePng(const std::string& path, const Image& image, std::string* error) {
  // The encoder reads width * height * 4 bytes, so the buffer must hold exactly that. This also
  // turns away an image whose pixels were released but whose size remains.
  if (image.empty() || image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4) {
    Fail(error, "no image to write");
    return false;
  }
  const std::string tmp = path + ".tmp";
  if (!stbi_write_png(tmp.c_str(), image.width, image.height, 4, image.pixels.data(), image.width * 4)) {
    std::remove(tmp.c_str());
    Fail(error, "cannot write " + tmp);
    return false;
  }
  std::error_code ec;
  // The temporary file sits next to the target, so the rename stays within one folder. The
  // error_code form reports failure without throwing, which lets the temporary file be removed.
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::remove(tmp.c_str());
    Fail(error, "cannot replace " + path + ": " + ec.message());
    return false;
  }
  return true;
}

GpuResource::GpuResource() : id_(g_nextResourceId++) {}
GpuResource::~GpuResource() { ReleasedIds().push_back(id_); }

std::vector<uint64_t> TakeReleasedResources() {
  std::vector<uint64_t> out;
  // Swapping empties the shared list in the same step, so each id is handed out once.
  out.swap(ReleasedIds());
  return out;
}

Texture::Texture(Image image, bool withMipmaps) : mipmaps(withMipmaps) { SetImage(std::move(image)); }

std::shared_ptr<Texture> Texture::Load(const std::string& path, std::string* error) {
  Image img;
  if (!LoadImageFile(path, &img, error)) return nullptr;
  auto t = std::make_shared<Texture>(std::move(img));
  t->name = path;
  return t;
}

std::shared_ptr<Texture> Texture::Decode(const void* data, size_t size, std::string* error) {
  Image img;
  if (!DecodeImage(data, size, &img, error)) return nullptr;
  return std::make_shared<Texture>(std::move(img));
}

std::shared_ptr<Texture> Texture::CreateRenderTarget(int width, int height) {
  // The default constructor is private, which make_shared cannot reach, hence the plain new.
  std::shared_ptr<Texture> t(new Texture());
  t->renderTarget_ = true;
  t->mipmaps = false;
  t->wrap = TextureWrap::Clamp;
  t->Resize(width, height);
  return t;
}

// Swapping with an empty vector gives the memory back, where clear() would keep the capacity. The
// version stays as it is: a bump would ask for an upload from pixels that are gone.
void Texture::ReleasePixels() { std::vector<uint8_t>().swap(image_.pixels); }

// The size is copied out of the image, and the texture stops being a render target even if it was
// created as one.
void Texture::SetImage(Image image) {
  image_ = std::move(image);
  width_ = image_.width;
  height_ = image_.height;
  renderTarget_ = false;
  MarkChanged();
}

// Sizes are clamped to 1..kMaxImageSide, so 0 becomes 1 and 10000 becomes 8192. Only the recorded
// size and the version change, not image_.
void Texture::Resize(int width, int height) {
  width_ = width < 1 ? 1 : (width > kMaxImageSide ? kMaxImageSide : width);
  height_ = height < 1 ? 1 : (height > kMaxImageSide ? kMaxImageSide : height);
  MarkChanged();
}

}  // namespace tr::render

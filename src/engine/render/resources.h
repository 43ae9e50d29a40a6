#pragma once
// CPU-side render resources: images, textures, meshes and materials.
// The GL renderer uploads them on first use and again after MarkChanged();
// the null renderer never touches the GPU.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace tr::render {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat3 = glm::mat3;
using Mat4 = glm::mat4;
using Color = glm::vec4;

// An axis-aligned rectangle; y grows upwards (x, y is the bottom-left corner).
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  float xMax() const { return x + w; }
  float yMax() const { return y + h; }
  bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
};

// 8-bit RGBA pixels, rows from top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  bool empty() const { return width <= 0 || height <= 0; }
  static Image Filled(int width, int height, Color c);
  // Pixel at (x, y), y counted from the top row.
  glm::u8vec4 at(int x, int y) const;
};

// Largest width or height accepted from an image file, and the most pixels
// (64 MiB of RGBA) in one.
constexpr int kMaxImageSide = 8192;
constexpr size_t kMaxImagePixels = size_t{4096} * 4096;

// Size limits for pictures from files or the network (textures, heightmaps,
// downloaded pictures), checked on the header before anything is decoded.
struct ImageLimits {
  int maxSide = kMaxImageSide;
  size_t maxPixels = kMaxImagePixels;
};

// Reads an image's size from its header (and, for PNG, checks that every
// chunk lies inside the data, so a damaged length cannot make the decoder
// reserve gigabytes). False with a reason when unreadable or over the limits.
bool CheckImageHeader(const void* data, size_t size, const ImageLimits& limits, int* width, int* height,
                      std::string* error = nullptr);

// Decodes PNG, JPEG, BMP, TGA or GIF bytes into RGBA. Damaged or oversized
// input gives false and a reason; *out is then left unchanged.
bool DecodeImage(const void* data, size_t size, Image* out, std::string* error = nullptr, const ImageLimits& limits = {});
bool LoadImageFile(const std::string& path, Image* out, std::string* error = nullptr, const ImageLimits& limits = {});
// Writes a PNG through a temporary file and a rename, so a failure never
// leaves a half-written file at path.
bool WritePng(const std::string& path, const Image& image, std::string* error = nullptr);

// Base of everything the GL renderer caches on the GPU. Destroying it queues
// its id so the renderer frees the GPU copy at its next frame.
class GpuResource {
 public:
  GpuResource();
  virtual ~GpuResource();
  GpuResource(const GpuResource&) = delete;
  GpuResource& operator=(const GpuResource&) = delete;

  uint64_t resourceId() const { return id_; }
  // Bumped by MarkChanged(); the renderer re-uploads when it differs.
  uint64_t version() const { return version_; }
  void MarkChanged() { ++version_; }

 private:
  uint64_t id_;
  uint64_t version_ = 1;
};

// Ids of resources destroyed since the last call (main thread only).
std::vector<uint64_t> TakeReleasedResources();

enum class TextureFilter { Linear, Nearest };
enum class TextureWrap { Clamp, Repeat };

class Texture : public GpuResource {
 public:
  explicit Texture(Image image, bool mipmaps = true);
  static std::shared_ptr<Texture> Load(const std::string& path, std::string* error = nullptr);
  static std::shared_ptr<Texture> Decode(const void* data, size_t size, std::string* error = nullptr);
  // A camera target of the given size; its pixels live on the GPU only.
  static std::shared_ptr<Texture> CreateRenderTarget(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  bool isRenderTarget() const { return renderTarget_; }
  const Image& image() const { return image_; }
  void SetImage(Image image);
  // Frees the pixels once the GPU holds them (the window's renderer does so
  // after uploading); the size stays.
  void ReleasePixels();
  // Resizes a render target (its contents are lost).
  void Resize(int width, int height);

  TextureFilter filter = TextureFilter::Linear;
  TextureWrap wrap = TextureWrap::Repeat;
  bool mipmaps = true;
  // White everywhere with the picture in alpha (font atlases): the GPU keeps
  // one byte per pixel and samples it as (1, 1, 1, alpha).
  bool alphaOnly = false;
  std::string name;

 private:
  Texture() = default;
  Image image_;
  int width_ = 0;
  int height_ = 0;
  bool renderTarget_ = false;
};

struct Vertex {
  Vec3 position{0.0f};
  Vec3 normal{0.0f, 1.0f, 0.0f};
  Vec2 uv{0.0f};
  Color color{1.0f};  // multiplies the material's colour
};

// Triangle list. Winding: cross(b - a, c - a) points out of the front face.
class Mesh : public GpuResource {
 public:
  Mesh() = default;
  Mesh(std::vector<Vertex> vertices, std::vector<uint32_t> indices);
  // Takes the data; the new mesh is a new GPU resource with its own id.
  Mesh(Mesh&& other) noexcept
      : vertices(std::move(other.vertices)), indices(std::move(other.indices)), name(std::move(other.name)),
        boundsMin(other.boundsMin), boundsMax(other.boundsMax), releasedTriangles_(other.releasedTriangles_) {}

  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
  std::string name;

  // Bounds in mesh space, refreshed by RecalculateBounds().
  Vec3 boundsMin{0.0f};
  Vec3 boundsMax{0.0f};
  Vec3 boundsCenter() const { return (boundsMin + boundsMax) * 0.5f; }
  float boundsRadius() const { return glm::length(boundsMax - boundsMin) * 0.5f; }

  void RecalculateBounds();
  // Smooth normals from the triangles (area weighted).
  void RecalculateNormals();
  size_t triangleCount() const { return indices.empty() ? releasedTriangles_ : indices.size() / 3; }
  // True when every index is in range and the count is a multiple of 3.
  bool Valid() const;
  // Frees the vertices and indices once the GPU holds them (the window's
  // renderer does so after uploading); bounds and triangleCount() stay.
  void ReleaseCpuCopy();

 private:
  size_t releasedTriangles_ = 0;
};

// Primitive meshes, centred on the origin (the capsule and cylinder stand on y).
std::shared_ptr<Mesh> CreateBox(Vec3 size = Vec3(1.0f));
std::shared_ptr<Mesh> CreateCylinder(float radius = 0.5f, float height = 2.0f, int segments = 24);
std::shared_ptr<Mesh> CreateSphere(float radius = 0.5f, int segments = 24, int rings = 16);
std::shared_ptr<Mesh> CreateCapsule(float radius = 0.5f, float height = 2.0f, int segments = 24, int rings = 8);
// A flat plane in x/z facing +y, divided into subdivisions x subdivisions cells.
std::shared_ptr<Mesh> CreatePlane(float width = 10.0f, float depth = 10.0f, int subdivisions = 1);
// A single quad in x/y facing -z (towards a default camera), 1 x 1.
std::shared_ptr<Mesh> CreateQuad();
// Terrain from a grid of heights (row-major, columns along x, rows along z).
// size.x and size.z span the grid; heights are multiplied by size.y. The
// corner of row 0 / column 0 is at the origin.
std::shared_ptr<Mesh> CreateHeightfield(const std::vector<float>& heights, int columns, int rows, Vec3 size);

// Shared primitive by name: "Box" (or "Cube"), "Cylinder", "Sphere",
// "Capsule", "Plane", "Quad". nullptr for any other name.
std::shared_ptr<Mesh> PrimitiveMesh(const std::string& name);
// The same shape with far fewer sides, for copies seen from afar: "Sphere"
// (12 x 8), "Cylinder" (8 sides), "Capsule"; nullptr for the others (a box is
// as coarse as it gets) and for any other name.
std::shared_ptr<Mesh> CoarsePrimitiveMesh(const std::string& name);

// Meshes from data files: Wavefront OBJ (v, vt, vn, f; polygons are fanned;
// converted from OBJ's right-handed axes by mirroring x) or our JSON form
// {"positions":[x,y,z,...], "normals":[...], "uvs":[u,v,...], "indices":[...]}.
// A JSON terrain instead holds {"heightfield": {"size": [x, y, z], and either
// "columns", "rows", "heights": [...] (0..1, row-major) or "image": a
// greyscale PNG next to the file (brightness is height)}}.
// Damaged input gives nullptr and a reason.
std::shared_ptr<Mesh> ParseObj(const std::string& text, std::string* error = nullptr);
// baseDir: the folder of the file, for a heightfield image.
std::shared_ptr<Mesh> ParseMeshJson(const std::string& text, std::string* error = nullptr,
                                    const std::string& baseDir = "");
// Largest heightfield grid side.
constexpr int kMaxHeightfieldSide = 2049;
// By extension: ".obj" or ".json"; a primitive name also works ("Box").
std::shared_ptr<Mesh> LoadMesh(const std::string& path, std::string* error = nullptr);

// A simple lit material.
struct Material {
  Color color{1.0f};
  std::shared_ptr<Texture> texture;
  Vec2 textureScale{1.0f, 1.0f};
  Vec2 textureOffset{0.0f, 0.0f};
  // Added after lighting (lamps, lit windows); not affected by the sun or shadows.
  Color emissive{0.0f, 0.0f, 0.0f, 1.0f};
  // Blended by colour alpha, drawn after opaque geometry, back to front.
  bool transparent = false;
  // Ignores the sun and ambient light (the colour is the final colour).
  bool unlit = false;
  bool doubleSided = false;
  bool fog = true;
  // Above 0: fragments whose alpha is below it are not drawn (cut-outs).
  float alphaCutoff = 0.0f;
  // Ground close up: splat holds the ground's kinds over the texture's area (r road,
  // g grass, b rock, a mud; what they leave of 1 is sand), detail one tiling
  // pattern per kind in the same channels, repeated every detailTile metres of
  // the world and blended by the kinds. Both needed; drawn as the renderer's
  // ground detail setting allows.
  std::shared_ptr<Texture> splat;
  std::shared_ptr<Texture> detail;
  float detailTile = 4.0f;
  // Open water: moving ripples, the sky mirrored at a grazing view, the sun's glint.
  bool water = false;
};

}  // namespace tr::render

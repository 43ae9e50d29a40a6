// glTF 2.0 models through tinygltf. tinygltf reads the container and the
// JSON; everything it hands back is checked here before use: accessor,
// buffer-view and buffer bounds, component types, counts against the
// engine's limits, index ranges, the node graph (no cycles, no node with two
// parents, bounded depth). Images go through the engine's own decoder and
// its size limits; external files must sit in the model's folder.
#include "engine/render/model.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include <glm/gtx/matrix_decompose.hpp>

namespace tr::render {

namespace {

// Thrown by Fail and turned into the caller's error text by ParseModel. It does not derive from
// std::exception, so it needs its own catch clause there, and Fail may be called only from code
// that runs under that try block. The tinygltf callbacks below report through their err string and
// a false return instead.
struct LoadFailure {
  std::string what;
};

[[noreturn]] void Fail(const std::string& what) { throw LoadFailure{what}; }

// JSON nesting deeper than this is refused before parsing (tinygltf turns
// extras into values recursively).
constexpr int kMaxJsonDepth = 64;

// Scans the raw text once, without parsing it, and counts open braces and brackets. Brackets
// inside string literals are skipped, so a name such as "a[[[" adds no depth. Malformed JSON is
// not detected here; that is left to the parser.
bool JsonDepthOk(const char* s, size_t n) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < n; ++i) {
    const char c = s[i];
    if (inString) {
      // Skips the character after a backslash, so an escaped quote does not end the string.
      // Without this, the text after \" would be read as structure and its brackets counted.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > kMaxJsonDepth) return false;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return true;
}

// Builds the value byte by byte, least significant first, as the container stores it, so neither
// the host's byte order nor the alignment of p matters. The caller must have checked that four
// bytes are there.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The binary container: header, JSON chunk, optional BIN chunk, all inside the data.
void CheckGlb(const uint8_t* d, size_t size, size_t* jsonOffset, size_t* jsonSize) {
  // 20 bytes are the 12-byte file header plus the 8-byte header of the first chunk. The fixed
  // reads up to offset 19 below rely on this test. The magic at offset 0 has already been compared
  // by ParseModel.
  if (size < 20) Fail("truncated binary glTF (" + std::to_string(size) + " bytes)");
  if (ReadU32(d + 4) != 2) Fail("binary glTF version " + std::to_string(ReadU32(d + 4)) + " (only 2 is read)");
  const uint64_t length = ReadU32(d + 8);
  if (length != size) Fail("binary glTF says " + std::to_string(length) + " bytes, the file has " + std::to_string(size));
  const uint64_t json = ReadU32(d + 12);
  if (ReadU32(d + 16) != 0x4E4F534Au) Fail("the first chunk of a binary glTF must be JSON");
  // The sizes are held in 64 bits so that the sum cannot wrap: a chunk length of 0xFFFFFFFF gives
  // 4294967315 here, where 32-bit arithmetic would give 19 and pass.
  if (json == 0 || 20 + json > size) Fail("the JSON chunk runs past the end of the file");
  const uint64_t next = 20 + json;
  // A file that ends exactly with its JSON chunk has no BIN chunk, which is allowed. With 100
  // bytes of JSON, next is 120: a 120-byte file stops here, while a 124-byte file fails because a
  // chunk header needs 8 bytes.
  if (next < size) {
    if (next + 8 > size) Fail("truncated BIN chunk header");
    const uint64_t bin = ReadU32(d + next);
    if (ReadU32(d + next + 4) != 0x004E4942u) Fail("the second chunk of a binary glTF must be BIN");
    if (next + 8 + bin > size) Fail("the BIN chunk runs past the end of the file");
  }
  *jsonOffset = 20;
  *jsonSize = static_cast<size_t>(json);
}

// External files: only plain names inside the model's folder, size-limited.
struct FsGuard {
  // Handed to the file callbacks as their user pointer. It has no trailing slash, since
  // GuardedExists adds one itself. An empty string turns external files off altogether.
  std::string baseDir;
};

bool GuardedExists(const std::string& path, void* user) {
  const auto* g = static_cast<FsGuard*>(user);
  // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
  // added slash keeps a folder "models" from matching "models2/a.bin". Any ".." in the path is
  // refused, even inside a file name such as "a..b.png".
  if (g->baseDir.empty() || path.rfind(g->baseDir + "/", 0) != 0 || path.find("..") != std::string::npos) return false;
  std::ifstream in(path, std::ios::binary);
  return static_cast<bool>(in);
}

std::string GuardedExpand(const std::string& path, void*) { return path; }

// Repeats the folder test itself, so the read does not depend on the caller having asked
// GuardedExists first. An existing file of zero bytes succeeds and leaves out empty.
bool GuardedRead(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
  if (!GuardedExists(path, user)) {
    if (err) *err += "external file '" + path + "' is missing or outside the model's folder\n";
    return false;
  }
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  // The stream was opened at its end, so the position is the file size; tellg gives -1 on failure,
  // which the next test catches before the cast to an unsigned type. The size is checked before
  // out is resized, so an oversized file costs no memory.
  const std::streamoff n = in.tellg();
  if (n < 0 || static_cast<uint64_t>(n) > kMaxModelFileBytes) {
    if (err) *err += "external file '" + path + "' is too large\n";
    return false;
  }
  in.seekg(0);
  out->resize(static_cast<size_t>(n));
  if (n > 0 && !in.read(reinterpret_cast<char*>(out->data()), n)) {
    if (err) *err += "cannot read '" + path + "'\n";
    return false;
  }
  return true;
}

bool RefuseWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err) *err = "writing is not supported";
  return false;
}

// Replaces tinygltf's image loader, so that the bytes go through DecodeImage. The result is
// written in one fixed layout, four components of 8 bits, which TextureOf checks for again before
// it builds a texture.
bool DecodeModelImage(tinygltf::Image* image, const int, std::string* err, std::string*, int, int,
                      const unsigned char* bytes, int size, void*) {
  Image img;
  std::string why;
  // size is signed, so it must be known to be positive before the cast. When it is not,
  // DecodeImage is not called, why stays empty and the message says "empty".
  if (size <= 0 || !DecodeImage(bytes, static_cast<size_t>(size), &img, &why)) {
    if (err) *err += "image: " + (why.empty() ? std::string("empty") : why) + "\n";
    return false;
  }
  image->width = img.width;
  image->height = img.height;
  image->component = 4;
  image->bits = 8;
  image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
  image->image = std::move(img.pixels);
  return true;
}

// Matrix types give 0, as does anything unknown. Access calls this after testing the type against
// its caller's list, so a new entry in such a list needs a case here too.
int ComponentCount(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    default: return 0;
  }
}

// Both the bounds check in Access and the address arithmetic in View::Component use this size, so
// the two agree on how far an element reaches.
int ComponentBytes(int componentType) {
  switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;
  }
}

// A checked view of one accessor's elements.
struct View {
  // Points into a buffer owned by the tinygltf model, so a View must not outlive that model. Null
  // marks an absent optional attribute, and ConvertPrimitive tests for it before reading.
  const uint8_t* base = nullptr;
  size_t count = 0;
  size_t stride = 0;
  int componentType = 0;
  int components = 0;
  bool normalized = false;

  // Does no bounds check: i must be below count and c below components, the range Access has
  // verified. Multi-byte values are copied with memcpy because accessor offsets and strides are
  // not checked for alignment.
  double Component(size_t i, int c) const {
    const uint8_t* p = base + i * stride + static_cast<size_t>(c) * ComponentBytes(componentType);
    switch (componentType) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float f;
        std::memcpy(&f, p, 4);
        // NaN and infinity become 0 here, so positions, normals and colours read from float
        // accessors start out finite.
        return std::isfinite(f) ? f : 0.0;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? *p / 255.0 : *p;
      case TINYGLTF_COMPONENT_TYPE_BYTE: {
        const auto v = static_cast<int8_t>(*p);
        // The signed range is lopsided: -128 / 127 is about -1.008, so the result is clamped to
        // -1. The 16-bit case below does the same for -32768.
        return normalized ? std::max(v / 127.0, -1.0) : v;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return normalized ? v / 65535.0 : v;
      }
      case TINYGLTF_COMPONENT_TYPE_SHORT: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return normalized ? std::max(v / 32767.0, -1.0) : v;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
      }
      default: return 0.0;
    }
  }
};

// Resolves accessor, buffer view and buffer in turn, and fails on the first index or property that
// does not fit. maxCount is the caller's limit, either a remaining budget or the vertex count. The
// View returned has at least one element.
View Access(const tinygltf::Model& m, int index, const char* what, std::initializer_list<int> types,
            std::initializer_list<int> componentTypes, size_t maxCount) {
  const std::string w = std::string(what) + " accessor " + std::to_string(index);
  if (index < 0 || static_cast<size_t>(index) >= m.accessors.size()) Fail(w + " does not exist");
  const tinygltf::Accessor& a = m.accessors[static_cast<size_t>(index)];
  if (a.sparse.isSparse) Fail(w + ": sparse accessors are not supported");
  if (std::find(types.begin(), types.end(), a.type) == types.end()) Fail(w + " has the wrong element type");
  if (std::find(componentTypes.begin(), componentTypes.end(), a.componentType) == componentTypes.end())
    Fail(w + " has the wrong component type");
  // Refusing zero elements also matters below, where a.count - 1 would wrap around.
  if (a.count == 0 || a.count > maxCount) Fail(w + " has " + std::to_string(a.count) + " elements (at most " + std::to_string(maxCount) + ")");
  if (a.bufferView < 0 || static_cast<size_t>(a.bufferView) >= m.bufferViews.size()) Fail(w + " has no buffer view");
  const tinygltf::BufferView& bv = m.bufferViews[static_cast<size_t>(a.bufferView)];
  if (bv.buffer < 0 || static_cast<size_t>(bv.buffer) >= m.buffers.size()) Fail(w + ": its buffer view has no buffer");
  const tinygltf::Buffer& b = m.buffers[static_cast<size_t>(bv.buffer)];
  View v;
  v.componentType = a.componentType;
  v.components = ComponentCount(a.type);
  v.normalized = a.normalized;
  v.count = a.count;
  const uint64_t elem = static_cast<uint64_t>(v.components) * ComponentBytes(a.componentType);
  // A stride of 0 in the file means tightly packed, so the element size is used: 12 bytes for a
  // VEC3 of floats. A larger stride interleaves several attributes in one buffer view.
  v.stride = bv.byteStride ? bv.byteStride : static_cast<size_t>(elem);
  if (v.stride < elem || v.stride > 252) Fail(w + " has a bad byte stride");
  const uint64_t viewEnd = static_cast<uint64_t>(bv.byteOffset) + bv.byteLength;
  if (bv.byteOffset > b.data.size() || viewEnd > b.data.size()) Fail(w + ": its buffer view lies outside the buffer");
  // count <= maxCount and stride <= 252 keep this product far from overflowing.
  const uint64_t need = static_cast<uint64_t>(a.byteOffset) + static_cast<uint64_t>(v.stride) * (a.count - 1) + elem;
  // The last element needs its own bytes but not a full stride after it. Three float VEC3 elements
  // at stride 32 need 2 * 32 + 12 = 76 bytes, not 96; demanding 96 would refuse interleaved data
  // that ends with its last attribute.
  if (a.byteOffset > bv.byteLength || need > bv.byteLength) Fail(w + " reads past the end of its buffer view");
  v.base = b.data.data() + bv.byteOffset + a.byteOffset;
  return v;
}

// Lists component types only. Whether integers are scaled depends on the accessor's normalized
// flag, which Component applies.
constexpr std::initializer_list<int> kFloatOrNormalized = {
    TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
    TINYGLTF_COMPONENT_TYPE_BYTE, TINYGLTF_COMPONENT_TYPE_SHORT};

// Replaces the fallback component by component, so a short array or a value that is not finite
// keeps the fallback in that place. A three-element emissive factor therefore keeps the fallback's
// alpha. Values are not clamped.
Color Factor(const std::vector<double>& f, Color fallback) {
  Color c = fallback;
  for (size_t i = 0; i < f.size() && i < 4; ++i)
    if (std::isfinite(f[i])) c[static_cast<int>(i)] = static_cast<float>(f[i]);
  return c;
}

// The cache is indexed by image, not by texture, so two glTF textures with the same source share
// one Texture. It must have one slot per image, as Convert sets it up. An unusable reference gives
// null rather than a failed load, and the material then has no texture.
std::shared_ptr<Texture> TextureOf(const tinygltf::Model& m, int textureIndex,
                                   std::vector<std::shared_ptr<Texture>>& cache) {
  if (textureIndex < 0 || static_cast<size_t>(textureIndex) >= m.textures.size()) return nullptr;
  const int src = m.textures[static_cast<size_t>(textureIndex)].source;
  if (src < 0 || static_cast<size_t>(src) >= m.images.size()) return nullptr;
  auto& slot = cache[static_cast<size_t>(src)];
  if (!slot) {
    const tinygltf::Image& im = m.images[static_cast<size_t>(src)];
    if (im.width <= 0 || im.height <= 0 || im.width > kMaxImageSide || im.height > kMaxImageSide || im.component != 4 ||
        im.bits != 8 || im.image.size() != static_cast<size_t>(im.width) * im.height * 4)
      return nullptr;
    Image img;
    img.width = im.width;
    img.height = im.height;
    img.pixels = im.image;
    slot = std::make_shared<Texture>(std::move(img));
    slot->name = im.name;
  }
  return slot;
}

std::shared_ptr<Material> ConvertMaterial(const tinygltf::Model& m, const tinygltf::Material& src,
                                          std::vector<std::shared_ptr<Texture>>& textures) {
  auto mat = std::make_shared<Material>();
  const auto& pbr = src.pbrMetallicRoughness;
  mat->color = Factor(pbr.baseColorFactor, Color(1.0f));
  mat->texture = TextureOf(m, pbr.baseColorTexture.index, textures);
  Color e = Factor(src.emissiveFactor, Color(0.0f, 0.0f, 0.0f, 1.0f));
  if (auto it = src.extensions.find("KHR_materials_emissive_strength"); it != src.extensions.end()) {
    const tinygltf::Value& s = it->second.Get("emissiveStrength");
    // The finite test comes before the clamp because clamping NaN would still give NaN. The
    // strength scales the colour but not its alpha.
    if (s.IsNumber() && std::isfinite(s.GetNumberAsDouble()))
      e = Color(Vec3(e) * static_cast<float>(std::clamp(s.GetNumberAsDouble(), 0.0, 100.0)), 1.0f);
  }
  e.a = 1.0f;
  mat->emissive = e;
  mat->unlit = src.extensions.count("KHR_materials_unlit") > 0;
  mat->doubleSided = src.doubleSided;
  if (src.alphaMode == "BLEND") {
    mat->transparent = true;
  } else if (src.alphaMode == "MASK") {
    // The clamp keeps the cutoff within 0 to 1, and 0.5, glTF's own default, stands in for a value
    // that is not finite.
    mat->alphaCutoff = std::isfinite(src.alphaCutoff) ? static_cast<float>(std::clamp(src.alphaCutoff, 0.0, 1.0)) : 0.5f;
  }
  return mat;
}

// Builds one engine mesh from one primitive. The two budgets are shared by the whole model: Access
// or the checks here refuse a count above what is left, so the subtractions cannot wrap below
// zero.
std::shared_ptr<Mesh> ConvertPrimitive(const tinygltf::Model& m, const tinygltf::Primitive& p, size_t* vertexBudget,
                                       size_t* indexBudget, const std::string& what) {
  // tinygltf leaves mode at -1 when the file gives none, and glTF's default is triangles.
  if (p.mode != -1 && p.mode != TINYGLTF_MODE_TRIANGLES) Fail(what + ": only triangle lists are supported");
  auto pos = p.attributes.find("POSITION");
  if (pos == p.attributes.end()) Fail(what + " has no POSITION");
  const View P = Access(m, pos->second, "POSITION", {TINYGLTF_TYPE_VEC3}, {TINYGLTF_COMPONENT_TYPE_FLOAT}, *vertexBudget);
  const size_t n = P.count;
  // An absent attribute gives an empty View with a null base. One that is present must match
  // POSITION exactly: a larger count already fails in Access, whose limit is n, and a smaller one
  // fails on the comparison here.
  auto optional = [&](const char* key, std::initializer_list<int> types, std::initializer_list<int> comps) {
    auto it = p.attributes.find(key);
    if (it == p.attributes.end()) return View{};
    View v = Access(m, it->second, key, types, comps, n);
    if (v.count != n) Fail(what + ": " + key + " has " + std::to_string(v.count) + " elements, POSITION " + std::to_string(n));
    return v;
  };
  const View N = optional("NORMAL", {TINYGLTF_TYPE_VEC3}, {TINYGLTF_COMPONENT_TYPE_FLOAT});
  const View T = optional("TEXCOORD_0", {TINYGLTF_TYPE_VEC2}, kFloatOrNormalized);
  View C = optional("COLOR_0", {TINYGLTF_TYPE_VEC3, TINYGLTF_TYPE_VEC4},
                          {TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                           TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT});
  // Integer colours are always normalised.
  C.normalized = C.normalized || C.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT;
  auto mesh = std::make_shared<Mesh>();
  mesh->vertices.resize(n);
  for (size_t i = 0; i < n; ++i) {
    Vertex& v = mesh->vertices[i];
    // x is negated to change handedness. Normals, triangle order and node transforms must follow
    // the same mirroring, or lighting, facing and placement would disagree.
    v.position = Vec3(-P.Component(i, 0), P.Component(i, 1), P.Component(i, 2));
    if (N.base) {
      const Vec3 nn(-N.Component(i, 0), N.Component(i, 1), N.Component(i, 2));
      const float len = glm::length(nn);
      // A normal of nearly zero length has no direction, and dividing by its length would give
      // huge or undefined values, so it points up instead.
      v.normal = len > 1e-6f ? nn / len : Vec3(0.0f, 1.0f, 0.0f);
    }
    // glTF puts the texture origin at the top left; v is flipped, so 0.25 becomes 0.75.
    if (T.base) v.uv = Vec2(T.Component(i, 0), 1.0 - T.Component(i, 1));
    if (C.base) {
      v.color = Color(C.Component(i, 0), C.Component(i, 1), C.Component(i, 2), C.components == 4 ? C.Component(i, 3) : 1.0);
    }
  }
  *vertexBudget -= n;
  if (p.indices >= 0) {
    const View I = Access(m, p.indices, "index", {TINYGLTF_TYPE_SCALAR},
                          {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                           TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT},
                          *indexBudget);
    if (I.count % 3 != 0) Fail(what + ": the index count " + std::to_string(I.count) + " is not a multiple of 3");
    mesh->indices.resize(I.count);
    for (size_t i = 0; i < I.count; ++i) {
      const double k = I.Component(i, 0);
      // A double holds every 32-bit index exactly, so the comparison and the cast below lose
      // nothing. With n vertices the highest index accepted is n - 1.
      if (k >= static_cast<double>(n)) Fail(what + ": index " + std::to_string(static_cast<uint64_t>(k)) + " is out of range");
      mesh->indices[i] = static_cast<uint32_t>(k);
    }
  } else {
    // Without an index accessor, each run of three vertices is a triangle, and the indices become
    // 0, 1, 2 and so on. They count against the index budget like stored ones.
    if (n % 3 != 0 || n > *indexBudget) Fail(what + ": the vertex count " + std::to_string(n) + " does not make triangles");
    mesh->indices.resize(n);
    for (size_t i = 0; i < n; ++i) mesh->indices[i] = static_cast<uint32_t>(i);
  }
  *indexBudget -= mesh->indices.size();
  // Mirroring x turns the faces inside out: reverse each triangle.
  for (size_t i = 0; i + 2 < mesh->indices.size(); i += 3) std::swap(mesh->indices[i + 1], mesh->indices[i + 2]);
  // Vertices and indices have their final form by now. Moving these calls above the swap would
  // show them the unmirrored triangle order.
  if (!N.base) mesh->RecalculateNormals();
  mesh->RecalculateBounds();
  return mesh;
}

// Reduces both glTF forms, a 16-number matrix or separate translation, rotation and scale, to the
// separate form. An array of the wrong length counts as absent and leaves the identity value for
// that part.
void ConvertTransform(const tinygltf::Node& src, ModelNode* dst, const std::string& what) {
  Vec3 t(0.0f), s(1.0f);
  Quat r(1.0f, 0.0f, 0.0f, 0.0f);
  if (src.matrix.size() == 16) {
    // glTF stores matrices by column and glm indexes by column first, so the copy needs no
    // transpose: elements 12 to 14 land in mat[3], the translation.
    glm::dmat4 mat;
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k) mat[c][k] = src.matrix[static_cast<size_t>(c * 4 + k)];
    glm::dvec3 ds, dt, skew;
    glm::dquat dr;
    glm::dvec4 persp;
    // decompose returns false for a singular matrix, such as one with a zero scale on an axis.
    // Skew and perspective are computed but dropped, since a ModelNode takes only position,
    // rotation and scale.
    if (!glm::decompose(mat, ds, dr, dt, skew, persp)) Fail(what + " has a matrix that is not a transform");
    t = Vec3(dt);
    s = Vec3(ds);
    r = Quat(dr);
  } else {
    if (src.translation.size() == 3) t = Vec3(src.translation[0], src.translation[1], src.translation[2]);
    if (src.scale.size() == 3) s = Vec3(src.scale[0], src.scale[1], src.scale[2]);
    // glTF orders a quaternion x, y, z, w, while the constructor takes w first, hence index 3
    // before 0.
    if (src.rotation.size() == 4)
      r = Quat(static_cast<float>(src.rotation[3]), static_cast<float>(src.rotation[0]),
               static_cast<float>(src.rotation[1]), static_cast<float>(src.rotation[2]));
  }
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(t[i]) || !std::isfinite(s[i])) Fail(what + " has a transform that is not finite");
  // Rotations are brought to unit length. One of zero or non-finite length has no direction to
  // keep, so it fails instead of being divided.
  const float len = std::sqrt(r.w * r.w + r.x * r.x + r.y * r.y + r.z * r.z);
  if (!std::isfinite(len) || len < 1e-6f) Fail(what + " has a rotation that is not a rotation");
  r = Quat(r.w / len, r.x / len, r.y / len, r.z / len);
  // Mirror x: translation x flips, the rotation axis' y and z flip.
  dst->position = Vec3(-t.x, t.y, t.z);
  // This is the rotation seen through the mirror: a quarter turn about y, (0.707, 0, 0.707, 0),
  // becomes (0.707, 0, -0.707, 0). As every node is mirrored alike, the mirrors between parent and
  // child cancel, and the whole hierarchy comes out mirrored once.
  dst->rotation = Quat(r.w, r.x, -r.y, -r.z);
  dst->scale = s;
}

std::shared_ptr<Model> Convert(const tinygltf::Model& m, const std::string& name) {
  if (m.nodes.size() > kMaxModelNodes) Fail(std::to_string(m.nodes.size()) + " nodes (at most " + std::to_string(kMaxModelNodes) + ")");
  auto model = std::make_shared<Model>();
  model->file = name;
  // One empty slot per image, filled by TextureOf on first use and shared by all materials of this
  // model.
  std::vector<std::shared_ptr<Texture>> textures(m.images.size());
  for (const auto& mat : m.materials) model->materials.push_back(ConvertMaterial(m, mat, textures));
  model->materials.push_back(std::make_shared<Material>());
  // The extra material sits after the file's own, so those keep their glTF indices. With three
  // materials in the file, the default is number 3.
  const int defaultMaterial = static_cast<int>(model->materials.size()) - 1;

  size_t vertexBudget = kMaxModelVertices, indexBudget = kMaxModelIndices;
  for (size_t i = 0; i < m.meshes.size(); ++i) {
    ModelMesh mm;
    mm.name = m.meshes[i].name;
    for (size_t k = 0; k < m.meshes[i].primitives.size(); ++k) {
      const auto& p = m.meshes[i].primitives[k];
      ModelPrimitive mp;
      mp.mesh = ConvertPrimitive(m, p, &vertexBudget, &indexBudget,
                                 "mesh '" + mm.name + "' primitive " + std::to_string(k));
      mp.mesh->name = mm.name;
      mp.material = p.material >= 0 && static_cast<size_t>(p.material) < m.materials.size() ? p.material : defaultMaterial;
      mm.primitives.push_back(std::move(mp));
    }
    // Meshes are stored in file order, even those without primitives, so a node's glTF mesh index
    // can be used unchanged below.
    model->meshes.push_back(std::move(mm));
  }

  // Roots: the default scene's nodes, else every node that is nobody's child.
  std::vector<int> roots;
  // A missing default scene means scene 0. If that index has no scene, the roots are worked out
  // from the child lists instead.
  const int scene = m.defaultScene >= 0 ? m.defaultScene : 0;
  if (static_cast<size_t>(scene) < m.scenes.size()) {
    roots = m.scenes[static_cast<size_t>(scene)].nodes;
  } else {
    // Child indices out of range are skipped here only to keep the marking within bounds; the walk
    // below fails when it reaches one.
    std::vector<bool> child(m.nodes.size(), false);
    for (const auto& n : m.nodes)
      for (int c : n.children)
        if (c >= 0 && static_cast<size_t>(c) < m.nodes.size()) child[static_cast<size_t>(c)] = true;
    for (size_t i = 0; i < m.nodes.size(); ++i)
      if (!child[i]) roots.push_back(static_cast<int>(i));
  }
  std::vector<bool> seen(m.nodes.size(), false);
  struct Pending {
    int node, parent, depth;
  };
  std::vector<Pending> stack;
  // Pushed in reverse because the stack gives back the last entry first, so roots, and children
  // further down, come out in file order. An explicit stack keeps deep nesting off the call stack.
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back({*it, -1, 0});
  while (!stack.empty()) {
    // Must be a copy: pop_back and the later pushes would invalidate a reference into the stack.
    const Pending p = stack.back();
    stack.pop_back();
    if (p.node < 0 || static_cast<size_t>(p.node) >= m.nodes.size()) Fail("node " + std::to_string(p.node) + " does not exist");
    // This one test catches both a cycle and a node with two parents, since either leads back to a
    // node already stored.
    if (seen[static_cast<size_t>(p.node)]) Fail("node " + std::to_string(p.node) + " appears twice in the hierarchy");
    if (p.depth > kMaxModelDepth) Fail("nodes nest deeper than " + std::to_string(kMaxModelDepth));
    seen[static_cast<size_t>(p.node)] = true;
    const tinygltf::Node& src = m.nodes[static_cast<size_t>(p.node)];
    ModelNode n;
    n.name = src.name.empty() ? "Node" + std::to_string(p.node) : src.name;
    n.parent = p.parent;
    if (src.mesh >= 0) {
      if (static_cast<size_t>(src.mesh) >= model->meshes.size()) Fail("node '" + n.name + "' uses a mesh that does not exist");
      n.mesh = src.mesh;
    }
    ConvertTransform(src, &n, "node '" + n.name + "'");
    // The node's place in model->nodes, which can differ from its glTF index. Children record this
    // as their parent, and as a parent is stored before its children are popped, a parent index is
    // always smaller than its child's.
    const int index = static_cast<int>(model->nodes.size());
    model->nodes.push_back(std::move(n));
    for (auto c = src.children.rbegin(); c != src.children.rend(); ++c) stack.push_back({*c, index, p.depth + 1});
  }
  return model;
}

}  // namespace

// Linear search in stored order, so the first of several nodes with the same name wins. Returns -1
// if there is none.
int Model::FindNode(const std::string& n) const {
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].name == n) return static_cast<int>(i);
  return -1;
}

// Returns null on failure and writes the reason to error if the caller gave one; on success error
// is left untouched. Cheap checks on the raw bytes come first, then tinygltf parses, then Convert
// checks and copies.
std::shared_ptr<Model> ParseModel(const void* data, size_t size, const std::string& name, const std::string& baseDir,
                                  std::string* error) {
  try {
    if (!data || size == 0) Fail("the file is empty");
    if (size > kMaxModelFileBytes) Fail("the file is larger than " + std::to_string(kMaxModelFileBytes >> 20) + " MiB");
    const auto* d = static_cast<const uint8_t*>(data);
    // Data shorter than four bytes cannot hold the magic and goes to the text branch, which
    // expects an opening brace as its first character after white space.
    const bool binary = size >= 4 && std::memcmp(d, "glTF", 4) == 0;
    size_t jsonOffset = 0, jsonSize = size;
    if (binary) {
      CheckGlb(d, size, &jsonOffset, &jsonSize);
    } else {
      size_t i = 0;
      while (i < size && (d[i] == ' ' || d[i] == '\t' || d[i] == '\r' || d[i] == '\n')) ++i;
      if (i == size || d[i] != '{') Fail("not a glTF file (no binary glTF header and no JSON object)");
    }
    // Has to run before the loader, because the recursion it bounds happens during parsing. For a
    // binary file it covers the JSON chunk alone, so bytes in the BIN chunk are not mistaken for
    // brackets.
    if (!JsonDepthOk(reinterpret_cast<const char*>(d + jsonOffset), jsonSize))
      Fail("the JSON nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");

    tinygltf::TinyGLTF loader;
    // The loader is given the address of this object, so it has to stay alive until the load call
    // below has returned.
    FsGuard guard{baseDir};
    loader.SetFsCallbacks({&GuardedExists, &GuardedExpand, &GuardedRead, &RefuseWrite, &guard});
    loader.SetImageLoader(&DecodeModelImage, nullptr);
    tinygltf::Model gm;
    std::string err, warn;
    bool ok = binary ? loader.LoadBinaryFromMemory(&gm, &err, &warn, d, static_cast<unsigned int>(size), baseDir)
                     : loader.LoadASCIIFromString(&gm, &err, &warn, reinterpret_cast<const char*>(d),
                                                  static_cast<unsigned int>(size), baseDir);
    if (!ok) {
      while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
      Fail(err.empty() ? std::string("tinygltf refused the file") : err);
    }
    // Convert copies vertices, indices and pixels into engine types, so nothing in the result
    // points into gm, which is destroyed on return.
    return Convert(gm, name);
  } catch (const LoadFailure& f) {
    if (error) *error = name + ": " + f.what;
  } catch (const std::exception& e) {
    // Allocation failures and library exceptions end up here too.
    if (error) *error = name + ": " + e.what();
  }
  return nullptr;
}

// Reads the whole file into memory and leaves the format checks to ParseModel. An empty file
// passes through and is reported there.
std::shared_ptr<Model> LoadModel(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    if (error) *error = path + ": cannot open the file";
    return nullptr;
  }
  const std::streamoff n = in.tellg();
  if (n < 0 || static_cast<uint64_t>(n) > kMaxModelFileBytes) {
    if (error) *error = path + ": the file is larger than " + std::to_string(kMaxModelFileBytes >> 20) + " MiB";
    return nullptr;
  }
  std::vector<char> bytes(static_cast<size_t>(n));
  in.seekg(0);
  if (n > 0 && !in.read(bytes.data(), n)) {
    if (error) *error = path + ": cannot read the file";
    return nullptr;
  }
  const size_t slash = path.find_last_of('/');
  // The folder that external files are confined to: "models/a.gltf" gives "models", and a bare
  // "a.gltf" gives ".", because an empty folder would make GuardedExists refuse them.
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  return ParseModel(bytes.data(), bytes.size(), path, dir, error);
}

}  // namespace tr::render

// Mesh helpers, primitive meshes and mesh data files.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/render/resources.h"

namespace tr::render {

namespace {

// Builds triangle meshes from shapes computed in code, from OBJ text and from JSON text; LoadMesh
// chooses between them by built-in name first and file extension second. Computed shapes and
// height grids all end in Finish, which turns triangles to match their vertex normals, so those
// builders can emit corners in whichever order is handy. Parsed triangle lists skip that step, so
// there the index order itself decides the facing. Parsers signal failure with a null mesh and a
// reason in an optional string. Built-in shapes are cached and shared, so altering one alters it
// for all its holders.
constexpr float kPi = 3.14159265358979f;

void Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
}

// Turns every triangle so that its face normal agrees with its vertex normals.
void OrientByNormals(Mesh& m) {
  // Writing the bound as i + 2 < size keeps an empty list from wrapping below zero and ignores an
  // incomplete last triangle.
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const Vertex& a = m.vertices[m.indices[i]];
    const Vertex& b = m.vertices[m.indices[i + 1]];
    const Vertex& c = m.vertices[m.indices[i + 2]];
    const Vec3 face = glm::cross(b.position - a.position, c.position - a.position);
    // Only the sign matters, so nothing is normalised. Swapping the last two corners reverses the
    // winding, and a zero-area triangle gives 0 and stays as it is.
    if (glm::dot(face, a.normal + b.normal + c.normal) < 0.0f) std::swap(m.indices[i + 1], m.indices[i + 2]);
  }
}

// Two triangles over the grid cell (r, c) of a (cols)-wide vertex grid.
void GridQuad(std::vector<uint32_t>& idx, uint32_t base, int cols, int r, int c) {
  // With base 0, 3 columns, r = 1 and c = 0 the corners are 3, 4, 6 and 7, giving triangles 3 4 7
  // and 3 7 6, which share the diagonal 3-7.
  const uint32_t i0 = base + static_cast<uint32_t>(r * cols + c);
  const uint32_t i1 = i0 + 1;
  const uint32_t i2 = i0 + static_cast<uint32_t>(cols);
  const uint32_t i3 = i2 + 1;
  idx.insert(idx.end(), {i0, i1, i3, i0, i3, i2});
}

// Builders fill the arrays of a default-constructed mesh directly, which does not touch the
// bounds, so they have to be computed here.
std::shared_ptr<Mesh> Finish(Mesh&& m, const char* name, bool orient) {
  if (orient) OrientByNormals(m);
  m.name = name;
  m.RecalculateBounds();
  return std::make_shared<Mesh>(std::move(m));
}

}  // namespace

// Takes over both arrays and sets the bounds, but does not check the indices; Valid() does that.
Mesh::Mesh(std::vector<Vertex> v, std::vector<uint32_t> i) : vertices(std::move(v)), indices(std::move(i)) {
  RecalculateBounds();
}

void Mesh::RecalculateBounds() {
  // An empty mesh gets a zero box at the origin, since there is no first vertex to start from.
  // Calling this after ReleaseCpuCopy would therefore lose the real bounds.
  if (vertices.empty()) {
    boundsMin = boundsMax = Vec3(0.0f);
    return;
  }
  boundsMin = boundsMax = vertices[0].position;
  for (const Vertex& v : vertices) {
    boundsMin = glm::min(boundsMin, v.position);
    boundsMax = glm::max(boundsMax, v.position);
  }
}

// Sums the face normals at each vertex and then normalises. The cross product is left unscaled, so
// larger triangles weigh more. Smoothing happens only between triangles that share an index;
// vertices duplicated at a seam keep separate normals.
void Mesh::RecalculateNormals() {
  for (Vertex& v : vertices) v.normal = Vec3(0.0f);
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    // Skips triangles that point past the vertex array, so this can run on a mesh that Valid()
    // would reject.
    if (indices[i] >= vertices.size() || indices[i + 1] >= vertices.size() || indices[i + 2] >= vertices.size())
      continue;
    Vertex& a = vertices[indices[i]];
    Vertex& b = vertices[indices[i + 1]];
    Vertex& c = vertices[indices[i + 2]];
    const Vec3 n = glm::cross(b.position - a.position, c.position - a.position);
    a.normal += n;
    b.normal += n;
    c.normal += n;
  }
  for (Vertex& v : vertices) {
    const float len = glm::length(v.normal);
    // A vertex used by no triangle, or whose face normals cancel out, would divide by zero here,
    // so it points straight up instead.
    v.normal = len > 1e-12f ? v.normal / len : Vec3(0.0f, 1.0f, 0.0f);
  }
  MarkChanged();
}

// Swapping with empty temporaries gives the memory back, where clear() would keep the capacity.
// The triangle count is saved first because it comes from the index array, and the early return
// stops a second call from overwriting it with 0. The bounds are left intact.
void Mesh::ReleaseCpuCopy() {
  if (vertices.empty() && indices.empty()) return;
  releasedTriangles_ = indices.size() / 3;
  std::vector<Vertex>().swap(vertices);
  std::vector<uint32_t>().swap(indices);
}

// Requires whole triangles and in-range indices. A mesh with no indices passes, which includes one
// whose arrays were released.
bool Mesh::Valid() const {
  if (indices.size() % 3 != 0) return false;
  for (uint32_t i : indices)
    if (i >= vertices.size()) return false;
  return true;
}

std::shared_ptr<Mesh> CreateBox(Vec3 size) {
  struct Face {
    Vec3 n, u, v;
  };
  // Each face has its outward normal n and the directions u and v in which its texture coordinates
  // grow. Faces do not share corners, giving 24 vertices, because a shared corner could hold only
  // one normal and the edges would look rounded.
  static const Face faces[6] = {
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
  };
  const Vec3 h = size * 0.5f;
  Mesh m;
  for (const Face& f : faces) {
    const uint32_t base = static_cast<uint32_t>(m.vertices.size());
    // The products are per component. For size (2, 4, 6), h is (1, 2, 3); the +x face has c = (1,
    // 0, 0), u = (0, 0, -3) and v = (0, 2, 0), so its first corner is (1, -2, 3).
    const Vec3 c = f.n * h, u = f.u * h, v = f.v * h;
    m.vertices.push_back({c - u - v, f.n, {0, 0}});
    m.vertices.push_back({c + u - v, f.n, {1, 0}});
    m.vertices.push_back({c + u + v, f.n, {1, 1}});
    m.vertices.push_back({c - u + v, f.n, {0, 1}});
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  return Finish(std::move(m), "Box", true);
}

std::shared_ptr<Mesh> CreateCylinder(float radius, float height, int segments) {
  // Fewer than three sides would enclose no volume, and zero would divide by zero in the angles
  // below.
  segments = std::max(segments, 3);
  const float hy = height * 0.5f;
  Mesh m;
  // Side: two rings with a duplicated seam for the texture.
  for (int row = 0; row < 2; ++row) {
    // The <= adds one extra vertex per ring at the starting position but with u = 1 instead of 0;
    // without it the last side would squeeze the whole texture backwards. Eight segments give 9
    // vertices per ring.
    for (int s = 0; s <= segments; ++s) {
      const float a = 2.0f * kPi * s / segments;
      const Vec3 n(std::cos(a), 0.0f, std::sin(a));
      m.vertices.push_back({Vec3(n.x * radius, row == 0 ? -hy : hy, n.z * radius), n,
                            {static_cast<float>(s) / segments, static_cast<float>(row)}});
    }
  }
  for (int s = 0; s < segments; ++s) GridQuad(m.indices, 0, segments + 1, 0, s);
  // Caps.
  for (int cap = 0; cap < 2; ++cap) {
    const float y = cap == 0 ? -hy : hy;
    const Vec3 n(0.0f, cap == 0 ? -1.0f : 1.0f, 0.0f);
    // The caps need their own vertices because their normals point along y while the side's point
    // outwards. With 8 segments the side takes 0 to 17, so the cap centres land on 18 and 27.
    const uint32_t centre = static_cast<uint32_t>(m.vertices.size());
    m.vertices.push_back({Vec3(0, y, 0), n, {0.5f, 0.5f}});
    for (int s = 0; s < segments; ++s) {
      const float a = 2.0f * kPi * s / segments;
      m.vertices.push_back({Vec3(std::cos(a) * radius, y, std::sin(a) * radius), n,
                            {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)}});
    }
    for (int s = 0; s < segments; ++s) {
      const uint32_t a = centre + 1 + static_cast<uint32_t>(s);
      // The cap rim has no seam vertex, so the modulo closes it: with 8 segments, s = 7 joins rim
      // vertex 7 to rim vertex 0. Both caps use the same order and Finish turns the one that faces
      // inwards.
      const uint32_t b = centre + 1 + static_cast<uint32_t>((s + 1) % segments);
      m.indices.insert(m.indices.end(), {centre, a, b});
    }
  }
  return Finish(std::move(m), "Cylinder", true);
}

namespace {

// Rows of latitude rings; each row has its polar angle and a vertical offset.
std::shared_ptr<Mesh> LatheRings(const std::vector<std::pair<float, float>>& rows, float radius, int segments,
                                 float totalHeight, const char* name) {
  Mesh m;
  const int cols = segments + 1;
  for (size_t r = 0; r < rows.size(); ++r) {
    const float theta = rows[r].first;
    const float yOff = rows[r].second;
    for (int s = 0; s <= segments; ++s) {
      const float phi = 2.0f * kPi * s / segments;
      // The polar angle starts at the +y pole with 0 and reaches the -y pole at pi. The unit
      // direction serves as the normal, and the vertical offset is added to the position only, so
      // shifted rings keep their shading.
      const Vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
      const Vec3 p = n * radius + Vec3(0.0f, yOff, 0.0f);
      // Texture v follows height rather than angle: 0 at y = -totalHeight / 2 and 1 at
      // +totalHeight / 2.
      const float v = totalHeight > 0.0f ? (p.y / totalHeight + 0.5f) : 0.5f;
      m.vertices.push_back({p, n, {static_cast<float>(s) / segments, v}});
    }
  }
  for (int r = 0; r + 1 < static_cast<int>(rows.size()); ++r)
    for (int s = 0; s < segments; ++s) GridQuad(m.indices, 0, cols, r, s);
  // Drop the degenerate triangles at the poles.
  std::vector<uint32_t> kept;
  kept.reserve(m.indices.size());
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const Vec3& a = m.vertices[m.indices[i]].position;
    const Vec3& b = m.vertices[m.indices[i + 1]].position;
    const Vec3& c = m.vertices[m.indices[i + 2]].position;
    // This length is twice the triangle's area in mesh units, so the cut-off does not scale with
    // the radius. The vertices stay in place, which keeps the remaining indices right.
    if (glm::length(glm::cross(b - a, c - a)) > 1e-10f)
      kept.insert(kept.end(), {m.indices[i], m.indices[i + 1], m.indices[i + 2]});
  }
  m.indices.swap(kept);
  return Finish(std::move(m), name, true);
}

}  // namespace

std::shared_ptr<Mesh> CreateSphere(float radius, int segments, int rings) {
  segments = std::max(segments, 3);
  // Two rings are the least that give a body: rows at 0, pi / 2 and pi, meaning pole, equator,
  // pole.
  rings = std::max(rings, 2);
  std::vector<std::pair<float, float>> rows;
  for (int r = 0; r <= rings; ++r) rows.push_back({kPi * r / rings, 0.0f});
  return LatheRings(rows, radius, segments, radius * 2.0f, "Sphere");
}

std::shared_ptr<Mesh> CreateCapsule(float radius, float height, int segments, int rings) {
  segments = std::max(segments, 3);
  rings = std::max(rings, 1);
  // Half the length of the straight part. Radius 0.5 and height 2 give 0.5, so the top pole sits
  // at 0.5 + 0.5 = 1. A height below the diameter gives 0 and the shape becomes a sphere.
  const float half = std::max(0.0f, height * 0.5f - radius);
  std::vector<std::pair<float, float>> rows;
  for (int r = 0; r <= rings; ++r) rows.push_back({0.5f * kPi * r / rings, half});
  // Both loops emit an equator row, one at +half and one at -half; the band of quads between those
  // two rows is the straight side.
  for (int r = 0; r <= rings; ++r) rows.push_back({0.5f * kPi + 0.5f * kPi * r / rings, -half});
  // The larger of height and diameter is the height actually built, which keeps v within 0 to 1
  // when the capsule has shrunk to a sphere.
  return LatheRings(rows, radius, segments, std::max(height, radius * 2.0f), "Capsule");
}

std::shared_ptr<Mesh> CreatePlane(float width, float depth, int subdivisions) {
  // At least one cell, and at most 1025 x 1025 vertices. The plane is centred on the origin, with
  // u running along x and v along z.
  subdivisions = std::clamp(subdivisions, 1, 1024);
  const int cols = subdivisions + 1;
  Mesh m;
  for (int r = 0; r <= subdivisions; ++r) {
    for (int c = 0; c <= subdivisions; ++c) {
      const float u = static_cast<float>(c) / subdivisions, v = static_cast<float>(r) / subdivisions;
      m.vertices.push_back({Vec3((u - 0.5f) * width, 0.0f, (v - 0.5f) * depth), Vec3(0, 1, 0), {u, v}});
    }
  }
  for (int r = 0; r < subdivisions; ++r)
    for (int c = 0; c < subdivisions; ++c) GridQuad(m.indices, 0, cols, r, c);
  return Finish(std::move(m), "Plane", true);
}

std::shared_ptr<Mesh> CreateQuad() {
  Mesh m;
  const Vec3 n(0, 0, -1);
  m.vertices = {{{-0.5f, -0.5f, 0}, n, {0, 0}}, {{0.5f, -0.5f, 0}, n, {1, 0}},
                {{0.5f, 0.5f, 0}, n, {1, 1}},   {{-0.5f, 0.5f, 0}, n, {0, 1}}};
  // This order faces +z while the normals say -z, so Finish turns the triangles into 0 2 1 and 0 3
  // 2.
  m.indices = {0, 1, 2, 0, 2, 3};
  return Finish(std::move(m), "Quad", true);
}

std::shared_ptr<Mesh> CreateHeightfield(const std::vector<float>& heights, int columns, int rows, Vec3 size) {
  // Two samples a side are needed for one cell, and the spacing below divides by columns - 1 and
  // rows - 1. The null result carries no reason, so callers that report errors must check sizes
  // beforehand.
  if (columns < 2 || rows < 2 || heights.size() < static_cast<size_t>(columns) * rows) return nullptr;
  // The grid starts at the origin and extends to size.x and size.z; it is not centred. Five
  // columns over a width of 8 are 2 apart.
  const float dx = size.x / (columns - 1), dz = size.z / (rows - 1);
  auto h = [&](int c, int r) {
    // Clamping lets the slope code ask for neighbours beyond the border and receive the border
    // sample itself.
    c = std::clamp(c, 0, columns - 1);
    r = std::clamp(r, 0, rows - 1);
    return heights[static_cast<size_t>(r) * columns + c] * size.y;
  };
  Mesh m;
  m.vertices.reserve(static_cast<size_t>(columns) * rows);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      // Inner samples span two cells, border ones only one because of the clamp. For heights 0, 1,
      // 4 spaced 1 apart, the middle slope is (4 - 0) / 2 = 2 and the left one (1 - 0) / 1 = 1.
      const float sx = (h(c + 1, r) - h(c - 1, r)) / (dx * ((c > 0 && c < columns - 1) ? 2.0f : 1.0f));
      const float sz = (h(c, r + 1) - h(c, r - 1)) / (dz * ((r > 0 && r < rows - 1) ? 2.0f : 1.0f));
      // A texture lies over the grid as a heightmap picture does: its top row on grid row 0
      // (textures are sampled with v = 0 at the picture's bottom row).
      m.vertices.push_back({Vec3(c * dx, h(c, r), r * dz), glm::normalize(Vec3(-sx, 1.0f, -sz)),
                            {static_cast<float>(c) / (columns - 1), 1.0f - static_cast<float>(r) / (rows - 1)}});
    }
  }
  m.indices.reserve(static_cast<size_t>(columns - 1) * (rows - 1) * 6);
  for (int r = 0; r + 1 < rows; ++r)
    for (int c = 0; c + 1 < columns; ++c) GridQuad(m.indices, 0, columns, r, c);
  return Finish(std::move(m), "Heightfield", true);
}

std::shared_ptr<Mesh> PrimitiveMesh(const std::string& name) {
  static std::map<std::string, std::shared_ptr<Mesh>> cache;
  // Both names share one cache entry, so they return the same mesh object.
  const std::string key = name == "Cube" ? "Box" : name;
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  std::shared_ptr<Mesh> m;
  if (key == "Box") m = CreateBox();
  else if (key == "Cylinder") m = CreateCylinder();
  else if (key == "Sphere") m = CreateSphere();
  else if (key == "Capsule") m = CreateCapsule();
  else if (key == "Plane") m = CreatePlane();
  else if (key == "Quad") m = CreateQuad();
  else return nullptr;
  // Reached only for known names. An unknown name returns null without being cached, and LoadMesh
  // relies on that null to go on and treat the name as a file path.
  cache[key] = m;
  return m;
}

// Only the three round shapes have a coarse form; other names, file paths included, return null,
// which the instanced renderer stores as having no far mesh. The dimensions are written out here,
// so a change to the default sizes used by PrimitiveMesh needs the same change here.
std::shared_ptr<Mesh> CoarsePrimitiveMesh(const std::string& name) {
  static std::map<std::string, std::shared_ptr<Mesh>> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  std::shared_ptr<Mesh> m;
  if (name == "Cylinder") m = CreateCylinder(0.5f, 2.0f, 8);
  else if (name == "Sphere") m = CreateSphere(0.5f, 12, 8);
  else if (name == "Capsule") m = CreateCapsule(0.5f, 2.0f, 8, 3);
  else return nullptr;
  cache[name] = m;
  return m;
}

// Reads the text in one pass and resolves indices as each face is read, so a face can refer only
// to entries above it. Unknown tags are skipped.
std::shared_ptr<Mesh> ParseObj(const std::string& text, std::string* error) {
  std::vector<Vec3> pos, nrm;
  std::vector<Vec2> uvs;
  Mesh m;
  // Maps a corner's text, such as 3/1/2, to the vertex made for it, so faces repeating it share
  // that vertex. This holds for positive indices because the lists only ever grow.
  std::unordered_map<std::string, uint32_t> seen;
  bool haveNormals = true;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  // 1-based, or negative counting back from the newest; checked before any
  // arithmetic, so no index (LONG_MIN included) can overflow.
  auto resolve = [](long idx, size_t count, size_t* out) {
    // With 8 entries, 8 gives slot 7, -1 also gives 7 and -8 gives 0, while 0, 9 and -9 are
    // refused.
    if (idx > 0 && static_cast<unsigned long>(idx) <= count) *out = static_cast<size_t>(idx - 1);
    else if (idx < 0 && idx >= -static_cast<long>(std::min<size_t>(count, LONG_MAX))) *out = count - static_cast<size_t>(-idx);
    else return false;
    return true;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    std::istringstream ls(line);
    std::string tag;
    if (!(ls >> tag) || tag[0] == '#') continue;
    const std::string where = "line " + std::to_string(lineNo);
    if (tag == "v" || tag == "vn") {
      Vec3 p;
      // Testing the sum is enough, since one infinite or NaN component makes the whole sum
      // non-finite.
      if (!(ls >> p.x >> p.y >> p.z) || !std::isfinite(p.x + p.y + p.z)) {
        Fail(error, where + ": bad " + tag);
        return nullptr;
      }
      (tag == "v" ? pos : nrm).push_back(p);
    } else if (tag == "vt") {
      Vec2 t;
      if (!(ls >> t.x >> t.y) || !std::isfinite(t.x + t.y)) {
        Fail(error, where + ": bad vt");
        return nullptr;
      }
      uvs.push_back(t);
    } else if (tag == "f") {
      // Corners are gathered first and then cut into a fan around the first one, which suits
      // convex faces. A quad a b c d leaves as a c b and a d c.
      std::vector<uint32_t> poly;
      std::string ref;
      while (ls >> ref) {
        auto it = seen.find(ref);
        if (it != seen.end()) {
          poly.push_back(it->second);
          continue;
        }
        // Zero stands for an absent texture or normal index, as real ones start at 1. A position
        // index of 0 is an error.
        long vi = 0, ti = 0, ni = 0;
        char* end = nullptr;
        const char* s = ref.c_str();
        vi = std::strtol(s, &end, 10);
        if (end == s) {
          Fail(error, where + ": bad face index '" + ref + "'");
          return nullptr;
        }
        if (*end == '/') {
          s = end + 1;
          // In the form v//n the character after the first slash is another slash, so nothing is
          // read for the texture and end is moved onto the second slash for the normal to be
          // found.
          if (*s != '/') ti = std::strtol(s, &end, 10);
          else end = const_cast<char*>(s);
          if (*end == '/') ni = std::strtol(end + 1, &end, 10);
        }
        Vertex v;
        size_t k = 0;
        if (!resolve(vi, pos.size(), &k)) {
          Fail(error, where + ": vertex index out of range");
          return nullptr;
        }
        // Negates x, and the normals below get the same treatment; position, normal and winding
        // must change together or the lighting and facing would disagree.
        v.position = pos[k] * Vec3(-1, 1, 1);
        if (ti != 0) {
          if (!resolve(ti, uvs.size(), &k)) {
            Fail(error, where + ": texture index out of range");
            return nullptr;
          }
          v.uv = uvs[k];
        }
        if (ni != 0) {
          if (!resolve(ni, nrm.size(), &k)) {
            Fail(error, where + ": normal index out of range");
            return nullptr;
          }
          v.normal = nrm[k] * Vec3(-1, 1, 1);
        } else {
          // One corner without a normal is enough to have all normals recomputed at the end,
          // replacing those the file did give.
          haveNormals = false;
        }
        const uint32_t id = static_cast<uint32_t>(m.vertices.size());
        m.vertices.push_back(v);
        // Negative (relative) references mean different vertices on different lines.
        if (ref.find('-') == std::string::npos) seen.emplace(ref, id);
        poly.push_back(id);
      }
      if (poly.size() < 3) {
        Fail(error, where + ": face with fewer than 3 vertices");
        return nullptr;
      }
      // Mirroring x flips the winding, so the fan is emitted reversed.
      for (size_t i = 1; i + 1 < poly.size(); ++i) m.indices.insert(m.indices.end(), {poly[0], poly[i + 1], poly[i]});
    }
  }
  if (m.indices.empty()) {
    Fail(error, "OBJ has no faces");
    return nullptr;
  }
  // Must wait until all faces are in, since it sums over the finished triangles in their reversed
  // winding.
  if (!haveNormals) m.RecalculateNormals();
  m.RecalculateBounds();
  return std::make_shared<Mesh>(std::move(m));
}

namespace {

// Takes the heights from the first source present: an image, then an inline list, then a binary
// file. It checks side lengths and counts itself so that CreateHeightfield's silent null is not
// reached.
std::shared_ptr<Mesh> ParseHeightfield(const nlohmann::json& h, std::string* error, const std::string& baseDir) {
  if (!h.is_object()) {
    Fail(error, "\"heightfield\" must be an object");
    return nullptr;
  }
  Vec3 size(1.0f);
  auto sz = h.find("size");
  if (sz == h.end() || !sz->is_array() || sz->size() != 3) {
    Fail(error, "heightfield needs \"size\": [x, y, z]");
    return nullptr;
  }
  for (int i = 0; i < 3; ++i) {
    // Zero is refused because the grid spacing derived from x and z is a divisor in the slopes.
    if (!(*sz)[i].is_number() || !std::isfinite((*sz)[i].get<float>()) || (*sz)[i].get<float>() <= 0.0f) {
      Fail(error, "heightfield \"size\" must hold three positive numbers");
      return nullptr;
    }
    size[i] = (*sz)[i].get<float>();
  }
  int cols = 0, rows = 0;
  std::vector<float> heights;
  if (auto img = h.find("image"); img != h.end()) {
    // The emptiness test has to come before the look at the first character. Two dots anywhere in
    // the name are refused, even inside a plain file name; a subfolder is accepted.
    if (!img->is_string() || img->get<std::string>().find("..") != std::string::npos ||
        img->get<std::string>().empty() || img->get<std::string>()[0] == '/') {
      Fail(error, "heightfield \"image\" must be a file name next to the mesh file");
      return nullptr;
    }
    Image pic;
    std::string why;
    const std::string path = (baseDir.empty() ? "" : baseDir + "/") + img->get<std::string>();
    // The size is checked on the picture's header, before it is decoded.
    ImageLimits limits;
    limits.maxSide = kMaxHeightfieldSide;
    limits.maxPixels = static_cast<size_t>(kMaxHeightfieldSide) * kMaxHeightfieldSide;
    if (!LoadImageFile(path, &pic, &why, limits)) {
      Fail(error, why);
      return nullptr;
    }
    cols = pic.width;
    rows = pic.height;
    // The limits above cap only the upper size, so the minimum of 2 is tested here.
    if (cols < 2 || rows < 2 || cols > kMaxHeightfieldSide || rows > kMaxHeightfieldSide) {
      Fail(error, "heightfield image must be 2 to " + std::to_string(kMaxHeightfieldSide) + " pixels a side");
      return nullptr;
    }
    // Only the red channel counts, scaled to 0 to 1 and later multiplied by size.y. With size.y =
    // 50, a red value of 51 becomes 0.2 and a height of 10.
    heights.resize(static_cast<size_t>(cols) * rows);
    // Image rows run from the top; grid row 0 is the far (z = 0) edge at the top of the picture.
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) heights[static_cast<size_t>(r) * cols + c] = pic.at(c, r).r / 255.0f;
  } else {
    auto c = h.find("columns"), r = h.find("rows"), v = h.find("heights"), file = h.find("heightsFile");
    const bool fromFile = file != h.end() && v == h.end();
    if (c == h.end() || r == h.end() || (v == h.end() && !fromFile) || !c->is_number_integer() || !r->is_number_integer() ||
        (!fromFile && !v->is_array())) {
      Fail(error, "heightfield needs \"image\", or \"columns\", \"rows\" and \"heights\" or \"heightsFile\"");
      return nullptr;
    }
    // Large unsigned values become -1 before the conversion to a signed type could change their
    // meaning. The range test then precedes the cast to int, where 4294967298 would otherwise turn
    // into 2 and pass.
    const int64_t c64 = c->is_number_unsigned() && c->get<uint64_t>() > 1u << 20 ? -1 : c->get<int64_t>();
    const int64_t r64 = r->is_number_unsigned() && r->get<uint64_t>() > 1u << 20 ? -1 : r->get<int64_t>();
    cols = c64 < 0 || c64 > kMaxHeightfieldSide ? -1 : static_cast<int>(c64);
    rows = r64 < 0 || r64 > kMaxHeightfieldSide ? -1 : static_cast<int>(r64);
    if (cols < 2 || rows < 2 || cols > kMaxHeightfieldSide || rows > kMaxHeightfieldSide ||
        (!fromFile && v->size() != static_cast<size_t>(cols) * rows)) {
      Fail(error, "heightfield needs columns x rows heights, 2 to " + std::to_string(kMaxHeightfieldSide) + " a side");
      return nullptr;
    }
    if (fromFile) {
      // columns x rows little-endian 32-bit floats, row by row: the terrain's
      // large grids load without parsing thousands of numbers as text.
      if (!file->is_string() || file->get<std::string>().find("..") != std::string::npos ||
          file->get<std::string>().empty() || file->get<std::string>()[0] == '/') {
        Fail(error, "heightfield \"heightsFile\" must be a file name next to the mesh file");
        return nullptr;
      }
      const std::string path = (baseDir.empty() ? "" : baseDir + "/") + file->get<std::string>();
      std::ifstream in(path, std::ios::binary);
      const size_t count = static_cast<size_t>(cols) * rows;
      // The one spare byte exposes a file that is too long: the read then returns more than count
      // * 4 bytes.
      std::vector<unsigned char> raw(count * 4 + 1);
      if (!in) {
        Fail(error, path + ": cannot open the file");
        return nullptr;
      }
      in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
      // The byte count is tested rather than the stream state, because a file of exactly the right
      // length also runs into its end and sets the fail bit.
      if (static_cast<size_t>(in.gcount()) != count * 4) {
        Fail(error, path + ": expected " + std::to_string(count * 4) + " bytes (" + std::to_string(cols) + " x " +
                        std::to_string(rows) + " heights)");
        return nullptr;
      }
      heights.resize(count);
      for (size_t i = 0; i < count; ++i) {
        // Building the value with shifts gives the same result on hosts of either byte order.
        // Bytes 00 00 80 3F become 0x3F800000, which is 1.0.
        const uint32_t bits = uint32_t{raw[i * 4]} | uint32_t{raw[i * 4 + 1]} << 8 | uint32_t{raw[i * 4 + 2]} << 16 |
                              uint32_t{raw[i * 4 + 3]} << 24;
        std::memcpy(&heights[i], &bits, sizeof bits);
        if (!std::isfinite(heights[i])) {
          Fail(error, path + ": heightfield heights must be numbers");
          return nullptr;
        }
      }
      return CreateHeightfield(heights, cols, rows, size);
    }
    heights.reserve(v->size());
    for (const auto& e : *v) {
      if (!e.is_number() || !std::isfinite(e.get<float>())) {
        Fail(error, "heightfield heights must be numbers");
        return nullptr;
      }
      heights.push_back(e.get<float>());
    }
  }
  return CreateHeightfield(heights, cols, rows, size);
}

}  // namespace

std::shared_ptr<Mesh> ParseMeshJson(const std::string& text, std::string* error, const std::string& baseDir) {
  // Comments are allowed: generated meshes say so in their first line.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
  // With exceptions turned off, a syntax error arrives as a discarded value.
  if (j.is_discarded() || !j.is_object()) {
    Fail(error, "mesh JSON is not a JSON object");
    return nullptr;
  }
  // This key takes precedence: the other members of the object, its name included, are then
  // ignored.
  if (auto h = j.find("heightfield"); h != j.end()) return ParseHeightfield(*h, error, baseDir);
  auto floats = [&](const char* key, size_t per, std::vector<float>* out) {
    auto it = j.find(key);
    // A missing key counts as success and leaves the output empty, which suits the optional
    // attributes. Positions therefore need their own presence and emptiness tests.
    if (it == j.end()) return true;
    if (!it->is_array() || it->size() % per != 0) return false;
    for (const auto& v : *it) {
      if (!v.is_number()) return false;
      const float f = v.get<float>();
      if (!std::isfinite(f)) return false;
      out->push_back(f);
    }
    return true;
  };
  std::vector<float> p, n, t;
  if (!j.contains("positions") || !floats("positions", 3, &p) || p.empty()) {
    Fail(error, "mesh JSON needs \"positions\" as a list of x, y, z numbers");
    return nullptr;
  }
  if (!floats("normals", 3, &n) || !floats("uvs", 2, &t)) {
    Fail(error, "mesh JSON \"normals\" or \"uvs\" is malformed");
    return nullptr;
  }
  const size_t count = p.size() / 3;
  // An empty list is treated like an absent one; otherwise there must be one entry per position.
  if ((!n.empty() && n.size() / 3 != count) || (!t.empty() && t.size() / 2 != count)) {
    Fail(error, "mesh JSON attribute counts differ");
    return nullptr;
  }
  Mesh m;
  m.vertices.resize(count);
  for (size_t i = 0; i < count; ++i) {
    m.vertices[i].position = Vec3(p[i * 3], p[i * 3 + 1], p[i * 3 + 2]);
    if (!n.empty()) m.vertices[i].normal = Vec3(n[i * 3], n[i * 3 + 1], n[i * 3 + 2]);
    if (!t.empty()) m.vertices[i].uv = Vec2(t[i * 2], t[i * 2 + 1]);
  }
  auto idx = j.find("indices");
  if (idx == j.end()) {
    // Without an index list, each three positions in a row form a triangle. Such triangles share
    // no vertices, so computed normals come out flat per face.
    for (size_t i = 0; i < count; ++i) m.indices.push_back(static_cast<uint32_t>(i));
  } else {
    if (!idx->is_array()) {
      Fail(error, "mesh JSON \"indices\" must be a list");
      return nullptr;
    }
    for (const auto& v : *idx) {
      // The unsigned test refuses negative numbers and fractions, and the comparison is made in 64
      // bits before the value is narrowed.
      if (!v.is_number_unsigned() || v.get<uint64_t>() >= count) {
        Fail(error, "mesh JSON index out of range");
        return nullptr;
      }
      m.indices.push_back(v.get<uint32_t>());
    }
  }
  if (m.indices.empty() || m.indices.size() % 3 != 0) {
    Fail(error, "mesh JSON needs a multiple of 3 indices");
    return nullptr;
  }
  // Normals from the file are kept as given, without normalising. Computed ones follow the index
  // order, so the order decides which way they point.
  if (n.empty()) m.RecalculateNormals();
  if (j.contains("name") && j["name"].is_string()) m.name = j["name"].get<std::string>();
  m.RecalculateBounds();
  return std::make_shared<Mesh>(std::move(m));
}

std::shared_ptr<Mesh> LoadMesh(const std::string& path, std::string* error) {
  // Built-in names win over a file of the same name and return the shared cached mesh, whereas a
  // file is read and parsed again on each call.
  if (auto prim = PrimitiveMesh(path)) return prim;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Fail(error, "cannot open mesh file " + path);
    return nullptr;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string why;
  std::shared_ptr<Mesh> m;
  auto endsWith = [&](const char* ext) {
    const std::string e(ext);
    // The comparison is case-sensitive, so a path ending in .OBJ counts as an unknown type. The
    // length test keeps the subtraction from wrapping on short paths.
    return path.size() >= e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0;
  };
  if (endsWith(".obj")) m = ParseObj(ss.str(), &why);
  else if (endsWith(".json")) m = ParseMeshJson(ss.str(), &why, std::filesystem::path(path).parent_path().string());
  else why = "unknown mesh file type";
  if (!m) {
    Fail(error, path + ": " + why);
    return nullptr;
  }
  // OBJ meshes and unnamed JSON meshes take their path as name; height grids already carry the one
  // set by Finish.
  if (m->name.empty()) m->name = path;
  return m;
}

}  // namespace tr::render

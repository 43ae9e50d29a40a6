// Render module parts that need no GL: meshes, data files, images, particles,
// the UI draw list, fonts and the null renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <unistd.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/font.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "engine/render/resources.h"
#include "engine/render/ui_batch.h"

namespace {
// A case found by fuzzing, kept under tests/fuzz/regressions.
std::string Regression(const std::string& name) {
  // Binary mode keeps the fuzz input byte for byte. The stream is not checked, so a name that does
  // not exist gives an empty string instead of an error here.
  std::ifstream in(std::string(TR_SOURCE_DIR) + "/tests/fuzz/regressions/" + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace

using namespace tr::render;

namespace {

// The process id in the name keeps test programs that run at the same time out of each other's
// files. Tests within one process share the directory, and those that use it remove it when they
// finish, so each call creates it again if needed. Creating one that already exists is not an
// error.
std::filesystem::path TempDir() {
  auto d = std::filesystem::temp_directory_path() / ("tr_render_cpu_" + std::to_string(::getpid()));
  std::filesystem::create_directories(d);
  return d;
}

// Every triangle's face normal points away from the mesh centre (closed convex shapes).
void ExpectOutwardWinding(const Mesh& m) {
  // An ASSERT in a helper returns from the helper only; the calling test carries on with its next
  // mesh.
  ASSERT_TRUE(m.Valid());
  const Vec3 c = m.boundsCenter();
  for (size_t i = 0; i < m.indices.size(); i += 3) {
    const Vec3 a = m.vertices[m.indices[i]].position, b = m.vertices[m.indices[i + 1]].position,
               d = m.vertices[m.indices[i + 2]].position;
    // The cross product is left unnormalised because only the sign of the dot product below
    // matters. A triangle with no area has a zero normal and fails the check, so the primitives
    // must not contain any, for example at a sphere's poles.
    const Vec3 n = glm::cross(b - a, d - a);
    const Vec3 centroid = (a + b + d) / 3.0f;
    ASSERT_GT(glm::dot(n, centroid - c), 0.0f) << m.name << " triangle " << i / 3;
  }
}

// Sums half the absolute cross product of two edges for each index triple, using only x and y. The
// absolute value makes winding irrelevant, and it also means overlapping triangles are counted
// twice, so a fill that draws a region double shows up as too much area.
float TriangleArea(const std::vector<SpriteVertex>& v, const std::vector<uint32_t>& idx) {
  float area = 0;
  for (size_t i = 0; i + 2 < idx.size(); i += 3) {
    const Vec2 a(v[idx[i]].position), b(v[idx[i + 1]].position), c(v[idx[i + 2]].position);
    area += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
  }
  return area;
}

}  // namespace

TEST(RenderMesh, PrimitivesAreClosedAndWoundOutwards) {
  for (const auto& m : {CreateBox(Vec3(2, 1, 3)), CreateSphere(0.7f), CreateCylinder(0.5f, 2.0f),
                        CreateCapsule(0.5f, 3.0f)}) {
    SCOPED_TRACE(m->name);
    EXPECT_GT(m->triangleCount(), 0u);
    ExpectOutwardWinding(*m);
  }
  auto box = CreateBox(Vec3(2, 1, 3));
  // The box argument is its full size, centred on the origin: 2 x 1 x 3 runs from -1 to 1, -0.5 to
  // 0.5 and -1.5 to 1.5.
  EXPECT_EQ(box->boundsMin, Vec3(-1, -0.5f, -1.5f));
  EXPECT_EQ(box->boundsMax, Vec3(1, 0.5f, 1.5f));
  auto cap = CreateCapsule(0.5f, 3.0f);
  // The capsule's second argument is the whole height with the round caps included. Radius 0.5 and
  // height 3 measure 3 from end to end, not 3 + 2 * 0.5 = 4.
  EXPECT_NEAR(cap->boundsMax.y - cap->boundsMin.y, 3.0f, 1e-4f);
}

TEST(RenderMesh, PlaneAndQuadFaceTheirNormal) {
  for (const auto& m : {CreatePlane(4, 4, 3), CreateQuad()}) {
    for (size_t i = 0; i < m->indices.size(); i += 3) {
      const Vertex& a = m->vertices[m->indices[i]];
      const Vec3 n = glm::cross(m->vertices[m->indices[i + 1]].position - a.position,
                                m->vertices[m->indices[i + 2]].position - a.position);
      // These shapes are flat and open, so there is no centre to point away from. The winding is
      // compared with the normal stored in the triangle's first vertex instead.
      EXPECT_GT(glm::dot(n, a.normal), 0.0f) << m->name;
    }
  }
  // The third argument counts cells along a side: 3 x 3 cells of two triangles make 18.
  EXPECT_EQ(CreatePlane(4, 4, 3)->triangleCount(), 18u);
}

TEST(RenderMesh, HeightfieldFollowsHeightsAndSlopes) {
  // 3 x 2 grid rising along x.
  auto m = CreateHeightfield({0, 0.5f, 1, 0, 0.5f, 1}, 3, 2, Vec3(4, 2, 1));
  ASSERT_TRUE(m);
  // One vertex is made per height, row by row, and each grid cell gives two triangles: (3 - 1) *
  // (2 - 1) * 2 = 4.
  ASSERT_EQ(m->vertices.size(), 6u);
  EXPECT_EQ(m->triangleCount(), 4u);
  // Vertex 2 ends row 0. It lies at the full width of 4, and its height of 1 is scaled by the
  // size's y to 2. Vertex 3 starts row 1, so it has moved the full depth of 1 along z.
  EXPECT_FLOAT_EQ(m->vertices[2].position.x, 4.0f);
  EXPECT_FLOAT_EQ(m->vertices[2].position.y, 2.0f);
  EXPECT_FLOAT_EQ(m->vertices[3].position.z, 1.0f);
  // A texture's top row (v = 1) lies on grid row 0, as a heightmap picture's does.
  EXPECT_EQ(m->vertices[0].uv, Vec2(0, 1));
  EXPECT_EQ(m->vertices[5].uv, Vec2(1, 0));
  // The slope rises towards +x, so normals lean towards -x and stay up.
  EXPECT_LT(m->vertices[1].normal.x, 0.0f);
  // The surface rises 2 over a width of 4, so the normal is in the direction (-0.5, 1, 0). Only
  // the signs are checked, which leaves the smoothing method free to change.
  EXPECT_GT(m->vertices[1].normal.y, 0.0f);
  EXPECT_FALSE(CreateHeightfield({0, 1}, 2, 2, Vec3(1)));  // too few heights
  // The number of heights is right here, 1 x 3, but a single column has no cells to make triangles
  // from, so the grid is refused all the same.
  EXPECT_FALSE(CreateHeightfield({0, 1, 2}, 1, 3, Vec3(1)));
}

TEST(RenderMesh, PrimitiveByName) {
  // This compares pointers, so both names must lead to one shared mesh and not to two equal
  // copies.
  EXPECT_EQ(PrimitiveMesh("Cube"), PrimitiveMesh("Box"));
  for (const char* n : {"Box", "Cylinder", "Sphere", "Capsule", "Plane", "Quad"}) EXPECT_TRUE(PrimitiveMesh(n)) << n;
  EXPECT_FALSE(PrimitiveMesh("Teapot"));
}

TEST(RenderMeshFiles, ObjQuadIsFannedMirroredAndOutward) {
  // A unit quad facing +z in OBJ's right-handed axes (counter-clockwise seen from +z).
  const std::string obj =
      "# quad\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
      "f 1/1/1 2/2/1 3/3/1 4/4/1\n";
  std::string err;
  // Mirroring x alone would turn the face round. Corners (0,0), (1,0), (1,1) become (0,0), (-1,0),
  // (-1,1), whose cross product points to -z while the normal (0,0,1) is unchanged by the mirror.
  // The loop below therefore passes only if the parser also reverses the corner order.
  auto m = ParseObj(obj, &err);
  ASSERT_TRUE(m) << err;
  EXPECT_EQ(m->triangleCount(), 2u);
  EXPECT_FLOAT_EQ(m->boundsMin.x, -1.0f);  // x mirrored
  for (size_t i = 0; i < m->indices.size(); i += 3) {
    const Vertex& a = m->vertices[m->indices[i]];
    const Vec3 n = glm::cross(m->vertices[m->indices[i + 1]].position - a.position,
                              m->vertices[m->indices[i + 2]].position - a.position);
    EXPECT_GT(glm::dot(n, a.normal), 0.0f);
  }
}

TEST(RenderMeshFiles, ObjWithoutNormalsAndNegativeIndices) {
  std::string err;
  // Negative OBJ indices count back from the vertex read last, so -3 -2 -1 name the three vertices
  // in file order.
  auto m = ParseObj("v 0 0 0\nv 1 0 0\nv 0 0 1\nf -3 -2 -1\n", &err);
  ASSERT_TRUE(m) << err;
  EXPECT_EQ(m->triangleCount(), 1u);
  // All three points lie in the plane y = 0, so a normal worked out from the face must be straight
  // up or straight down. The sign is left open; the quad test covers the facing.
  EXPECT_NEAR(std::abs(m->vertices[0].normal.y), 1.0f, 1e-5f);
}

TEST(RenderMeshFiles, DamagedFilesAreRejectedWithAReason) {
  struct Case {
    const char* name;
    // Chooses the parser: true for ParseMeshJson, false for ParseObj.
    bool json;
    // An owning string, so that bytes read by Regression can stand in the table beside the
    // literals.
    std::string text;
  } cases[] = {
      {"obj no faces", false, "v 0 0 0\n"},
      {"obj index out of range", false, "v 0 0 0\nv 1 0 0\nf 1 2 9\n"},
      {"obj zero index", false, "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 0 1 2\n"},
      {"obj two vertices", false, "v 0 0 0\nv 1 0 0\nf 1 2\n"},
      {"obj bad number", false, "v 0 x 0\n"},
      {"obj texture index", false, "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1/4 2/4 3/4\n"},
      {"json not json", true, "{positions"},
      {"json not object", true, "[1,2,3]"},
      {"json no positions", true, "{\"indices\":[0,1,2]}"},
      {"json odd positions", true, "{\"positions\":[0,0]}"},
      {"json string position", true, "{\"positions\":[0,0,\"a\",1,0,0,0,1,0]}"},
      {"json index range", true, "{\"positions\":[0,0,0,1,0,0,0,1,0],\"indices\":[0,1,3]}"},
      {"json negative index", true, "{\"positions\":[0,0,0,1,0,0,0,1,0],\"indices\":[0,1,-1]}"},
      {"json index count", true, "{\"positions\":[0,0,0,1,0,0,0,1,0],\"indices\":[0,1]}"},
      {"json normal count", true, "{\"positions\":[0,0,0,1,0,0,0,1,0],\"normals\":[0,1,0]}"},
      // Found by fuzzing: a face index of LONG_MIN, which cannot be negated.
      {"obj face index LONG_MIN", false, Regression("mesh/obj_longmin.obj")},
      {"obj face index LONG_MAX", false, "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 9223372036854775807 1 2\n"},
      {"obj face index beyond long", false, "v 0 0 0\nv 1 0 0\nv 1 1 0\nf -99999999999999999999 1 2\n"},
  };
  for (const Case& c : cases) {
    // A fresh string for each case, so a message left by an earlier failure cannot satisfy the
    // check that this one gave a reason.
    std::string err;
    auto m = c.json ? ParseMeshJson(c.text, &err) : ParseObj(c.text, &err);
    EXPECT_FALSE(m) << c.name;
    EXPECT_FALSE(err.empty()) << c.name;
    if (std::string(c.name).rfind("obj face index", 0) == 0) {
      EXPECT_EQ(err, "line 4: vertex index out of range") << c.name;
    }
  }
}

TEST(RenderMeshFiles, JsonMeshAndLoadByExtension) {
  const auto dir = TempDir();
  const auto path = (dir / "tri.json").string();
  // The temporary stream is closed at the end of this statement, so the whole file is on disk
  // before LoadMesh opens it.
  std::ofstream(path) << R"({"name":"tri","positions":[0,0,0, 0,1,0, 1,0,0],"uvs":[0,0,0,1,1,0]})";
  std::string err;
  auto m = LoadMesh(path, &err);
  ASSERT_TRUE(m) << err;
  EXPECT_EQ(m->name, "tri");
  // The file has no "indices", so the vertices are taken in order, three to a triangle.
  EXPECT_EQ(m->indices, (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(m->vertices[1].uv, Vec2(0, 1));
  // A file that cannot be opened gives a null mesh, and the message must name the file so that a
  // bad asset can be found.
  EXPECT_FALSE(LoadMesh((dir / "missing.obj").string(), &err));
  EXPECT_NE(err.find("missing.obj"), std::string::npos);
  // A name of a primitive is not treated as a path. LoadMesh hands back the same shared mesh as
  // PrimitiveMesh, compared by pointer.
  EXPECT_EQ(LoadMesh("Sphere"), PrimitiveMesh("Sphere"));
  std::filesystem::remove_all(dir);
}

TEST(RenderImage, PngRoundTripAndNoTemporaryLeft) {
  const auto dir = TempDir();
  const auto path = (dir / "shot.png").string();
  Image img = Image::Filled(3, 2, Color(1, 0, 0, 1));
  // Pixels are four bytes each, stored row by row from the top. Column 2 of row 1 in a picture 3
  // wide is pixel 1 * 3 + 2 = 5, and offset 2 within it is blue.
  img.pixels[4 * 5 + 2] = 200;  // bottom-right pixel gets blue
  std::string err;
  ASSERT_TRUE(WritePng(path, img, &err)) << err;
  // The finished picture must stand under its own name alone, with no file of the same name plus
  // ".tmp" beside it.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  Image back;
  ASSERT_TRUE(LoadImageFile(path, &back, &err)) << err;
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  // PNG is lossless, so every byte has to match. The odd blue pixel in one corner would reveal
  // flipped rows, and swapped channels would show as well.
  EXPECT_EQ(back.pixels, img.pixels);
  EXPECT_EQ(back.at(2, 1), glm::u8vec4(255, 0, 200, 255));
  // Unwritable target: a clear error and nothing written.
  EXPECT_FALSE(WritePng((dir / "no/such/dir/x.png").string(), img, &err));
  EXPECT_FALSE(err.empty());
  // The path is writable this time; it is the image without pixels that has to be refused.
  EXPECT_FALSE(WritePng(path, Image{}, &err));
  std::filesystem::remove_all(dir);
}

namespace {
// A PNG of just a header that claims width x height.
std::vector<uint8_t> PngHeader(uint32_t width, uint32_t height) {
  // The eight signature bytes are followed by the first chunk's big-endian length, 13, and its
  // type IHDR.
  std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  // PNG stores numbers with the high byte first, so a width of 300 (0x012C) is written as 0, 0, 1,
  // 0x2C.
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
  // Two sizes of four bytes plus the first five bytes here make up the 13 announced above. The
  // other four bytes are the checksum, which is left at zero and not computed, so these headers
  // only suit checks that do not verify it.
  b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});  // 8-bit RGBA, then a checksum
  // An empty IEND chunk ends the file, again with a zero checksum. There is no image data at all,
  // so a size error can only come from the header.
  b.insert(b.end(), {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0, 0, 0, 0});
  return b;
}
}  // namespace

TEST(RenderImage, SizesAreCheckedOnTheHeaderBeforeDecoding) {
  Image out;
  std::string err;
  // Found by fuzzing: 169 bytes whose image-data chunk claims 1.3 GB.
  const std::string hostile = Regression("image/image_png_2gb_idat.png");
  EXPECT_FALSE(DecodeImage(hostile.data(), hostile.size(), &out, &err));
  EXPECT_NE(err.find("claims 1313123906 bytes, more than the file holds"), std::string::npos) << err;
  // Each row breaks a different limit. 20000 x 16 is only 320000 pixels but too long on one side,
  // while 8192 x 8192 is just within the side limit but holds 67108864 pixels, four times the
  // total allowed.
  const struct {
    uint32_t width, height;
    const char* message;
  } oversized[] = {
      {20000, 16, "image size 20000x16 is over the limit (8192 pixels a side, 16777216 pixels in all)"},
      {8192, 8192, "image size 8192x8192 is over the limit"},
  };
  for (const auto& c : oversized) {
    const auto png = PngHeader(c.width, c.height);
    // Emptied before each call so that the text searched below must come from this refusal.
    err.clear();
    EXPECT_FALSE(DecodeImage(png.data(), png.size(), &out, &err));
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  // Formats the game does not ship are refused before any decoder runs; a
  // 22-byte 16-bit PNM found by fuzzing crashed stb_image's reader.
  const std::string pnm = Regression("image/pnm_16bit_cut_short.ppm");
  // The bytes are held in std::string because they may contain zeros. The PSD header is given its
  // length of 6 explicitly, since a plain literal would stop at the zero byte after "8BPS".
  const std::pair<std::string, const char*> others[] = {
      {pnm, "PNM images are not supported (PNG, JPEG, BMP, TGA or GIF)"},
      {"P5 2 2 255\n\x01\x02\x03\x04", "PNM images are not supported"},
      {std::string("8BPS\0\x01", 6) + std::string(40, '\0'), "PSD images are not supported"},
      {"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n\x01\x01\x01\x01", "HDR images are not supported"},
  };
  for (const auto& [bytes, message] : others) {
    err.clear();
    EXPECT_FALSE(DecodeImage(bytes.data(), bytes.size(), &out, &err));
    EXPECT_NE(err.find(message), std::string::npos) << err;
  }
  // Callers with their own limits (downloaded pictures) use the same check.
  int w = 0, h = 0;
  const auto small = PngHeader(300, 200);
  // Reads the size from the header without decoding, so it succeeds on this file although the file
  // has no image data.
  EXPECT_TRUE(CheckImageHeader(small.data(), small.size(), ImageLimits{}, &w, &h, &err)) << err;
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 200);
  // 300 x 200 is 60000 pixels, under the total of 65536, so here the side limit of 256 alone
  // causes the refusal.
  EXPECT_FALSE(CheckImageHeader(small.data(), small.size(), ImageLimits{256, 65536}, &w, &h, &err));
  EXPECT_NE(err.find("image size 300x200 is over the limit (256 pixels a side, 65536 pixels in all)"), std::string::npos)
      << err;
  EXPECT_TRUE(out.empty()) << "nothing is decoded from a refused image";
}

TEST(RenderImage, DamagedImagesAreRejected) {
  // The output starts as a recognisable 1 x 1 image so that the width check below can show that
  // failed decodes leave it alone.
  Image out = Image::Filled(1, 1, Color(1));
  // The signature is right and what follows is junk, so recognising the format is not enough to
  // pass.
  const std::vector<uint8_t> garbage = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3, 4, 5};
  std::string err;
  EXPECT_FALSE(DecodeImage(garbage.data(), garbage.size(), &out, &err));
  EXPECT_FALSE(err.empty());
  // Null data with size zero counts as a damaged image and must fail in the ordinary way.
  EXPECT_FALSE(DecodeImage(nullptr, 0, &out, &err));
  EXPECT_EQ(out.width, 1);  // left unchanged
  // A real PNG cut in half.
  const auto dir = TempDir();
  const auto path = (dir / "cut.png").string();
  ASSERT_TRUE(WritePng(path, Image::Filled(64, 64, Color(0.3f)), &err));
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The first half still starts like a good PNG, so the failure has to come from noticing that the
  // rest is gone.
  EXPECT_FALSE(DecodeImage(bytes.data(), bytes.size() / 2, &out, &err));
  EXPECT_FALSE(Texture::Load((dir / "none.png").string(), &err));
  std::filesystem::remove_all(dir);
}

TEST(RenderParticles, EmissionRateAndMaximum) {
  ParticleSettings s;
  s.emissionRate = 10;
  // A lifetime far longer than the test means no particle dies, so the count shows emission alone.
  s.lifetime = 100;
  s.maxParticles = 15;
  ParticleSystem ps(s);
  EXPECT_FALSE(ps.IsPlaying());
  ps.Simulate(1.0f, Mat4(1.0f));
  EXPECT_EQ(ps.particleCount(), 0);  // not playing yet
  ps.Play();
  EXPECT_TRUE(ps.IsPlaying());
  // Ten steps of 0.1 s at 10 per second should give 10 particles. Summing 0.1f is not exact, so
  // the last one may fall just before or after the end, hence the tolerance of 1.
  for (int i = 0; i < 10; ++i) ps.Simulate(0.1f, Mat4(1.0f));
  EXPECT_NEAR(ps.particleCount(), 10, 1);
  // Two more seconds would bring the total to 30, but the maximum of 15 holds it, and as nothing
  // dies the count is exact.
  for (int i = 0; i < 20; ++i) ps.Simulate(0.1f, Mat4(1.0f));
  EXPECT_EQ(ps.particleCount(), 15);
}

TEST(RenderParticles, StopLetsParticlesDieAndClearRemovesThem) {
  ParticleSettings s;
  s.emissionRate = 50;
  s.lifetime = 0.5f;
  ParticleSystem ps(s);
  ps.Play();
  // 50 per second for 0.2 s gives about 10 particles, all younger than their 0.5 s lifetime when
  // Stop is called.
  ps.Simulate(0.2f, Mat4(1.0f));
  ASSERT_GT(ps.particleCount(), 0);
  ps.Stop();
  EXPECT_FALSE(ps.IsPlaying());
  // After a plain Stop the system is no longer playing but stays alive while particles remain.
  // Code that removes finished effects needs IsAlive, not IsPlaying.
  EXPECT_TRUE(ps.IsAlive());
  // A step of 0.6 s is longer than the whole lifetime, so even the youngest particle expires, and
  // nothing new is emitted after Stop.
  ps.Simulate(0.6f, Mat4(1.0f));
  EXPECT_EQ(ps.particleCount(), 0);
  EXPECT_FALSE(ps.IsAlive());
  ps.Play();
  ps.Simulate(0.2f, Mat4(1.0f));
  // Passing true drops the living particles at once instead of letting them run out.
  ps.Stop(true);
  EXPECT_EQ(ps.particleCount(), 0);
}

TEST(RenderParticles, NonLoopingPlaysItsDurationOnce) {
  ParticleSettings s;
  s.looping = false;
  s.duration = 1.0f;
  s.emissionRate = 10;
  s.lifetime = 10;
  s.maxParticles = 1000;
  ParticleSystem ps(s);
  ps.Play();
  // Three seconds pass but only the first, the duration, emits, so about 10 particles appear. The
  // lifetime of 10 s and the maximum of 1000 are set high so that neither affects the count.
  for (int i = 0; i < 30; ++i) ps.Simulate(0.1f, Mat4(1.0f));
  EXPECT_FALSE(ps.IsPlaying());
  EXPECT_NEAR(ps.particleCount(), 10, 1);
}

TEST(RenderParticles, MotionGravityAndBillboards) {
  ParticleSettings s;
  s.shape = EmitterShape::Point;
  s.startSpeed = 2.0f;
  s.gravity = Vec3(0, -10, 0);
  s.startSize = 1.0f;
  s.endSize = 3.0f;
  s.startColor = Color(1, 0, 0, 1);
  s.endColor = Color(0, 0, 1, 0);
  s.lifetime = 2.0f;
  ParticleSystem ps(s);
  // Emitter at (5, 0, 0) pointing +z.
  const Mat4 at = glm::translate(Mat4(1.0f), Vec3(5, 0, 0));
  // Emit takes no transform, so this step of zero length tells the system where the emitter is
  // without moving time on. The particle is then expected to start at x = 5.
  ps.Simulate(0.0f, at);
  ps.Emit(1);
  ps.Simulate(1.0f, at);
  ASSERT_EQ(ps.particleCount(), 1);
  const Particle& p = ps.particles()[0];
  EXPECT_NEAR(p.position.x, 5.0f, 1e-4f);
  EXPECT_NEAR(p.position.z, 2.0f, 1e-4f);
  // The velocity is updated before the position. In a single 1 s step gravity first makes the
  // speed -10 and the particle then moves the full -10, where the exact formula would give -5.
  // Swapping the two updates would change this result.
  EXPECT_NEAR(p.position.y, -10.0f, 1e-4f);
  std::vector<SpriteVertex> v;
  std::vector<uint32_t> idx;
  // The camera's position comes first, then its right and up axes. With right = +x, the distance
  // from corner 0 to corner 1 is the width of the quad.
  ps.BuildBillboards(Vec3(0, 0, -10), Vec3(1, 0, 0), Vec3(0, 1, 0), &v, &idx);
  ASSERT_EQ(v.size(), 4u);
  ASSERT_EQ(idx.size(), 6u);
  // Half-way through its life: size 2, colour half-way.
  EXPECT_NEAR(v[1].position.x - v[0].position.x, 2.0f, 1e-4f);
  // At age 1 of 2, size runs from 1 to 3 and gives 2; red and alpha both run from 1 to 0 and give
  // 0.5.
  EXPECT_NEAR(v[0].color.r, 0.5f, 1e-4f);
  EXPECT_NEAR(v[0].color.a, 0.5f, 1e-4f);
}

TEST(RenderUi, SameTextureDrawsMerge) {
  // Two textures with equal pixels, so the test shows that merging goes by texture object and not
  // by content.
  Texture a(Image::Filled(2, 2, Color(1))), b(Image::Filled(2, 2, Color(1)));
  UiDrawList dl;
  dl.AddRect({0, 0, 10, 10}, Color(1));
  dl.AddRect({10, 0, 10, 10}, Color(1, 0, 0, 1));
  dl.AddImage({0, 0, 5, 5}, &a, Color(1));
  dl.AddImage({5, 0, 5, 5}, &a, Color(1));
  dl.AddImage({0, 5, 5, 5}, &b, Color(1));
  dl.AddRect({0, 0, 1, 1}, Color(0, 0, 0, 0));  // invisible: skipped
  // Five visible quads make three commands: two plain rects, two images with a, one with b. Each
  // quad has 4 vertices and 6 indices, so the last command starts at index 4 * 6 = 24 and there
  // are 5 * 4 = 20 vertices. The rect with zero alpha adds neither vertices nor a command.
  ASSERT_EQ(dl.commands().size(), 3u);
  EXPECT_EQ(dl.commands()[0].texture, nullptr);
  EXPECT_EQ(dl.commands()[0].indexCount, 12u);
  EXPECT_EQ(dl.commands()[1].texture, &a);
  EXPECT_EQ(dl.commands()[2].firstIndex, 24u);
  EXPECT_EQ(dl.vertices().size(), 20u);
  dl.Clear();
  EXPECT_TRUE(dl.empty());
}

TEST(RenderUi, LinearFillsClipRectAndTexture) {
  struct Case {
    FillMethod method;
    int origin;
    // The expected part of the full rect {10, 20, 100, 40} and of its texture at a quarter fill.
    // Origin 0 keeps the low end and origin 1 the high end: horizontally that starts at 10 + 100 -
    // 25 = 85, vertically at 20 + 40 - 10 = 50. The texture is cut by the same share, so the
    // picture is uncovered and not squeezed.
    Rect rect, uv;
  } cases[] = {
      {FillMethod::Horizontal, 0, {10, 20, 25, 40}, {0, 0, 0.25f, 1}},
      {FillMethod::Horizontal, 1, {85, 20, 25, 40}, {0.75f, 0, 0.25f, 1}},
      {FillMethod::Vertical, 0, {10, 20, 100, 10}, {0, 0, 1, 0.25f}},
      {FillMethod::Vertical, 1, {10, 50, 100, 10}, {0, 0.75f, 1, 0.25f}},
  };
  for (const Case& c : cases) {
    UiDrawList dl;
    dl.AddImageFilled({10, 20, 100, 40}, nullptr, Color(1), {c.method, 0.25f, c.origin, true});
    ASSERT_EQ(dl.vertices().size(), 4u);
    // Corner 0 is the low corner and corner 2 the one diagonally opposite, so these two fix the
    // whole quad.
    const auto& v = dl.vertices();
    EXPECT_FLOAT_EQ(v[0].position.x, c.rect.x);
    EXPECT_FLOAT_EQ(v[0].position.y, c.rect.y);
    EXPECT_FLOAT_EQ(v[2].position.x, c.rect.xMax());
    EXPECT_FLOAT_EQ(v[2].position.y, c.rect.yMax());
    EXPECT_FLOAT_EQ(v[0].uv.x, c.uv.x);
    EXPECT_FLOAT_EQ(v[0].uv.y, c.uv.y);
    EXPECT_FLOAT_EQ(v[2].uv.x, c.uv.xMax());
    EXPECT_FLOAT_EQ(v[2].uv.y, c.uv.yMax());
  }
  UiDrawList dl;
  dl.AddImageFilled({0, 0, 10, 10}, nullptr, Color(1), {FillMethod::Horizontal, 0.0f, 0, true});
  // NaN compares false with everything, so a test such as amount <= 0 would let it through. It has
  // to draw nothing, like an amount of zero.
  dl.AddImageFilled({0, 0, 10, 10}, nullptr, Color(1), {FillMethod::Horizontal, NAN, 0, true});
  EXPECT_TRUE(dl.empty());
}

TEST(RenderUi, RadialFillCoversItsShareOfTheRect) {
  const Rect r{0, 0, 200, 100};
  // The amounts include the exact half and full turn, an eighth, and values just off such steps,
  // where a fan of triangles could miss or repeat a corner. Each is tried from four starting sides
  // in both directions.
  for (float amount : {0.1f, 0.125f, 0.3f, 0.5f, 0.77f, 0.99f, 1.0f}) {
    for (int origin = 0; origin < 4; ++origin) {
      for (bool cw : {true, false}) {
        UiDrawList dl;
        dl.AddImageFilled(r, nullptr, Color(1), {FillMethod::Radial360, amount, origin, cw});
        const float area = TriangleArea(dl.vertices(), dl.indices());
        // Area is not linear in angle on a non-square rect, but is on a square one;
        // here just check it grows and stays inside the rect.
        EXPECT_GT(area, 0.0f);
        // TriangleArea counts overlaps twice, so even a full turn may not exceed the rect's own
        // 20000, apart from rounding.
        EXPECT_LE(area, r.w * r.h + 0.5f);
        for (const SpriteVertex& v : dl.vertices()) {
          EXPECT_GE(v.position.x, -1e-3f);
          EXPECT_LE(v.position.x, 200.001f);
          EXPECT_GE(v.position.y, -1e-3f);
          EXPECT_LE(v.position.y, 100.001f);
          // Texture coordinates must follow position across the full rect, so the picture stays
          // put while the fill sweeps over it.
          EXPECT_NEAR(v.uv.x, v.position.x / 200.0f, 1e-4f);
        }
      }
    }
  }
  // On a square, each eighth of a turn covers an eighth of the area; 0.3 of a
  // turn (108 degrees) adds a triangle of 18 degrees to the first quarter.
  const float k18 = 1250.0f * std::tan(glm::radians(18.0f));
  // The centre is 50 from each side. An eighth of a turn is a right triangle of 50 * 50 / 2 =
  // 1250, and a quarter is 2500. For 0.3 the remaining 18 degrees form a triangle with legs 50 and
  // 50 * tan(18), about 406, which makes roughly 2906.
  struct {
    float amount, area;
  } squares[] = {{0.125f, 1250}, {0.25f, 2500}, {0.3f, 2500 + k18}, {0.5f, 5000}, {0.875f, 8750}};
  for (auto c : squares) {
    UiDrawList dl;
    dl.AddImageFilled({0, 0, 100, 100}, nullptr, Color(1), {FillMethod::Radial360, c.amount, 2, true});
    EXPECT_NEAR(TriangleArea(dl.vertices(), dl.indices()), c.area, 0.5f) << c.amount;
  }
  // Clockwise from the top: a quarter covers the top-right quadrant.
  UiDrawList dl;
  // The same arguments as above with the position checked too. Origin 2 starts at the top, and y
  // grows upwards here, so the top-right quadrant has both x and y from 50 to 100.
  dl.AddImageFilled({0, 0, 100, 100}, nullptr, Color(1), {FillMethod::Radial360, 0.25f, 2, true});
  for (const SpriteVertex& v : dl.vertices()) {
    EXPECT_GE(v.position.x, 50.0f - 1e-3f);
    EXPECT_GE(v.position.y, 50.0f - 1e-3f);
  }
}

TEST(RenderUi, TransformMovesLaterVertices) {
  UiDrawList dl;
  Mat3 m(1.0f);
  // glm matrices are indexed by column, so m[2] is the third column, which holds the translation
  // of a 2D transform.
  m[2] = Vec3(100, 50, 1);  // translate
  dl.SetTransform(m);
  dl.AddRect({0, 0, 10, 10}, Color(1));
  // The transform is applied as vertices are added. Resetting it leaves the first rect at (100,
  // 50), and only vertex 4, the first of the second rect, is back at the origin.
  dl.ResetTransform();
  dl.AddRect({0, 0, 10, 10}, Color(1));
  EXPECT_FLOAT_EQ(dl.vertices()[0].position.x, 100.0f);
  EXPECT_FLOAT_EQ(dl.vertices()[0].position.y, 50.0f);
  EXPECT_FLOAT_EQ(dl.vertices()[4].position.x, 0.0f);
}

// Loads the default font anew for each test. A fatal failure in SetUp makes GoogleTest skip the
// test body, so the tests can use font_ without a null check.
class RenderText : public ::testing::Test {
 protected:
  void SetUp() override {
    font_ = Font::Default();
    if (!font_) GTEST_FAIL() << "DejaVu Sans missing at " << Font::kDefaultPath << " (package fonts-dejavu-core)";
  }
  // Horizontal extent of the glyph quads.
  static std::pair<float, float> Extent(const UiDrawList& dl) {
    // The limits start reversed so that the first vertex replaces both. An empty draw list returns
    // them unchanged, with the low value above the high one.
    float lo = 1e9f, hi = -1e9f;
    for (const SpriteVertex& v : dl.vertices()) {
      lo = std::min(lo, v.position.x);
      hi = std::max(hi, v.position.x);
    }
    return {lo, hi};
  }
  std::shared_ptr<Font> font_;
};

TEST_F(RenderText, AlignmentPlacesTheLineInTheBox) {
  const Rect box{100, 100, 400, 50};
  TextStyle st;
  st.size = 20;
  const float w = font_->LineWidth("Hello", 20);
  EXPECT_GT(w, 30.0f);
  for (HAlign a : {HAlign::Left, HAlign::Center, HAlign::Right}) {
    UiDrawList dl;
    st.align = a;
    dl.AddText(*font_, "Hello", box, st);
    ASSERT_EQ(dl.vertices().size(), 20u);  // five glyph quads
    auto [lo, hi] = Extent(dl);
    const float mid = (lo + hi) * 0.5f;
    // The signed gap between the text and the edge that the alignment uses: the left edge from
    // 100, the middle from 300, or the right edge from 500. The tolerance of 3 allows for glyph
    // quads that do not begin and end exactly where the measured line does.
    const float want = a == HAlign::Left ? lo - box.x : a == HAlign::Center ? mid - (box.x + box.w / 2) : hi - box.xMax();
    EXPECT_NEAR(want, 0.0f, 3.0f) << static_cast<int>(a);
    for (const SpriteVertex& v : dl.vertices()) EXPECT_EQ(v.color, st.color);
  }
}

TEST_F(RenderText, NewlinesStackLinesDownwards) {
  UiDrawList one, two;
  TextStyle st;
  st.size = 24;
  st.valign = VAlign::Top;
  one.AddText(*font_, "45", {0, 0, 300, 300}, st);
  two.AddText(*font_, "45\nKm/h", {0, 0, 300, 300}, st);
  // The second line adds four glyphs of four vertices, and the newline itself draws nothing.
  ASSERT_EQ(two.vertices().size(), one.vertices().size() + 16u);
  float lowestOne = 1e9f, lowestTwo = 1e9f;
  for (const auto& v : one.vertices()) lowestOne = std::min(lowestOne, v.position.y);
  for (const auto& v : two.vertices()) lowestTwo = std::min(lowestTwo, v.position.y);
  // y grows upwards, so a lower line has smaller values. Asking for at least half a line height
  // tells a real new line from a glyph that merely hangs lower.
  EXPECT_LT(lowestTwo, lowestOne - font_->LineHeight(24) * 0.5f);
  const Vec2 size = font_->Measure("45\nKm/h", 24);
  // Measure stacks the line heights and takes the widest line, here "Km/h".
  EXPECT_NEAR(size.y, font_->LineHeight(24) * 2, 1e-3f);
  EXPECT_NEAR(size.x, font_->LineWidth("Km/h", 24), 1e-3f);
  // Middle alignment centres the block vertically.
  UiDrawList mid;
  st.valign = VAlign::Middle;
  mid.AddText(*font_, "AB", {0, 0, 100, 100}, st);
  float lo = 1e9f, hi = -1e9f;
  for (const auto& v : mid.vertices()) {
    lo = std::min(lo, v.position.y);
    hi = std::max(hi, v.position.y);
  }
  // Centring uses the height of the line, while "AB" fills only part of it, so the glyphs' own
  // middle can be a few pixels off.
  EXPECT_NEAR((lo + hi) / 2, 50.0f, 5.0f);
}

TEST_F(RenderText, WrapBreaksAtSpacesToFitTheWidth) {
  const float word = font_->LineWidth("REFILL", 20), space = font_->LineWidth(" ", 20);
  // Room for two words per line but not three.
  const float width = word * 2 + space + 1;
  // The text has one break that is forced and one that comes from the width. The width has 1 to
  // spare so that rounding cannot push the second word off a line that just fits. The space at a
  // wrap belongs to neither line.
  auto lines = font_->WrapLines("REFILL REFILL REFILL\nREFILL", 20, width);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "REFILL REFILL");
  EXPECT_EQ(lines[1], "REFILL");
  EXPECT_EQ(lines[2], "REFILL");
  for (auto l : lines) EXPECT_LE(font_->LineWidth(l, 20), width);
  // A word longer than the width keeps its own line; no width means no wrapping.
  EXPECT_EQ(font_->WrapLines("REFILLREFILLREFILL x", 20, word).size(), 2u);
  // A width of zero switches wrapping off; otherwise each word would get its own line.
  EXPECT_EQ(font_->WrapLines("a b c", 20, 0).size(), 1u);
  // Empty text still gives one line, so callers always have a first line to work with.
  EXPECT_EQ(font_->WrapLines("", 20, 10).size(), 1u);
  // The draw list stacks the wrapped lines.
  UiDrawList plain, wrapped;
  TextStyle st;
  st.size = 20;
  plain.AddText(*font_, "REFILL REFILL REFILL", {0, 0, width, 200}, st);
  st.wrap = true;
  wrapped.AddText(*font_, "REFILL REFILL REFILL", {0, 0, width, 200}, st);
  // Wrapping moves glyphs without adding or losing quads. The counts match although a space is
  // dropped at the break, because spaces draw nothing.
  EXPECT_EQ(plain.vertices().size(), wrapped.vertices().size());
  float plainRight = 0, wrappedRight = 0;
  for (const auto& v : plain.vertices()) plainRight = std::max(plainRight, v.position.x);
  for (const auto& v : wrapped.vertices()) wrappedRight = std::max(wrappedRight, v.position.x);
  EXPECT_GT(plainRight, width);
  EXPECT_LE(wrappedRight, width);
}

TEST_F(RenderText, Utf8AndUnknownCharacters) {
  size_t i = 0;
  // The literal is split because C is a hex digit and would be read as part of the \xB0 escape.
  // The bytes are a two-byte sequence, a plain letter, a three-byte sequence and 0xFF, which is
  // never valid in UTF-8.
  const std::string s = "\xC2\xB0" "C\xE2\x82\xAC\xFF";
  EXPECT_EQ(Font::NextCodepoint(s, &i), 0xB0u);
  EXPECT_EQ(Font::NextCodepoint(s, &i), static_cast<uint32_t>('C'));
  EXPECT_EQ(Font::NextCodepoint(s, &i), 0x20ACu);
  // An invalid byte gives the replacement character and is still stepped over. Without that step,
  // a loop over the text would never end.
  EXPECT_EQ(Font::NextCodepoint(s, &i), 0xFFFDu);
  EXPECT_EQ(i, s.size());
  // A truncated sequence does not read past the end.
  i = 0;
  // The view is given its length, 2, so the third byte that the lead byte asks for lies outside
  // it.
  EXPECT_EQ(Font::NextCodepoint(std::string_view("\xE2\x82", 2), &i), 0xFFFDu);
  // Characters outside the atlas draw as '?'.
  EXPECT_FLOAT_EQ(font_->LineWidth("\xE2\x82\xAC", 20), font_->LineWidth("?", 20));
}

TEST(RenderFont, MissingOrDamagedFontFails) {
  std::string err;
  EXPECT_FALSE(Font::Load("/nonexistent/font.ttf", &err));
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(Font::FromMemory({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, &err));
  // Found by fuzzing: a 451-byte table directory that once overran the font reader.
  const std::string path = std::string(TR_SOURCE_DIR) + "/tests/fuzz/regressions/font/font_stbtt_initfont_segv.ttf";
  EXPECT_FALSE(Font::Load(path, &err));
  // The whole message is compared, so the path prefix that Load puts in front of the reason is
  // part of what callers can rely on.
  EXPECT_EQ(err, path + ": not a TrueType font");
}

TEST(RenderFont, DamagedCopiesOfARealFontLoadOrFailButNeverCrash) {
  std::ifstream in(Font::kDefaultPath, std::ios::binary);
  const std::vector<uint8_t> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Also guards the loop below, which writes into the first 4096 bytes and would run past the end
  // of an empty or tiny file.
  ASSERT_GT(good.size(), 10000u) << "DejaVu Sans missing (package fonts-dejavu-core)";
  // A fixed seed gives the same damage on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  int loaded = 0;
  for (int i = 0; i < 40; ++i) {
    // Each round starts from a clean copy, so damage does not build up from one round to the next.
    std::vector<uint8_t> bytes = good;
    // Damage the table directory and the first tables, where the offsets live.
    for (int k = 0; k < 8; ++k) bytes[rng() % 4096] = static_cast<uint8_t>(rng());
    // Every fourth copy is cut to a random length as well, anywhere from nothing to one byte
    // short, so tables may point past the end.
    if (i % 4 == 0) bytes.resize(rng() % bytes.size());
    std::string err;
    auto font = Font::FromMemory(std::move(bytes), &err);
    if (!font) {
      EXPECT_FALSE(err.empty());
      continue;
    }
    ++loaded;
    // Loading is not enough: measuring text makes the damaged font look up its glyphs. The
    // comparison also fails on NaN.
    EXPECT_GE(font->LineWidth("Tumbleridge", 12), 0.0f);
  }
  // Without this, a loader that refused every damaged copy would pass the test and the measuring
  // step would never run.
  EXPECT_GT(loaded, 0) << "some damage leaves a usable font";
}

TEST(RenderNull, OrdersCamerasCullsAndKeepsAFrame) {
  auto r = CreateNullRenderer();
  EXPECT_TRUE(r->isNull());
  SceneFrame scene;
  auto target = Texture::CreateRenderTarget(64, 64);
  CameraView screen;
  screen.position = Vec3(0, 0, -10);
  screen.clearColor = Color(0.2f, 0.4f, 0.6f, 1);
  CameraView mini = screen;
  mini.target = target;
  mini.clearColor = Color(1, 0, 0, 1);
  mini.depth = 5;
  // A disabled camera with its own clear colour: it must not count in the statistics, and its
  // green must not appear in the pixels read back.
  CameraView off = screen;
  off.enabled = false;
  off.clearColor = Color(0, 1, 0, 1);
  scene.cameras = {screen, mini, off};
  auto box = CreateBox();
  Material mat;
  // Draw items hold plain pointers, so box and mat have to live until the last RenderFrame below.
  DrawItem front{box.get(), &mat, Mat4(1.0f)};
  DrawItem behind{box.get(), &mat, glm::translate(Mat4(1.0f), Vec3(0, 0, -50))};
  scene.items = {front, behind};
  r->debugLines().Add(Vec3(0), Vec3(1), Color(1));
  r->RenderFrame(scene, nullptr, 32, 16);
  EXPECT_EQ(r->stats().cameras, 2);
  EXPECT_EQ(r->stats().drawCalls, 2);  // the front box, by both cameras
  // The box at z = -50 is behind both active cameras, which stand at z = -10 and look along +z, so
  // it is counted once for each.
  EXPECT_EQ(r->stats().culled, 2);
  EXPECT_EQ(r->stats().debugLines, 1);
  Image img;
  ASSERT_TRUE(r->ReadPixels(&img));
  EXPECT_EQ(img.width, 32);
  EXPECT_EQ(img.height, 16);
  // The clear colour of the screen camera in bytes: 0.2 * 255 = 51, 0.4 * 255 = 102, 0.6 * 255 =
  // 153. The red camera draws to its own target and must not show up here.
  EXPECT_EQ(img.at(5, 5), glm::u8vec4(51, 102, 153, 255));
  r->RenderFrame(scene, nullptr, 32, 16);
  EXPECT_EQ(r->stats().debugLines, 0);  // lines last one frame
}

TEST(RenderNull, SettingsRoundToSupportedValues) {
  auto r = CreateNullRenderer();
  Image img;
  // No frame has been rendered yet, so there is nothing to read, and the screenshot below fails as
  // well.
  EXPECT_FALSE(r->ReadPixels(&img));
  std::string err;
  EXPECT_FALSE(r->SaveScreenshot("/tmp/never.png", &err));
  // The supported counts are 0, 2, 4 and 8. Others go down to the nearest one, so 3 becomes 2 and
  // 6 becomes 4; 1 and negative numbers mean off, and anything above 8 stays at 8.
  struct {
    int in, out;
  } table[] = {{0, 0}, {1, 0}, {2, 2}, {3, 2}, {4, 4}, {6, 4}, {8, 8}, {16, 8}, {-3, 0}};
  for (auto t : table) {
    r->SetMsaaSamples(t.in);
    EXPECT_EQ(r->msaaSamples(), t.out) << t.in;
  }
  EXPECT_EQ(ShadowMapSize(ShadowResolution::Low), 512);
  EXPECT_EQ(ShadowMapSize(ShadowResolution::Medium), 1024);
  EXPECT_EQ(ShadowMapSize(ShadowResolution::High), 2048);
}

TEST(RenderCamera, LeftHandedViewPutsPlusXOnTheRight) {
  CameraView cam;
  cam.position = Vec3(0, 0, -10);
  const Mat4 vp = cam.ProjectionMatrix(1.0f) * cam.ViewMatrix();
  const glm::vec4 right = vp * glm::vec4(2, 0, 0, 1), up = vp * glm::vec4(0, 2, 0, 1);
  // Dividing by w turns clip coordinates into screen positions from -1 to 1, where a positive x is
  // on the right and a positive y is up.
  EXPECT_GT(right.x / right.w, 0.0f);
  EXPECT_GT(up.y / up.w, 0.0f);
  // Turned 90 degrees about y, the camera looks along +x.
  cam.rotation = glm::angleAxis(glm::radians(90.0f), Vec3(0, 1, 0));
  EXPECT_NEAR(cam.forward().x, 1.0f, 1e-5f);
  // The matrices are computed again because vp still holds the view from before the turn. The
  // spheres share the camera's z of -10, so they lie straight ahead of it or straight behind.
  const Frustum f(cam.ProjectionMatrix(1.0f) * cam.ViewMatrix());
  EXPECT_TRUE(f.SphereVisible(Vec3(10, 0, -10), 0.5f));
  EXPECT_FALSE(f.SphereVisible(Vec3(-10, 0, -10), 0.5f));
  EXPECT_FALSE(f.SphereVisible(Vec3(5000, 0, -10), 0.5f));  // beyond far
}

TEST(RenderParticles, PointSpritesFaceTheCameraOrStreakAlongVelocity) {
  PointSprites s;
  s.points = {Vec3(0, 0, 0), Vec3(5, 0, 0)};
  s.size = 0.2f;
  std::vector<SpriteVertex> v;
  std::vector<uint32_t> idx;
  BuildPointSprites(s, Vec3(0, 0, -10), Vec3(1, 0, 0), Vec3(0, 1, 0), &v, &idx);
  ASSERT_EQ(v.size(), 8u);
  EXPECT_EQ(idx.size(), 12u);
  // The size is the full width of a sprite, not its radius, so opposite corners differ by 0.2
  // along both camera axes.
  EXPECT_NEAR(v[2].position.x - v[0].position.x, 0.2f, 1e-5f);
  EXPECT_NEAR(v[2].position.y - v[0].position.y, 0.2f, 1e-5f);
  // The second sprite's indices must start at its own first vertex, 4, or both quads would be
  // drawn at the first point.
  EXPECT_EQ(idx[6], 4u);
  // Rain falling at 10 m/s with stretch 0.1: a streak 0.2 + 1.0 long, 0.2 wide.
  s.points = {Vec3(0)};
  s.velocity = Vec3(0, -10, 0);
  s.stretch = 0.1f;
  v.clear();
  idx.clear();
  BuildPointSprites(s, Vec3(0, 0, -10), Vec3(1, 0, 0), Vec3(0, 1, 0), &v, &idx);
  // The length is size plus speed times stretch: 0.2 + 10 * 0.1 = 1.2. Absolute values are taken
  // because a streak's corners may run either way along its velocity.
  EXPECT_NEAR(std::abs(v[2].position.y - v[0].position.y), 1.2f, 1e-4f);
  EXPECT_NEAR(std::abs(v[2].position.x - v[0].position.x), 0.2f, 1e-4f);
}

TEST(RenderMeshFiles, AHeightmapOverItsLimitIsRefusedOnItsHeader) {
  const auto dir = TempDir();
  std::string err;
  // One pixel more than the limit of 2049 on one side only, so the picture is small in total and
  // the side limit alone must refuse it.
  ASSERT_TRUE(WritePng((dir / "wide.png").string(), Image::Filled(kMaxHeightfieldSide + 1, 2, Color(0.5f)), &err)) << err;
  std::ofstream((dir / "wide.json").string()) << R"({"heightfield": {"image": "wide.png", "size": [1, 1, 1]}})";
  EXPECT_FALSE(LoadMesh((dir / "wide.json").string(), &err));
  EXPECT_NE(err.find("wide.png: image size 2050x2 is over the limit (2049 pixels a side"), std::string::npos) << err;
  std::filesystem::remove_all(dir);
}

TEST(RenderMeshFiles, HeightfieldTerrainFromHeightsOrAnImage) {
  std::string err;
  // A generated mesh starts with a comment line saying so.
  auto grid = ParseMeshJson("// Generated by a tool\n"
                            R"({"heightfield": {"size": [10, 4, 5], "columns": 3, "rows": 2,
                                                "heights": [0, 0.5, 1, 0, 0.5, 1]}})", &err);
  ASSERT_TRUE(grid) << err;
  EXPECT_EQ(grid->vertices.size(), 6u);
  // The size gives the full extent of the grid, so three columns over 10 lie at x = 0, 5 and 10,
  // and a height of 1 reaches y = 4.
  EXPECT_FLOAT_EQ(grid->boundsMax.x, 10.0f);
  EXPECT_FLOAT_EQ(grid->boundsMax.y, 4.0f);
  EXPECT_FLOAT_EQ(grid->boundsMax.z, 5.0f);

  // A 3 x 2 greyscale heightmap next to the mesh file.
  const auto dir = TempDir();
  Image map = Image::Filled(3, 2, Color(0, 0, 0, 1));
  // In a picture 3 wide the second row starts at pixel 3, and the first byte of each four is red.
  // Full red, 255, means a height of 1, which the size scales to 3 for vertex 4.
  for (int i = 0; i < 3; ++i) map.pixels[(3 + i) * 4] = 255;  // bottom row white (red channel is read)
  ASSERT_TRUE(WritePng((dir / "hills.png").string(), map, &err)) << err;
  std::ofstream((dir / "hills.json").string()) << R"({"heightfield": {"image": "hills.png", "size": [2, 3, 1]}})";
  auto img = LoadMesh((dir / "hills.json").string(), &err);
  ASSERT_TRUE(img) << err;
  ASSERT_EQ(img->vertices.size(), 6u);
  EXPECT_FLOAT_EQ(img->vertices[0].position.y, 0.0f);  // picture's top row: grid row 0
  EXPECT_FLOAT_EQ(img->vertices[4].position.y, 3.0f);
  EXPECT_FLOAT_EQ(img->vertices[4].position.z, 1.0f);

  // The same heights as little-endian floats in a file next to the mesh file.
  {
    // The inner block closes the stream, so all 24 bytes are written before the parser reads the
    // file.
    std::ofstream f((dir / "grid.heights").string(), std::ios::binary);
    for (float h : {0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f}) {
      uint32_t bits = 0;
      // Copying the bits and shifting them out from the low end gives little-endian bytes on any
      // machine.
      std::memcpy(&bits, &h, sizeof bits);
      for (int b = 0; b < 4; ++b) f.put(static_cast<char>((bits >> (8 * b)) & 0xff));
    }
  }
  auto binary = ParseMeshJson(R"({"heightfield": {"size": [10, 4, 5], "columns": 3, "rows": 2, "heightsFile": "grid.heights"}})",
                              &err, dir.string());
  ASSERT_TRUE(binary) << err;
  ASSERT_EQ(binary->vertices.size(), grid->vertices.size());
  for (size_t i = 0; i < grid->vertices.size(); ++i) {
    // Exact equality is fair here because 0, 0.5 and 1 are represented exactly both in the JSON
    // and in the binary file.
    EXPECT_EQ(binary->vertices[i].position, grid->vertices[i].position) << i;
    EXPECT_EQ(binary->vertices[i].normal, grid->vertices[i].normal) << i;
  }
  {
    // The bytes 00 00 C0 7F are a little-endian NaN. With 12 zero bytes the file holds 16, exactly
    // a 2 x 2 grid, so its length is right and only the value can be the reason to refuse it.
    std::ofstream((dir / "nan.heights").string(), std::ios::binary) << std::string("\0\0\xc0\x7f", 4) << std::string(12, '\0');
  }

  // grid.heights holds 24 bytes, while 2 x 2 needs 16 and 3 x 3 needs 36. The counts 4294967298
  // and -4294967294 both become 2 when cut to 32 bits and would then match the four heights given,
  // so the range must be checked before the number is narrowed. Names that climb out of the mesh's
  // directory or start at the root are refused.
  const char* bad[] = {
      R"({"heightfield": {"size": [1, 1, 1], "columns": 2, "rows": 2, "heightsFile": "grid.heights"}})",  // too long
      R"({"heightfield": {"size": [1, 1, 1], "columns": 3, "rows": 3, "heightsFile": "grid.heights"}})",  // too short
      R"({"heightfield": {"size": [1, 1, 1], "columns": 2, "rows": 2, "heightsFile": "nan.heights"}})",
      R"({"heightfield": {"size": [1, 1, 1], "columns": 2, "rows": 2, "heightsFile": "missing.heights"}})",
      R"({"heightfield": {"size": [1, 1, 1], "columns": 2, "rows": 2, "heightsFile": "../grid.heights"}})",
      R"({"heightfield": {"size": [1, 1, 1], "columns": 2, "rows": 2, "heightsFile": 5}})",
      R"({"heightfield": []})",
      R"({"heightfield": {"columns": 2, "rows": 2, "heights": [0, 0, 0, 0]}})",
      R"({"heightfield": {"size": [1, 0, 1], "columns": 2, "rows": 2, "heights": [0, 0, 0, 0]}})",
      R"({"heightfield": {"size": [1, 1, 1], "columns": 2, "rows": 2, "heights": [0, 0, 0]}})",
      R"({"heightfield": {"size": [1, 1, 1], "columns": 1, "rows": 3, "heights": [0, 0, 0]}})",
      R"({"heightfield": {"size": [1, 1, 1], "columns": 99999, "rows": 2, "heights": []}})",
      R"({"heightfield": {"size": [1, 1, 1], "columns": 4294967298, "rows": 2, "heights": [0, 0, 0, 0]}})",
      R"({"heightfield": {"size": [1, 1, 1], "columns": 2, "rows": -4294967294, "heights": [0, 0, 0, 0]}})",
      R"({"heightfield": {"size": [1, 1, 1], "columns": 2, "rows": 2, "heights": [0, "x", 0, 0]}})",
      R"({"heightfield": {"size": [1, 1, 1], "image": "../secret.png"}})",
      R"({"heightfield": {"size": [1, 1, 1], "image": "/etc/passwd"}})",
      R"({"heightfield": {"size": [1, 1, 1], "image": "nothere.png"}})",
  };
  for (const char* text : bad) {
    err.clear();
    // The directory is passed in each case so that relative file names can be looked up and a case
    // fails for its own reason.
    EXPECT_FALSE(ParseMeshJson(text, &err, dir.string())) << text;
    EXPECT_FALSE(err.empty()) << text;
  }
  std::filesystem::remove_all(dir);
}

// ---- Point and spot lights ------------------------------------------------------------

namespace {

LocalLight PointAt(Vec3 p, float range = 5.0f) {
  LocalLight l;
  l.position = p;
  l.range = range;
  return l;
}

// Starts from PointAt, so position and range are set in one place. The angle is in degrees and
// spans the whole cone, so 40 reaches 20 to each side of the axis.
LocalLight SpotAt(Vec3 p, Vec3 dir, float angle, float range = 10.0f) {
  LocalLight l = PointAt(p, range);
  l.type = LocalLightType::Spot;
  l.direction = dir;
  l.spotAngle = angle;
  return l;
}

}  // namespace

TEST(RenderLights, LightsThatAddNothingAreLeftOut) {
  // The unspoilt light does contribute, so in each case below the single change made to a copy of
  // it is what rules it out.
  const LocalLight on = PointAt(Vec3(0));
  EXPECT_TRUE(on.Contributes());
  EXPECT_TRUE(SpotAt(Vec3(0), Vec3(0, -1, 0), 40).Contributes());
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; each one edits the
    // light it is given.
    void (*spoil)(LocalLight&);
  } cases[] = {
      {"zero intensity", [](LocalLight& l) { l.intensity = 0; }},
      {"negative intensity", [](LocalLight& l) { l.intensity = -2; }},
      {"black", [](LocalLight& l) { l.color = Color(0, 0, 0, 1); }},
      {"zero range", [](LocalLight& l) { l.range = 0; }},
      {"infinite range", [](LocalLight& l) { l.range = INFINITY; }},
      {"NaN intensity", [](LocalLight& l) { l.intensity = NAN; }},
      {"NaN position", [](LocalLight& l) { l.position.y = NAN; }},
      {"spot without a cone", [](LocalLight& l) { l.type = LocalLightType::Spot, l.spotAngle = 0; }},
      {"spot without an axis", [](LocalLight& l) { l.type = LocalLightType::Spot, l.direction = Vec3(0); }},
  };
  CameraView cam;
  // The camera looks straight at the light from 5 away, so the view cannot be the reason that
  // SelectLights drops it.
  cam.position = Vec3(0, 0, -5);
  const Frustum f(cam.ProjectionMatrix(1.0f) * cam.ViewMatrix());
  for (const Case& c : cases) {
    LocalLight l = on;
    c.spoil(l);
    EXPECT_FALSE(l.Contributes()) << c.what;
    std::vector<const LocalLight*> out;
    // The selected pointers would refer to this temporary list, so afterwards only the size of the
    // result is looked at.
    SelectLights({l}, cam.position, f, &out);
    EXPECT_TRUE(out.empty()) << c.what;
  }
}

TEST(RenderLights, EachCameraTakesTheNearestThatReachIntoItsView) {
  CameraView cam;  // at the origin looking along +z
  const Frustum f(cam.ProjectionMatrix(1.0f) * cam.ViewMatrix());
  std::vector<LocalLight> lights;
  // Twelve small lights at z = 38 down to 5, added in the opposite order to the expected result,
  // so the order has to come from sorting.
  for (int i = 11; i >= 0; --i) lights.push_back(PointAt(Vec3(0, 0, 5.0f + 3.0f * i), 1.0f));  // far to near
  lights.push_back(PointAt(Vec3(0, 0, -30), 2.0f));  // behind the camera, out of reach
  // With range 5 this light reaches from z = -3 to z = 2, in front of the camera. Testing its
  // position instead of its sphere of influence would lose it.
  lights.push_back(PointAt(Vec3(0, 0, -3), 5.0f));   // behind, but its light reaches into view
  lights.push_back(PointAt(Vec3(400, 0, 5), 1.0f));  // far off to the side
  std::vector<const LocalLight*> out;
  SelectLights(lights, cam.position, f, &out);
  ASSERT_EQ(out.size(), static_cast<size_t>(kMaxLocalLights));
  EXPECT_EQ(out[0]->position.z, -3.0f);  // the camera is inside its range
  for (int i = 1; i < kMaxLocalLights; ++i) EXPECT_FLOAT_EQ(out[i]->position.z, 5.0f + 3.0f * (i - 1)) << i;
  // The optional last argument lowers the limit. A size of exactly 3 also shows that the call
  // replaces what was in the list and does not add to it.
  SelectLights(lights, cam.position, f, &out, 3);
  EXPECT_EQ(out.size(), 3u);
  SelectLights(lights, cam.position, f, &out, 0);
  EXPECT_TRUE(out.empty());
  SelectLights({}, cam.position, f, &out);
  EXPECT_TRUE(out.empty());
}

TEST(RenderLights, MaskHasTheLightsThatReachASphere) {
  // A head light 1 m up shining forward and a little down; a lamp post further on.
  const LocalLight head = SpotAt(Vec3(0, 1, 0), glm::normalize(Vec3(0, -0.2f, 1)), 40, 20);
  const LocalLight lamp = PointAt(Vec3(10, 3, 30), 6);
  // The position in this list is the bit number in the mask: the head light is bit 0, value 1, and
  // the lamp is bit 1, value 2, so 3 means both.
  const std::vector<const LocalLight*> sel = {&head, &lamp};
  struct Case {
    Vec3 centre;
    float radius;
    uint32_t mask;
  } table[] = {
      {{0, 0, 8}, 0.5f, 1},        // ahead in the beam
      {{0, 0, -3}, 0.5f, 0},       // behind the jeep
      {{8, 0, 5}, 0.5f, 0},        // off to the side, outside the cone
      {{8, 0, 5}, 6.0f, 1},        // a big body overlapping the cone
      {{0, 0, 25}, 0.5f, 0},       // beyond the head light's range
      {{10, 0, 30}, 1.0f, 2},      // under the lamp
      {{5, 0, 22}, 6.0f, 3},       // reached by both
      {{0, 0, 0}, 100.0f, 3},      // terrain around everything
      {{10, 3, 37.5f}, 1.0f, 0},   // just outside the lamp's range
  };
  // A light counts when its range touches the sphere, not only its centre. In the last row the
  // distance is 7.5, more than the lamp's range of 6 plus the radius of 1. At (5, 0, 22) the lamp
  // is about 9.9 away, which is within 6 + 6.
  for (const Case& c : table)
    EXPECT_EQ(LightMask(sel, c.centre, c.radius), c.mask) << c.centre.x << "," << c.centre.y << "," << c.centre.z;
  // A spot with a half-space cone reaches whatever is in range.
  const LocalLight wide = SpotAt(Vec3(0), Vec3(0, 0, 1), 179, 5);
  // The sphere is about 83 degrees off the axis and 4 away, so it is inside both the cone's half
  // angle of 89.5 degrees and the range of 5.
  EXPECT_EQ(LightMask({&wide}, Vec3(4, 0, 0.5f), 0.1f), 1u);
  EXPECT_EQ(LightMask({}, Vec3(0), 1000.0f), 0u);
}

TEST(RenderNull, UsesTheLightsItsCamerasSee) {
  auto r = CreateNullRenderer();
  SceneFrame scene;
  CameraView cam;
  cam.position = Vec3(0, 0, -10);
  scene.cameras = {cam, cam};
  auto box = CreateBox();
  Material lit, unlit;
  unlit.unlit = true;
  // Two boxes share one place and differ only in material; the third is lit but lies far outside
  // the range of the lights set below.
  scene.items = {{box.get(), &lit, Mat4(1.0f)},
                 {box.get(), &unlit, Mat4(1.0f)},
                 {box.get(), &lit, glm::translate(Mat4(1.0f), Vec3(0, 20, 30))}};
  for (int i = 0; i < 10; ++i) scene.lights.push_back(PointAt(Vec3(0, 0, -1.0f - i * 0.01f), 2.0f));
  r->RenderFrame(scene, nullptr, 32, 32);
  // The ten lights are cut to the limit for each camera separately and the counts are added, so
  // two equal cameras give twice the limit.
  EXPECT_EQ(r->stats().lights, 2 * kMaxLocalLights);
  EXPECT_EQ(r->stats().litDraws, 2);  // the lit box near the lights, by each camera
  // Lights with zero range add nothing, so they are neither counted nor do they turn the lit box
  // into a lit draw. This also shows that the statistics start afresh with each frame.
  scene.lights.assign(3, PointAt(Vec3(0), 0.0f));
  r->RenderFrame(scene, nullptr, 32, 32);
  EXPECT_EQ(r->stats().lights, 0);
  EXPECT_EQ(r->stats().litDraws, 0);
}

// Renders small scenes with OpenGL ES 3.0 under SDL's offscreen driver
// (Mesa llvmpipe here) and checks pixels at known places.
#include <gtest/gtest.h>

#include <unistd.h>

#include <GLES3/gl3.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/renderer.h"
#include "engine/window/window.h"

#include <SDL.h>

using namespace tr::render;

namespace {

constexpr int kW = 160, kH = 120;

class GlRender : public ::testing::Test {
 protected:
  // Every suite of this fixture's kind shares one window.
  static void SetUpTestSuite() {
    tr::window::WindowDesc d;
    d.width = kW;
    d.height = kH;
    d.hidden = true;
    std::string err;
    if (!window_) window_ = tr::window::Window::Create(d, &err).release();
    if (!window_) {
      reason_ = "no OpenGL ES 3.0 window: " + err;
      return;
    }
    renderer_ = CreateGlRenderer(&err).release();
    if (!renderer_) reason_ = "GL renderer failed: " + err;
  }
  static void TearDownTestSuite() {
    delete renderer_;
    renderer_ = nullptr;
    // The window stays open until the process ends: closing the last GL
    // window unloads the driver, which leak checkers then report.
  }
  void SetUp() override {
    if (!renderer_) {
      if (std::getenv("TR_ALLOW_NO_GL")) GTEST_SKIP() << reason_;
      FAIL() << reason_;
    }
    r().SetMsaaSamples(0);
    r().SetShadowMode(ShadowMode::Off);
    scene_ = SceneFrame{};
    cam_ = CameraView{};
    cam_.position = Vec3(0, 0, -5);
    cam_.clearColor = Color(0.2f, 0.4f, 0.6f, 1);
    scene_.sun.direction = Vec3(0, 0, 1);  // from behind the camera onto the -z faces
    scene_.sun.color = Color(1);
    scene_.sun.intensity = 0.6f;
    scene_.sun.ambient = Color(0.2f, 0.2f, 0.2f, 1);
    scene_.sun.shadows = false;
  }

  Renderer& r() { return *renderer_; }

  Image Render(const UiDrawList* ui = nullptr) {
    if (scene_.cameras.empty()) scene_.cameras = {cam_};
    r().RenderFrame(scene_, ui, kW, kH);
    window_->SwapBuffers();
    Image img;
    EXPECT_TRUE(r().ReadPixels(&img));
    return img;
  }

  // Pixel (from the top-left) where a world point lands for camera c.
  static glm::ivec2 Project(const CameraView& c, Vec3 p) {
    const glm::vec4 clip = c.ProjectionMatrix(static_cast<float>(kW) / kH) * c.ViewMatrix() * glm::vec4(p, 1.0f);
    const Vec3 ndc = Vec3(clip) / clip.w;
    const int x = static_cast<int>((ndc.x * 0.5f + 0.5f) * kW);
    const int yUp = static_cast<int>((ndc.y * 0.5f + 0.5f) * kH);
    return {x, kH - 1 - yUp};
  }

  static void ExpectColor(const Image& img, glm::ivec2 p, glm::ivec3 want, int tol = 4) {
    const glm::u8vec4 got = img.at(p.x, p.y);
    EXPECT_NEAR(got.r, want.r, tol) << "at " << p.x << "," << p.y;
    EXPECT_NEAR(got.g, want.g, tol) << "at " << p.x << "," << p.y;
    EXPECT_NEAR(got.b, want.b, tol) << "at " << p.x << "," << p.y;
  }

  static int Luma(const Image& img, glm::ivec2 p) {
    const glm::u8vec4 c = img.at(p.x, p.y);
    return (c.r + c.g + c.b) / 3;
  }

  static tr::window::Window* window_;
  static Renderer* renderer_;
  static std::string reason_;
  SceneFrame scene_;
  CameraView cam_;
};

tr::window::Window* GlRender::window_ = nullptr;
Renderer* GlRender::renderer_ = nullptr;
std::string GlRender::reason_;

const glm::ivec3 kClear(51, 102, 153);

}  // namespace

TEST_F(GlRender, ReportsContextAndClearsToTheCameraColour) {
  EXPECT_EQ(window_->videoDriver(), "offscreen");
  EXPECT_NE(r().description().find("OpenGL ES 3"), std::string::npos) << r().description();
  const Image img = Render();
  ASSERT_EQ(img.width, kW);
  ASSERT_EQ(img.height, kH);
  for (glm::ivec2 p : {glm::ivec2(0, 0), glm::ivec2(kW - 1, kH - 1), glm::ivec2(kW / 2, kH / 2)})
    ExpectColor(img, p, kClear, 1);
}

TEST_F(GlRender, LitBoxFacingTheSunAndAwayFromIt) {
  auto box = CreateBox();
  Material mat;
  mat.color = Color(0.5f, 0.5f, 0.5f, 1);
  scene_.items = {{box.get(), &mat, Mat4(1.0f)}};
  const glm::ivec2 centre = Project(cam_, Vec3(0, 0, -0.5f));
  // 0.5 * (ambient 0.2 + sun 0.6) = 0.4
  ExpectColor(Render(), centre, glm::ivec3(102), 3);
  scene_.sun.direction = Vec3(0, 0, -1);  // now lights the far side only: ambient
  ExpectColor(Render(), centre, glm::ivec3(26), 3);
  // Outside the box the clear colour stays.
  ExpectColor(Render(), {2, 2}, kClear, 1);
}

// Copies of one mesh with one material go out as one instanced draw, each at
// its own place and each lit as a single draw would be; a copy beyond its cull
// distance is left out; vertex colours tint and a cut-out drops its clear texels.
TEST_F(GlRender, InstancedCopiesCullDistanceVertexColoursAndCutOuts) {
  auto box = CreateBox(Vec3(0.3f));
  Material mat;
  mat.color = Color(0.5f, 0.5f, 0.5f, 1);
  const Vec3 places[] = {{-1.5f, 0.8f, 0}, {0, 0.8f, 0}, {1.5f, 0.8f, 0}, {-1.5f, -0.8f, 0}, {0, -0.8f, 0}};
  for (Vec3 p : places) scene_.items.push_back({box.get(), &mat, glm::translate(Mat4(1.0f), p)});
  Image img = Render();
  EXPECT_EQ(r().stats().instanced, 5);
  EXPECT_EQ(r().stats().drawCalls, 1);
  for (Vec3 p : places) ExpectColor(img, Project(cam_, p - Vec3(0, 0, 0.15f)), glm::ivec3(102), 3);
  ExpectColor(img, Project(cam_, Vec3(1.5f, -0.8f, 0)), kClear, 1);  // no copy there
  // The same copies one by one (fewer than an instanced run) look the same.
  scene_.items.resize(2);
  img = Render();
  EXPECT_EQ(r().stats().instanced, 0);
  ExpectColor(img, Project(cam_, places[1] - Vec3(0, 0, 0.15f)), glm::ivec3(102), 3);
  // Cull distance: 5 m from the camera to the box; 3 m leaves it out, 10 m keeps it.
  scene_.items.resize(1);
  scene_.items[0].cullDistance = 3.0f;
  img = Render();
  ExpectColor(img, Project(cam_, places[0]), kClear, 1);
  EXPECT_EQ(r().stats().culled, 1);
  scene_.items[0].cullDistance = 10.0f;
  ExpectColor(Render(), Project(cam_, places[0] - Vec3(0, 0, 0.15f)), glm::ivec3(102), 3);
  // Vertex colours multiply the material's colour.
  auto tinted = CreateBox(Vec3(0.3f));
  for (Vertex& v : tinted->vertices) v.color = Color(1, 0, 0, 1);
  scene_.items = {{tinted.get(), &mat, glm::translate(Mat4(1.0f), places[1])}};
  ExpectColor(Render(), Project(cam_, places[1] - Vec3(0, 0, 0.15f)), glm::ivec3(102, 0, 0), 3);
  // A cut-out material drops texels below its alpha cutoff (here all of them).
  Material cut = mat;
  cut.color.a = 0.4f;
  cut.alphaCutoff = 0.5f;
  scene_.items = {{box.get(), &cut, glm::translate(Mat4(1.0f), places[1])}};
  ExpectColor(Render(), Project(cam_, places[1] - Vec3(0, 0, 0.15f)), kClear, 1);
}

// A cell-grouped instance set: drawn from its own buffer, neighbouring cells
// in view in one call, each copy lit as a single draw would be; cells out of
// view or beyond the cull distance are left out; a changed set is uploaded again.
TEST_F(GlRender, InstanceSetsDrawTheirCellsInViewAndInRange) {
  auto box = CreateBox(Vec3(0.3f));
  Material mat;
  mat.color = Color(0.5f, 0.5f, 0.5f, 1);
  auto set = std::make_shared<InstanceSet>();
  auto cell = [&](std::initializer_list<Vec3> at) {
    const uint32_t first = static_cast<uint32_t>(set->models.size());
    for (Vec3 p : at) set->models.push_back(glm::translate(Mat4(1.0f), p));
    set->CloseCell(first, *box);
  };
  cell({{-1.5f, 0.8f, 0}, {0, 0.8f, 0}});
  cell({{1.5f, 0.8f, 0}});
  cell({{0, 0, -12}});            // behind the camera
  cell({{0, -0.8f, 0}});
  cell({{-1.5f, -0.8f, 30}});     // in view, beyond the cull distance
  ASSERT_EQ(set->cells.size(), 5u);
  EXPECT_EQ(set->cells[0].count, 2u);
  EXPECT_NEAR(set->cells[0].center.x, -0.75f, 1e-4f);
  InstanceDraw d;
  d.mesh = box.get();
  d.material = &mat;
  d.set = set.get();
  d.cullDistance = 20;
  d.cullCentre = cam_.position;
  scene_.instanceSets = {d};
  Image img = Render();
  EXPECT_EQ(r().stats().instanced, 4);
  EXPECT_EQ(r().stats().drawCalls, 2) << "the first two cells together, then the fourth";
  EXPECT_EQ(r().stats().culled, 2);
  for (Vec3 p : {Vec3(-1.5f, 0.8f, 0), Vec3(0, 0.8f, 0), Vec3(1.5f, 0.8f, 0), Vec3(0, -0.8f, 0)})
    ExpectColor(img, Project(cam_, p - Vec3(0, 0, 0.15f)), glm::ivec3(102), 3);
  ExpectColor(img, Project(cam_, Vec3(-1.5f, -0.8f, 30)), kClear, 1);
  // Farther cull distance: the far cell too.
  scene_.instanceSets[0].cullDistance = 50;
  Render();
  EXPECT_EQ(r().stats().instanced, 5);
  // Moved and marked changed, the copies show at their new places.
  set->models[2] = glm::translate(Mat4(1.0f), Vec3(1.5f, -0.8f, 0));
  set->cells.clear();
  set->CloseCell(0, *box);
  set->MarkChanged();
  img = Render();
  ExpectColor(img, Project(cam_, Vec3(1.5f, -0.8f, -0.15f)), glm::ivec3(102), 3);
  ExpectColor(img, Project(cam_, Vec3(1.5f, 0.8f, 0)), kClear, 1);
  // A turned, unevenly stretched copy is lit as the same box drawn on its own.
  const Mat4 odd = glm::scale(glm::rotate(glm::translate(Mat4(1.0f), Vec3(0, 0, 0)), glm::radians(35.0f),
                                          glm::normalize(Vec3(0.3f, 1, 0.2f))),
                              Vec3(1.4f, 0.6f, 2.2f));
  set->models = {odd};
  set->cells.clear();
  set->CloseCell(0, *box);
  set->MarkChanged();
  const glm::ivec2 mid = Project(cam_, Vec3(0, 0, -0.5f));
  const glm::u8vec4 asCopy = Render().at(mid.x, mid.y);
  scene_.instanceSets.clear();
  scene_.items = {{box.get(), &mat, odd}};
  ExpectColor(Render(), mid, glm::ivec3(asCopy.r, asCopy.g, asCopy.b), 2);
  scene_.items.clear();
  // Ordinary instanced draws after a set still take their own copies.
  scene_.instanceSets.clear();
  for (int i = 0; i < 4; ++i) scene_.items.push_back({box.get(), &mat, glm::translate(Mat4(1.0f), Vec3(-1.5f + i, 0.8f, 0))});
  scene_.instanceSets = {d};
  scene_.instanceSets[0].cullDistance = 50;
  img = Render();
  ExpectColor(img, Project(cam_, Vec3(0.5f, 0.8f, -0.15f)), glm::ivec3(102), 3);
}

// With the CPU copies released, what was uploaded is freed in CPU memory and
// still drawn frame after frame: a mesh, a texture, an instance set.
TEST_F(GlRender, ReleasedCpuCopiesStillDraw) {
  auto box = CreateBox(Vec3(0.3f));
  const size_t triangles = box->triangleCount();
  Image red = Image::Filled(4, 4, Color(1, 0, 0, 1));
  auto tex = std::make_shared<Texture>(red);
  Material mat;
  mat.texture = tex;
  mat.unlit = true;
  auto set = std::make_shared<InstanceSet>();
  set->models = {glm::translate(Mat4(1.0f), Vec3(1.5f, 0, 0))};
  set->CloseCell(0, *box);
  InstanceDraw d;
  d.mesh = box.get();
  d.material = &mat;
  d.set = set.get();
  scene_.items = {{box.get(), &mat, glm::translate(Mat4(1.0f), Vec3(-1.5f, 0, 0))}};
  scene_.instanceSets = {d};
  r().SetReleaseCpuCopies(true);
  for (int frame = 0; frame < 2; ++frame) {
    const Image img = Render();
    ExpectColor(img, Project(cam_, Vec3(-1.5f, 0, -0.15f)), glm::ivec3(255, 0, 0), 3);
    ExpectColor(img, Project(cam_, Vec3(1.5f, 0, -0.15f)), glm::ivec3(255, 0, 0), 3);
  }
  r().SetReleaseCpuCopies(false);
  EXPECT_TRUE(box->vertices.empty());
  EXPECT_TRUE(box->indices.empty());
  EXPECT_EQ(box->triangleCount(), triangles);
  EXPECT_TRUE(tex->image().pixels.empty());
  EXPECT_EQ(tex->width(), 4);
  EXPECT_TRUE(set->models.empty());
  EXPECT_EQ(set->cells.size(), 1u);
  // Given new data, they are uploaded again.
  tex->SetImage(Image::Filled(4, 4, Color(0, 0, 1, 1)));
  ExpectColor(Render(), Project(cam_, Vec3(-1.5f, 0, -0.15f)), glm::ivec3(0, 0, 255), 3);
  EXPECT_FALSE(tex->image().pixels.empty()) << "kept while releasing is off";
}

// A frame of many triangles (on a software rasteriser it is handed over in
// chunks, each waited for): every part of it is drawn, the last ones too, and
// what is drawn later is still hidden behind what lies in front of it.
TEST_F(GlRender, AFrameOfManyTrianglesIsDrawnWhole) {
  auto sphere = CreateSphere(0.35f, 96, 64);  // 12288 triangles
  auto wall = CreateBox(Vec3(0.5f, 0.5f, 0.05f));
  const Color colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}};
  std::vector<Material> mats(std::size(colours));
  std::vector<Vec3> at;
  for (size_t i = 0; i < mats.size(); ++i) {
    mats[i].color = colours[i];
    mats[i].unlit = true;
    at.push_back(Vec3(-1.6f + 1.1f * static_cast<float>(i % 3), i < 3 ? 0.6f : -0.6f, 0));
    scene_.items.push_back({sphere.get(), &mats[i], glm::translate(Mat4(1.0f), at.back())});
  }
  // Twice over, and a grey wall in front of the first sphere drawn before its
  // second copy, which must stay behind it.
  Material grey;
  grey.color = Color(0.5f, 0.5f, 0.5f, 1);
  grey.unlit = true;
  scene_.items.insert(scene_.items.begin(), {wall.get(), &grey, glm::translate(Mat4(1.0f), at[0] + Vec3(0, 0, -0.6f))});
  const size_t copies = scene_.items.size();
  for (size_t i = 1; i < copies; ++i) scene_.items.push_back(scene_.items[i]);
  for (int frame = 0; frame < 2; ++frame) {
    const Image img = Render();
    EXPECT_GT(r().stats().triangles, 140000);
    ExpectColor(img, Project(cam_, at[0] + Vec3(0, 0, -0.6f)), glm::ivec3(128, 128, 128), 3);
    for (size_t i = 1; i < at.size(); ++i)
      ExpectColor(img, Project(cam_, at[i] + Vec3(0, 0, -0.35f)), glm::ivec3(colours[i]) * 255, 3);
    ExpectColor(img, {kW / 2, 2}, kClear, 1);
  }
}

TEST_F(GlRender, WorldPlusXAppearsOnTheRight) {
  auto box = CreateBox(Vec3(0.5f));
  Material mat;
  mat.color = Color(1, 0, 0, 1);
  mat.unlit = true;
  scene_.items = {{box.get(), &mat, glm::translate(Mat4(1.0f), Vec3(2, 0, 0))}};
  const Image img = Render();
  ExpectColor(img, {kW * 3 / 4 + 3, kH / 2}, glm::ivec3(255, 0, 0), 2);
  ExpectColor(img, {kW / 4 - 3, kH / 2}, kClear, 1);
}

// The test-drive terrain drawn with its colour map, seen from straight above a
// few places: each shows the colour the terrain generator wrote for that point
// (texel column i at x, row j at z, 1024 texels over the 510 m), not the colour
// of the point mirrored across the middle.
TEST_F(GlRender, TerrainColourMapLiesWhereTheGeneratorPutIt) {
  std::string err;
  auto mesh = LoadMesh(std::string(TR_CONTENT_DIR) + "/terrain/TestDrive.json", &err);
  ASSERT_TRUE(mesh) << err;
  Image map;
  ASSERT_TRUE(LoadImageFile(std::string(TR_CONTENT_DIR) + "/terrain/TestDriveColor.png", &map, &err)) << err;
  ASSERT_EQ(map.width, 1024);
  ASSERT_EQ(map.height, 1024);
  Material mat;
  mat.texture = std::make_shared<Texture>(map, true);
  mat.unlit = true;
  mat.fog = false;
  scene_.items = {{mesh.get(), &mat, glm::translate(Mat4(1.0f), Vec3(-255, 0, -255))}};
  auto texel = [&](float x, float z) {
    const int i = static_cast<int>(std::lround((x + 255.0f) / 510.0f * 1023.0f));
    const int j = static_cast<int>(std::lround((z + 255.0f) / 510.0f * 1023.0f));
    const glm::u8vec4 c = map.at(i, j);
    return glm::ivec3(c.r, c.g, c.b);
  };
  struct Case {
    const char* what;
    float x, z;
  } cases[] = {{"the mud point", 45, -70}, {"the trailer pad", 24, -180}, {"the pond", -90, -60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Where the point's colour differs from its mirror image's, the check can tell them apart.
    const glm::ivec3 want = texel(c.x, c.z), mirrored = texel(c.x, -c.z);
    ASSERT_GT(glm::length(glm::vec3(want - mirrored)), 40.0f);
    cam_.position = Vec3(c.x, 40, c.z);
    cam_.rotation = glm::angleAxis(glm::radians(90.0f), Vec3(1, 0, 0));  // looking down, +z up the screen
    cam_.fieldOfView = 4;
    scene_.cameras.clear();
    ExpectColor(Render(), {kW / 2, kH / 2}, want, 14);
  }
}

TEST_F(GlRender, TexturedEmissiveTransparentAndFog) {
  auto quad = CreateQuad();
  // Emissive with the sun off: only ambient * colour + emissive.
  Material glow;
  glow.color = Color(0, 0, 0, 1);
  glow.emissive = Color(0, 1, 0, 1);
  scene_.items = {{quad.get(), &glow, glm::scale(Mat4(1.0f), Vec3(2))}};
  scene_.sun.enabled = false;
  ExpectColor(Render(), {kW / 2, kH / 2}, glm::ivec3(0, 255, 0), 2);

  // A 2x2 texture: the top-left texel shows at the top-left of the quad.
  Image img = Image::Filled(2, 2, Color(0, 0, 1, 1));
  img.pixels[0] = 255;  // top-left texel red + blue
  auto tex = std::make_shared<Texture>(img, false);
  tex->filter = TextureFilter::Nearest;
  Material textured;
  textured.texture = tex;
  textured.unlit = true;
  scene_.items = {{quad.get(), &textured, glm::scale(Mat4(1.0f), Vec3(2))}};
  Image out = Render();
  const glm::ivec2 tl = Project(cam_, Vec3(-0.5f, 0.5f, 0)), br = Project(cam_, Vec3(0.5f, -0.5f, 0));
  ExpectColor(out, tl, glm::ivec3(255, 0, 255), 2);
  ExpectColor(out, br, glm::ivec3(0, 0, 255), 2);

  // Half-transparent white over the clear colour.
  Material glass;
  glass.color = Color(1, 1, 1, 0.5f);
  glass.unlit = true;
  glass.transparent = true;
  scene_.items = {{quad.get(), &glass, glm::scale(Mat4(1.0f), Vec3(2))}};
  ExpectColor(Render(), {kW / 2, kH / 2}, (kClear + glm::ivec3(255)) / 2, 3);

  // Beyond the fog end everything is fog colour.
  scene_.sun.enabled = true;
  Material plain;
  scene_.items = {{quad.get(), &plain, glm::translate(Mat4(1.0f), Vec3(0, 0, 95)) * glm::scale(Mat4(1.0f), Vec3(60))}};
  scene_.fog.enabled = true;
  scene_.fog.color = Color(1, 0.5f, 0, 1);
  scene_.fog.start = 10;
  scene_.fog.end = 50;
  ExpectColor(Render(), {kW / 2, kH / 2}, glm::ivec3(255, 128, 0), 2);
}

TEST_F(GlRender, ShadowModesDarkenTheGroundBehindABox) {
  auto plane = CreatePlane(20, 20);
  auto box = CreateBox();
  Material ground, solid;
  ground.color = Color(0.8f, 0.8f, 0.8f, 1);
  scene_.items = {{plane.get(), &ground, Mat4(1.0f)}, {box.get(), &solid, glm::translate(Mat4(1.0f), Vec3(0, 0.5f, 0))}};
  scene_.sun.direction = glm::normalize(Vec3(1, -1, 0));  // shadow falls towards +x
  scene_.sun.shadows = true;
  cam_.position = Vec3(0, 8, 0);
  cam_.rotation = glm::angleAxis(glm::radians(90.0f), Vec3(1, 0, 0));  // looking down
  r().SetShadowDistance(30);
  const glm::ivec2 shaded = Project(cam_, Vec3(1.2f, 0, 0)), lit = Project(cam_, Vec3(-1.2f, 0, 0));
  for (ShadowMode m : {ShadowMode::Hard, ShadowMode::Soft}) {
    for (ShadowResolution res : {ShadowResolution::Low, ShadowResolution::Medium, ShadowResolution::High}) {
      r().SetShadowMode(m);
      r().SetShadowResolution(res);
      const Image img = Render();
      EXPECT_GT(r().stats().shadowCasters, 0);
      EXPECT_LT(Luma(img, shaded) + 40, Luma(img, lit)) << "mode " << static_cast<int>(m) << " res "
                                                         << static_cast<int>(res);
    }
  }
  r().SetShadowMode(ShadowMode::Off);
  const Image img = Render();
  EXPECT_NEAR(Luma(img, shaded), Luma(img, lit), 2);
}

// ---- Point and spot lights: a dark night over a grey ground seen from above ----------

class GlLights : public GlRender {
 protected:
  void SetUp() override {
    GlRender::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    plane_ = CreatePlane(40, 40);
    ground_.color = Color(0.8f, 0.8f, 0.8f, 1);
    scene_.items = {{plane_.get(), &ground_, Mat4(1.0f)}};
    scene_.sun.enabled = false;
    scene_.sun.ambient = Color(0.05f, 0.05f, 0.05f, 1);
    cam_.position = Vec3(0, 12, 0);
    cam_.rotation = glm::angleAxis(glm::radians(90.0f), Vec3(1, 0, 0));  // looking down, +z up the image
  }
  static LocalLight Spot(Vec3 at, Vec3 dir, float angle, float range, float intensity) {
    LocalLight l;
    l.type = LocalLightType::Spot;
    l.position = at;
    l.direction = glm::normalize(dir);
    l.spotAngle = angle;
    l.range = range;
    l.intensity = intensity;
    return l;
  }
  static LocalLight Point(Vec3 at, float range, float intensity = 1.0f) {
    LocalLight l;
    l.position = at;
    l.range = range;
    l.intensity = intensity;
    return l;
  }
  int GroundLuma(const Image& img, float x, float z) { return Luma(img, Project(cam_, Vec3(x, 0, z))); }

  std::shared_ptr<Mesh> plane_;
  Material ground_;
  const int dark_ = 10;  // 0.8 * ambient 0.05
};

TEST_F(GlLights, SpotBrightensTheGroundInsideItsConeOnly) {
  // Straight down from 4 m with a 40 degree cone: a disc of radius 4 tan 20 = 1.46 m.
  scene_.lights = {Spot(Vec3(0, 4, 0), Vec3(0, -1, 0), 40, 10, 2)};
  Image img = Render();
  EXPECT_EQ(r().stats().lights, 1);
  EXPECT_EQ(r().stats().litDraws, 1);
  const int centre = GroundLuma(img, 0, 0), nearEdge = GroundLuma(img, 1.3f, 0);
  EXPECT_GT(centre, 150);
  EXPECT_LT(nearEdge, centre - 20);  // the cone's edge fades
  EXPECT_GT(nearEdge, dark_ + 5);
  for (Vec3 out : {Vec3(2.5f, 0, 0), Vec3(0, 0, -3), Vec3(-4, 0, 4)})
    EXPECT_NEAR(GroundLuma(img, out.x, out.z), dark_, 2) << out.x << "," << out.z;

  // A head light 1 m up, tipped 10 degrees down, lights the ground ahead, not behind or beside it.
  const Vec3 ahead = glm::normalize(Vec3(0, -std::tan(glm::radians(10.0f)), 1));
  scene_.lights = {Spot(Vec3(0, 1, -1), ahead, 40, 25, 6)};
  img = Render();
  EXPECT_GT(GroundLuma(img, 0, 3), dark_ + 30);
  EXPECT_NEAR(GroundLuma(img, 0, -4), dark_, 2);
  EXPECT_NEAR(GroundLuma(img, 5, -1), dark_, 2);
  // Turned round, it lights behind instead.
  scene_.lights[0].direction = Vec3(-ahead.x, ahead.y, -ahead.z);
  img = Render();
  EXPECT_NEAR(GroundLuma(img, 0, 3), dark_, 2);
  EXPECT_GT(GroundLuma(img, 0, -5), dark_ + 30);
}

TEST_F(GlLights, PointLightFallsOffWithDistanceToNothingAtItsRange) {
  scene_.lights = {Point(Vec3(0, 1, 0), 6)};
  const Image img = Render();
  int last = 256;
  for (float x : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) {
    const int l = GroundLuma(img, x, 0);
    EXPECT_LT(l, last) << "at " << x << " m";
    last = l;
  }
  EXPECT_GT(GroundLuma(img, 0, 0), 100);
  EXPECT_GT(GroundLuma(img, 5, 0), dark_);
  EXPECT_NEAR(GroundLuma(img, 6.5f, 0), dark_, 1);  // outside its range
  EXPECT_NEAR(GroundLuma(img, 3, 0), GroundLuma(img, 0, 3), 2);  // the same all round
  EXPECT_NEAR(GroundLuma(img, 3, 0), GroundLuma(img, -3, 0), 2);
  // Its colour and intensity scale what it adds.
  scene_.lights[0].color = Color(1, 0, 0, 1);
  const Image red = Render();
  const auto c = red.at(Project(cam_, Vec3(0)).x, Project(cam_, Vec3(0)).y);
  EXPECT_GT(c.r, 100);
  EXPECT_NEAR(c.g, dark_, 1);
  EXPECT_NEAR(c.b, dark_, 1);
}

TEST_F(GlLights, StrongLampsCloseByKeepTheColourOfWhatTheyLight) {
  // A red barn door 2 m under two strong head lamps: it gets brighter, stays red.
  ground_.color = Color(0.72f, 0.16f, 0.08f, 1);
  scene_.lights = {Spot(Vec3(0, 2, 0), Vec3(0, -1, 0), 60, 60, 2.6f), Spot(Vec3(0, 2, 0), Vec3(0, -1, 0), 36, 200, 4.5f)};
  const Image both = Render();
  const glm::u8vec4 c = both.at(Project(cam_, Vec3(0)).x, Project(cam_, Vec3(0)).y);
  EXPECT_GT(c.r, 180);
  EXPECT_LT(c.g * 3, c.r) << "washed out to pink: " << int(c.r) << "," << int(c.g) << "," << int(c.b);
  EXPECT_LT(c.b * 5, c.r);
  // One lamp alone lights it less than both, so adding a lamp still adds light.
  scene_.lights.pop_back();
  const Image one = Render();
  EXPECT_LT(one.at(Project(cam_, Vec3(0)).x, Project(cam_, Vec3(0)).y).r + 10, c.r);
}

TEST_F(GlLights, LightsThatAddNothingLeaveTheFrameAsItWas) {
  const Image before = Render();
  for (int i = 0; i < 4; ++i) scene_.lights.push_back(Point(Vec3(0, 1, 0), 6));
  scene_.lights[0].intensity = 0;
  scene_.lights[1].color = Color(0, 0, 0, 1);
  scene_.lights[2].range = 0;
  scene_.lights[3].position = Vec3(NAN, 1, 0);
  scene_.lights.push_back(Point(Vec3(60, 1, 0), 6));  // out of view
  const Image after = Render();
  EXPECT_EQ(r().stats().lights, 0);
  EXPECT_EQ(after.pixels, before.pixels);
  // Unlit materials ignore them.
  ground_.unlit = true;
  scene_.lights = {Point(Vec3(0, 1, 0), 6)};
  const Image unlit = Render();
  EXPECT_EQ(r().stats().litDraws, 0);
  EXPECT_NEAR(GroundLuma(unlit, 0, 0), GroundLuma(unlit, 4, 0), 1);
}

TEST_F(GlLights, OnlyTheEightNearestToTheCameraAreDrawn) {
  // Nine small lamps in a row; the camera, a little left of the middle, is furthest from the right one.
  cam_.position.x = -0.3f;
  for (int i = -4; i <= 4; ++i) scene_.lights.push_back(Point(Vec3(1.2f * i, 0.5f, 0), 1.0f));
  const Image img = Render();
  EXPECT_EQ(r().stats().lights, kMaxLocalLights);
  for (int i = -4; i <= 3; ++i) EXPECT_GT(GroundLuma(img, 1.2f * i, 0), dark_ + 40) << i;
  EXPECT_NEAR(GroundLuma(img, 4.8f, 0), dark_, 1);
  // With the sun and shadows on, the lamps still add their light.
  scene_.sun.enabled = true;
  scene_.sun.direction = Vec3(0, -1, 0);
  scene_.sun.intensity = 0.2f;
  scene_.sun.shadows = true;
  r().SetShadowMode(ShadowMode::Soft);
  const Image day = Render();
  EXPECT_GT(GroundLuma(day, 0, 0), GroundLuma(day, 0, 3) + 40);
}

TEST_F(GlRender, UiPanelTintTextAndRadialFill) {
  UiDrawList ui;
  ui.AddRect({10, 10, 60, 40}, Color(0.2f, 0.8f, 0.3f, 1));     // bottom-left panel
  ui.AddRect({90, 70, 60, 40}, Color(1, 1, 1, 0.5f));            // translucent panel
  ui.AddImageFilled({100, 10, 40, 40}, nullptr, Color(1, 0, 0, 1), {FillMethod::Radial360, 0.25f, 2, true});
  const Image img = Render(&ui);
  ExpectColor(img, {40, kH - 1 - 30}, glm::ivec3(51, 204, 77), 2);
  ExpectColor(img, {120, kH - 1 - 90}, (kClear + glm::ivec3(255)) / 2, 3);
  // Quarter ring clockwise from the top: top-right quadrant only.
  ExpectColor(img, {130, kH - 1 - 40}, glm::ivec3(255, 0, 0), 2);
  ExpectColor(img, {110, kH - 1 - 40}, kClear, 1);
  ExpectColor(img, {130, kH - 1 - 20}, kClear, 1);

  auto font = Font::Default();
  ASSERT_TRUE(font);
  UiDrawList text;
  TextStyle st;
  st.size = 30;
  st.color = Color(1, 1, 0, 1);
  st.align = HAlign::Center;
  st.valign = VAlign::Middle;
  text.AddText(*font, "HH", {0, 0, kW, kH}, st);
  const Image t = Render(&text);
  int yellow = 0, yellowOutside = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const auto c = t.at(x, y);
      const bool isYellow = c.r > 200 && c.g > 200 && c.b < 80;
      const bool inCentre = std::abs(x - kW / 2) < 30 && std::abs(y - kH / 2) < 20;
      (inCentre ? yellow : yellowOutside) += isYellow;
    }
  }
  EXPECT_GT(yellow, 100);
  EXPECT_EQ(yellowOutside, 0);
}

TEST_F(GlRender, MsaaSwitchesAtRunTimeAndSmoothsEdges) {
  auto box = CreateBox();
  Material white;
  white.unlit = true;
  cam_.clearColor = Color(0, 0, 0, 1);
  // A box rotated 30 degrees about z has slanted edges.
  scene_.items = {{box.get(), &white, glm::rotate(Mat4(1.0f), glm::radians(30.0f), Vec3(0, 0, 1))}};
  auto partial = [](const Image& img) {
    int n = 0;
    for (size_t i = 0; i < img.pixels.size(); i += 4) n += img.pixels[i] > 20 && img.pixels[i] < 235;
    return n;
  };
  int hard = -1;
  for (int samples : {0, 2, 4, 8, 0, 4}) {
    r().SetMsaaSamples(samples);
    const Image img = Render();
    EXPECT_LE(r().effectiveMsaaSamples(), samples);
    ExpectColor(img, {kW / 2, kH / 2}, glm::ivec3(255), 1);
    ExpectColor(img, {1, 1}, glm::ivec3(0), 1);
    if (samples == 0) {
      EXPECT_EQ(r().effectiveMsaaSamples(), 0);
      hard = partial(img);
    } else if (r().effectiveMsaaSamples() > 0) {
      EXPECT_GT(partial(img), hard + 20) << samples << " samples";
    }
  }
  EXPECT_EQ(hard, 0);
}

TEST_F(GlRender, RenderTextureCameraFeedsAUiImage) {
  auto target = Texture::CreateRenderTarget(32, 32);
  CameraView mini;
  mini.target = target;
  mini.clearColor = Color(1, 0, 0, 1);
  mini.depth = 10;  // still drawn before the screen: it is a texture target
  auto box = CreateBox();
  Material green;
  green.color = Color(0, 1, 0, 1);
  green.unlit = true;
  mini.position = Vec3(0, 0, -3);
  scene_.items = {{box.get(), &green, Mat4(1.0f)}};
  cam_.cullingMask = 0;  // the screen camera sees nothing
  scene_.cameras = {cam_, mini};
  UiDrawList ui;
  ui.AddImage({0, 0, 80, 80}, target.get(), Color(1));
  const Image img = Render(&ui);
  EXPECT_EQ(r().stats().cameras, 2);
  ExpectColor(img, {3, kH - 4}, glm::ivec3(255, 0, 0), 3);    // target's clear colour
  ExpectColor(img, {40, kH - 41}, glm::ivec3(0, 255, 0), 3);  // box in the middle
  ExpectColor(img, {120, 20}, kClear, 1);
  for (int s : {4, 0}) {  // the target follows the sample count too
    r().SetMsaaSamples(s);
    ExpectColor(Render(&ui), {40, kH - 41}, glm::ivec3(0, 255, 0), 3);
  }
}

// Clouds over the sky's gradient, seen looking up: none without cover, more of
// the sky the more cover, white where thin against a blue sky, and the wind moves them.
TEST_F(GlRender, SkyDrawsCloudsThatCoverMoreWithMoreCover) {
  cam_.clear = ClearMode::Sky;
  cam_.skyTopColor = Color(0.15f, 0.35f, 0.8f, 1);
  cam_.skyHorizonColor = Color(0.6f, 0.75f, 0.9f, 1);
  cam_.rotation = glm::angleAxis(glm::radians(-55.0f), Vec3(1, 0, 0));  // looking up
  cam_.fieldOfView = 70;
  scene_.clouds.lit = Color(1, 1, 1, 1);
  scene_.clouds.shade = Color(0.55f, 0.57f, 0.6f, 1);
  scene_.clouds.cover = 0;
  const Image clear = Render();
  auto cloudy = [&](const Image& img) {  // share of the pixels a cloud changed
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const glm::u8vec4 a = img.at(x, y), b = clear.at(x, y);
        n += std::abs(int(a.r) - int(b.r)) + std::abs(int(a.g) - int(b.g)) + std::abs(int(a.b) - int(b.b)) > 30;
      }
    return static_cast<float>(n) / (kW * kH);
  };
  float last = 0.0f;
  for (float cover : {0.2f, 0.4f, 0.65f, 0.9f}) {
    scene_.clouds.cover = cover;
    const float share = cloudy(Render());
    EXPECT_GT(share, last + 0.05f) << "cover " << cover;
    last = share;
  }
  EXPECT_GT(last, 0.8f) << "overcast";
  scene_.clouds.cover = 0.2f;
  const float light = cloudy(Render());
  EXPECT_GT(light, 0.03f);
  EXPECT_LT(light, 0.5f) << "light clouds leave most of the sky clear";
  // The whitest pixel of a light-cloud sky is a cloud's, much whiter than the blue around it.
  const Image some = Render();
  int whitest = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) whitest = std::max(whitest, int(some.at(x, y).r));
  EXPECT_GT(whitest, 220);
  scene_.clouds.drift = Vec2(700.0f, 0.0f);
  EXPECT_NE(Render().pixels, some.pixels) << "the wind moves them";
  scene_.clouds.drift = Vec2(9000.0f, 0.0f);  // one whole period of the layer: as at the start
  const Image round = Render();
  int differ = 0;
  for (size_t i = 0; i < round.pixels.size(); ++i) differ += std::abs(int(round.pixels[i]) - int(some.pixels[i])) > 2;
  EXPECT_LT(differ, static_cast<int>(round.pixels.size() / 100));
}

TEST_F(GlRender, ViewportSkyParticlesAndDebugLines) {
  CameraView sky = cam_;
  sky.clear = ClearMode::Sky;
  sky.skyTopColor = Color(0, 0, 1, 1);
  sky.skyHorizonColor = Color(1, 1, 1, 1);
  sky.viewport = {0.5f, 0.0f, 0.5f, 1.0f};
  sky.depth = 1;
  scene_.cameras = {cam_, sky};
  Image img = Render();
  ExpectColor(img, {10, kH / 2}, kClear, 1);
  EXPECT_GT(img.at(kW - 5, 2).b, img.at(kW - 5, 2).r + 100);  // top of the sky is blue
  EXPECT_GT(img.at(kW - 5, kH - 2).r, 240);                   // bottom is white
  // The colour follows the view direction: pitched 40 degrees down, even the
  // top edge (30 degrees above the view axis) looks below the horizon.
  sky.rotation = glm::angleAxis(glm::radians(40.0f), Vec3(1, 0, 0));
  scene_.cameras = {cam_, sky};
  img = Render();
  EXPECT_GT(img.at(kW - 5, 0).r, 240);
  EXPECT_GT(img.at(kW - 5, 0).g, 240);

  ParticleSettings s;
  s.shape = EmitterShape::Point;
  s.startSpeed = 0;
  s.startSize = 2;
  s.endSize = 2;
  s.lifetime = 10;
  s.softRound = false;
  s.startColor = s.endColor = Color(1, 1, 0, 1);
  ParticleSystem ps(s);
  ps.Simulate(0, Mat4(1.0f));
  ps.Emit(1);
  ps.Simulate(0.01f, Mat4(1.0f));
  scene_.cameras = {cam_};
  scene_.particles = {{&ps}};
  r().debugLines().Add(Vec3(-10, 1.0f, 0), Vec3(10, 1.0f, 0), Color(1, 0, 1, 1));
  img = Render();
  EXPECT_EQ(r().stats().particles, 1);
  ExpectColor(img, {kW / 2, kH / 2}, glm::ivec3(255, 255, 0), 2);
  const glm::ivec2 onLine = Project(cam_, Vec3(-2.0f, 1.0f, 0));
  bool magenta = false;
  for (int dy = -1; dy <= 1; ++dy) {
    const auto c = img.at(onLine.x, onLine.y + dy);
    magenta |= c.r > 200 && c.g < 60 && c.b > 200;
  }
  EXPECT_TRUE(magenta);
  img = Render();  // lines were for one frame only
  EXPECT_EQ(r().stats().debugLines, 0);

  // Point sprites (rain and snow from the sky) at a known place, drawn by every camera.
  scene_.particles.clear();
  PointSprites snow;
  snow.points = {Vec3(-1.5f, -1.0f, 0)};
  snow.size = 0.6f;
  snow.softRound = false;
  snow.color = Color(0, 1, 0, 1);
  scene_.sprites = {snow};
  img = Render();
  EXPECT_EQ(r().stats().particles, 1);
  ExpectColor(img, Project(cam_, snow.points[0]), glm::ivec3(0, 255, 0), 2);
  ExpectColor(img, {kW / 2, kH / 2}, kClear, 1);
}

TEST_F(GlRender, ScreenshotWritesAValidPng) {
  const auto dir = std::filesystem::temp_directory_path() / ("tr_render_gl_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  UiDrawList ui;
  ui.AddRect({0, kH - 20, 20, 20}, Color(1, 0, 0, 1));  // top-left corner red
  Render(&ui);
  const std::string path = (dir / "frame.png").string();
  std::string err;
  ASSERT_TRUE(r().SaveScreenshot(path, &err)) << err;
  Image png;
  ASSERT_TRUE(LoadImageFile(path, &png, &err)) << err;
  EXPECT_EQ(png.width, kW);
  EXPECT_EQ(png.height, kH);
  ExpectColor(png, {5, 5}, glm::ivec3(255, 0, 0), 1);
  ExpectColor(png, {kW - 5, kH - 5}, kClear, 1);
  EXPECT_FALSE(r().SaveScreenshot((dir / "missing/x.png").string(), &err));
  std::filesystem::remove_all(dir);
}

TEST_F(GlRender, ChangedAndDestroyedResourcesAreHandled) {
  auto mesh = CreateBox();
  Material mat;
  mat.unlit = true;
  scene_.items = {{mesh.get(), &mat, Mat4(1.0f)}};
  ExpectColor(Render(), {kW / 2, kH / 2}, glm::ivec3(255), 1);
  // Shrink the mesh in place: the GPU copy follows.
  for (Vertex& v : mesh->vertices) v.position *= 0.05f;
  mesh->RecalculateBounds();
  mesh->MarkChanged();
  ExpectColor(Render(), {kW / 2 + 20, kH / 2}, kClear, 1);
  // An invalid mesh is skipped, not drawn.
  auto broken = std::make_shared<Mesh>(std::vector<Vertex>(3), std::vector<uint32_t>{0, 1, 7});
  scene_.items = {{broken.get(), &mat, Mat4(1.0f)}};
  Render();
  EXPECT_EQ(r().stats().drawCalls, 0);
  scene_.items.clear();
  mesh.reset();
  broken.reset();
  ExpectColor(Render(), {kW / 2, kH / 2}, kClear, 1);
}

TEST_F(GlRender, DegenerateInputsDrawNothingAndLeaveGlClean) {
  while (glGetError() != GL_NO_ERROR) {
  }
  auto box = CreateBox();
  auto empty = std::make_shared<Mesh>();
  Material mat;
  Mat4 nan(1.0f);
  nan[3] = glm::vec4(NAN, 0, 0, 1);
  scene_.items = {{box.get(), &mat, nan},
                  {box.get(), &mat, glm::scale(Mat4(1.0f), Vec3(0.0f))},
                  {empty.get(), &mat, Mat4(1.0f)},
                  {nullptr, &mat, Mat4(1.0f)},
                  {box.get(), nullptr, Mat4(1.0f)}};
  CameraView odd = cam_;
  odd.nearClip = 10;
  odd.farClip = 1;  // inverted
  odd.fieldOfView = 0;
  CameraView flat = cam_;
  flat.viewport = {0.5f, 0.5f, 0.0f, 0.0f};
  CameraView target = cam_;
  target.target = Texture::CreateRenderTarget(8, 8);
  CameraView notTarget = cam_;
  notTarget.target = std::make_shared<Texture>(Image::Filled(2, 2, Color(1)));  // not a render target: skipped
  scene_.cameras = {cam_, odd, flat, target, notTarget};
  ParticleSystem ps;
  ps.settings.maxParticles = 0;
  ps.Play();
  ps.Simulate(1.0f, Mat4(1.0f));
  scene_.particles = {{&ps}, {nullptr}};
  scene_.sprites = {PointSprites{}};
  UiDrawList ui;
  auto font = Font::Default();
  ASSERT_TRUE(font);
  TextStyle huge;
  huge.size = 5000;  // clamped atlas size
  ui.AddText(*font, "W", {0, 0, 10, 10}, huge);
  ui.AddImage({0, 0, 10, 10}, target.target.get(), Color(1));
  r().SetShadowMode(ShadowMode::Soft);
  for (int i = 0; i < 3; ++i) {
    target.target->Resize(8 + i, 8 + i);  // a new size every frame
    scene_.cameras[3] = target;
    r().RenderFrame(scene_, &ui, kW, kH);
  }
  r().RenderFrame(scene_, &ui, 0, 0);  // treated as 1 x 1
  Image img;
  ASSERT_TRUE(r().ReadPixels(&img));
  EXPECT_EQ(img.width, 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // And the next normal frame is right again.
  scene_ = SceneFrame{};
  r().SetShadowMode(ShadowMode::Off);
  ExpectColor(Render(), {kW / 2, kH / 2}, kClear, 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(Window, ResizeFullscreenAndCloseEvents) {
  tr::window::WindowDesc d;
  d.width = 200;
  d.height = 100;
  d.hidden = true;
  std::string err;
  static auto* w = tr::window::Window::Create(d, &err).release();  // kept open, see GlRender
  ASSERT_TRUE(w) << err;
  EXPECT_EQ(w->drawableWidth(), 200);
  EXPECT_EQ(w->drawableHeight(), 100);
  const int before = w->resizeCount();
  w->SetSize(320, 240);
  EXPECT_EQ(w->drawableWidth(), 320);
  EXPECT_EQ(w->drawableHeight(), 240);
  EXPECT_GT(w->resizeCount(), before);
  w->SetSize(0, -5);  // ignored
  EXPECT_EQ(w->drawableWidth(), 320);
  ASSERT_TRUE(w->SetFullscreen(true));
  EXPECT_TRUE(w->fullscreen());
  EXPECT_TRUE(w->ToggleFullscreen());
  EXPECT_FALSE(w->fullscreen());
  // Alt+Enter toggles fullscreen; a close request ends the pump.
  SDL_Event alt{};
  alt.type = SDL_KEYDOWN;
  alt.key.keysym.sym = SDLK_RETURN;
  alt.key.keysym.mod = KMOD_LALT;
  EXPECT_FALSE(w->HandleEvent(alt));
  EXPECT_TRUE(w->fullscreen());
  w->SetFullscreen(false);
  int seen = 0;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_FALSE(w->PumpEvents([&](const SDL_Event& e) { seen += e.type == SDL_QUIT; }));
  EXPECT_EQ(seen, 1);
  EXPECT_TRUE(w->closeRequested());
}

// UI draw-list build for 500 widgets, and whole frames at 1280x720 with the
// GLES renderer (software llvmpipe in CI) at 0 and 4 samples.
// TR_RENDER_BENCH_SHOT=file.png saves one frame of the frame scene,
// TR_RENDER_BENCH_LIGHTS_SHOT=file.png one with its head lights and lamps.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/renderer.h"
#include "engine/render/ui_batch.h"
#include "engine/window/window.h"

using namespace tr::render;

namespace {

// 500 widgets: panels, filled images and one-line or two-line labels.
void BuildUi(UiDrawList& dl, Font& font, const Texture* icon, int widgets, float w, float h) {
  dl.Clear();
  TextStyle st;
  st.size = 18;
  st.align = HAlign::Center;
  st.valign = VAlign::Middle;
  const int cols = 25;
  // Adding cols - 1 before the integer division rounds the row count up, so a partly filled last
  // row still gets its height. 500 widgets give 524 / 25 = 20 rows and cells of 51.2 by 36 on a
  // 1280x720 area; 60 widgets give 3 rows.
  const float cw = w / cols, ch = h / ((widgets + cols - 1) / cols);
  char label[32];
  for (int i = 0; i < widgets; ++i) {
    // i / cols must stay an integer division, as it is the row number. Widget 26 is column 1 of
    // row 1, at (51.2, 36), and the 2 taken off each side length leaves a gap between neighbours.
    const Rect r{(i % cols) * cw, (i / cols) * ch, cw - 2, ch - 2};
    switch (i % 4) {
      case 0:
        dl.AddRect(r, Color(0.1f, 0.1f, 0.1f, 0.8f));
        break;
      case 1:
        dl.AddImage(r, icon, Color(1, 1, 1, 1));
        break;
      case 2:
        // Only even values of i reach this case, so the fill amount runs through 0.2, 0.6, 0, 0.4
        // and 0.8 and is never full.
        dl.AddImageFilled(r, icon, Color(0, 1, 0, 1), {FillMethod::Radial360, (i % 10) / 10.0f, 2, true});
        break;
      case 3:
        // Every other label has two lines: 3 gives "GOLD 3", 7 gives "7" above "Km/h". The numbers
        // differ per widget, so the texts do too.
        std::snprintf(label, sizeof(label), i % 8 == 3 ? "GOLD %d" : "%d\nKm/h", i);
        dl.AddText(font, label, r, st);
        break;
    }
  }
}

// Times the CPU side alone: no window or renderer is made here. The build before the loop keeps
// one-off work out of the timing.
void BM_UiDrawList500(benchmark::State& state) {
  auto font = Font::Default();
  if (!font) {
    state.SkipWithError("DejaVu Sans not installed");
    return;
  }
  Texture icon(Image::Filled(64, 64, Color(1)));
  UiDrawList dl;
  BuildUi(dl, *font, &icon, 500, 1280, 720);  // bakes the atlas
  for (auto _ : state) {
    BuildUi(dl, *font, &icon, 500, 1280, 720);
    benchmark::DoNotOptimize(dl.vertices().data());
  }
  // BuildUi clears the list first, so these are the sizes of one build and not a sum over the
  // iterations.
  state.counters["vertices"] = static_cast<double>(dl.vertices().size());
  state.counters["commands"] = static_cast<double>(dl.commands().size());
}
BENCHMARK(BM_UiDrawList500)->Unit(benchmark::kMicrosecond);

// The scene refers to the meshes, materials and particle system in this struct by plain pointer.
// It must therefore outlive every frame drawn from it, and a copy would still point into the
// object it was copied from.
struct FrameScene {
  std::shared_ptr<Mesh> terrain, box, cylinder, sphere;
  Material grass, crate, metal, lamp, glass;
  ParticleSystem smoke;
  SceneFrame scene;
  std::shared_ptr<Texture> icon;

  FrameScene() {
    const int n = 129;
    // Row by row, r * n + c. The two waves add at most 0.25 and 0.1 to the 0.5, so every height
    // lies between 0.15 and 0.85.
    std::vector<float> heights(n * n);
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c)
        heights[r * n + c] = 0.5f + 0.25f * std::sin(c * 0.12f) * std::cos(r * 0.09f) + 0.1f * std::sin(r * 0.4f);
    terrain = CreateHeightfield(heights, n, n, Vec3(200, 16, 200));
    box = CreateBox();
    cylinder = CreateCylinder(0.5f, 2.0f);
    sphere = CreateSphere(0.5f);
    grass.color = Color(0.35f, 0.55f, 0.25f, 1);
    crate.color = Color(0.6f, 0.45f, 0.25f, 1);
    metal.color = Color(0.7f, 0.7f, 0.75f, 1);
    lamp.color = Color(0.2f, 0.2f, 0.1f, 1);
    lamp.emissive = Color(1, 0.9f, 0.5f, 1);
    glass.color = Color(0.5f, 0.7f, 1.0f, 0.4f);
    glass.transparent = true;
    scene.items.push_back({terrain.get(), &grass, glm::translate(Mat4(1.0f), Vec3(-100, -8, -60))});
    for (int i = 0; i < 60; ++i) {
      // Ten columns 6 apart and six rows 8 apart: item 23 lands at x = -12, z = 21. AddLights
      // repeats this formula, so change both together.
      const float x = -30.0f + (i % 10) * 6.0f, z = 5.0f + (i / 10) * 8.0f;
      const Mesh* m = i % 3 == 0 ? box.get() : i % 3 == 1 ? cylinder.get() : sphere.get();
      // The order of the tests matters: item 0 divides by both 7 and 11 and becomes a lamp. Of the
      // 60 items 9 are lamps and 5 are glass; the rest are crate when odd and metal when even.
      const Material* mat = i % 7 == 0 ? &lamp : i % 11 == 0 ? &glass : i % 2 ? &crate : &metal;
      // The scale is applied before the translation, so it doubles the mesh without moving its
      // place in the grid.
      scene.items.push_back({m, mat, glm::translate(Mat4(1.0f), Vec3(x, 2.5f, z)) * glm::scale(Mat4(1.0f), Vec3(2))});
    }
    scene.sun.direction = glm::normalize(Vec3(-0.4f, -1.0f, 0.6f));
    scene.fog.enabled = true;
    scene.fog.start = 40;
    scene.fog.end = 180;
    CameraView cam;
    cam.position = Vec3(0, 10, -25);
    // Turns +Z into about (0, -0.26, 0.97), so a view along +Z looks down at the items from height
    // 10.
    cam.rotation = glm::angleAxis(glm::radians(15.0f), Vec3(1, 0, 0));
    cam.clear = ClearMode::Sky;
    cam.farClip = 400;
    scene.cameras.push_back(cam);
    // 100 particles a second living 3 seconds come to 300 alive at once, which is just this limit.
    // Raising the rate or the lifetime needs a higher limit to have its full effect.
    smoke.settings.maxParticles = 300;
    smoke.settings.emissionRate = 100;
    smoke.settings.lifetime = 3;
    smoke.settings.startSpeed = 2;
    smoke.settings.startSize = 0.6f;
    smoke.settings.endSize = 2.5f;
    smoke.settings.startColor = Color(0.3f, 0.3f, 0.3f, 0.8f);
    smoke.settings.endColor = Color(0.6f, 0.6f, 0.6f, 0.0f);
    smoke.settings.gravity = Vec3(0, 1, 0);
    smoke.Play();
    // The -90 degree turn about X takes +Z to +Y, which is up.
    const Mat4 emitter = glm::translate(Mat4(1.0f), Vec3(2, 2, 10)) *
                         glm::mat4_cast(glm::angleAxis(glm::radians(-90.0f), Vec3(1, 0, 0)));
    // 200 steps are 3.3 seconds, longer than one lifetime, so the smoke has reached its steady
    // state. It is not simulated again, and every timed frame draws the same particles.
    for (int i = 0; i < 200; ++i) smoke.Simulate(1.0f / 60, emitter);
    scene.particles.push_back({&smoke});
    icon = std::make_shared<Texture>(Image::Filled(32, 32, Color(1)));
  }

  // A jeep's two head lights in front of the camera, tipped down onto the
  // terrain, and point lights at four of the lamps: dusk, so they show.
  void AddLights() {
    for (float x : {-0.6f, 0.6f}) {
      LocalLight head;
      head.type = LocalLightType::Spot;
      head.position = Vec3(x, 3.0f, -18.0f);
      // Falls 0.15 for each unit forward, so from height 3 the middle of the beam comes down to
      // height 0 after 20 units.
      head.direction = glm::normalize(Vec3(0, -0.15f, 1));
      head.spotAngle = 50;
      head.range = 30;
      head.intensity = 4;
      head.color = Color(1, 0.95f, 0.8f, 1);
      scene.lights.push_back(head);
    }
    // Steps of 7 pick the items that carry the lamp material. The limit of 6 counts the two head
    // lights already added, leaving four lamps: items 0, 7, 14 and 21. Each light sits 2 above its
    // item's centre.
    for (int i = 0; i < 60 && scene.lights.size() < 6; i += 7) {
      LocalLight lamp;
      lamp.position = Vec3(-30.0f + (i % 10) * 6.0f, 4.5f, 5.0f + (i / 10) * 8.0f);
      lamp.range = 8;
      lamp.intensity = 1.5f;
      lamp.color = Color(1, 0.9f, 0.5f, 1);
      scene.lights.push_back(lamp);
    }
    scene.sun.intensity = 0.25f;
    scene.sun.ambient = Color(0.08f, 0.08f, 0.12f, 1);
  }
};

// Made on the first call and kept until the program ends, because the benchmark function is
// entered again for every argument pair. A failed creation is kept as well: later calls return
// null without another try. The caller does not own the pointer.
tr::window::Window* SharedWindow() {
  static std::unique_ptr<tr::window::Window> w = [] {
    tr::window::WindowDesc d;
    d.width = 1280;
    d.height = 720;
    d.hidden = true;
    return tr::window::Window::Create(d);
  }();
  return w.get();
}

void BM_Frame1280x720(benchmark::State& state) {
  auto* window = SharedWindow();
  if (!window) {
    state.SkipWithError("no OpenGL ES window");
    return;
  }
  std::string err;
  // Comes after the window, which provides the OpenGL ES context the renderer works in.
  auto r = CreateGlRenderer(&err);
  if (!r) {
    state.SkipWithError(err.c_str());
    return;
  }
  r->SetMsaaSamples(static_cast<int>(state.range(0)));
  r->SetShadowMode(ShadowMode::Soft);
  r->SetShadowResolution(ShadowResolution::Medium);
  // Declared after the renderer, so its meshes and textures are destroyed while the renderer still
  // exists.
  FrameScene fs;
  const bool lights = state.range(1) != 0;
  if (lights) fs.AddLights();
  auto font = Font::Default();
  UiDrawList ui;
  // Without a font the list stays empty and the frames are drawn with no UI. With one, 60 widgets
  // fill three rows in a strip 160 high.
  if (font) BuildUi(ui, *font, fs.icon.get(), 60, 1280, 160);
  // An untimed first frame takes the one-off work, and glFinish waits for it so that none of it
  // runs on into the loop. The screenshot shows this frame.
  r->RenderFrame(fs.scene, &ui, 1280, 720);
  glFinish();
  if (const char* shot = std::getenv(lights ? "TR_RENDER_BENCH_LIGHTS_SHOT" : "TR_RENDER_BENCH_SHOT"))
    r->SaveScreenshot(shot);
  for (auto _ : state) {
    r->RenderFrame(fs.scene, &ui, 1280, 720);
    window->SwapBuffers();
    // Waits until the frame is really drawn; without it the loop would time little more than
    // handing over the commands.
    glFinish();
  }
  // kIsRate divides the count by the measured time, which is wall time here because of
  // UseRealTime.
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["samples"] = r->effectiveMsaaSamples();
  state.counters["draws"] = r->stats().drawCalls;
  state.counters["lights"] = r->stats().lights;
  state.counters["lit_draws"] = r->stats().litDraws;
}
// Arguments: samples, and 1 for the scene with head lights and lamps.
BENCHMARK(BM_Frame1280x720)
    ->ArgsProduct({{0, 4}, {0, 1}})
    ->ArgNames({"samples", "lights"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

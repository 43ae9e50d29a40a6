// The render components on a booted engine: fields from scene data, the
// frame built from the scene, particles in game time, render textures,
// headless screenshots, and the UI pass drawn with GLES offscreen.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/render/model.h"
#include "engine/render/renderer.h"
#include "engine/render/ui_pass.h"
#include "engine/window/window.h"
#include "platform/quality.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

using namespace tr;
using tr::testing::EngineTest;

namespace {

// Test data whose totals are asserted further down, so adding an object here changes expected
// numbers. The three cameras give a frame with 3 views, Crate and Rock give 2 draw items, and the
// three particle systems give 3 entries even though Idle does not play on awake. Broken names a
// mesh file that is not written to the content folder, and Hidden is inactive, so neither adds an
// item.
constexpr const char* kScene = R"({"objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10],
   "components": [{"type": "Camera", "FieldOfView": 50, "ClearFlags": "SolidColor",
                   "BackgroundColor": [0.2, 0.4, 0.6, 1], "FarClipPlane": 500, "Depth": 1}]},
  {"name": "Mirror", "components": [{"type": "Camera", "TargetTexture": "MirrorRT", "TargetSize": [64, 32],
                                       "Depth": -5}]},
  {"name": "Overlay", "components": [{"type": "Camera", "Depth": 9, "ClearFlags": "DepthOnly"}]},
  {"name": "Sun", "rotation": [90, 0, 0], "components": [{"type": "Light", "Intensity": 0.8, "Shadows": "Hard",
                                                          "Color": [1, 0.5, 0.25, 1]}]},
  {"name": "Crate", "position": [0, 0, 3], "layer": 4,
   "components": [{"type": "MeshRenderer", "Mesh": "Cube", "Color": [1, 0, 0, 1], "Emissive": [0, 0.5, 0, 1],
                   "CastShadows": false, "Transparent": true, "TextureScale": [2, 3]}]},
  {"name": "Rock", "components": [{"type": "MeshRenderer", "Mesh": "meshes/rock.obj"}]},
  {"name": "Broken", "components": [{"type": "MeshRenderer", "Mesh": "meshes/missing.obj"}]},
  {"name": "Hidden", "active": false, "components": [{"type": "MeshRenderer", "Mesh": "Sphere"}]},
  {"name": "Exhaust", "rotation": [-90, 0, 0],
   "components": [{"type": "ParticleSystem", "EmissionRate": 20, "Lifetime": 5, "MaxParticles": 50,
                   "StartColor": [0.3, 0.3, 0.3, 1]}]},
  {"name": "Menu", "components": [{"type": "ParticleSystem", "EmissionRate": 20, "Lifetime": 5,
                                    "UseUnscaledTime": true, "PlayOnAwake": true}]},
  {"name": "Idle", "components": [{"type": "ParticleSystem", "PlayOnAwake": false}]}
]})";

// A single triangle in OBJ text. Face indices count from 1, so "f 1 2 3" uses the three vertices
// listed before it.
constexpr const char* kRock = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

class RenderScene : public EngineTest {
 protected:
  // Writes the scene and its mesh before booting, so both are in the content folder when the scene
  // is loaded. It returns void because ASSERT_TRUE needs a void function; a failed assertion
  // leaves this helper but not the test that called it.
  void Load() {
    WriteContent("scenes/Render.json", kScene);
    WriteContent("meshes/rock.obj", kRock);
    Boot(content.path());
    std::string err;
    ASSERT_TRUE(engine->LoadSceneNow("Render", &err)) << err;
  }
  // Gives null both when the object is not found and when it lacks the component. The tests here
  // dereference the result directly, so the object names must match the scene data.
  template <class T>
  T* Get(const char* object) {
    GameObject* g = FindObject(object);
    return g ? g->GetComponent<T>() : nullptr;
  }
};

// Builds a frame from the loaded scene and compares it with the JSON values, then switches
// components off and builds into the same frame again.
TEST_F(RenderScene, FieldsFromDataReachTheFrame) {
  Load();
  Frames(1);
  render::SceneFrame f;
  BuildSceneFrame(&f);
  // Three enabled cameras (the disabled state is per component; all are enabled here).
  ASSERT_EQ(f.cameras.size(), 3u);
  // These point into the frame's own camera list, so they are good only until the frame is
  // rebuilt. The second BuildSceneFrame below comes after their last use.
  const render::CameraView* main = nullptr;
  const render::CameraView* mirror = nullptr;
  // Picks cameras by property and not by position in the list. The mirror is the one with a
  // target, the main camera has depth 1, and the overlay at depth 9 matches neither branch.
  for (const auto& c : f.cameras) {
    if (c.target) mirror = &c;
    else if (c.depth == 1) main = &c;
  }
  ASSERT_TRUE(main && mirror);
  EXPECT_FLOAT_EQ(main->fieldOfView, 50);
  EXPECT_FLOAT_EQ(main->farClip, 500);
  EXPECT_EQ(main->clear, render::ClearMode::Color);
  EXPECT_EQ(main->position, Vec3(0, 1, -10));
  // The mirror's data has no ClearFlags, so this checks the value a camera gets when the field is
  // left out.
  EXPECT_EQ(mirror->clear, render::ClearMode::Sky);
  EXPECT_EQ(mirror->target->width(), 64);
  EXPECT_EQ(mirror->target, Graphics::FindRenderTexture("MirrorRT"));
  EXPECT_EQ(Camera::main(), Get<Camera>("Main Camera"));

  // Crate and Rock draw; the broken mesh is skipped and logged, the hidden one left out.
  ASSERT_EQ(f.items.size(), 2u);
  // Makes no assumption about item order. The data asks for "Cube", but the mesh it resolves to is
  // named "Box", so the comparison uses that name.
  const render::DrawItem& crate = f.items[0].mesh->name == "Box" ? f.items[0] : f.items[1];
  EXPECT_EQ(crate.layer, 4);
  EXPECT_FALSE(crate.castShadows);
  EXPECT_EQ(crate.material->color, Color(1, 0, 0, 1));
  EXPECT_EQ(crate.material->emissive, Color(0, 0.5f, 0, 1));
  EXPECT_TRUE(crate.material->transparent);
  EXPECT_EQ(crate.material->textureScale, Vec2(2, 3));
  // glm matrices are stored by column and column 3 holds the translation, so this is the crate's z
  // position of 3.
  EXPECT_FLOAT_EQ(crate.model[3].z, 3.0f);
  EXPECT_TRUE(HasLog("meshes/missing.obj"));

  // The sun shines along its object's forward: straight down here.
  EXPECT_TRUE(f.sun.enabled);
  // A pitch of 90 degrees turns forward from +z to -y, hence a y component of -1 within rounding.
  EXPECT_NEAR(f.sun.direction.y, -1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(f.sun.intensity, 0.8f);
  EXPECT_EQ(f.sun.color, Color(1, 0.5f, 0.25f, 1));
  EXPECT_EQ(f.particles.size(), 3u);

  // Disabling the light leaves ambient only; disabling a renderer drops it.
  Get<Light>("Sun")->setEnabled(false);
  Get<MeshRenderer>("Crate")->setEnabled(false);
  // The frame object is reused on purpose of the count below: with Crate disabled the list must
  // drop from 2 items to 1, which also shows that a build replaces the old contents and does not
  // append to them.
  BuildSceneFrame(&f);
  EXPECT_FALSE(f.sun.enabled);
  EXPECT_EQ(f.items.size(), 1u);
}

// A node with "model" gets the file's hierarchy with a ModelRenderer per mesh
// node and the holder's layer; "nodes" adds components, tags and children to
// the model's named nodes and may move them; copies of a model share meshes and materials.
class ModelScene : public EngineTest {
 protected:
  // Copies the jeep model into the test's content folder and wraps the given objects in a scene.
  // The objects text is the inside of the JSON array, so several objects are separated by commas.
  // The load result and error go back to the caller, because one test expects success and another
  // expects failure.
  bool Load(const std::string& objects, std::string* err) {
    std::ifstream in(std::string(TR_CONTENT_DIR) + "/models/jeep_short.glb", std::ios::binary);
    WriteContent("models/jeep.glb", std::string(std::istreambuf_iterator<char>(in), {}));
    WriteContent("scenes/Models.json", "{\"objects\": [" + objects + "]}");
    Boot(content.path());
    return engine->LoadSceneNow("Models", err);
  }
};

// Loads two copies of one model, the first with overrides and the second without, so that each
// override can be checked against the untouched copy.
TEST_F(ModelScene, NamedNodesTakeComponentsAndCopiesShareTheirMeshes) {
  std::string err;
  ASSERT_TRUE(Load(R"({"name": "Jeep", "layer": 4, "model": "models/jeep.glb", "modelFields": {"CullDistance": 50},
        "nodes": [{"path": "Wheels/FrontLeftWheel", "tag": "Wheel", "components": [{"type": "Light", "Type": "Point"}],
                   "children": [{"name": "Extra", "position": [0, 1, 0]}]},
                  {"path": "SideMirrorLeft", "active": false},
                  {"path": "CameraPoses/TopCameraPosition", "position": [0, 12, -9], "rotation": [50, 0, 0]}]},
      {"name": "Jeep2", "position": [10, 0, 0], "model": "models/jeep.glb"},
      {"name": "Main Camera", "tag": "MainCamera", "position": [0, 2, -12], "components": [{"type": "Camera"}]})", &err))
      << err;
  Frames(1);
  GameObject* wheel = FindObject("Jeep/Wheels/FrontLeftWheel");
  ASSERT_NE(wheel, nullptr);
  EXPECT_EQ(wheel->tag(), "Wheel");
  // The node entry sets no layer, so the 4 comes from the holder "Jeep".
  EXPECT_EQ(wheel->layer(), 4);
  EXPECT_NE(wheel->GetComponent<Light>(), nullptr);
  // The node entry gives no position either, so the wheel must stay where the model file puts it.
  EXPECT_NEAR(wheel->transform().localPosition().x, -0.8f, 1e-4f);
  ASSERT_NE(FindObject("Jeep/Wheels/FrontLeftWheel/Extra"), nullptr);
  GameObject* mirror = FindObject("Jeep")->FindChild("SideMirrorLeft");
  ASSERT_NE(mirror, nullptr);
  EXPECT_FALSE(mirror->activeSelf());
  // A pose given in the data replaces the model's.
  Transform& top = FindObject("Jeep/CameraPoses/TopCameraPosition")->transform();
  EXPECT_EQ(top.localPosition(), Vec3(0, 12, -9));
  EXPECT_NEAR(top.localEulerAngles().x, 50.0f, 1e-3f);
  EXPECT_NEAR(FindObject("Jeep2/CameraPoses/TopCameraPosition")->transform().localPosition().y, 9.0f, 1e-4f)
      << "a copy without the override keeps the model's pose";
  ModelRenderer* body = FindObject("Jeep/Model/Body")->GetComponent<ModelRenderer>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->ModelPath, "models/jeep.glb");
  // The value comes from "modelFields", which reaches the ModelRenderer on a mesh node inside the
  // model. Jeep2 has no such block and keeps 0, as checked below.
  EXPECT_FLOAT_EQ(body->CullDistance, 50.0f);
  ModelRenderer* body2 = FindObject("Jeep2/Model/Body")->GetComponent<ModelRenderer>();
  ASSERT_NE(body2, nullptr);
  EXPECT_FLOAT_EQ(body2->CullDistance, 0.0f);
  EXPECT_EQ(body->model(), body2->model());  // one load, shared
  render::SceneFrame f;
  BuildSceneFrame(&f);
  // Counts the draw items that use a mesh of the first jeep's body, compared by pointer. Each jeep
  // adds one item per primitive, so a body with 3 primitives would give 6. If the copies had
  // separate meshes, the second jeep's items would not match and the count would be half of that.
  size_t fromBody = 0;
  for (const auto& item : f.items)
    for (const auto& p : body->model()->meshes[body->MeshIndex].primitives)
      if (item.mesh == p.mesh.get()) ++fromBody;
  EXPECT_EQ(fromBody, 2 * body->model()->meshes[body->MeshIndex].primitives.size());
  // A mesh index the file does not have draws nothing and says so once.
  body->MeshIndex = 9999;
  BuildSceneFrame(&f);
  BuildSceneFrame(&f);
  EXPECT_TRUE(HasLog("has no mesh 9999"));
  int said = 0;
  // The comparison yields a bool, which adds 1 for a matching line and 0 for the others.
  for (auto& l : engine->logLines()) said += l.find("has no mesh 9999") != std::string::npos;
  EXPECT_EQ(said, 1);
}

// Runs one faulty scene after another and requires both a failed load and an error text that names
// the culprit, so that a load failing for some unrelated reason does not pass.
TEST_F(ModelScene, BadModelNodesAreLoadErrors) {
  struct Case {
    const char* objects;
    // A fragment that must occur somewhere in the error text; the rest of the wording is free to
    // change.
    const char* says;
  } cases[] = {
      {R"({"name": "J", "model": "models/jeep.glb", "nodes": [{"path": "Wheels/Nope"}]})", "no node 'Wheels/Nope'"},
      {R"({"name": "J", "nodes": [{"path": "Wheels"}]})", "need a \"model\""},
      {R"({"name": "J", "model": "models/missing.glb"})", "models/missing.glb"},
      {R"({"name": "J", "model": "models/jeep.glb", "modelFields": {"Colour": 1}})", "no field 'Colour'"},
      {R"({"name": "J", "model": "models/jeep.glb", "nodes": [{"path": "Anchor", "size": 2}]})", "unknown key 'size'"},
  };
  // Load writes the files and boots again for each case, so every scene starts on a newly booted
  // engine.
  for (const Case& c : cases) {
    std::string err;
    EXPECT_FALSE(Load(c.objects, &err)) << c.objects;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
}

// Global render settings are read when a frame is built, so they can change after the scene has
// loaded and still show up in the next build.
TEST_F(RenderScene, RenderSettingsAndFrameHooks) {
  Load();
  RenderSettings::fog = true;
  RenderSettings::fogColor = Color(1, 0, 0, 1);
  RenderSettings::fogStartDistance = 5;
  RenderSettings::fogEndDistance = 6;
  RenderSettings::ambientLight = Color(0.1f, 0.2f, 0.3f, 1);
  // The hook empties the camera list. That the list is empty after the build shows that hooks run
  // once the scene's cameras have been collected. The returned id is needed to remove the hook
  // again.
  const int id = Graphics::AddFrameHook([](render::SceneFrame& f) { f.cameras.clear(); });
  render::SceneFrame f;
  BuildSceneFrame(&f);
  EXPECT_TRUE(f.fog.enabled);
  EXPECT_FLOAT_EQ(f.fog.end, 6);
  EXPECT_EQ(f.sun.ambient, Color(0.1f, 0.2f, 0.3f, 1));
  EXPECT_TRUE(f.cameras.empty());
  Graphics::RemoveFrameHook(id);
  BuildSceneFrame(&f);
  EXPECT_FALSE(f.cameras.empty());
  // The setting is static and outlives this test's scene, so it is switched off again here.
  RenderSettings::fog = false;
}

// Compares a system in game time, one in unscaled time and one that does not start by itself,
// through a running second, a paused second and a stop.
TEST_F(RenderScene, ParticlesRunInGameTimeUnlessUnscaled) {
  Load();
  auto* exhaust = Get<ParticleSystem>("Exhaust");
  auto* menu = Get<ParticleSystem>("Menu");
  auto* idle = Get<ParticleSystem>("Idle");
  EXPECT_TRUE(exhaust->isPlaying());
  EXPECT_FALSE(idle->isPlaying());
  Seconds(1.0);
  // A rate of 20 per second over 1 second gives about 20 particles. None has expired yet, as they
  // live 5 seconds, and the limit of 50 is not reached.
  EXPECT_NEAR(exhaust->particleCount(), 20, 2);
  EXPECT_EQ(idle->particleCount(), 0);
  // Smoke rises: the emitter points up (+y after pitching -90).
  float y = 0;
  // Sums the heights; a positive total means that the particles moved upwards on the whole,
  // without testing every single one.
  for (const auto& p : exhaust->system().particles()) y += p.position.y;
  EXPECT_GT(y, 0.0f);

  Time::setTimeScale(0.0f);
  // Counts are taken after the time scale is set to 0, so the difference over the next second
  // belongs to the pause alone. Menu would gain about 20 at its rate, and more than 10 leaves a
  // margin.
  const int before = exhaust->particleCount(), menuBefore = menu->particleCount();
  Seconds(1.0);
  EXPECT_EQ(exhaust->particleCount(), before);       // paused with the game
  EXPECT_GT(menu->particleCount(), menuBefore + 10);  // real time runs on
  Time::setTimeScale(1.0f);

  // Stopping ends emission but keeps the particles already in the air, so the system is not
  // playing yet still alive. The time scale must be back at 1 by now, since these particles age in
  // game time. After 6 seconds, more than the 5-second lifetime, they are gone.
  exhaust->Stop();
  EXPECT_FALSE(exhaust->isPlaying());
  EXPECT_TRUE(exhaust->IsAlive());
  Seconds(6.0);
  EXPECT_EQ(exhaust->particleCount(), 0);
  EXPECT_FALSE(exhaust->IsAlive());
  // Operations by name, as data and animation events call them.
  EXPECT_TRUE(idle->CallOperation("Emit", Arg(5)));
  EXPECT_EQ(idle->particleCount(), 5);
  EXPECT_TRUE(idle->CallOperation("Play"));
  EXPECT_TRUE(idle->isPlaying());
  // Deactivating the object clears it.
  idle->gameObject()->SetActive(false);
  EXPECT_EQ(idle->particleCount(), 0);
}

TEST_F(RenderScene, WorldToScreenPoint) {
  Load();
  Camera* cam = Get<Camera>("Main Camera");
  // The camera stands at (0, 1, -10) and looks along +z, so this point lies on its axis. It lands
  // in the middle of the 1280 x 720 screen, and z is the distance along the view, 10.
  const Vec3 centre = cam->WorldToScreenPoint(Vec3(0, 1, 0));
  EXPECT_NEAR(centre.x, 640, 0.5f);
  EXPECT_NEAR(centre.y, 360, 0.5f);
  EXPECT_NEAR(centre.z, 10, 1e-4f);
  const Vec3 right = cam->WorldToScreenPoint(Vec3(2, 3, 0));
  EXPECT_GT(right.x, 640);
  // The point is higher than the camera and has a larger y, so screen coordinates grow upwards
  // from the bottom.
  EXPECT_GT(right.y, 360);
  // This point is 10 units behind the camera. A negative z is how a caller can tell, since x and y
  // alone do not show it.
  EXPECT_LT(cam->WorldToScreenPoint(Vec3(0, 1, -20)).z, 0.0f);
}

// Switches the same 90-degree angle between the two axes for three picture shapes. With the
// horizontal axis the vertical angle is 2 * atan(tan(45) * height / width); for 1024 x 768 that is
// 2 * atan(0.75), or 73.74 degrees.
TEST_F(RenderScene, AHorizontalFieldOfViewKeepsThePictureAcrossTheWidthOnEveryShape) {
  Load();
  Camera* cam = Get<Camera>("Main Camera");
  // From the camera, 45 degrees right of the middle and 45 degrees above it:
  // the right edge of a view 90 degrees wide, the top edge of one 90 degrees high.
  const Vec3 right(10, 1, 0), above(0, 11, 0);
  cam->FieldOfView = 90;
  // With a target set, the picture's shape follows TargetSize, so the loop can try several shapes
  // without changing the screen.
  cam->TargetTexture = "ShapeTest";
  const struct {
    Vec2 size;
    float verticalFov;  // what the height spans with a 90-degree width, degrees
  } shapes[] = {{{1024, 768}, 73.74f}, {{1280, 720}, 58.72f}, {{2520, 1080}, 46.40f}};
  for (const auto& s : shapes) {
    cam->TargetSize = s.size;
    cam->FovAxis = FieldOfViewAxis::Horizontal;
    EXPECT_NEAR(cam->WorldToScreenPoint(right).x, s.size.x, 0.5f) << s.size.x;
    EXPECT_NEAR(cam->verticalFieldOfView(), s.verticalFov, 0.01f) << s.size.x;
    // The view handed to the renderer holds the converted vertical angle and not the raw field.
    // Projection for drawing and WorldToScreenPoint would disagree otherwise.
    EXPECT_NEAR(cam->View().fieldOfView, s.verticalFov, 0.01f) << "drawn with it";
    cam->FovAxis = FieldOfViewAxis::Vertical;
    EXPECT_NEAR(cam->verticalFieldOfView(), 90.0f, 1e-4f);
    EXPECT_NEAR(cam->WorldToScreenPoint(above).y, s.size.y, 0.5f) << s.size.x;
    // At 1024 x 768 with 90 degrees of height, 45 degrees off the axis is half the height, 384
    // pixels. The point therefore lands at 512 + 384 = 896, inside the right edge at 1024.
    EXPECT_LT(cam->WorldToScreenPoint(right).x, s.size.x - 1.0f) << "wider than 90 degrees: inside the picture";
  }
}

// Saves a picture with no window open and reads it back from disk, then does the same through the
// script command.
TEST_F(RenderScene, HeadlessScreenshotAndScriptStep) {
  Load();
  Frames(1);
  const std::string path = data.file("shot.png");
  std::string err;
  ASSERT_TRUE(Graphics::SaveScreenshot(path, &err)) << err;
  render::Image img;
  ASSERT_TRUE(render::LoadImageFile(path, &img, &err)) << err;
  EXPECT_EQ(img.width, 1280);
  // Headless pictures take the default screen size of 1280 x 720.
  EXPECT_EQ(img.height, 720);
  // The main camera's background (the overlay camera clears depth only).
  EXPECT_EQ(img.at(100, 100), glm::u8vec4(51, 102, 153, 255));
  // The command returns an empty string on success and an error text otherwise. The last two calls
  // below cover a missing argument and a folder that does not exist.
  const ScriptCommand* cmd = FindScriptCommand("screenshot");
  ASSERT_NE(cmd, nullptr);
  EXPECT_EQ((*cmd)({data.file("step.png")}), "");
  EXPECT_TRUE(std::filesystem::exists(data.file("step.png")));
  EXPECT_NE((*cmd)({}), "");
  EXPECT_NE((*cmd)({data.file("no/dir/x.png")}), "");
}

// Draws into a renderer the test owns, at a size of its choosing, and checks that the engine does
// not adopt it as its own.
TEST_F(RenderScene, DrawFrameIntoAGivenRenderer) {
  Load();
  Frames(1);
  auto r = render::CreateNullRenderer();
  EXPECT_FALSE(r->hasFrame());
  ASSERT_TRUE(Graphics::DrawFrame(*r, 320, 200));
  EXPECT_EQ(r->stats().cameras, 3);
  EXPECT_EQ(r->stats().drawCalls, 6);  // crate and rock, by each of the three cameras
  render::Image img;
  ASSERT_TRUE(r->ReadPixels(&img));
  EXPECT_EQ(Vec2(img.width, img.height), Vec2(320, 200));
  EXPECT_EQ(img.at(10, 10), glm::u8vec4(51, 102, 153, 255));
  EXPECT_EQ(Graphics::renderer(), nullptr);  // it is not the window's renderer
}

TEST_F(RenderScene, NoWindowHeadless) {
  Load();
  Frames(1);
  EXPECT_EQ(Graphics::renderer(), nullptr);
  EXPECT_EQ(Graphics::window(), nullptr);
  EXPECT_EQ(Graphics::screenSize(), Vec2(1280, 720));
  QualitySettings::setAntiAliasing(4);
  EXPECT_EQ(Graphics::effectiveMsaaSamples(), 4);  // the request, until a window opens
  // Quality settings are global, so the request for 4 samples is undone before other tests read
  // them.
  QualitySettings::ResetForTests();
}

// Lays out one sentence in a 120-pixel box and measures the glyphs, first wrapped and then on a
// single line.
TEST_F(RenderScene, TextWrapFromDataBreaksLinesToTheBoxWidth) {
  WriteContent("scenes/Wrap.json", R"({"objects": [
    {"name": "Canvas", "rect": {}, "components": [{"type": "Canvas", "ReferenceResolution": [400, 300]}],
     "children": [
       {"name": "Label", "rect": {"anchor": [0, 0], "pivot": [0, 0], "anchoredPosition": [20, 20], "size": [120, 260]},
        "components": [{"type": "Text", "Text": "Deliver the crates before dark", "FontSize": 20,
                        "Alignment": "UpperLeft", "Wrap": true}]}
     ]}
  ]})");
  Boot(content.path());
  std::string err;
  ASSERT_TRUE(engine->LoadSceneNow("Wrap", &err)) << err;
  // Matches the canvas reference resolution, so one canvas unit is one pixel. The label's box then
  // spans x 20 to 140 and y 20 to 280, the limits tested below.
  SetUiScreenSize(Vec2(400, 300));
  Frames(1);
  Text* label = FindObject("Canvas/Label")->GetComponent<Text>();
  ASSERT_TRUE(label->Wrap);
  render::UiPass pass;
  // Bounds of the glyph quads drawn.
  const auto bounds = [&] {
    LayoutUi();
    render::UiDrawList list;
    // tr::UiDrawList() gives the engine's own list of UI elements, while render::UiDrawList is the
    // vertex list that the pass fills from it.
    pass.Build(tr::UiDrawList(), &list);
    Vec2 lo(1e9f), hi(-1e9f);
    for (const auto& v : list.vertices()) {
      lo = glm::min(lo, Vec2(v.position));
      hi = glm::max(hi, Vec2(v.position));
    }
    return std::pair(lo, hi);
  };
  const auto [wlo, whi] = bounds();
  EXPECT_GE(wlo.x, 20.0f);
  EXPECT_LE(whi.x, 140.0f);   // inside the 120-pixel width
  EXPECT_LE(whi.y, 280.0f);   // from the top of the box down
  // This check also fails when nothing is drawn: the bounds would keep their starting values and
  // the difference would be hugely negative, while the three checks before it would pass.
  EXPECT_GT(whi.y - wlo.y, 3 * 20.0f);  // several lines of 20-pixel text
  label->Wrap = false;
  const auto [lo, hi] = bounds();
  EXPECT_GT(hi.x, 140.0f);  // one line, wider than the box
  EXPECT_LT(hi.y - lo.y, 30.0f);
}

// ---- The windowed frame loop -----------------------------------------------------------

constexpr const char* kWindowed = R"({"objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -5],
   "components": [{"type": "Camera", "ClearFlags": "SolidColor", "BackgroundColor": [0.2, 0.4, 0.6, 1]}]},
  {"name": "Sun", "components": [{"type": "Light", "Intensity": 0.6, "Color": [1, 1, 1, 1], "Shadows": "None"}]},
  {"name": "Crate", "components": [{"type": "MeshRenderer", "Mesh": "Box", "Color": [0.5, 0.5, 0.5, 1]}]},
  {"name": "Canvas", "rect": {}, "components": [{"type": "Canvas", "ReferenceResolution": [1280, 720]}],
   "children": [
     {"name": "Panel", "rect": {"anchor": [0, 0], "pivot": [0, 0], "size": [200, 100]},
      "components": [{"type": "Image", "Color": [1, 0, 0, 1]}]}
   ]}
]})";

class WindowedEngine : public EngineTest {};

// Runs the engine with a real window and reads saved screenshots back to check the scene, the UI,
// overlays and live settings. Each change is followed by a frame, because that is when the render
// system applies it.
TEST_F(WindowedEngine, RenderSystemOpensTheWindowAndDrawsTheScene) {
  WriteContent("scenes/Windowed.json", kWindowed);
  // The old engine is destroyed first. Assigning a new one directly would construct it while the
  // old one still existed, as make_unique runs before the assignment releases the previous object.
  engine.reset();
  EngineOptions o;
  o.headless = false;
  o.dataDir = data.path();
  o.contentDir = content.path();
  o.echoLog = false;
  engine = std::make_unique<Engine>(o);
  std::string err;
  ASSERT_TRUE(engine->LoadSceneNow("Windowed", &err)) << err;
  RenderSettings::ambientLight = Color(0.2f, 0.2f, 0.2f, 1);
  Frames(2);
  // No renderer means that the window could not be opened. That is a failure unless TR_ALLOW_NO_GL
  // is set, which turns it into a skip for machines without a display.
  if (!Graphics::renderer()) {
    if (std::getenv("TR_ALLOW_NO_GL")) GTEST_SKIP() << "no window";
    FAIL() << "the render system opened no window";
  }
  EXPECT_NE(Graphics::window(), nullptr);
  EXPECT_FALSE(Graphics::renderer()->isNull());
  EXPECT_EQ(UiScreenSize(), Graphics::screenSize());
  EXPECT_EQ(Graphics::renderer()->stats().cameras, 1);
  const std::string path = data.file("windowed.png");
  ASSERT_TRUE(Graphics::SaveScreenshot(path, &err)) << err;
  render::Image img;
  ASSERT_TRUE(render::LoadImageFile(path, &img, &err)) << err;
  ASSERT_EQ(Vec2(img.width, img.height), Graphics::screenSize());
  // Clear colour, the lit box in the middle (0.5 * (0.2 + 0.6)), the red panel bottom-left.
  EXPECT_EQ(img.at(img.width - 10, 10), glm::u8vec4(51, 102, 153, 255));
  const auto box = img.at(img.width / 2, img.height / 2);
  // The unrotated sun shines along +z, straight onto the face that the camera sees, so it counts
  // in full: 0.5 * (0.2 + 0.6) = 0.4, and 0.4 * 255 = 102.
  EXPECT_NEAR(box.r, 102, 3);
  EXPECT_NEAR(box.b, 102, 3);
  // Image rows count from the top while the UI counts from the bottom, so height - 30 is about 30
  // pixels above the lower edge, within the panel's 100.
  const auto panel = img.at(50, img.height - 30);
  EXPECT_EQ(panel, glm::u8vec4(255, 0, 0, 255));
  // An overlay draws on top of the widgets.
  const int overlay = Graphics::AddUiOverlay(
      [](render::UiDrawList& list) { list.AddRect({0, 0, 100, 50}, Color(0, 1, 0, 1)); });
  Frames(1);
  ASSERT_TRUE(Graphics::SaveScreenshot(path, &err)) << err;
  ASSERT_TRUE(render::LoadImageFile(path, &img, &err)) << err;
  EXPECT_EQ(img.at(50, img.height - 30), glm::u8vec4(0, 255, 0, 255));
  // The overlay is 100 wide and the panel 200, so x 150 is past the overlay and must still show
  // the red panel.
  EXPECT_EQ(img.at(150, img.height - 30), glm::u8vec4(255, 0, 0, 255));
  Graphics::RemoveUiOverlay(overlay);
  // Quality changes reach the live renderer at the next frame.
  QualitySettings::setAntiAliasing(4);
  QualitySettings::setShadows(ShadowQuality::HardOnly);
  QualitySettings::setShadowResolution(ShadowResolution::High);
  Frames(1);
  EXPECT_EQ(Graphics::renderer()->msaaSamples(), 4);
  EXPECT_GT(Graphics::effectiveMsaaSamples(), 0);
  EXPECT_EQ(Graphics::renderer()->shadowMode(), render::ShadowMode::Hard);
  EXPECT_EQ(Graphics::renderer()->shadowResolution(), render::ShadowResolution::High);
  QualitySettings::setShadows(ShadowQuality::Disable);
  Frames(1);
  EXPECT_EQ(Graphics::renderer()->shadowMode(), render::ShadowMode::Off);
  // The reset changes only the settings; the frame after it passes them on to the live renderer.
  QualitySettings::ResetForTests();
  Frames(1);
  RenderSettings::ambientLight = Color(0.35f, 0.38f, 0.45f, 1.0f);
  // The screen-sleep setting reaches the system's screen saver.
  App::setSleepTimeout(App::SleepTimeoutNever);
  Frames(1);
  EXPECT_EQ(SDL_IsScreenSaverEnabled(), SDL_FALSE);
  App::setSleepTimeout(30);
  Frames(1);
  EXPECT_EQ(SDL_IsScreenSaverEnabled(), SDL_TRUE);
  App::setSleepTimeout(App::SleepTimeoutNever);
  Frames(1);
  EXPECT_EQ(SDL_IsScreenSaverEnabled(), SDL_FALSE);
}

// ---- UI pass drawn with GLES ---------------------------------------------------------

constexpr int kW = 160, kH = 120;

// The reference resolution equals the kW x kH picture, so rectangles here are in pixels from the
// bottom-left corner. The sample points in the tests are worked out from them; moving a widget
// means moving its points too.
constexpr const char* kUi = R"({"objects": [
  {"name": "Cam", "components": [{"type": "Camera", "ClearFlags": "SolidColor", "BackgroundColor": [0, 0, 0, 1]}]},
  {"name": "Canvas", "rect": {}, "components": [{"type": "Canvas", "ReferenceResolution": [160, 120]}],
   "children": [
     {"name": "Panel", "rect": {"anchor": [0, 0], "pivot": [0, 0], "anchoredPosition": [10, 10], "size": [60, 40]},
      "components": [{"type": "Image", "Color": [0.2, 0.8, 0.3, 1]}]},
     {"name": "Btn", "rect": {"anchor": [0, 0], "pivot": [0, 0], "anchoredPosition": [90, 10], "size": [50, 30]},
      "components": [{"type": "Image", "Color": [1, 1, 1, 1]},
                     {"type": "Button", "Interactable": false, "DisabledColor": [0.5, 0.5, 0.5, 1]},
                     {"type": "Outline", "EffectColor": [1, 0, 0, 1], "EffectDistance": [4, -4]}]},
     {"name": "Ring", "rect": {"anchor": [0, 0], "pivot": [0, 0], "anchoredPosition": [100, 70], "size": [40, 40]},
      "components": [{"type": "Image", "Color": [1, 1, 0, 1], "Fill": "Radial360", "FillAmount": 0.25,
                      "FillOrigin": 2}]},
     {"name": "Mini", "rect": {"anchor": [0, 0], "pivot": [0, 0], "anchoredPosition": [10, 70], "size": [30, 30]},
      "components": [{"type": "Image", "Sprite": "UiPassRT"}]},
     {"name": "Label", "rect": {"anchor": [0, 0], "pivot": [0, 0], "anchoredPosition": [0, 0], "size": [160, 120]},
      "components": [{"type": "Text", "Text": "", "Color": [0, 1, 1, 1], "FontSize": 20}]}
   ]},
  {"name": "MiniCam", "components": [{"type": "Camera", "TargetTexture": "UiPassRT", "TargetSize": [16, 16],
                                       "ClearFlags": "SolidColor", "BackgroundColor": [0, 0, 1, 1]}]}
]})";

// A booted engine drawing its scene with GLES into a small offscreen window.
class GlSceneTest : public EngineTest {
 protected:
  // GoogleTest calls this for each suite derived from this class, and they all share the static
  // members. The window is created once and reused by later suites, while the renderer is made
  // anew each time. Both are released from their smart pointers into raw ones, so the renderer
  // must be deleted by hand. A failure is kept in reason_ and reported by LoadScene.
  static void SetUpTestSuite() {
    std::string err;
    if (!window_) {
      tr::window::WindowDesc d;
      d.width = kW;
      d.height = kH;
      d.hidden = true;
      window_ = tr::window::Window::Create(d, &err).release();
    }
    if (window_) renderer_ = render::CreateGlRenderer(&err).release();
    if (!renderer_) reason_ = err;
  }
  static void TearDownTestSuite() {
    delete renderer_;
    // Cleared so that a later suite cannot see a dangling pointer if it fails to create its own
    // renderer.
    renderer_ = nullptr;
    // The window stays open until the process ends (see render_gl_test.cpp).
  }
  // Meant to be called from SetUp. A derived SetUp replaces the base one, so the base version is
  // run here first. Skipping or failing returns from this function only, but GoogleTest then
  // leaves out the test body because it happened during SetUp.
  void LoadScene(const char* name, const char* json) {
    EngineTest::SetUp();
    if (!renderer_) {
      if (std::getenv("TR_ALLOW_NO_GL")) GTEST_SKIP() << reason_;
      FAIL() << "no OpenGL ES renderer: " << reason_;
    }
    WriteContent(std::string("scenes/") + name + ".json", json);
    Boot(content.path());
    std::string err;
    ASSERT_TRUE(engine->LoadSceneNow(name, &err)) << err;
    // The drawing window belongs to the test and not to the engine, so the UI has to be told the
    // picture size.
    SetUiScreenSize(Vec2(kW, kH));
    Frames(1);
  }
  // Draws the present state without advancing the engine: layout first, then the scene frame and
  // UI vertices, then rendering and reading back. Changes a test makes to widgets or lights show
  // up at once because all of it is rebuilt here. A failed read is reported with EXPECT, since
  // ASSERT cannot be used in a function that returns a value.
  render::Image Draw() {
    LayoutUi();
    render::SceneFrame f;
    BuildSceneFrame(&f);
    render::UiDrawList list;
    pass_.Build(tr::UiDrawList(), &list);
    renderer_->RenderFrame(f, &list, kW, kH);
    render::Image img;
    EXPECT_TRUE(renderer_->ReadPixels(&img));
    return img;
  }
  // Pixel at UI coordinates (origin bottom-left).
  static glm::u8vec4 At(const render::Image& img, int x, int y) { return img.at(x, kH - 1 - y); }

  static tr::window::Window* window_;
  static render::Renderer* renderer_;
  static std::string reason_;
  render::UiPass pass_;
};
tr::window::Window* GlSceneTest::window_ = nullptr;
render::Renderer* GlSceneTest::renderer_ = nullptr;
std::string GlSceneTest::reason_;

class UiPassGl : public GlSceneTest {
 protected:
  void SetUp() override { LoadScene("Ui", kUi); }
};

// Allows a difference of tol in red, green and blue separately and ignores alpha. The byte
// channels become int in the subtraction, so a negative difference does not wrap round.
MATCHER_P2(NearColor, want, tol, "") {
  return std::abs(arg.r - want.r) <= tol && std::abs(arg.g - want.g) <= tol && std::abs(arg.b - want.b) <= tol;
}

// Samples one pixel per widget feature, then changes the widgets and samples the same points
// again.
TEST_F(UiPassGl, PanelTintButtonStateOutlineFillAndRenderTexture) {
  const render::Image img = Draw();
  EXPECT_THAT(At(img, 40, 30), NearColor(glm::ivec3(51, 204, 77), 2));   // panel tint
  EXPECT_THAT(At(img, 115, 25), NearColor(glm::ivec3(128, 128, 128), 2));  // disabled button tint
  EXPECT_THAT(At(img, 92, 38), NearColor(glm::ivec3(128, 128, 128), 2));
  // The button covers x 90 to 140 and y 10 to 40. This point is 2 pixels beyond its right edge and
  // the next one 3 below it, both within the 4-pixel effect distance.
  EXPECT_THAT(At(img, 142, 25), NearColor(glm::ivec3(255, 0, 0), 2));    // outline right of the button
  EXPECT_THAT(At(img, 115, 7), NearColor(glm::ivec3(255, 0, 0), 2));     // and below it
  EXPECT_THAT(At(img, 130, 100), NearColor(glm::ivec3(255, 255, 0), 2));  // ring: top-right quarter
  // The ring's box is centred on (120, 90). This point is in the top-left quarter, which a fill of
  // 0.25 leaves empty, so the black background shows.
  EXPECT_THAT(At(img, 110, 100), NearColor(glm::ivec3(0, 0, 0), 2));
  EXPECT_THAT(At(img, 25, 85), NearColor(glm::ivec3(0, 0, 255), 2));     // mini camera's texture
  EXPECT_THAT(At(img, 5, 5), NearColor(glm::ivec3(0, 0, 0), 2));         // the screen camera's clear

  // An interactable button shows its normal colour; a hidden panel disappears.
  GameObject* btn = FindObject("Canvas/Btn");
  btn->GetComponent<Button>()->Interactable = true;
  // The image itself is white, so the button's state colour comes through unchanged.
  btn->GetComponent<Button>()->NormalColor = Color(0, 0, 1, 1);
  FindObject("Canvas/Panel")->SetActive(false);
  FindObject("Canvas/Ring")->GetComponent<Image>()->FillAmount = 1.0f;
  const render::Image after = Draw();
  EXPECT_THAT(At(after, 115, 25), NearColor(glm::ivec3(0, 0, 255), 2));
  EXPECT_THAT(At(after, 40, 30), NearColor(glm::ivec3(0, 0, 0), 2));
  EXPECT_THAT(At(after, 110, 100), NearColor(glm::ivec3(255, 255, 0), 2));
}

TEST_F(UiPassGl, TextLabelAlignmentAndRotation) {
  Text* label = FindObject("Canvas/Label")->GetComponent<Text>();
  label->text = "HH\nHH";
  // Counts cyan text pixels in the columns from x0 up to but not including x1, over the full
  // height. Thresholds in place of an exact colour leave out the faint edge pixels of the glyphs.
  const auto count = [](const render::Image& img, int x0, int x1) {
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = x0; x < x1; ++x) {
        const auto c = img.at(x, y);
        n += c.g > 200 && c.b > 200 && c.r < 60;
      }
    return n;
  };
  GameObject* ring = FindObject("Canvas/Ring");
  // The other widgets are hidden so that only the text is drawn. The ring was looked up before
  // this and is used again for the bar further down.
  for (const char* path : {"Canvas/Panel", "Canvas/Btn", "Canvas/Ring", "Canvas/Mini"}) FindObject(path)->SetActive(false);
  label->Alignment = TextAnchor::MiddleLeft;
  render::Image img = Draw();
  EXPECT_GT(count(img, 0, 50), 50);
  EXPECT_EQ(count(img, 60, kW), 0);
  label->Alignment = TextAnchor::MiddleRight;
  img = Draw();
  EXPECT_EQ(count(img, 0, 100), 0);
  EXPECT_GT(count(img, 110, kW), 50);

  // A tall bar rotated 90 degrees about its centre lies flat.
  ring->SetActive(true);
  label->text = "";
  Image* bar = ring->GetComponent<Image>();
  // The ring's quarter fill would cut the bar short, so it is switched off.
  bar->Fill = FillMethod::None;
  RectTransform* rt = ring->rectTransform();
  // Centred on (75, 30), the bar covers x 70 to 80 and y 0 to 60, which includes (75, 55) but not
  // (100, 30). Turned by 90 degrees it covers x 45 to 105 and y 25 to 35, so the two sample points
  // swap colours.
  rt->sizeDelta = Vec2(10, 60);
  rt->anchoredPosition = Vec2(75, 30);
  rt->pivot = Vec2(0.5f, 0.5f);
  img = Draw();
  EXPECT_THAT(At(img, 75, 55), NearColor(glm::ivec3(255, 255, 0), 2));
  EXPECT_THAT(At(img, 100, 30), NearColor(glm::ivec3(0, 0, 0), 2));
  ring->transform().setLocalEulerAngles(Vec3(0, 0, 90));
  img = Draw();
  EXPECT_THAT(At(img, 75, 55), NearColor(glm::ivec3(0, 0, 0), 2));
  EXPECT_THAT(At(img, 100, 30), NearColor(glm::ivec3(255, 255, 0), 2));
}

TEST_F(UiPassGl, SpritesFromContentKeepTheirAspectAndMissingOnesAreLogged) {
  // A 2 x 1 picture: red on the left, green on the right.
  render::Image flag = render::Image::Filled(2, 1, Color(1, 0, 0, 1));
  // Pixels are four bytes each, so bytes 4 and 5 are the red and green of the second pixel. Its
  // alpha is left as it was.
  flag.pixels[4] = 0;
  flag.pixels[5] = 255;
  std::filesystem::create_directories(content.path() + "/ui");
  std::string err;
  ASSERT_TRUE(render::WritePng(content.path() + "/ui/flag.png", flag, &err)) << err;
  WriteContent("scenes/Sprites.json", R"({"objects": [
    {"name": "Cam", "components": [{"type": "Camera", "ClearFlags": "SolidColor", "BackgroundColor": [0, 0, 0, 1]}]},
    {"name": "Canvas", "rect": {}, "components": [{"type": "Canvas", "ReferenceResolution": [160, 120]}],
     "children": [
       {"name": "Flag", "rect": {"anchor": [0, 0], "pivot": [0, 0], "anchoredPosition": [10, 10], "size": [40, 40]},
        "components": [{"type": "Image", "Sprite": "ui/flag.png", "PreserveAspect": true}]},
       {"name": "Lost", "rect": {"anchor": [0, 0], "pivot": [0, 0], "anchoredPosition": [100, 10], "size": [20, 20]},
        "components": [{"type": "Image", "Sprite": "ui/missing.png", "Color": [0, 0, 1, 1]}]}
     ]}
  ]})");
  // Loads a second scene on the engine that SetUp has already booted; the picture and scene files
  // were added to the content folder after that boot.
  ASSERT_TRUE(engine->LoadSceneNow("Sprites", &err)) << err;
  Frames(1);
  const render::Image img = Draw();
  // 40 x 20 in the middle of the 40 x 40 box: rows 20..40.
  EXPECT_THAT(At(img, 15, 30), NearColor(glm::ivec3(255, 0, 0), 40));
  EXPECT_THAT(At(img, 45, 30), NearColor(glm::ivec3(0, 255, 0), 40));
  // This point and the next lie in the bands at y 10 to 20 and 40 to 50, which stay empty when the
  // picture keeps its 2 to 1 shape.
  EXPECT_THAT(At(img, 30, 13), NearColor(glm::ivec3(0, 0, 0), 2));
  EXPECT_THAT(At(img, 30, 47), NearColor(glm::ivec3(0, 0, 0), 2));
  // A missing sprite draws the tinted rectangle and is logged once.
  EXPECT_THAT(At(img, 110, 20), NearColor(glm::ivec3(0, 0, 255), 2));
  EXPECT_TRUE(HasLog("ui/missing.png"));
  int lines = 0;
  // Draws once more before counting, so a message logged on each draw would raise the count above
  // 1.
  Draw();
  for (const auto& l : engine->logLines()) lines += l.find("ui/missing.png") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

}  // namespace

// ---- Point and spot lights from scene data ------------------------------------------------

// A jeep at night seen from above: two spot head lights under its light
// holder, tipped 8 degrees down, a lamp, and lights that must add nothing.
constexpr const char* kNight = R"({"objects": [
  {"name": "Cam", "tag": "MainCamera", "position": [0, 14, 4], "rotation": [90, 0, 0],
   "components": [{"type": "Camera", "ClearFlags": "SolidColor", "BackgroundColor": [0, 0, 0, 1]}]},
  {"name": "Moon", "rotation": [90, 0, 0], "components": [{"type": "Light", "Intensity": 0.05, "Shadows": "None"}]},
  {"name": "Ground", "components": [{"type": "MeshRenderer", "Mesh": "Plane", "Color": [0.8, 0.8, 0.8, 1]}],
   "scale": [4, 1, 4]},
  {"name": "Jeep", "children": [{"name": "Lights", "children": [{"name": "LowHeadLightHodler", "children": [
    {"name": "Left", "position": [-0.6, 1.1, 2.05], "rotation": [8, 0, 0], "scale": [0.26, 0.16, 0.04],
     "components": [{"type": "Light", "Type": "Spot", "Range": 25, "SpotAngle": 50, "Intensity": 4,
                     "Color": [1, 0.95, 0.8, 1]}]},
    {"name": "Right", "position": [0.6, 1.1, 2.05], "rotation": [8, 0, 0], "scale": [0.26, 0.16, 0.04],
     "components": [{"type": "Light", "Type": "Spot", "Range": 25, "SpotAngle": 50, "Intensity": 4,
                     "Color": [1, 0.95, 0.8, 1]}]}
  ]}]}]},
  {"name": "Lamp", "position": [-6, 2, -2], "components": [{"type": "Light", "Type": "Point", "Range": 3}]},
  {"name": "Switched off", "position": [6, 1, -2],
   "components": [{"type": "Light", "Type": "Point", "Range": 3, "enabled": false}]},
  {"name": "Dimmed", "position": [6, 1, 8], "components": [{"type": "Light", "Type": "Point", "Intensity": 0}]},
  {"name": "Stored", "active": false, "position": [6, 1, 8], "components": [{"type": "Light", "Type": "Spot"}]}
]})";

class NightLights : public GlSceneTest {
 protected:
  // Dims the ambient light before the scene loads, because the ground must be dark for the lamps
  // to stand out.
  void SetUp() override {
    RenderSettings::ambientLight = Color(0.03f, 0.03f, 0.04f, 1);
    LoadScene("Night", kNight);
  }
  // Ambient light is a global setting, so it is put back for later tests before the base class
  // cleans up.
  void TearDown() override {
    RenderSettings::ambientLight = Color(0.35f, 0.38f, 0.45f, 1.0f);
    GlSceneTest::TearDown();
  }
  // Finds the pixel that shows the ground point (x, 0, z) and returns the mean of its three
  // channels. The point goes through the camera's view and projection, is divided by w, and is
  // mapped from -1..1 to pixels. The camera looks straight down from (0, 14, 4), so x 0 and z 4
  // land at (80, 60), the middle. The point must be in view, or the pixel falls outside the image.
  int GroundLuma(const render::Image& img, float x, float z) {
    const render::CameraView v = FindObject("Cam")->GetComponent<Camera>()->View();
    // The cast matters: 160 / 120 in integers is 1, and the picture's aspect is 1.33.
    const glm::vec4 clip = v.ProjectionMatrix(static_cast<float>(kW) / kH) * v.ViewMatrix() * glm::vec4(x, 0, z, 1);
    const int px = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * kW);
    const int py = static_cast<int>((clip.y / clip.w * 0.5f + 0.5f) * kH);
    const auto c = At(img, px, py);
    return (c.r + c.g + c.b) / 3;
  }
};

TEST_F(NightLights, FieldsFromDataReachTheFrame) {
  render::SceneFrame f;
  BuildSceneFrame(&f);
  EXPECT_TRUE(f.sun.enabled);  // the moon is the directional light
  // The two head lights and the lamp. The moon goes to the sun slot, and a disabled light, one
  // with intensity 0 and one on an inactive object are left out.
  ASSERT_EQ(f.lights.size(), 3u);
  const render::LocalLight* left = nullptr;
  const render::LocalLight* lamp = nullptr;
  for (const auto& l : f.lights) {
    // The type is tested first because the lamp also has a negative x, and would otherwise be
    // taken for the left head light.
    if (l.type == render::LocalLightType::Point) lamp = &l;
    else if (l.position.x < 0) left = &l;
  }
  ASSERT_TRUE(left && lamp);
  EXPECT_FLOAT_EQ(left->range, 25);
  EXPECT_FLOAT_EQ(left->spotAngle, 50);
  EXPECT_FLOAT_EQ(left->intensity, 4);
  EXPECT_EQ(left->color, Color(1, 0.95f, 0.8f, 1));
  EXPECT_NEAR(glm::distance(left->position, Vec3(-0.6f, 1.1f, 2.05f)), 0.0f, 1e-5f);
  // Along the object's forward, tipped down 8 degrees; the lamp box's scale does not bend it.
  EXPECT_NEAR(left->direction.y, -std::sin(glm::radians(8.0f)), 1e-4f);
  EXPECT_NEAR(left->direction.z, std::cos(glm::radians(8.0f)), 1e-4f);
  EXPECT_FLOAT_EQ(lamp->range, 3);
  // The lamp's data gives no intensity, so this is the default.
  EXPECT_FLOAT_EQ(lamp->intensity, 1);

  // The holder switched off (as the vehicle controller does) takes its lights away.
  GameObject* holder = FindObject("Jeep/Lights/LowHeadLightHodler");
  holder->SetActive(false);
  BuildSceneFrame(&f);
  ASSERT_EQ(f.lights.size(), 1u);
  EXPECT_EQ(f.lights[0].type, render::LocalLightType::Point);
  // Out-of-range angles are clamped to a usable cone.
  holder->SetActive(true);
  // One angle is above the range and one below, so both ends of the clamp are tried; the drawn
  // angle must lie within 1 to 179 degrees.
  FindObject("Jeep/Lights/LowHeadLightHodler/Left")->GetComponent<Light>()->SpotAngle = 400;
  FindObject("Jeep/Lights/LowHeadLightHodler/Right")->GetComponent<Light>()->SpotAngle = -5;
  BuildSceneFrame(&f);
  for (const auto& l : f.lights)
    if (l.type == render::LocalLightType::Spot) {
      EXPECT_TRUE(l.spotAngle >= 1 && l.spotAngle <= 179) << l.spotAngle;
    }
}

// Compares ground brightness at chosen points with the head lights on, and again after their
// holder is switched off.
TEST_F(NightLights, HeadLightsLightTheGroundAheadOfTheJeep) {
  const render::Image on = Draw();
  EXPECT_EQ(renderer_->stats().lights, 3);
  // Serves as the reference for the other points. The head lights sit at z 2.05 and face +z, and
  // the lamp is over 6 units away with a range of 3, so none of them reaches here.
  const int night = GroundLuma(on, 0, -3);  // behind the jeep: moon and ambient only
  EXPECT_LT(night, 20);
  for (float z : {6.0f, 8.5f, 11.0f}) EXPECT_GT(GroundLuma(on, 0, z), night + 25) << z << " m ahead";
  // Seen from above, this point is about 58 degrees off the right lamp's heading, well outside a
  // cone 50 degrees wide.
  EXPECT_NEAR(GroundLuma(on, 7, 6), night, 2);   // outside the beams
  EXPECT_GT(GroundLuma(on, -6, -2), night + 25);  // under the lamp
  EXPECT_NEAR(GroundLuma(on, 6, -2), night, 2);   // the switched-off lamp

  FindObject("Jeep/Lights/LowHeadLightHodler")->SetActive(false);
  const render::Image off = Draw();
  // Only the lamp is left, and the ground ahead must fall back to the reference brightness
  // measured in the first picture.
  EXPECT_EQ(renderer_->stats().lights, 1);
  for (float z : {6.0f, 8.5f, 11.0f}) EXPECT_NEAR(GroundLuma(off, 0, z), night, 2) << z << " m ahead";
}

// The render system: opens the window on the first windowed frame, feeds
// SDL's keyboard, mouse and touch events to input, builds each frame's
// scene from the render components, draws it with the UI on top, and keeps
// the window, and applies the quality settings to the renderer every frame.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <map>

#include "engine/input/finger_pointers.h"
#include "engine/render/model.h"
#include "engine/render/quality_source.h"
#include "engine/render/ui_pass.h"
#include "engine/window/window.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace tr {

namespace {

// Process-wide: the window and the renderer outlive scenes and engines.
struct GraphicsState {
  WindowSettings windowSettings;
  // std::less<> lets find take a string_view without building a std::string for each lookup.
  std::map<std::string, std::shared_ptr<render::Texture>, std::less<>> renderTextures;
  // The three maps are ordered by id and ids count up, so callbacks run in the order they were
  // added.
  std::map<int, std::function<void(render::SceneFrame&)>> frameHooks;
  std::map<int, std::function<void(render::UiDrawList&)>> uiOverlays;
  std::map<int, std::function<void(const SDL_Event&)>> eventListeners;
  // Shared by hooks, overlays and listeners, so an id is unique across all three and passing it to
  // the wrong Remove function erases nothing. 0 is not handed out.
  int nextId = 1;
  // Holds lines drawn while there is no renderer; DrawFrame hands them on and empties it.
  render::DebugLines lines;
  // Declared window first so the renderer (which needs its context) goes first.
  std::unique_ptr<window::Window> window;
  std::unique_ptr<render::Renderer> renderer;
  std::unique_ptr<render::Renderer> nullRenderer;
  // Set after one failed attempt, so OpenWindow does not retry and log again every frame.
  bool windowFailed = false;
};

// Lives until the process ends, window and driver included (closing the last
// GL window unloads the driver; the operating system frees the rest).
GraphicsState& G() {
  static auto* g = new GraphicsState();
  return *g;
}

// A function-local static is set up on first use, so SetQualitySource works even when another
// file's static initialiser calls it before this file's own globals are ready.
render::QualitySource& Source() {
  static render::QualitySource source = nullptr;
  return source;
}

void ApplyQuality(render::Renderer& r) {
  const render::QualityValues q = render::CurrentQuality();
  r.SetMsaaSamples(q.msaaSamples);
  r.SetShadowMode(q.shadowMode);
  r.SetShadowResolution(q.shadowResolution);
  r.SetShadowDistance(q.shadowDistance);
  r.SetGroundDetail(q.groundDetail);
}

// Cheap to call every frame: it returns at once when the renderer exists or an attempt has failed.
// After it returns true, both window and renderer are set; on failure both are null, which lets
// callers test just one of them.
bool OpenWindow() {
  GraphicsState& g = G();
  if (g.renderer) return true;
  if (g.windowFailed) return false;
  window::WindowDesc d;
  d.title = g.windowSettings.title;
  d.width = g.windowSettings.width;
  d.height = g.windowSettings.height;
  d.fullscreen = g.windowSettings.fullscreen;
  d.vsync = g.windowSettings.vsync;
  std::string err;
  g.window = window::Window::Create(d, &err);
  // The renderer needs the window's GL context, so it is tried after the window. If it fails, the
  // window is closed again below and err says which step went wrong.
  if (g.window) g.renderer = render::CreateGlRenderer(&err);
  if (!g.renderer) {
    g.windowFailed = true;
    g.window.reset();
    Log("Graphics: no window, drawing nothing: " + err);
    return false;
  }
  Log("Graphics: " + g.renderer->description() + " (" + g.window->videoDriver() + ")");
  g.renderer->SetReleaseCpuCopies(true);  // the game's one renderer: the driver's copies suffice
  ApplyQuality(*g.renderer);
  return true;
}

// Window pixels (origin top-left, window units) to frame pixels (origin bottom-left).
Vec2 ToFrame(const window::Window& w, float x, float y) {
  // The two sizes differ on high-density screens. With a window of 800x600 units and 1600x1200
  // pixels both factors are 2, so the point (100, 50) becomes (200, 1100). A window side of 0
  // falls back to factor 1 instead of dividing by zero.
  const float sx = w.width() > 0 ? static_cast<float>(w.drawableWidth()) / w.width() : 1.0f;
  const float sy = w.height() > 0 ? static_cast<float>(w.drawableHeight()) / w.height() : 1.0f;
  return Vec2(x * sx, w.drawableHeight() - y * sy);
}

void FeedInput(const window::Window& w, const SDL_Event& e, FingerPointers& fingers) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // Held keys repeat their down event; passing repeats on would report a new press for a key
      // that never came up.
      if (!e.key.repeat) Input::SetKey(SDL_GetKeyName(e.key.keysym.sym), e.type == SDL_KEYDOWN);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // SDL also sends mouse events made up from touches. They are skipped here and in the motion
      // case, since the finger events below already carry the same touch.
      if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
        Input::SetPointer(ToFrame(w, static_cast<float>(e.button.x), static_cast<float>(e.button.y)),
                          e.type == SDL_MOUSEBUTTONDOWN);
      break;
    case SDL_MOUSEMOTION:
      // A move does not change the button, so the held state is read back and passed on unchanged.
      if (e.motion.which != SDL_TOUCH_MOUSEID)
        Input::SetPointer(ToFrame(w, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)),
                          Input::pointerHeld());
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      // SDL gives finger positions as fractions of the window with y downwards: y = 0.25 on a 1200
      // pixel high frame becomes 900 from the bottom.
      const Vec2 p(e.tfinger.x * w.drawableWidth(), (1.0f - e.tfinger.y) * w.drawableHeight());
      if (e.type == SDL_FINGERDOWN) fingers.Down(e.tfinger.touchId, e.tfinger.fingerId, p);
      else if (e.type == SDL_FINGERUP) fingers.Up(e.tfinger.touchId, e.tfinger.fingerId, p);
      else fingers.Move(e.tfinger.touchId, e.tfinger.fingerId, p);
      break;
    }
    case SDL_WINDOWEVENT:
      // Lifts that happen while the window is away never arrive.
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) fingers.ReleaseAll();
      break;
    default:
      break;
  }
}

class RenderSystem : public EngineSystem {
 public:
  // After input clears last frame's edges (-100), before the UI reads the pointer (10).

  void BeginFrame() override {
    if (App::headless()) return;
    if (!OpenWindow()) return;
    GraphicsState& g = G();
    // Input takes each event before the listeners do, so a listener already sees the updated key
    // and pointer state.
    g.window->PumpEvents([&](const SDL_Event& e) {
      FeedInput(*g.window, e, fingers_);
      for (auto& [id, l] : g.eventListeners) l(e);
    });
    if (g.window->closeRequested()) App::Quit(0);
    // Screen sleep: "never" holds the screen saver off; a timeout leaves it to the system.
    const bool keepAwake = App::sleepTimeout() == App::SleepTimeoutNever;
    // Equal values mean the wrong state: keeping awake while the saver is enabled, or not keeping
    // awake while it is disabled. SDL is told to switch just then, not every frame.
    if (keepAwake == (SDL_IsScreenSaverEnabled() == SDL_TRUE)) keepAwake ? SDL_DisableScreenSaver() : SDL_EnableScreenSaver();
    // Read after the events are pumped, so the UI gets the size as it stands once they are
    // handled.
    SetUiScreenSize(Graphics::screenSize());
  }

  // Components that are not enabled are skipped, so their particles stand still until they are
  // enabled again. UseUnscaledTime picks the clock that ignores the time scale, for effects that
  // go on in a paused game.
  void AfterLateUpdate() override {
    const float dt = Time::deltaTime(), udt = Time::unscaledDeltaTime();
    for (ParticleSystem* p : FindObjectsOfType<ParticleSystem>())
      if (p->enabled()) p->Simulate(p->UseUnscaledTime ? udt : dt);
  }

  void Render() override {
    GraphicsState& g = G();
    if (!OpenWindow()) return;
    DrawFrame(*g.renderer, g.window->drawableWidth(), g.window->drawableHeight());
    g.window->SwapBuffers();
  }

  // ui_ lives as long as the system and so outlasts the scene; what it cached for the old one is
  // dropped here.
  void SceneLoaded() override { ui_.ClearCaches(); }

  // The getters are called for the work they do on first use, and their results are thrown away.
  // Doing it here moves that cost out of the first frame that draws the objects.
  void Prewarm(GameObject& root) {
    for (MeshRenderer* m : root.GetComponentsInChildren<MeshRenderer>(true)) {
      m->mesh();
      m->material();
    }
    for (ModelRenderer* m : root.GetComponentsInChildren<ModelRenderer>(true)) m->drawable();
    ui_.Prewarm(root);
  }

  // Draws for the window, for screenshots and for a renderer passed in by a caller, which is why
  // the quality is applied to r here and not just when the window opens. The scene is gathered
  // first, then the UI, then the overlays, so overlays land on top.
  void DrawFrame(render::Renderer& r, int width, int height) {
    ApplyQuality(r);
    BuildSceneFrame(&frame_);
    // Lines drawn before the window opened.
    const auto& pending = G().lines.vertices();
    // Vertices come in pairs, one pair per line, with the colour taken from the first. Testing i +
    // 1 leaves out an unpaired last vertex: 5 vertices give 2 lines.
    for (size_t i = 0; i + 1 < pending.size(); i += 2) r.debugLines().Add(pending[i].position, pending[i + 1].position, pending[i].color);
    G().lines.Clear();
    uiList_.Clear();
    ui_.Build(::tr::UiDrawList(), &uiList_);
    for (auto& [id, overlay] : G().uiOverlays) {
      // Each overlay starts from a clean transform, not from what the UI or the overlay before it
      // left set.
      uiList_.ResetTransform();
      overlay(uiList_);
    }
    r.RenderFrame(frame_, &uiList_, width, height);
  }

 private:
  FingerPointers fingers_;
  // Kept between frames so that the vectors inside can reuse their memory; BuildSceneFrame clears
  // them before filling.
  render::SceneFrame frame_;
  render::UiDrawList uiList_;
  render::UiPass ui_;
};

TR_SYSTEM(RenderSystem);

// `record every SECONDS PREFIX` takes a picture every SECONDS of real time as
// PREFIX-001.png, PREFIX-002.png, ... while the script goes on; `record stop`
// ends it. For recorded playthroughs.
class ScreenshotRecorder : public EngineSystem {
 public:
  void Start(double every, std::string prefix) {
    every_ = every;
    prefix_ = std::move(prefix);
    count_ = 0;
    // Due at once, so the first picture is taken at the next BeginFrame and not one interval
    // later.
    next_ = Time::realtimeSinceStartup();
    on_ = true;
  }
  void Stop() { on_ = false; }
  void BeginFrame() override {
    if (!on_ || Time::realtimeSinceStartup() < next_) return;
    // Adding to the due time, not to the current time, prevents drift: started at 10 s with an
    // interval of 2, a frame at 10.03 takes the first picture and the next is due at 12, not
    // 12.03. If frames are slower than the interval, one picture is taken per frame.
    next_ += every_;
    char name[24];
    // The number stays at three digits: after 999 comes 000, and picture 1001 uses the name of
    // picture 1 again.
    std::snprintf(name, sizeof name, "-%03d.png", ++count_ % 1000);
    std::string err;
    if (!Graphics::SaveScreenshot(prefix_ + name, &err)) {
      Log("record: " + err);
      // The recording ends at the first failure, so a bad path is logged once and not at every
      // interval.
      on_ = false;
    }
  }

 private:
  bool on_ = false;
  double every_ = 1, next_ = 0;
  int count_ = 0;
  std::string prefix_;
};

// The commands are registered while statics are initialised. Each returns an empty string on
// success and otherwise the text of the error.
const bool kScreenshotCommand = [] {
  RegisterScriptCommand("screenshot", [](const std::vector<std::string>& args) -> std::string {
    if (args.size() != 1 || args[0].empty()) return "usage: screenshot FILE";
    std::string err;
    return Graphics::SaveScreenshot(args[0], &err) ? std::string() : err;
  });
  RegisterScriptCommand("record", [](const std::vector<std::string>& args) -> std::string {
    auto* rec = FindSystem<ScreenshotRecorder>();
    if (args.size() == 1 && args[0] == "stop") {
      if (rec) rec->Stop();
      return "";
    }
    double every = 0;
    if (args.size() != 3 || args[0] != "every" || args[2].empty()) return "usage: record every SECONDS PREFIX | record stop";
    try {
      size_t used = 0;
      every = std::stod(args[1], &used);
      // stod stops at the first character it can't use, so "2x" would pass as 2 without the length
      // test. Writing !(every > 0) also refuses NaN, which every <= 0 would let through.
      if (used != args[1].size() || !(every > 0)) return "record every needs SECONDS above 0, not \"" + args[1] + "\"";
    } catch (const std::exception&) {
      return "record every needs SECONDS, not \"" + args[1] + "\"";
    }
    // The recorder is created by the first valid "record every". Its address is taken before the
    // move, which hands over ownership but leaves the object where it is.
    if (!rec) {
      auto owned = std::make_unique<ScreenshotRecorder>();
      rec = owned.get();
      AddSystem(std::move(owned));
    }
    // Also restarts a running recorder, with the new prefix and numbering from 001.
    rec->Start(every, args[2]);
    return "";
  });
  return true;
}();

}  // namespace

// Fills the frame from the enabled components found now. Draw items hold raw pointers to meshes
// and materials owned elsewhere, so the frame must be drawn before those owners go and built anew
// each time.
void BuildSceneFrame(render::SceneFrame* frame) {
  frame->cameras.clear();
  frame->items.clear();
  frame->instanceSets.clear();
  frame->particles.clear();
  frame->sprites.clear();
  // Wrapped every hour because a float loses fine steps as it grows: 7205.5 s becomes 5.5. An
  // effect driven by this time sees it jump back to 0 at the wrap.
  frame->time = static_cast<float>(std::fmod(Time::time(), 3600.0));
  for (Camera* c : FindObjectsOfType<Camera>())
    if (c->enabled()) frame->cameras.push_back(c->View());
  for (MeshRenderer* m : FindObjectsOfType<MeshRenderer>()) {
    if (!m->enabled()) continue;
    auto mesh = m->mesh();
    if (!mesh) continue;
    render::DrawItem item;
    item.mesh = mesh.get();  // kept alive by the renderer component
    item.material = &m->material();
    item.model = m->transform().localToWorld();
    item.layer = m->gameObject()->layer();
    item.castShadows = m->CastShadows;
    item.receiveShadows = m->ReceiveShadows;
    frame->items.push_back(item);
  }
  for (ModelRenderer* m : FindObjectsOfType<ModelRenderer>()) {
    if (!m->enabled()) continue;
    auto model = m->drawable();  // the asset cache keeps it alive
    if (!model) continue;
    render::DrawItem item;
    item.model = m->transform().localToWorld();
    item.layer = m->gameObject()->layer();
    item.castShadows = m->CastShadows;
    item.receiveShadows = m->ReceiveShadows;
    item.cullDistance = m->CullDistance;
    // One item is pushed per primitive; transform, layer and flags are set once above and copied
    // along. Material indices need no special case, as a primitive without a material points at
    // the model's default entry.
    for (const render::ModelPrimitive& p : model->meshes[static_cast<size_t>(m->MeshIndex)].primitives) {
      item.mesh = p.mesh.get();
      item.material = model->materials[static_cast<size_t>(p.material)].get();
      frame->items.push_back(item);
    }
  }
  // The frame is reused, so last frame's sun is reset first and stays off unless a directional
  // light is found.
  frame->sun = render::SunLight{};
  frame->sun.enabled = false;
  frame->lights.clear();
  for (Light* l : FindObjectsOfType<Light>()) {
    if (!l->enabled()) continue;
    if (l->Type != LightType::Directional) {
      render::LocalLight local = l->AsLocalLight();
      if (local.Contributes()) frame->lights.push_back(local);
      continue;
    }
    // There is one sun: the first enabled directional light found takes the place and later ones
    // are ignored.
    if (frame->sun.enabled) continue;
    frame->sun.enabled = true;
    frame->sun.direction = l->transform().forward();
    frame->sun.color = l->color;
    frame->sun.intensity = l->Intensity;
    frame->sun.shadows = l->Shadows != LightShadows::None;
  }
  // Set outside the loop, so ambient light applies even in a scene without a sun.
  frame->sun.ambient = RenderSettings::ambientLight;
  frame->fog.enabled = RenderSettings::fog;
  frame->fog.color = RenderSettings::fogColor;
  frame->fog.start = RenderSettings::fogStartDistance;
  frame->fog.end = RenderSettings::fogEndDistance;
  for (ParticleSystem* p : FindObjectsOfType<ParticleSystem>())
    if (p->enabled()) frame->particles.push_back({&p->system(), p->gameObject()->layer()});
  // Hooks run last, so they see the complete frame and what they change or add is not overwritten
  // here.
  for (auto& [id, hook] : G().frameHooks) hook(*frame);
}

// ---- Graphics ---------------------------------------------------------------------

int Graphics::effectiveMsaaSamples() {
  if (G().renderer) {
    ApplyQuality(*G().renderer);
    return G().renderer->effectiveMsaaSamples();
  }
  return render::CurrentQuality().msaaSamples;
}

// The settings are stored even with no window, and OpenWindow then uses them; an open window is
// changed at once.
void Graphics::ConfigureWindow(const WindowSettings& s) {
  G().windowSettings = s;
  if (G().window) {
    G().window->SetSize(s.width, s.height);
    G().window->SetFullscreen(s.fullscreen);
    G().window->SetVsync(s.vsync);
    G().window->SetTitle(s.title);
  }
}
void Graphics::SetFullscreen(bool on) {
  G().windowSettings.fullscreen = on;
  if (G().window) G().window->SetFullscreen(on);
}
bool Graphics::fullscreen() { return G().window ? G().window->fullscreen() : G().windowSettings.fullscreen; }

// 1280x720 stands in until a window exists, and is therefore also the size of a headless
// screenshot.
Vec2 Graphics::screenSize() {
  if (G().window) return Vec2(G().window->drawableWidth(), G().window->drawableHeight());
  return Vec2(1280.0f, 720.0f);
}

bool Graphics::SaveScreenshot(const std::string& path, std::string* error) {
  GraphicsState& g = G();
  render::Renderer* r = g.renderer.get();
  if (!r) {
    // Headless: the null renderer keeps a frame of the main camera's background.
    if (!g.nullRenderer) g.nullRenderer = render::CreateNullRenderer();
    r = g.nullRenderer.get();
  }
  // A window renderer that has a frame saves that one as it is. The null renderer draws anew for
  // every screenshot, since the frame loop does not draw to it and its picture would be out of
  // date.
  if (!r->hasFrame() || r->isNull()) {
    if (RenderSystem* s = FindSystem<RenderSystem>()) {
      const Vec2 size = screenSize();
      s->DrawFrame(*r, static_cast<int>(size.x), static_cast<int>(size.y));
    }
  }
  return r->SaveScreenshot(path, error);
}

// One name stands for one texture. Asking with another size resizes the same object, so earlier
// holders of the pointer see the new size too; asking with the same size changes nothing.
std::shared_ptr<render::Texture> Graphics::RenderTexture(std::string_view name, int width, int height) {
  auto& m = G().renderTextures;
  auto it = m.find(name);
  if (it == m.end()) it = m.emplace(std::string(name), render::Texture::CreateRenderTarget(width, height)).first;
  else if (it->second->width() != width || it->second->height() != height) it->second->Resize(width, height);
  return it->second;
}

// Unlike RenderTexture this creates nothing: an unknown name gives null.
std::shared_ptr<render::Texture> Graphics::FindRenderTexture(std::string_view name) {
  auto& m = G().renderTextures;
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second;
}

int Graphics::AddFrameHook(std::function<void(render::SceneFrame&)> hook) {
  const int id = G().nextId++;
  G().frameHooks[id] = std::move(hook);
  return id;
}
// An id that is unknown or already removed is ignored, as erase then does nothing.
void Graphics::RemoveFrameHook(int id) { G().frameHooks.erase(id); }

int Graphics::AddUiOverlay(std::function<void(render::UiDrawList&)> overlay) {
  const int id = G().nextId++;
  G().uiOverlays[id] = std::move(overlay);
  return id;
}
void Graphics::RemoveUiOverlay(int id) { G().uiOverlays.erase(id); }

int Graphics::AddEventListener(std::function<void(const SDL_Event&)> l) {
  const int id = G().nextId++;
  G().eventListeners[id] = std::move(l);
  return id;
}
void Graphics::RemoveEventListener(int id) { G().eventListeners.erase(id); }

void Graphics::DrawLine(const Vec3& a, const Vec3& b, const Color& c) {
  if (G().renderer) G().renderer->debugLines().Add(a, b, c);
  else G().lines.Add(a, b, c);
}

bool Graphics::DrawFrame(render::Renderer& renderer, int width, int height) {
  RenderSystem* s = FindSystem<RenderSystem>();
  if (!s) return false;
  s->DrawFrame(renderer, width, height);
  return true;
}

// Does nothing when headless, where BeginFrame opens no window and the scene isn't drawn each
// frame.
void Graphics::Prewarm(GameObject* root) {
  if (App::headless() || !root) return;
  if (auto* rs = FindSystem<RenderSystem>()) rs->Prewarm(*root);
}

// Null until the window has opened and after a failed attempt; the pointer is lent, the graphics
// state keeps ownership.
render::Renderer* Graphics::renderer() { return G().renderer.get(); }
window::Window* Graphics::window() { return G().window.get(); }

namespace render {
// Passing null goes back to the defaults of QualityValues, since CurrentQuality tests the source
// on each call.
void SetQualitySource(QualitySource source) { Source() = source; }
QualityValues CurrentQuality() { return Source() ? Source()() : QualityValues{}; }
}  // namespace render

}  // namespace tr

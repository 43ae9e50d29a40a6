#pragma once
// Rendering as the game sees it: cameras, mesh renderers, the sun light and
// particle systems as components; scene-wide render settings (ambient light,
// fog, sky colours); the quality controls the settings screen applies; the
// window; screenshots. The renderer underneath is the engine's
// (engine/render/renderer.h defines the render:: types named here).
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine.h"

union SDL_Event;

namespace tr::render {
struct CameraView;
struct LocalLight;
struct Material;
struct SceneFrame;
struct Model;
class Mesh;
class ParticleSystem;
class Renderer;
class Texture;
class UiDrawList;
}  // namespace tr::render

namespace tr {

namespace window {
class Window;
}

// ---- Camera -------------------------------------------------------------------

enum class CameraClearFlags { Skybox, SolidColor, DepthOnly, Nothing };
TR_ENUM(CameraClearFlags, "Skybox", "SolidColor", "DepthOnly", "Nothing");

// Which way FieldOfView spans: the height (the width follows the screen's
// shape) or the width (the height follows), for a view that must keep what
// it frames across the screen on narrow and wide screens alike.
enum class FieldOfViewAxis { Vertical, Horizontal };
TR_ENUM(FieldOfViewAxis, "Vertical", "Horizontal");

// Looks along its object's forward (+z). Enabled cameras on active objects
// draw every frame, lowest Depth first; cameras with a TargetTexture draw
// into that texture before the screen.
class Camera : public Component {
  TR_COMPONENT(Camera, Component)
  float FieldOfView = 60.0f;  // degrees, along FieldOfViewAxis
  FieldOfViewAxis FovAxis = FieldOfViewAxis::Vertical;  // "FieldOfViewAxis"
  float NearClipPlane = 0.3f;
  float FarClipPlane = 1000.0f;
  CameraClearFlags ClearFlags = CameraClearFlags::Skybox;
  Color BackgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
  float Depth = 0.0f;
  bool Orthographic = false;
  float OrthographicSize = 5.0f;  // half the view height
  int CullingMask = -1;           // bit per layer
  // Name of a render texture (see Graphics::RenderTexture); empty: the screen.
  // An Image whose Sprite is that name shows it.
  std::string TargetTexture;
  Vec2 TargetSize{512.0f, 512.0f};
  Vec4 Rect{0.0f, 0.0f, 1.0f, 1.0f};  // viewport x, y, w, h as fractions of the target

  // The enabled camera on an active object tagged "MainCamera", else the
  // first enabled screen camera; nullptr when there is none.
  static Camera* main();
  std::shared_ptr<render::Texture> targetTexture() const;
  // Width over height of what it draws into.
  float aspect() const;
  // The vertical field of view it draws with, degrees.
  float verticalFieldOfView() const;
  render::CameraView View() const;
  // Pixels with the origin at the bottom-left of the target; z is the
  // distance in front of the camera (negative behind it).
  Vec3 WorldToScreenPoint(const Vec3& world) const;
};

// ---- MeshRenderer ---------------------------------------------------------------

// Draws a mesh with a simple material at its object's transform.
class MeshRenderer : public Component {
  TR_COMPONENT(MeshRenderer, Component)
  MeshRenderer();
  ~MeshRenderer() override;
  // "Mesh": a primitive ("Box", "Cube", "Cylinder", "Sphere", "Capsule",
  // "Plane", "Quad") or a mesh file under content/ (.obj, .json).
  std::string MeshPath = "Box";
  Color color{1.0f};         // "Color"
  std::string TexturePath;   // "Texture": image under content/, empty for none
  Vec2 TextureScale{1.0f, 1.0f};
  Vec2 TextureOffset{0.0f, 0.0f};
  Color Emissive{0.0f, 0.0f, 0.0f, 1.0f};
  bool Transparent = false;
  bool Unlit = false;
  bool DoubleSided = false;
  bool CastShadows = true;
  bool ReceiveShadows = true;
  bool Fog = true;
  // Ground close up (terrain): "SplatTexture" the ground's kinds over the
  // texture's area, "DetailTexture" their tiling patterns, repeated every
  // "DetailTile" metres (see the ground generators).
  std::string SplatTexturePath;
  std::string DetailTexturePath;
  float DetailTile = 4.0f;
  // "Water": drawn as open water (ripples, mirrored sky, the sun's glint).
  bool Water = false;

  // A mesh made in code (terrain) replaces the named one; nullptr goes back to it.
  void SetMesh(std::shared_ptr<render::Mesh> mesh);
  // The mesh drawn; loads the named one on first use. nullptr (logged once) if it is missing.
  std::shared_ptr<render::Mesh> mesh();
  // The material from the fields above (the texture loads when its path changes).
  const render::Material& material();

 private:
  std::shared_ptr<render::Mesh> custom_, loaded_;
  std::string loadedPath_, texturePath_, splatPath_, detailPath_;
  bool meshFailed_ = false, textureFailed_ = false;
  std::unique_ptr<render::Material> material_;
};

// ---- ModelRenderer ----------------------------------------------------------------

// Draws one mesh of a glTF model file (.glb, .gltf under content/) at its
// object's transform: every part of the mesh with the file's own material.
// A scene or template node with "model" gets one per mesh node of the file
// (see engine/core/loader.h). Copies of one mesh are drawn instanced.
class ModelRenderer : public Component {
  TR_COMPONENT(ModelRenderer, Component)
  std::string ModelPath;  // "Model"
  int MeshIndex = 0;      // "Mesh": the mesh's index in the file
  bool CastShadows = true;
  bool ReceiveShadows = true;
  float CullDistance = 0.0f;  // metres from the camera beyond which it is not drawn; 0 never

  // The loaded model (nullptr, logged once, when it is missing or damaged).
  std::shared_ptr<render::Model> model();
  // The model when it has the mesh MeshIndex names (a wrong index is logged once), else nullptr.
  std::shared_ptr<render::Model> drawable();

 private:
  std::shared_ptr<render::Model> model_;
  std::string loadedPath_;
  int checkedIndex_ = -1;
};

// ---- InstancedMeshRenderer ---------------------------------------------------------

// One part of an instanced model: a mesh with a colour, placed inside each instance.
struct InstancePart {
  std::string Mesh = "Box";  // a primitive or a mesh file, as MeshRenderer's "Mesh"
  Color color{1.0f};         // "Color"
  Vec3 Offset{0.0f};
  Vec3 Scale{1.0f};
};
template <>
struct StructFields<InstancePart> {
  static auto fields() {
    return std::make_tuple(StructField("Mesh", &InstancePart::Mesh), StructField("Color", &InstancePart::color),
                           StructField("Offset", &InstancePart::Offset), StructField("Scale", &InstancePart::Scale));
  }
};

// Many copies of one small model (trees, rocks, fence sections) from a flat
// list: x, y, z, yaw in degrees, uniform scale per instance, relative to its
// object. The copies are kept in cells of the ground, uploaded to the GPU
// once; each frame a cell is drawn while its bounds reach within CullDistance
// of the main camera (and its far clip) and lie in view. Each part of them
// shares one mesh and one material.
class InstancedMeshRenderer : public Component {
  TR_COMPONENT(InstancedMeshRenderer, Component)
  InstancedMeshRenderer();
  ~InstancedMeshRenderer() override;
  std::vector<InstancePart> Parts;
  std::vector<float> Instances;  // 5 numbers per instance
  float CullDistance = 600.0f;
  bool CastShadows = true;

  int instanceCount() const { return static_cast<int>(Instances.size() / 5); }
  // Instances within range of the main camera at the last frame built.
  int visibleCount() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  void AddTo(render::SceneFrame& frame);
  void Prepare();
  struct State;
  std::unique_ptr<State> state_;
  int hook_ = -1;
};

// ---- Light ------------------------------------------------------------------------

enum class LightType { Directional, Point, Spot };
TR_ENUM(LightType, "Directional", "Point", "Spot");
enum class LightShadows { None, Hard, Soft };
TR_ENUM(LightShadows, "None", "Hard", "Soft");

// The first enabled directional light on an active object is the sun; it
// shines along its object's forward. Point lights shine all round, spot
// lights in a cone along the forward (a jeep's head lights); both fade
// smoothly to nothing at Range and cast no shadows. Each camera draws the
// eight point and spot lights nearest to it.
class Light : public Component {
  TR_COMPONENT(Light, Component)
  LightType Type = LightType::Directional;
  Color color{1.0f, 0.96f, 0.88f, 1.0f};  // "Color"
  float Intensity = 1.0f;
  LightShadows Shadows = LightShadows::Soft;  // the sun only
  float Range = 10.0f;                        // metres; point and spot
  float SpotAngle = 30.0f;                    // full cone angle in degrees; spot

  // The point or spot light as the renderer takes it (at the object's place now).
  render::LocalLight AsLocalLight() const;
};

// ---- ParticleSystem --------------------------------------------------------------------

enum class ParticleShape { Point, Cone, Sphere, Box };
TR_ENUM(ParticleShape, "Point", "Cone", "Sphere", "Box");

// CPU billboard particles (exhaust smoke, rain, snow). Simulated once per
// frame in game time (or real time with UseUnscaledTime), also headless.
class ParticleSystem : public Component {
  TR_COMPONENT(ParticleSystem, Component)
  ParticleSystem();
  ~ParticleSystem() override;
  int MaxParticles = 100;
  float EmissionRate = 10.0f;  // per second
  float Lifetime = 2.0f;
  float LifetimeRandom = 0.0f;
  float StartSpeed = 1.0f;
  float SpeedRandom = 0.0f;
  float StartSize = 0.5f;
  float EndSize = 0.5f;
  Color StartColor{1.0f};
  Color EndColor{1.0f, 1.0f, 1.0f, 0.0f};
  Vec3 Gravity{0.0f};
  float Drag = 0.0f;
  ParticleShape Shape = ParticleShape::Cone;  // emits along the object's forward
  float ConeAngle = 15.0f;
  float Radius = 0.1f;
  Vec3 BoxSize{1.0f};
  bool Looping = true;
  float Duration = 5.0f;
  bool WorldSpace = true;
  float Stretch = 0.0f;  // stretch along velocity (rain streaks)
  bool Additive = false;
  bool PlayOnAwake = true;
  bool UseUnscaledTime = false;
  std::string TexturePath;  // "Texture"; empty draws soft round dots

  void Play();
  // Stops emitting; the live particles finish their lifetime.
  void Stop();
  void Clear();
  void Emit(int count);
  bool isPlaying() const;
  bool IsAlive() const;
  int particleCount() const;

  void OnEnable() override;
  void OnDisable() override;
  // Copies the fields into the simulation and advances it by dt.
  void Simulate(float dt);
  const render::ParticleSystem& system() const { return *system_; }

 private:
  void SyncSettings();
  std::unique_ptr<render::ParticleSystem> system_;
  std::string texturePath_;
};

// ---- Scene-wide settings -------------------------------------------------------------

// Ambient light, fog and the sky colours of Skybox cameras. Process-wide; the
// sky package rewrites them as the time of day and the weather change.
struct RenderSettings {
  static Color ambientLight;
  static bool fog;
  static Color fogColor;
  static float fogStartDistance;
  static float fogEndDistance;
  static Color skyTopColor;
  static Color skyHorizonColor;
};

// ---- Window, screenshots ----------------------------------------------------------------
// Shadows, shadow resolution and multisampling come from QualitySettings
// (platform/quality.h, through the tr_graphics_quality module); the renderer
// applies them at every frame.

struct WindowSettings {
  std::string title = "Tumbleridge";
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  bool vsync = true;
};

struct Graphics {
  // Samples the driver gives for QualitySettings::antiAliasing() (llvmpipe offers
  // at most 4); the requested count before the window opens.
  static int effectiveMsaaSamples();

  // Window settings used when the window opens (the first rendered frame).
  static void ConfigureWindow(const WindowSettings& settings);
  static void SetFullscreen(bool on);
  static bool fullscreen();
  // Size of the frame in pixels (1280 x 720 without a window).
  static Vec2 screenSize();

  // Saves the last rendered frame (rendering one first if there is none) as
  // a PNG. Headless, the frame holds only the main camera's background.
  static bool SaveScreenshot(const std::string& path, std::string* error = nullptr);

  // A texture cameras can draw into, shared by name; created at the given
  // size on first use (later sizes resize it).
  static std::shared_ptr<render::Texture> RenderTexture(std::string_view name, int width = 512, int height = 512);
  // nullptr when the name has no render texture.
  static std::shared_ptr<render::Texture> FindRenderTexture(std::string_view name);

  // Called with every frame's scene before it is drawn, so other modules can
  // add items, particles or cameras. Returns an id for RemoveFrameHook.
  static int AddFrameHook(std::function<void(render::SceneFrame&)> hook);
  static void RemoveFrameHook(int id);
  // Called after the UI widgets are added to each frame's draw list, to draw
  // on top of them (the ads' test screens and banners). Returns an id.
  static int AddUiOverlay(std::function<void(render::UiDrawList&)> overlay);
  static void RemoveUiOverlay(int id);
  // Every SDL event the window receives (game controllers, sensors...).
  static int AddEventListener(std::function<void(const SDL_Event&)> listener);
  static void RemoveEventListener(int id);

  // A line drawn for one frame.
  static void DrawLine(const Vec3& from, const Vec3& to, const Color& color);

  // Draws the current scene's frame as the render system does each windowed
  // frame (scene, UI widgets, overlays, quality settings), with the given
  // renderer at width x height. Needs a running engine; false when it has no
  // render system. Benchmarks pass the null renderer to time the game's side
  // of a frame.
  static bool DrawFrame(render::Renderer& renderer, int width, int height);

  // Loads ahead what the objects under root draw once they are shown, so their
  // first frame on screen does not stop for it: the meshes, models and
  // textures of their renderers and the pictures and font sizes of their UI
  // (at its canvas's current scale), hidden parts included. Nothing headless,
  // where nothing is drawn.
  static void Prewarm(GameObject* root);

  // The renderer and window once opened (nullptr headless or before the
  // first rendered frame).
  static render::Renderer* renderer();
  static window::Window* window();
};

// Texture files (.png, .jpg, .jpeg, .bmp, .tga) as assets: LoadAsset<TextureAsset>(path).
class TextureAsset : public Asset {
 public:
  std::shared_ptr<render::Texture> texture;
};

// A picture that came from outside the game (a download), checked before it
// is decoded: PNG or JPEG only, at most maxBytes of data and maxWidth x
// maxHeight pixels (read from the file's header, so an oversized picture is
// never decoded). Refused data gives nullptr and the reason in *error.
struct PictureLimits {
  std::size_t maxBytes = 4u << 20;
  int maxWidth = 4096;
  int maxHeight = 4096;
};
std::shared_ptr<render::Texture> DecodePicture(std::string_view bytes, const PictureLimits& limits,
                                               std::string* error = nullptr);
// Width and height in pixels of a texture (0, 0 for nullptr).
Vec2 TextureSize(const render::Texture* texture);

// Mesh files (.obj, .json) as assets: LoadAsset<MeshAsset>(path).
class MeshAsset : public Asset {
 public:
  std::shared_ptr<render::Mesh> mesh;
};

// glTF model files (.glb, .gltf) as assets: LoadAsset<ModelAsset>(path).
class ModelAsset : public Asset {
 public:
  std::shared_ptr<render::Model> model;
};

// Builds the frame of the current scene: its enabled cameras, mesh
// renderers, sun, point and spot lights and particle systems and the render
// settings, then runs the frame hooks.
void BuildSceneFrame(render::SceneFrame* frame);
// The same; the frame size is not needed (kept for existing callers).
inline void BuildSceneFrame(render::SceneFrame* frame, Vec2 /*screenSize*/) { BuildSceneFrame(frame); }

}  // namespace tr

#pragma once
// The renderer: draws a frame's cameras, meshes, particles and debug lines,
// then the UI draw list, into an offscreen frame that is shown in the window
// and can be read back or saved as a PNG. Two forms share this API: the GL
// form (OpenGL ES 3.0) and a null form that does all CPU work without GL.
#include <memory>
#include <string>
#include <vector>

#include "engine/render/particles.h"
#include "engine/render/resources.h"
#include "engine/render/ui_batch.h"

namespace tr::render {

enum class ClearMode {
  Color,      // clear to clearColor
  Sky,        // vertical gradient from skyHorizonColor to skyTopColor
  DepthOnly,  // keep the colour of cameras drawn before
  Nothing,
};

struct CameraView {
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // looks along its +z, y up
  float fieldOfView = 60.0f;              // vertical, degrees
  float nearClip = 0.3f;
  float farClip = 1000.0f;
  bool orthographic = false;
  float orthographicSize = 5.0f;  // half the view height
  ClearMode clear = ClearMode::Color;
  Color clearColor{0.19f, 0.30f, 0.47f, 1.0f};
  Color skyTopColor{0.25f, 0.45f, 0.80f, 1.0f};
  Color skyHorizonColor{0.70f, 0.80f, 0.90f, 1.0f};
  float depth = 0.0f;  // lower depth draws first
  bool enabled = true;
  std::shared_ptr<Texture> target;  // render-to-texture; nullptr draws to the screen
  Rect viewport{0.0f, 0.0f, 1.0f, 1.0f};  // fraction of the target
  uint32_t cullingMask = 0xFFFFFFFFu;     // bit per layer

  Mat4 ViewMatrix() const;
  Mat4 ProjectionMatrix(float aspect) const;
  Vec3 forward() const { return rotation * Vec3(0, 0, 1); }
};

struct DrawItem {
  const Mesh* mesh = nullptr;
  const Material* material = nullptr;
  Mat4 model{1.0f};
  int layer = 0;
  bool castShadows = true;
  bool receiveShadows = true;
  // Above 0: not drawn (nor shadowed) by a camera farther than this from its bounds.
  float cullDistance = 0.0f;
};

// Copies of one mesh that never move (trees, rocks, fence sections), grouped
// in cells: the GL renderer uploads their model matrices once (again after
// MarkChanged) and draws the visible cells straight from that buffer, cells
// next to each other in `cells` order with one instanced call.
class InstanceSet : public GpuResource {
 public:
  struct Cell {
    uint32_t first = 0, count = 0;  // a run of `models`
    Vec3 center{0.0f};               // world bounds of the cell's copies
    float radius = 0.0f;
  };
  std::vector<Mat4> models;  // world space, cell after cell
  std::vector<Cell> cells;
  // Appends a cell for the copies models[first, models.size()), bounds from the mesh's.
  void CloseCell(uint32_t first, const Mesh& mesh);
  // Frees the matrices once the GPU holds them (see Renderer::SetReleaseCpuCopies); the cells stay.
  void ReleaseCpuCopy() { std::vector<Mat4>().swap(models); }
};

// One instance set drawn with one material. Cells whose bounds lie beyond
// cullDistance (when above 0) of cullCentre are left out by every camera;
// with a farMesh, cells wholly beyond farDistance of it draw that instead.
struct InstanceDraw {
  const Mesh* mesh = nullptr;
  const Material* material = nullptr;
  const InstanceSet* set = nullptr;
  int layer = 0;
  bool castShadows = true;
  bool receiveShadows = true;
  float cullDistance = 0.0f;
  Vec3 cullCentre{0.0f};
  const Mesh* farMesh = nullptr;
  float farDistance = 0.0f;
};

// A stretch of an instance set's copies a camera draws with one call.
struct InstanceRun {
  uint32_t first = 0, count = 0;
  uint32_t lightMask = 0;  // the lights (of those a camera selected) that reach its cells
  bool far = false;        // drawn with the draw's farMesh
};

struct ParticleDraw {
  const ParticleSystem* system = nullptr;
  int layer = 0;
};

struct SunLight {
  bool enabled = true;
  Vec3 direction = glm::normalize(Vec3(-0.3f, -1.0f, 0.45f));  // the way the light travels
  Color color{1.0f, 0.96f, 0.88f, 1.0f};
  float intensity = 1.0f;
  Color ambient{0.35f, 0.38f, 0.45f, 1.0f};
  bool shadows = true;
};

// A point or spot light, drawn forward without shadows. Its light fades
// smoothly to nothing at range; a spot's also fades towards the edge of its
// cone. Each camera uses at most kMaxLocalLights of them, nearest first.
enum class LocalLightType { Point, Spot };
struct LocalLight {
  LocalLightType type = LocalLightType::Point;
  Vec3 position{0.0f};
  Vec3 direction{0.0f, 0.0f, 1.0f};  // a spot's axis, the way it shines
  Color color{1.0f};
  float intensity = 1.0f;
  float range = 10.0f;
  float spotAngle = 30.0f;  // full cone angle, degrees
  // Adds light at all (finite, positive range and intensity, not black).
  bool Contributes() const;
};
constexpr int kMaxLocalLights = 8;
// A spot is at full strength within this fraction of its half-angle and
// fades out towards the cone's edge.
constexpr float kSpotInnerFraction = 0.7f;

struct Fog {
  bool enabled = false;
  Color color{0.7f, 0.75f, 0.8f, 1.0f};
  float start = 50.0f;
  float end = 400.0f;
};

enum class ShadowMode { Off, Hard, Soft };
enum class ShadowResolution { Low, Medium, High };
int ShadowMapSize(ShadowResolution r);  // 512, 1024, 2048

// Many equal camera-facing dots (rain, snow) from a list of points; with a
// velocity and stretch they become streaks along it.
struct PointSprites {
  std::vector<Vec3> points;
  float size = 0.05f;
  Color color{1.0f};
  Vec3 velocity{0.0f};
  float stretch = 0.0f;
  bool additive = false;
  bool softRound = true;
  int layer = 0;
};

// A layer of clouds that sky-clearing cameras draw over the sky's gradient.
struct SkyClouds {
  float cover = 0.0f;                          // share of the sky covered, 0 (none drawn) .. 1 overcast
  Color lit{1.0f, 1.0f, 1.0f, 1.0f};          // thin cloud and sunward edges
  Color shade{0.62f, 0.65f, 0.70f, 1.0f};     // the thick underside
  Vec3 toSun{0.0f, 1.0f, 0.0f};               // unit vector towards the sun (or moon)
  Vec2 drift{0.0f};                           // metres the layer has moved with the wind (x, z)
};

// Everything drawn in one frame. Pointers must stay valid during RenderFrame.
struct SceneFrame {
  std::vector<CameraView> cameras;
  std::vector<DrawItem> items;
  std::vector<InstanceDraw> instanceSets;
  std::vector<ParticleDraw> particles;
  std::vector<PointSprites> sprites;
  SunLight sun;
  std::vector<LocalLight> lights;
  Fog fog;
  SkyClouds clouds;
  float time = 0.0f;  // seconds of game time, for what moves by itself (water)
};

class DebugLines {
 public:
  void Add(const Vec3& a, const Vec3& b, const Color& color);
  void AddBox(const Vec3& center, const Vec3& halfExtents, const Color& color);
  void Clear() { vertices_.clear(); }
  const std::vector<SpriteVertex>& vertices() const { return vertices_; }  // pairs
 private:
  std::vector<SpriteVertex> vertices_;
};

struct FrameStats {
  int cameras = 0;
  int drawCalls = 0;
  int triangles = 0;
  int culled = 0;
  int shadowCasters = 0;
  int particles = 0;
  int uiCommands = 0;
  int debugLines = 0;
  int lights = 0;    // point and spot lights used, summed over cameras
  int litDraws = 0;  // lit draws that at least one of them reaches
  int instanced = 0;  // copies drawn by instanced draw calls
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual bool isNull() const = 0;

  // Multisample count 0, 2, 4 or 8 (others round down to one of them); takes
  // effect at the next frame. The GL form clamps to what the driver offers.
  void SetMsaaSamples(int samples);
  int msaaSamples() const { return msaa_; }
  virtual int effectiveMsaaSamples() const { return msaa_; }
  void SetShadowMode(ShadowMode m) { shadowMode_ = m; }
  ShadowMode shadowMode() const { return shadowMode_; }
  void SetShadowResolution(ShadowResolution r) { shadowResolution_ = r; }
  ShadowResolution shadowResolution() const { return shadowResolution_; }
  // Shadows are cast within this distance of the main camera.
  void SetShadowDistance(float d) { shadowDistance_ = d > 1.0f ? d : 1.0f; }
  float shadowDistance() const { return shadowDistance_; }
  // Ground detail textures: 0 off, 1 one scale, 2 a second, coarser scale over it.
  void SetGroundDetail(int layers) { groundDetail_ = layers < 0 ? 0 : (layers > 2 ? 2 : layers); }
  int groundDetail() const { return groundDetail_; }

  // On: the GL form frees a mesh's vertices and a texture's pixels in CPU memory
  // once it has uploaded them (the driver keeps its own copy). For a process
  // with one renderer; another renderer could not upload them again.
  void SetReleaseCpuCopies(bool on) { releaseCpuCopies_ = on; }
  bool releaseCpuCopies() const { return releaseCpuCopies_; }

  // Lines added here are drawn by every screen camera of the next frame, then cleared.
  DebugLines& debugLines() { return debugLines_; }

  // Draws the frame at width x height pixels and shows it on the current
  // window framebuffer (GL form). ui may be nullptr.
  virtual void RenderFrame(const SceneFrame& scene, const UiDrawList* ui, int width, int height) = 0;
  // The last rendered frame (top row first). False when none was rendered.
  virtual bool ReadPixels(Image* out) = 0;
  virtual bool hasFrame() const = 0;
  bool SaveScreenshot(const std::string& path, std::string* error = nullptr);

  const FrameStats& stats() const { return stats_; }
  int frameWidth() const { return width_; }
  int frameHeight() const { return height_; }
  // Short text for logs ("OpenGL ES 3.2 Mesa ... / llvmpipe", "null").
  virtual std::string description() const = 0;

 protected:
  // Cameras in drawing order: render-texture targets first, then the screen,
  // each by depth. Disabled cameras are left out.
  static std::vector<const CameraView*> OrderCameras(const SceneFrame& scene);
  // Camera whose view the shadow map follows (the first screen camera).
  static const CameraView* MainCamera(const std::vector<const CameraView*>& ordered);

  int msaa_ = 0;
  ShadowMode shadowMode_ = ShadowMode::Soft;
  ShadowResolution shadowResolution_ = ShadowResolution::Medium;
  float shadowDistance_ = 80.0f;
  int groundDetail_ = 2;
  bool releaseCpuCopies_ = false;
  DebugLines debugLines_;
  FrameStats stats_;
  int width_ = 0;
  int height_ = 0;
};

// Needs a current OpenGL ES 3.0 context (see tr::window::Window).
// nullptr and a reason if the context is missing or too old.
std::unique_ptr<Renderer> CreateGlRenderer(std::string* error = nullptr);
std::unique_ptr<Renderer> CreateNullRenderer();

// Planes of a view-projection matrix, for culling bounding spheres.
struct Frustum {
  Vec4 planes[6];
  explicit Frustum(const Mat4& viewProj);
  bool SphereVisible(const Vec3& center, float radius) const;
};

// Appends one camera-facing quad per point (4 vertices, 6 indices).
void BuildPointSprites(const PointSprites& s, const Vec3& cameraPos, const Vec3& cameraRight, const Vec3& cameraUp,
                       std::vector<SpriteVertex>* vertices, std::vector<uint32_t>* indices);

// The lights a camera draws: those that contribute and reach into its
// frustum, at most max of them, nearest first (by the distance from the
// camera to the edge of the light's range).
void SelectLights(const std::vector<LocalLight>& lights, const Vec3& cameraPos, const Frustum& frustum,
                  std::vector<const LocalLight*>* out, int max = kMaxLocalLights);
// Bit i set when selected[i] can reach the sphere (for a spot: its cone too).
uint32_t LightMask(const std::vector<const LocalLight*>& selected, const Vec3& center, float radius);

// The runs of d's copies inside the frustum and within its cull distance,
// neighbouring cells merged; with lights, each run's mask of those that reach
// its cells. Returns the number of cells left out.
int CullInstanceSet(const InstanceDraw& d, const Frustum& frustum, const std::vector<const LocalLight*>* lights,
                    std::vector<InstanceRun>* out);

// World-space bounding sphere of an item.
void ItemBounds(const DrawItem& item, Vec3* center, float* radius);
// True when the item has a cull distance and its bounds (center, radius) lie beyond it from eye.
bool BeyondCullDistance(const DrawItem& item, const Vec3& center, float radius, const Vec3& eye);

}  // namespace tr::render

// Render components: reflection, loading of meshes and textures through the
// asset cache, and the particle component's simulation.
#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/loader.h"
#include "engine/render/model.h"
#include "engine/render/renderer.h"
#include "platform/render.h"

namespace tr {

namespace {

// The constant exists for the side effects of its initialiser, which registers the loaders during
// static initialisation, before any of them is needed by a scene. The same lambda serves every
// extension of its asset type.
const bool kAssetLoadersRegistered = [] {
  auto texture = [](const std::string& full, std::string* error) -> std::shared_ptr<Asset> {
    // The three loaders work alike: a null result passes the failure on, with the reason left in
    // *error by the render call, and a loaded object is wrapped in the asset type the cache asks
    // for.
    auto t = render::Texture::Load(full, error);
    if (!t) return nullptr;
    auto a = std::make_shared<TextureAsset>();
    a->texture = std::move(t);
    return a;
  };
  for (const char* ext : {".png", ".jpg", ".jpeg", ".bmp", ".tga"}) RegisterAssetLoader(typeid(TextureAsset), ext, texture);
  auto mesh = [](const std::string& full, std::string* error) -> std::shared_ptr<Asset> {
    auto m = render::LoadMesh(full, error);
    if (!m) return nullptr;
    auto a = std::make_shared<MeshAsset>();
    a->mesh = std::move(m);
    return a;
  };
  for (const char* ext : {".obj", ".json"}) RegisterAssetLoader(typeid(MeshAsset), ext, mesh);
  auto model = [](const std::string& full, std::string* error) -> std::shared_ptr<Asset> {
    auto m = render::LoadModel(full, error);
    if (!m) return nullptr;
    auto a = std::make_shared<ModelAsset>();
    a->model = std::move(m);
    return a;
  };
  for (const char* ext : {".glb", ".gltf"}) RegisterAssetLoader(typeid(ModelAsset), ext, model);
  // Scene and template nodes with "model" take the file's node layout from here.
  SetModelLayoutReader([](const std::string& path, std::vector<ModelLayoutNode>* out, std::string* error) {
    auto a = LoadAsset<ModelAsset>(path, error);
    if (!a) return false;
    // Cleared only after the model has loaded, so a failed read leaves the caller's list as it
    // was.
    out->clear();
    for (const render::ModelNode& n : a->model->nodes)
      out->push_back({n.name, n.parent, n.position, n.rotation, n.scale, n.mesh});
    return true;
  });
  return true;
}();

// Turns a component's texture path into a texture. An empty path gives null without a message,
// while a failed load gives null and logs the owner's path, with `what` naming the kind of
// component.
std::shared_ptr<render::Texture> LoadTexture(const std::string& path, const Component& owner, const char* what) {
  if (path.empty()) return nullptr;
  // Render textures are looked up before files, so a material can show what a camera draws by
  // using that camera's TargetTexture name as its path.
  if (auto rt = Graphics::FindRenderTexture(path)) return rt;
  std::string err;
  auto a = LoadAsset<TextureAsset>(path, &err);
  if (!a) {
    Log(std::string(what) + " on '" + owner.gameObject()->path() + "': " + err);
    return nullptr;
  }
  return a->texture;
}

}  // namespace

// ---- Camera ---------------------------------------------------------------------

TR_REFLECT(Camera) {
  // The quoted text is the reflected name and may differ from the member: "FieldOfViewAxis" stands
  // for FovAxis. Renaming a member is harmless to data that uses the quoted name, but changing the
  // text is not.
  t.field("FieldOfView", &Camera::FieldOfView);
  t.field("FieldOfViewAxis", &Camera::FovAxis);
  t.field("NearClipPlane", &Camera::NearClipPlane);
  t.field("FarClipPlane", &Camera::FarClipPlane);
  t.field("ClearFlags", &Camera::ClearFlags);
  t.field("BackgroundColor", &Camera::BackgroundColor);
  t.field("Depth", &Camera::Depth);
  t.field("Orthographic", &Camera::Orthographic);
  t.field("OrthographicSize", &Camera::OrthographicSize);
  t.field("CullingMask", &Camera::CullingMask);
  t.field("TargetTexture", &Camera::TargetTexture);
  t.field("TargetSize", &Camera::TargetSize);
  t.field("Rect", &Camera::Rect);
}

// Returns the first usable camera tagged MainCamera, or else the first usable one, or null if
// there is none. A camera is usable when it is enabled, active in the hierarchy, not about to be
// destroyed and not drawing into a texture.
Camera* Camera::main() {
  // Asked by many components each frame: walks the cameras without copying them.
  Camera* first = nullptr;
  Camera* tagged = nullptr;
  detail::ForEachOfType<Camera>([&](Component* comp, Camera* c) {
    // Once a tagged camera is found, the rest of the walk does nothing, so a later tagged one
    // cannot replace it.
    if (tagged || comp->destroyPending() || !comp->gameObject()->activeInHierarchy()) return;
    if (!c->enabled() || !c->TargetTexture.empty()) return;
    if (c->gameObject()->CompareTag("MainCamera")) tagged = c;
    else if (!first) first = c;
  });
  return tagged ? tagged : first;
}

// Null means the camera draws to the screen. The size is cut to whole pixels and kept between 1
// and kMaxImageSide, so a TargetSize of 0.5 by 300 asks for 1 by 300, provided the limit allows
// 300.
std::shared_ptr<render::Texture> Camera::targetTexture() const {
  if (TargetTexture.empty()) return nullptr;
  const int w = std::clamp(static_cast<int>(TargetSize.x), 1, render::kMaxImageSide);
  const int h = std::clamp(static_cast<int>(TargetSize.y), 1, render::kMaxImageSide);
  return Graphics::RenderTexture(TargetTexture, w, h);
}

// Width over height of the part of the target that Rect covers: a 1920 by 1080 screen with a Rect
// half as wide gives 960 / 1080, about 0.89. An empty area gives 1, so that callers can divide by
// the result.
float Camera::aspect() const {
  Vec2 size = Graphics::screenSize();
  if (!TargetTexture.empty()) size = glm::max(TargetSize, Vec2(1.0f));
  const float w = size.x * Rect.z, h = size.y * Rect.w;
  return h > 0.0f && w > 0.0f ? w / h : 1.0f;
}

// A horizontal angle is converted through the tangent of its half: 90 degrees at 16:9 gives
// tan(45) / 1.778 = 0.5625, whose arctangent is about 29.4 degrees, so the vertical angle is about
// 58.7. The clamp keeps the half angle below 90 degrees, where the tangent has no finite value. A
// vertical angle is returned without a clamp.
float Camera::verticalFieldOfView() const {
  if (FovAxis == FieldOfViewAxis::Vertical) return FieldOfView;
  const float half = glm::radians(std::clamp(FieldOfView, 1.0f, 179.0f)) * 0.5f;
  return glm::degrees(2.0f * std::atan(std::tan(half) / aspect()));
}

// Takes a snapshot of the camera for the renderer, so later changes to the component need a new
// call. For a camera with a TargetTexture this also requests the render texture.
render::CameraView Camera::View() const {
  render::CameraView v;
  const Transform& t = transform();
  v.position = t.position();
  v.rotation = t.rotation();
  v.fieldOfView = verticalFieldOfView();
  v.nearClip = NearClipPlane;
  v.farClip = FarClipPlane;
  v.orthographic = Orthographic;
  v.orthographicSize = OrthographicSize;
  switch (ClearFlags) {
    case CameraClearFlags::Skybox: v.clear = render::ClearMode::Sky; break;
    case CameraClearFlags::SolidColor: v.clear = render::ClearMode::Color; break;
    case CameraClearFlags::DepthOnly: v.clear = render::ClearMode::DepthOnly; break;
    case CameraClearFlags::Nothing: v.clear = render::ClearMode::Nothing; break;
  }
  v.clearColor = BackgroundColor;
  v.skyTopColor = RenderSettings::skyTopColor;
  v.skyHorizonColor = RenderSettings::skyHorizonColor;
  v.depth = Depth;
  // Set whatever the component's own enabled state is, so a caller that wants to skip disabled
  // cameras must test them itself.
  v.enabled = true;
  v.target = targetTexture();
  v.viewport = {Rect.x, Rect.y, Rect.z, Rect.w};
  v.cullingMask = static_cast<uint32_t>(CullingMask);
  return v;
}

// Gives pixels in x and y, measured over the whole target with Rect applied, and the eye-space z
// in z rather than a normalised depth. With a full Rect on a 1920 by 1080 screen, a point at the
// centre of the view has ndc (0, 0) and lands on (960, 540). Points outside the view are not
// rejected and give coordinates beyond the Rect.
Vec3 Camera::WorldToScreenPoint(const Vec3& world) const {
  const render::CameraView v = View();
  const Vec2 size = TargetTexture.empty() ? Graphics::screenSize() : glm::max(TargetSize, Vec2(1.0f));
  const glm::vec4 eye = v.ViewMatrix() * glm::vec4(world, 1.0f);
  const glm::vec4 clip = v.ProjectionMatrix(aspect()) * eye;
  // Keeps the division finite for a point whose w is almost zero, at the price of a very large
  // coordinate.
  const float w = std::abs(clip.w) > 1e-9f ? clip.w : 1e-9f;
  const Vec2 ndc(clip.x / w, clip.y / w);
  const Vec2 px = (Vec2(Rect.x, Rect.y) + (ndc * 0.5f + 0.5f) * Vec2(Rect.z, Rect.w)) * size;
  return Vec3(px, eye.z);
}

// ---- MeshRenderer -----------------------------------------------------------------

TR_REFLECT(MeshRenderer) {
  // As with the camera, the reflected names differ from some members: "Mesh" and "Texture" stand
  // for MeshPath and TexturePath, which hold paths and not loaded objects.
  t.field("Mesh", &MeshRenderer::MeshPath);
  t.field("Color", &MeshRenderer::color);
  t.field("Texture", &MeshRenderer::TexturePath);
  t.field("TextureScale", &MeshRenderer::TextureScale);
  t.field("TextureOffset", &MeshRenderer::TextureOffset);
  t.field("Emissive", &MeshRenderer::Emissive);
  t.field("Transparent", &MeshRenderer::Transparent);
  t.field("Unlit", &MeshRenderer::Unlit);
  t.field("DoubleSided", &MeshRenderer::DoubleSided);
  t.field("CastShadows", &MeshRenderer::CastShadows);
  t.field("ReceiveShadows", &MeshRenderer::ReceiveShadows);
  t.field("Fog", &MeshRenderer::Fog);
  t.field("SplatTexture", &MeshRenderer::SplatTexturePath);
  t.field("DetailTexture", &MeshRenderer::DetailTexturePath);
  t.field("DetailTile", &MeshRenderer::DetailTile);
  t.field("Water", &MeshRenderer::Water);
}

MeshRenderer::MeshRenderer() : material_(std::make_unique<render::Material>()) {}
// Defined here, where render::Material is a complete type, as unique_ptr needs to delete it.
MeshRenderer::~MeshRenderer() = default;

// A mesh set here wins over MeshPath until null is passed, after which mesh() goes back to the
// path.
void MeshRenderer::SetMesh(std::shared_ptr<render::Mesh> m) { custom_ = std::move(m); }

// Loads on demand and keeps the result until MeshPath changes. Names of primitives are tried
// before asset files.
std::shared_ptr<render::Mesh> MeshRenderer::mesh() {
  if (custom_) return custom_;
  if (MeshPath != loadedPath_) {
    // Recorded before the load, so a path that fails is tried and logged once instead of on every
    // call. Setting the same path again does not retry it.
    loadedPath_ = MeshPath;
    loaded_ = nullptr;
    meshFailed_ = false;
    if (auto prim = render::PrimitiveMesh(MeshPath)) {
      loaded_ = prim;
    } else if (!MeshPath.empty()) {
      std::string err;
      auto a = LoadAsset<MeshAsset>(MeshPath, &err);
      if (a) loaded_ = a->mesh;
      else Log("MeshRenderer on '" + gameObject()->path() + "': " + err);
    }
    meshFailed_ = !loaded_;
  }
  return loaded_;
}

// Brings the renderer's one material up to date and returns it. Plain values are copied on every
// call, while a texture is looked up only when its path differs from the last one seen. The
// reference points to the same object each time, so its contents change with the next call.
const render::Material& MeshRenderer::material() {
  render::Material& m = *material_;
  m.color = color;
  m.textureScale = TextureScale;
  m.textureOffset = TextureOffset;
  m.emissive = Emissive;
  m.transparent = Transparent;
  m.unlit = Unlit;
  m.doubleSided = DoubleSided;
  m.fog = Fog;
  m.detailTile = DetailTile;
  m.water = Water;
  if (TexturePath != texturePath_) {
    // Stored before the lookup, like the mesh path, so a missing texture is reported once. The
    // splat and detail textures below follow the same pattern.
    texturePath_ = TexturePath;
    m.texture = LoadTexture(TexturePath, *this, "MeshRenderer");
  }
  if (SplatTexturePath != splatPath_) {
    splatPath_ = SplatTexturePath;
    m.splat = LoadTexture(SplatTexturePath, *this, "MeshRenderer");
  }
  if (DetailTexturePath != detailPath_) {
    detailPath_ = DetailTexturePath;
    m.detail = LoadTexture(DetailTexturePath, *this, "MeshRenderer");
  }
  return m;
}

// ---- ModelRenderer -------------------------------------------------------------------

TR_REFLECT(ModelRenderer) {
  t.field("Model", &ModelRenderer::ModelPath);
  t.field("Mesh", &ModelRenderer::MeshIndex);
  t.field("CastShadows", &ModelRenderer::CastShadows);
  t.field("ReceiveShadows", &ModelRenderer::ReceiveShadows);
  t.field("CullDistance", &ModelRenderer::CullDistance);
}

// Same caching as MeshRenderer::mesh: the path is recorded first, a failure leaves model_ null,
// and only a different path leads to another load.
std::shared_ptr<render::Model> ModelRenderer::model() {
  if (ModelPath != loadedPath_) {
    loadedPath_ = ModelPath;
    model_ = nullptr;
    if (!ModelPath.empty()) {
      std::string err;
      if (auto a = LoadAsset<ModelAsset>(ModelPath, &err)) model_ = a->model;
      else Log("ModelRenderer on '" + gameObject()->path() + "': " + err);
    }
  }
  return model_;
}

// Returns the model only if MeshIndex names one of its meshes, so the caller can index with it
// unchecked. A model with 3 meshes accepts 0 to 2, and a negative index is refused before the cast
// to size_t would turn it into a huge number.
std::shared_ptr<render::Model> ModelRenderer::drawable() {
  auto m = model();
  if (!m) return nullptr;
  if (MeshIndex >= 0 && static_cast<size_t>(MeshIndex) < m->meshes.size()) return m;
  // Remembers the last index reported, so that a bad one is not logged again on every call.
  if (checkedIndex_ != MeshIndex) {
    checkedIndex_ = MeshIndex;
    Log("ModelRenderer on '" + gameObject()->path() + "': " + ModelPath + " has no mesh " + std::to_string(MeshIndex) +
        " (it has " + std::to_string(m->meshes.size()) + ")");
  }
  return nullptr;
}

// ---- Light --------------------------------------------------------------------------

TR_REFLECT(Light) {
  t.field("Type", &Light::Type);
  t.field("Color", &Light::color);
  t.field("Intensity", &Light::Intensity);
  t.field("Shadows", &Light::Shadows);
  t.field("Range", &Light::Range);
  t.field("SpotAngle", &Light::SpotAngle);
}

// Copies the light in world space. Any Type other than Spot comes out as Point, so the caller has
// to choose which lights to convert.
render::LocalLight Light::AsLocalLight() const {
  render::LocalLight l;
  l.type = Type == LightType::Spot ? render::LocalLightType::Spot : render::LocalLightType::Point;
  l.position = transform().position();
  l.direction = transform().forward();
  l.color = color;
  l.intensity = Intensity;
  l.range = Range;
  // Keeps half the cone angle below 90 degrees and above zero.
  l.spotAngle = std::clamp(SpotAngle, 1.0f, 179.0f);
  return l;
}

// ---- ParticleSystem ----------------------------------------------------------------------

TR_REFLECT(ParticleSystem) {
  t.field("MaxParticles", &ParticleSystem::MaxParticles);
  t.field("EmissionRate", &ParticleSystem::EmissionRate);
  t.field("Lifetime", &ParticleSystem::Lifetime);
  t.field("LifetimeRandom", &ParticleSystem::LifetimeRandom);
  t.field("StartSpeed", &ParticleSystem::StartSpeed);
  t.field("SpeedRandom", &ParticleSystem::SpeedRandom);
  t.field("StartSize", &ParticleSystem::StartSize);
  t.field("EndSize", &ParticleSystem::EndSize);
  t.field("StartColor", &ParticleSystem::StartColor);
  t.field("EndColor", &ParticleSystem::EndColor);
  t.field("Gravity", &ParticleSystem::Gravity);
  t.field("Drag", &ParticleSystem::Drag);
  t.field("Shape", &ParticleSystem::Shape);
  t.field("ConeAngle", &ParticleSystem::ConeAngle);
  t.field("Radius", &ParticleSystem::Radius);
  t.field("BoxSize", &ParticleSystem::BoxSize);
  t.field("Looping", &ParticleSystem::Looping);
  t.field("Duration", &ParticleSystem::Duration);
  t.field("WorldSpace", &ParticleSystem::WorldSpace);
  t.field("Stretch", &ParticleSystem::Stretch);
  t.field("Additive", &ParticleSystem::Additive);
  t.field("PlayOnAwake", &ParticleSystem::PlayOnAwake);
  t.field("UseUnscaledTime", &ParticleSystem::UseUnscaledTime);
  t.field("Texture", &ParticleSystem::TexturePath);
  // These register methods rather than fields, under the names by which they can be called through
  // reflection.
  t.op("Play", &ParticleSystem::Play);
  t.op("Stop", &ParticleSystem::Stop);
  t.op("Clear", &ParticleSystem::Clear);
  t.op("Emit", &ParticleSystem::Emit);
}

ParticleSystem::ParticleSystem() : system_(std::make_unique<render::ParticleSystem>()) {}
// Needs the complete render::ParticleSystem, as with the material above.
ParticleSystem::~ParticleSystem() = default;

bool ParticleSystem::isPlaying() const { return system_->IsPlaying(); }
bool ParticleSystem::IsAlive() const { return system_->IsAlive(); }
int ParticleSystem::particleCount() const { return system_->particleCount(); }

// Copies the component's fields into the simulation. Play, Emit and Simulate each call it first,
// so an edited field takes effect at the next of these calls and not at once.
void ParticleSystem::SyncSettings() {
  render::ParticleSettings& s = system_->settings;
  s.maxParticles = std::clamp(MaxParticles, 0, 100000);
  // Replaces NaN and infinity with no emission. A negative rate is finite and passes through
  // unchanged.
  s.emissionRate = std::isfinite(EmissionRate) ? EmissionRate : 0.0f;
  s.lifetime = Lifetime;
  s.lifetimeRandom = std::clamp(LifetimeRandom, 0.0f, 1.0f);
  s.startSpeed = StartSpeed;
  s.speedRandom = std::clamp(SpeedRandom, 0.0f, 1.0f);
  s.startSize = StartSize;
  s.endSize = EndSize;
  s.startColor = StartColor;
  s.endColor = EndColor;
  s.gravity = Gravity;
  s.drag = Drag;
  // Converted by number, so both enums must give each shape the same value; a shape added to one
  // has to be added to the other.
  s.shape = static_cast<render::EmitterShape>(Shape);
  s.coneAngle = ConeAngle;
  s.radius = Radius;
  s.boxSize = BoxSize;
  s.looping = Looping;
  s.duration = Duration;
  s.worldSpace = WorldSpace;
  s.stretch = Stretch;
  s.additive = Additive;
  // This runs on every step, so the texture is looked up only when the path has changed.
  if (TexturePath != texturePath_) {
    texturePath_ = TexturePath;
    system_->texture = LoadTexture(TexturePath, *this, "ParticleSystem");
  }
}

void ParticleSystem::Play() {
  SyncSettings();
  system_->Play();
}
void ParticleSystem::Stop() { system_->Stop(false); }
void ParticleSystem::Clear() { system_->Clear(); }
void ParticleSystem::Emit(int count) {
  SyncSettings();
  // The call to Emit below takes only a count, so this step of zero length is what hands over the
  // current transform. Without it, a burst from an object that has just moved would go out before
  // the system was given its new place.
  system_->Simulate(0.0f, transform().localToWorld());
  // A negative count becomes 0, and the upper limit matches the one on MaxParticles.
  system_->Emit(std::clamp(count, 0, 100000));
}

// Runs each time the component is enabled, so turning it off and on again starts it afresh when
// PlayOnAwake is set.
void ParticleSystem::OnEnable() {
  if (PlayOnAwake) Play();
}

void ParticleSystem::OnDisable() { system_->Stop(true); }

// Advances the particles by dt as given. UseUnscaledTime is not looked at here, so the choice
// between scaled and unscaled time has to be made by the caller.
void ParticleSystem::Simulate(float dt) {
  SyncSettings();
  system_->Simulate(dt, transform().localToWorld());
}

// ---- RenderSettings -----------------------------------------------------------------------

Color RenderSettings::ambientLight{0.35f, 0.38f, 0.45f, 1.0f};
// These settings are static and so shared by all cameras and scenes in the process; a value set
// for one stays until something sets it again.
bool RenderSettings::fog = false;
Color RenderSettings::fogColor{0.7f, 0.75f, 0.8f, 1.0f};
float RenderSettings::fogStartDistance = 50.0f;
float RenderSettings::fogEndDistance = 400.0f;
// Camera::View copies both sky colours on each call, so a change shows up in the next view taken.
Color RenderSettings::skyTopColor{0.25f, 0.45f, 0.80f, 1.0f};
Color RenderSettings::skyHorizonColor{0.70f, 0.80f, 0.90f, 1.0f};

}  // namespace tr

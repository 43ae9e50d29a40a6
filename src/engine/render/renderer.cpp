// Parts shared by both renderer forms, and the null renderer.
#include "engine/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>

namespace tr::render {

// Turns a frame's cameras, lights and draw items into matrices, culling results, light masks and
// sprite quads, and runs those steps in a renderer that draws nothing. For each camera, in order,
// RenderFrame builds a view-projection matrix, takes a Frustum from it, selects the lights that
// reach into it, then tests items and instance cells against both. SelectLights has to run before
// LightMask, because mask bits are positions in the list it fills. The frame leaves behind only
// counters, a size and a background colour, from which ReadPixels and SaveScreenshot make an
// image.
Mat4 CameraView::ViewMatrix() const {
  const Vec3 f = rotation * Vec3(0, 0, 1);
  const Vec3 u = rotation * Vec3(0, 1, 0);
  // Left-handed: +x right, +y up, +z into the screen.
  return glm::lookAtLH(position, position + f, u);
}

Mat4 CameraView::ProjectionMatrix(float aspect) const {
  // The clamps keep the projection from dividing by zero. With near 0.3 and far 0.1, for example,
  // far becomes 0.301.
  const float n = std::max(nearClip, 1e-4f);
  const float f = std::max(farClip, n + 1e-3f);
  // Written as a negated comparison so that NaN fails it too; infinity is caught by the second
  // test.
  if (!(aspect > 0.0f) || !std::isfinite(aspect)) aspect = 1.0f;
  if (orthographic) {
    const float h = std::max(orthographicSize, 1e-4f);
    return glm::orthoLH_NO(-h * aspect, h * aspect, -h, h, n, f);
  }
  const float fov = std::clamp(fieldOfView, 1.0f, 179.0f);
  return glm::perspectiveLH_NO(glm::radians(fov), aspect, n, f);
}

int ShadowMapSize(ShadowResolution r) {
  switch (r) {
    case ShadowResolution::Low: return 512;
    case ShadowResolution::Medium: return 1024;
    case ShadowResolution::High: return 2048;
  }
  // Reached only by a value outside the enumerators, which gets the Medium size.
  return 1024;
}

void DebugLines::Add(const Vec3& a, const Vec3& b, const Color& color) {
  vertices_.push_back({a, {0, 0}, color});
  vertices_.push_back({b, {0, 0}, color});
}

void DebugLines::AddBox(const Vec3& c, const Vec3& h, const Color& color) {
  Vec3 p[8];
  // Bits 0, 1 and 2 of the index choose the sign of x, y and z: corner 5 (binary 101) is +x, -y,
  // +z.
  for (int i = 0; i < 8; ++i)
    p[i] = c + Vec3((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
  // Each pair differs in exactly one index bit, so it joins two corners along one axis: four edges
  // along x, then four along y, then four along z.
  static const int edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                   {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (const auto& e : edges) Add(p[e[0]], p[e[1]], color);
}

void Renderer::SetMsaaSamples(int samples) {
  // Rounds down to a supported count: 6 gives 4, while 1, 0 and negative values give 0.
  msaa_ = samples >= 8 ? 8 : samples >= 4 ? 4 : samples >= 2 ? 2 : 0;
}

bool Renderer::SaveScreenshot(const std::string& path, std::string* error) {
  Image img;
  if (!ReadPixels(&img)) {
    if (error) *error = "no rendered frame to save";
    return false;
  }
  return WritePng(path, img, error);
}

std::vector<const CameraView*> Renderer::OrderCameras(const SceneFrame& scene) {
  // Holds pointers into scene.cameras, so the result is valid only while that vector stays
  // unchanged.
  std::vector<const CameraView*> out;
  for (const CameraView& c : scene.cameras)
    if (c.enabled) out.push_back(&c);
  // A stable sort keeps cameras of equal depth in scene order. Targets come first, so a texture is
  // rendered before the screen cameras that may show it.
  std::stable_sort(out.begin(), out.end(), [](const CameraView* a, const CameraView* b) {
    const bool ta = a->target != nullptr, tb = b->target != nullptr;
    if (ta != tb) return ta;
    return a->depth < b->depth;
  });
  return out;
}

// Relies on the order from OrderCameras: the first camera without a target is the screen camera of
// lowest depth. Returns nullptr when every camera renders to a texture.
const CameraView* Renderer::MainCamera(const std::vector<const CameraView*>& ordered) {
  for (const CameraView* c : ordered)
    if (!c->target) return c;
  return nullptr;
}

Frustum::Frustum(const Mat4& m) {
  // glm stores columns, so after transposing, t[i] is row i of the matrix.
  const Mat4 t = glm::transpose(m);
  // A point is inside when -w <= x, y, z <= w in clip space, and each sum or difference of rows is
  // one of those six inequalities as a plane facing inwards. The z pair relies on the -1..1 depth
  // range that ProjectionMatrix produces.
  planes[0] = t[3] + t[0];
  planes[1] = t[3] - t[0];
  planes[2] = t[3] + t[1];
  planes[3] = t[3] - t[1];
  planes[4] = t[3] + t[2];
  planes[5] = t[3] - t[2];
  for (Vec4& p : planes) {
    const float len = glm::length(Vec3(p));
    // Scales w along with the normal, so that dot(normal, c) + w is a distance in world units that
    // can be compared with a radius.
    if (len > 0.0f) p /= len;
  }
}

bool Frustum::SphereVisible(const Vec3& c, float r) const {
  // Rejects a sphere only when it lies wholly behind one plane. One near a frustum corner can pass
  // while still being outside, which costs a draw but loses nothing visible.
  for (const Vec4& p : planes)
    if (glm::dot(Vec3(p), c) + p.w < -r) return false;
  return true;
}

void BuildPointSprites(const PointSprites& s, const Vec3& camPos, const Vec3& camRight, const Vec3& camUp,
                       std::vector<SpriteVertex>* vertices, std::vector<uint32_t>* indices) {
  const float half = s.size * 0.5f;
  const float speed = glm::length(s.velocity);
  const bool streak = s.stretch > 0.0f && speed > 1e-4f;
  const Vec3 axis = streak ? s.velocity / speed : Vec3(0.0f);
  // Speed times stretch is the length added to the dot, half at each end. Size 0.05, speed 10 and
  // stretch 0.02 give 0.025 + 0.1 = 0.125.
  const float halfLength = half + speed * s.stretch * 0.5f;
  vertices->reserve(vertices->size() + s.points.size() * 4);
  indices->reserve(indices->size() + s.points.size() * 6);
  for (const Vec3& p : s.points) {
    Vec3 right = camRight * half, up = camUp * half;
    if (streak) {
      // Perpendicular to both the velocity and the line to the camera, so the streak turns about
      // its own axis to show its width to the viewer.
      const Vec3 side = glm::cross(axis, camPos - p);
      const float sl = glm::length(side);
      // The cross product vanishes when the camera looks along the streak's axis. The quad then
      // stays a plain camera-facing dot instead of dividing by zero.
      if (sl > 1e-6f) {
        up = axis * halfLength;
        right = side / sl * half;
      }
    }
    // Indices count from what the buffer already holds, so several sprite sets and particle
    // systems can share one pair of vectors.
    const uint32_t b = static_cast<uint32_t>(vertices->size());
    vertices->push_back({p - right - up, {0, 0}, s.color});
    vertices->push_back({p + right - up, {1, 0}, s.color});
    vertices->push_back({p + right + up, {1, 1}, s.color});
    vertices->push_back({p - right + up, {0, 1}, s.color});
    indices->insert(indices->end(), {b, b + 1, b + 2, b, b + 2, b + 3});
  }
}

bool LocalLight::Contributes() const {
  const float peak = std::max({color.r, color.g, color.b});
  // Summing the coordinates checks all three at once, since an infinity or NaN in one makes the
  // sum non-finite. The direction length test lets LightMask normalize a spot's axis.
  return std::isfinite(range) && range > 0.0f && std::isfinite(intensity) && intensity > 0.0f && peak > 0.0f &&
         std::isfinite(peak) && std::isfinite(position.x + position.y + position.z) &&
         (type == LocalLightType::Point ||
          (std::isfinite(spotAngle) && spotAngle > 0.0f && glm::length(direction) > 1e-6f));
}

void SelectLights(const std::vector<LocalLight>& lights, const Vec3& cameraPos, const Frustum& frustum,
                  std::vector<const LocalLight*>* out, int max) {
  out->clear();
  if (max <= 0) return;
  // Kept per thread so its capacity is reused between calls.
  thread_local std::vector<std::pair<float, const LocalLight*>> found;
  found.clear();
  for (const LocalLight& l : lights) {
    if (!l.Contributes() || !frustum.SphereVisible(l.position, l.range)) continue;
    // Distance to the edge of the range, held at 0 for a camera inside it. The stored pointer
    // refers to the caller's vector, which must outlive the output.
    found.push_back({std::max(0.0f, glm::distance(cameraPos, l.position) - l.range), &l});
  }
  const size_t n = std::min(found.size(), static_cast<size_t>(max));
  // Stable on ties, so the order in the frame decides between equal distances.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < n; ++i) out->push_back(found[i].second);
}

uint32_t LightMask(const std::vector<const LocalLight*>& selected, const Vec3& center, float radius) {
  uint32_t mask = 0;
  // The mask has 32 bits, so lights after the first 32 get none.
  const size_t n = std::min(selected.size(), size_t{32});
  for (size_t i = 0; i < n; ++i) {
    const LocalLight& l = *selected[i];
    const Vec3 v = center - l.position;
    const float reach = l.range + radius;
    // Compares squares to avoid a square root.
    if (glm::dot(v, v) > reach * reach) continue;
    // A cone of 180 degrees or more skips the cone test and is treated like a point light.
    if (l.type == LocalLightType::Spot && l.spotAngle < 180.0f) {
      // Sphere against the cone: the distance from the centre to the cone's surface.
      const Vec3 axis = glm::normalize(l.direction);
      const float along = glm::dot(v, axis);
      const float across = std::sqrt(std::max(0.0f, glm::dot(v, v) - along * along));
      const float half = glm::radians(l.spotAngle * 0.5f);
      // With a 60 degree cone and a centre 10 along the axis and 8 off it, this is 0.866 * 8 - 0.5
      // * 10 = 1.93: a sphere of radius 1 is missed, one of radius 2 is reached. The along test
      // drops spheres wholly behind the light.
      const float outside = std::cos(half) * across - std::sin(half) * along;
      if (outside > radius || along < -radius) continue;
    }
    mask |= 1u << i;
  }
  return mask;
}

// The cell takes everything from first to the end of models, so call this after appending one
// cell's matrices and before adding the next. With nothing appended, no cell is made.
void InstanceSet::CloseCell(uint32_t first, const Mesh& mesh) {
  if (first >= models.size()) return;
  Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  float reach = 0.0f;
  const Vec3 mc = mesh.boundsCenter();
  for (size_t i = first; i < models.size(); ++i) {
    const Mat4& m = models[i];
    const Vec3 c = Vec3(m * glm::vec4(mc, 1.0f));
    // The lengths of the first three columns are the axis scales; the largest keeps the sphere
    // around an unevenly scaled copy.
    const float r = mesh.boundsRadius() * std::max({glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))});
    lo = glm::min(lo, c - Vec3(r));
    hi = glm::max(hi, c + Vec3(r));
    reach = std::max(reach, r);
  }
  Cell cell;
  cell.first = first;
  cell.count = static_cast<uint32_t>(models.size() - first);
  cell.center = (lo + hi) * 0.5f;
  // Half the diagonal of the box around all the copies' spheres, so the cell's sphere encloses
  // each of them.
  cell.radius = glm::length(hi - lo) * 0.5f;
  cells.push_back(cell);
}

int CullInstanceSet(const InstanceDraw& d, const Frustum& frustum, const std::vector<const LocalLight*>* lights,
                    std::vector<InstanceRun>* out) {
  out->clear();
  if (!d.set) return 0;
  int culled = 0;
  const bool byDistance = d.cullDistance > 0.0f;
  for (const InstanceSet::Cell& c : d.set->cells) {
    if (c.count == 0) continue;
    // Measured from cullCentre rather than the camera, so the distance test gives the same answer
    // for every camera.
    if ((byDistance && glm::distance(c.center, d.cullCentre) - c.radius > d.cullDistance) ||
        !frustum.SphereVisible(c.center, c.radius)) {
      ++culled;
      continue;
    }
    const uint32_t mask = lights ? LightMask(*lights, c.center, c.radius) : 0u;
    const bool far = d.farMesh && glm::distance(c.center, d.cullCentre) - c.radius > d.farDistance;
    // Merges only when the copies are contiguous and use the same mesh. Cells {0, 10} and {10, 5}
    // become one run {0, 15}; a culled cell between two others leaves a gap in first and starts a
    // new run.
    if (!out->empty() && out->back().first + out->back().count == c.first && out->back().far == far) {
      out->back().count += c.count;
      // The run gets the union of its cells' lights, so a light reaching one cell is listed for
      // them all.
      out->back().lightMask |= mask;
    } else {
      out->push_back({c.first, c.count, mask, far});
    }
  }
  return culled;
}

bool BeyondCullDistance(const DrawItem& item, const Vec3& center, float radius, const Vec3& eye) {
  return item.cullDistance > 0.0f && glm::distance(center, eye) - radius > item.cullDistance;
}

void ItemBounds(const DrawItem& item, Vec3* center, float* radius) {
  *center = Vec3(item.model * glm::vec4(item.mesh->boundsCenter(), 1.0f));
  // Column lengths are the scales along each axis. With scales 1, 2, 3 and a mesh radius of 0.5
  // the result is 1.5. The mesh must not be null, which RenderFrame checks first.
  const float sx = glm::length(Vec3(item.model[0]));
  const float sy = glm::length(Vec3(item.model[1]));
  const float sz = glm::length(Vec3(item.model[2]));
  *radius = item.mesh->boundsRadius() * std::max({sx, sy, sz});
}

namespace {

// Runs the CPU side of a frame (ordering, culling, billboards) and keeps a
// frame of the main camera's clear colour so screenshots work headless.
class NullRenderer final : public Renderer {
 public:
  bool isNull() const override { return true; }
  std::string description() const override { return "null"; }

  void RenderFrame(const SceneFrame& scene, const UiDrawList* ui, int width, int height) override {
    TakeReleasedResources();
    stats_ = FrameStats{};
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    const auto cams = OrderCameras(scene);
    Color background(0, 0, 0, 1);
    for (const CameraView* cam : cams) {
      ++stats_.cameras;
      const int tw = cam->target ? cam->target->width() : width_;
      const int th = cam->target ? cam->target->height() : height_;
      // Shape of the viewport in pixels: half the width of a 1920 x 1080 frame gives 960 / 1080 =
      // 0.89. The lower bound of 1 avoids dividing by a zero height.
      const float aspect = (cam->viewport.w * tw) / std::max(1.0f, cam->viewport.h * th);
      const Mat4 vp = cam->ProjectionMatrix(aspect) * cam->ViewMatrix();
      const Frustum frustum(vp);
      SelectLights(scene.lights, cam->position, frustum, &lights_);
      stats_.lights += static_cast<int>(lights_.size());
      for (const DrawItem& item : scene.items) {
        // Masking the layer with 31 keeps the shift defined; layer 33 uses bit 1.
        if (!item.mesh || !item.material || !(cam->cullingMask & (1u << (item.layer & 31)))) continue;
        Vec3 c;
        float r;
        ItemBounds(item, &c, &r);
        if (!frustum.SphereVisible(c, r) || BeyondCullDistance(item, c, r, cam->position)) {
          ++stats_.culled;
          continue;
        }
        if (!item.material->unlit && LightMask(lights_, c, r) != 0) ++stats_.litDraws;
        ++stats_.drawCalls;
        stats_.triangles += static_cast<int>(item.mesh->triangleCount());
      }
      for (const InstanceDraw& d : scene.instanceSets) {
        if (!d.mesh || !d.material || !d.set || !(cam->cullingMask & (1u << (d.layer & 31)))) continue;
        // Unlit materials pass no lights, so their runs have mask 0 and don't count as lit. Here
        // culled grows by cells, not by copies.
        stats_.culled += CullInstanceSet(d, frustum, d.material->unlit ? nullptr : &lights_, &runs_);
        for (const InstanceRun& r : runs_) {
          ++stats_.drawCalls;
          stats_.instanced += static_cast<int>(r.count);
          stats_.triangles += static_cast<int>((r.far ? d.farMesh : d.mesh)->triangleCount() * r.count);
          if (r.lightMask) ++stats_.litDraws;
        }
      }
      // Billboards face one camera, so they are rebuilt for each.
      verts_.clear();
      indices_.clear();
      for (const ParticleDraw& p : scene.particles) {
        if (!p.system) continue;
        p.system->BuildBillboards(cam->position, cam->rotation * Vec3(1, 0, 0), cam->rotation * Vec3(0, 1, 0),
                                  &verts_, &indices_);
        stats_.particles += p.system->particleCount();
      }
      for (const PointSprites& s : scene.sprites) {
        BuildPointSprites(s, cam->position, cam->rotation * Vec3(1, 0, 0), cam->rotation * Vec3(0, 1, 0), &verts_,
                          &indices_);
        stats_.particles += static_cast<int>(s.points.size());
      }
      // Only screen cameras set the background, and the last one that clears wins; DepthOnly and
      // Nothing keep the earlier colour.
      if (!cam->target) {
        if (cam->clear == ClearMode::Color) background = cam->clearColor;
        else if (cam->clear == ClearMode::Sky) background = cam->skyHorizonColor;
      }
    }
    stats_.debugLines = static_cast<int>(debugLines_.vertices().size() / 2);
    // Cleared after counting, so lines last for one frame.
    debugLines_.Clear();
    stats_.uiCommands = ui ? static_cast<int>(ui->commands().size()) : 0;
    background.a = 1.0f;
    background_ = background;
    rendered_ = true;
  }

  bool hasFrame() const override { return rendered_; }
  // The frame is filled only when read, so frames nobody reads cost nothing.
  bool ReadPixels(Image* out) override {
    if (!rendered_) return false;
    *out = Image::Filled(width_, height_, background_);
    return true;
  }

 private:
  bool rendered_ = false;
  Color background_{0, 0, 0, 1};
  // Refilled for each camera. The pointers lead into the scene passed to RenderFrame, so don't use
  // them after it returns.
  std::vector<const LocalLight*> lights_;
  std::vector<InstanceRun> runs_;
  std::vector<SpriteVertex> verts_;
  std::vector<uint32_t> indices_;
};

}  // namespace

std::unique_ptr<Renderer> CreateNullRenderer() { return std::make_unique<NullRenderer>(); }

}  // namespace tr::render

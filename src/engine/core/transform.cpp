/*
 * Holds each object's local pose and derives its world matrix on demand. A setter stamps the
 * transform and marks its subtree dirty; localToWorld later rebuilds dirty matrices, parents
 * first, and caches them. A dirty transform has only dirty descendants, which lets marking stop at
 * the first dirty one. Watched transforms that go stale are collected in a shared list until
 * TakeStale hands them out. Reparenting goes through World, while sibling order and lookup by path
 * work on the child lists here.
 */
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "platform/core/component.h"

namespace tr {

// Applied right to left: roll about z, then pitch about x, then yaw about y. (0, 90, 0) turns +z
// onto +x.
Quat QuatFromEuler(const Vec3& d) {
  Vec3 r = glm::radians(d);
  Quat qx = glm::angleAxis(r.x, Vec3(1, 0, 0));
  Quat qy = glm::angleAxis(r.y, Vec3(0, 1, 0));
  Quat qz = glm::angleAxis(r.z, Vec3(0, 0, 1));
  return qy * qx * qz;
}

Vec3 EulerFromQuat(const Quat& qin) {
  // Inverse of q = yaw(y) * pitch(x) * roll(z); results in [0, 360).
  Quat q = glm::normalize(qin);
  glm::mat3 m = glm::mat3_cast(q);
  // m = Ry * Rx * Rz; m[2][1] (column 2, row 1) = -sin(x)
  float sx = -m[2][1];
  sx = glm::clamp(sx, -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  // Near a pitch of plus or minus 90 degrees, yaw and roll turn about the same axis and cannot be
  // told apart, so the other branch puts the whole turn into y and sets z to 0.
  if (std::abs(sx) < 0.99999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.0f;
  }
  Vec3 e = glm::degrees(Vec3(x, y, z));
  // -90 becomes 270. A tiny negative value plus 360 can round to exactly 360, which the second
  // loop brings back to 0.
  for (int i = 0; i < 3; ++i) {
    while (e[i] < 0) e[i] += 360.0f;
    while (e[i] >= 360.0f) e[i] -= 360.0f;
  }
  return e;
}

namespace {
uint64_t gStamps = 0;      // one clock for every transform's changes
uint64_t gHierarchy = 0;   // reparentings
std::vector<Transform*> gStaleWatched;
}  // namespace

Transform::~Transform() {
  if (listedStale_) std::erase(gStaleWatched, this);
}

void Transform::Watch() {
  ++watchers_;
  // Listed at once, so the watcher reads the pose it starts from.
  if (!listedStale_) {
    listedStale_ = true;
    gStaleWatched.push_back(this);
  }
}

void Transform::Unwatch() {
  if (watchers_ > 0) --watchers_;
}

void Transform::TakeStale(std::vector<Transform*>& out) {
  out.clear();
  out.swap(gStaleWatched);
  // Apart from Watch, a transform is listed again only when it goes from clean to dirty, so the
  // caller must read localToWorld() on what it takes to hear of later changes.
  for (Transform* t : out) t->listedStale_ = false;
}

void Transform::MarkDirty() {
  // The stamp moves even when the transform is already dirty, because version() must show each
  // change.
  stamp_ = ++gStamps;
  if (!dirty_) MarkSubtreeDirty();
}

void Transform::MarkSubtreeDirty() {
  dirty_ = true;
  if (watchers_ && !listedStale_) {
    listedStale_ = true;
    gStaleWatched.push_back(this);
  }
  for (Transform* c : children_)
    if (!c->dirty_) c->MarkSubtreeDirty();
}

uint64_t Transform::version() const {
  uint64_t v = stamp_;
  // A parent's change does not stamp its children, so the newest stamp up the chain counts: own 5
  // and parent 9 give 9.
  for (const Transform* p = parent_; p; p = p->parent_) v = std::max(v, p->stamp_);
  return v;
}

uint64_t Transform::hierarchyVersion() { return gHierarchy; }

void Transform::setLocalPosition(const Vec3& p) {
  localPosition_ = p;
  MarkDirty();
}
void Transform::setLocalRotation(const Quat& q) {
  // A rotation that is already of unit length is kept as it is, so that copying
  // one transform's rotation onto another gives exactly the same rotation.
  const float n2 = glm::dot(q, q);
  localRotation_ = std::abs(n2 - 1.0f) <= 1e-6f ? q : glm::normalize(q);
  MarkDirty();
}
void Transform::setLocalScale(const Vec3& s) {
  localScale_ = s;
  MarkDirty();
}

const Mat4& Transform::localToWorld() const {
  if (dirty_) {
    Mat4 local = glm::translate(Mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) * glm::scale(Mat4(1.0f), localScale_);
    world_ = parent_ ? parent_->localToWorld() * local : local;
    dirty_ = false;
  }
  return world_;
}

Mat4 Transform::worldToLocal() const { return glm::inverse(localToWorld()); }

Vec3 Transform::position() const { return Vec3(localToWorld()[3]); }

Quat Transform::rotation() const {
  Quat q = localRotation_;
  // Multiplied from the local rotations, not taken from the matrix, where uneven scale would
  // distort it.
  for (const Transform* p = parent_; p; p = p->parent_) q = p->localRotation_ * q;
  return q;
}

Vec3 Transform::lossyScale() const {
  Vec3 s = localScale_;
  for (const Transform* p = parent_; p; p = p->parent_) s *= p->localScale_;
  return s;
}

void Transform::setPosition(const Vec3& p) {
  setLocalPosition(parent_ ? Vec3(parent_->worldToLocal() * Vec4(p, 1.0f)) : p);
}

void Transform::setRotation(const Quat& q) {
  setLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q);
}

void Transform::SetPositionAndRotation(const Vec3& p, const Quat& q) {
  setPosition(p);
  setRotation(q);
}

Vec3 Transform::TransformPoint(const Vec3& p) const { return Vec3(localToWorld() * Vec4(p, 1.0f)); }
Vec3 Transform::InverseTransformPoint(const Vec3& p) const { return Vec3(worldToLocal() * Vec4(p, 1.0f)); }
Vec3 Transform::InverseTransformDirection(const Vec3& d) const { return glm::inverse(rotation()) * d; }

void Transform::Rotate(const Vec3& eulerDegrees) { setLocalRotation(localRotation_ * QuatFromEuler(eulerDegrees)); }

void Transform::LookAt(const Vec3& target, const Vec3& up) {
  Vec3 dir = target - position();
  // A target at the transform's own position gives no direction, so the rotation is left alone.
  if (glm::length(dir) < 1e-6f) return;
  setRotation(glm::quatLookAtLH(glm::normalize(dir), up));
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent != parent_) ++gHierarchy;
  TheWorld().SetParent(this, parent, worldPositionStays);
}

Transform* Transform::GetChild(int index) const {
  return index >= 0 && index < childCount() ? children_[static_cast<size_t>(index)] : nullptr;
}

int Transform::GetSiblingIndex() const {
  if (!parent_) return 0;
  auto& s = parent_->children_;
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == this) return static_cast<int>(i);
  return 0;
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& s = parent_->children_;
  // Removed first, so index counts places among the others: A moved to 1 in [A, B, C] gives [B, A,
  // C].
  s.erase(std::find(s.begin(), s.end(), this));
  index = std::clamp(index, 0, static_cast<int>(s.size()));
  s.insert(s.begin() + index, this);
}
void Transform::SetAsLastSibling() { SetSiblingIndex(parent_ ? parent_->childCount() : 0); }
void Transform::SetAsFirstSibling() { SetSiblingIndex(0); }

Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty() && cur) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : cur->children_)
      if (c->gameObject()->name() == part) {
        next = c;
        break;
      }
    cur = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  // cur is still this only for an empty path, which finds nothing.
  return const_cast<Transform*>(cur == this ? nullptr : cur);
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

}  // namespace tr

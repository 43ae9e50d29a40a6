/*
 * Finds overlapping 2D colliders and turns changes between steps into trigger events. Step takes
 * world outlines from WorldPoints, tests pairs with Overlap2D and compares the result with
 * inside_, the pairs that overlapped in the previous step. Colliders are owned by store_, while
 * list_ holds plain pointers in creation order, so both must change together.
 */
#include "engine/physics/physics2d.h"

#include <algorithm>
#include <cmath>

namespace tr::phys {

namespace {

float Cross(const Vec2& a, const Vec2& b) { return a.x * b.y - a.y * b.x; }

// A bounding box test, meaningful only when p is already known to lie on the line through a and b.
bool OnSegment(const Vec2& p, const Vec2& a, const Vec2& b) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
}

bool SegmentsIntersect(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d) {
  float d1 = Cross(d - c, a - c), d2 = Cross(d - c, b - c);
  float d3 = Cross(b - a, c - a), d4 = Cross(b - a, d - a);
  // Each segment's ends lie strictly on opposite sides of the other. The zero cases below catch
  // touching ends and collinear overlap.
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  if (d1 == 0 && OnSegment(a, c, d)) return true;
  if (d2 == 0 && OnSegment(b, c, d)) return true;
  if (d3 == 0 && OnSegment(c, a, b)) return true;
  if (d4 == 0 && OnSegment(d, a, b)) return true;
  return false;
}

bool Inside(const Vec2& p, const std::vector<Vec2>& poly) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const Vec2& a = poly[i];
    const Vec2& b = poly[j];
    // Counts edge crossings to the right of p; an odd number means inside. Comparing y with > on
    // both ends counts a shared vertex once and skips horizontal edges, which would divide by
    // zero.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

}  // namespace

std::vector<Vec2> Collider2D::WorldPoints() const {
  std::vector<Vec2> local;
  if (shape_ == Shape2D::Box) {
    Vec2 h = size * 0.5f;
    local = {{-h.x, -h.y}, {h.x, -h.y}, {h.x, h.y}, {-h.x, h.y}};
  } else {
    local = points;
  }
  float r = glm::radians(rotation);
  float c = std::cos(r), s = std::sin(r);
  for (Vec2& p : local) {
    // The offset is scaled and rotated with the shape: offset (1, 0), scale 2 and rotation 90 move
    // the centre to about (0, 2) from position.
    Vec2 q = (p + offset) * scale;
    p = Vec2(c * q.x - s * q.y, s * q.x + c * q.y) + position;
  }
  return local;
}

bool Overlap2D(const std::vector<Vec2>& a, const std::vector<Vec2>& b) {
  // Also covers disabled colliders, whose outlines Step leaves empty.
  if (a.size() < 3 || b.size() < 3) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const Vec2& a0 = a[i];
    const Vec2& a1 = a[(i + 1) % a.size()];
    for (size_t j = 0; j < b.size(); ++j)
      if (SegmentsIntersect(a0, a1, b[j], b[(j + 1) % b.size()])) return true;
  }
  // With no edges meeting, the outlines are either apart or one contains the other, so one vertex
  // of each is enough.
  return Inside(a[0], b) || Inside(b[0], a);
}

Collider2D* World2D::CreateBox(const Vec2& size, const Vec2& offset) {
  auto c = std::make_unique<Collider2D>();
  c->id_ = nextId_++;
  c->shape_ = Shape2D::Box;
  c->size = size;
  c->offset = offset;
  list_.push_back(c.get());
  store_.push_back(std::move(c));
  return list_.back();
}

Collider2D* World2D::CreatePolygon(std::vector<Vec2> points, const Vec2& offset) {
  auto c = std::make_unique<Collider2D>();
  c->id_ = nextId_++;
  c->shape_ = Shape2D::Polygon;
  c->points = std::move(points);
  c->offset = offset;
  list_.push_back(c.get());
  store_.push_back(std::move(c));
  return list_.back();
}

void World2D::Destroy(Collider2D* c) {
  if (!c) return;
  // Forgetting the pairs means that no Exit follows for a destroyed collider. This must come
  // before the store_ erase, which frees c.
  for (auto it = inside_.begin(); it != inside_.end();) {
    if (it->first.first == c->id_ || it->first.second == c->id_) it = inside_.erase(it);
    else ++it;
  }
  list_.erase(std::remove(list_.begin(), list_.end(), c), list_.end());
  store_.erase(std::remove_if(store_.begin(), store_.end(), [&](auto& p) { return p.get() == c; }), store_.end());
}

void World2D::Step() {
  events_.clear();
  std::vector<std::vector<Vec2>> outlines(list_.size());
  for (size_t i = 0; i < list_.size(); ++i)
    if (list_[i]->enabled) outlines[i] = list_[i]->WorldPoints();
  std::vector<TriggerEvent2D> enters, stays, exits;
  std::map<std::pair<uint32_t, uint32_t>, bool> now;
  for (size_t i = 0; i < list_.size(); ++i) {
    for (size_t j = i + 1; j < list_.size(); ++j) {
      Collider2D* a = list_[i];
      Collider2D* b = list_[j];
      if (!a->enabled || !b->enabled || !(a->isTrigger || b->isTrigger)) continue;
      if (!Overlap2D(outlines[i], outlines[j])) continue;
      // The smaller id goes first, so a pair has one key. If both are triggers, the one created
      // first is reported as the trigger.
      auto key = a->id_ < b->id_ ? std::make_pair(a->id_, b->id_) : std::make_pair(b->id_, a->id_);
      now[key] = true;
      Collider2D* trig = a->isTrigger ? a : b;
      Collider2D* other = trig == a ? b : a;
      (inside_.count(key) ? stays : enters).push_back({inside_.count(key) ? ContactPhase::Stay : ContactPhase::Enter, trig, other});
    }
  }
  // Pairs missing from this step have separated, or lost their enabled state or last trigger.
  for (auto& [key, v] : inside_) {
    if (now.count(key)) continue;
    Collider2D* a = nullptr;
    Collider2D* b = nullptr;
    for (Collider2D* c : list_) {
      if (c->id_ == key.first) a = c;
      if (c->id_ == key.second) b = c;
    }
    if (!a || !b) continue;
    Collider2D* trig = a->isTrigger ? a : b;
    exits.push_back({ContactPhase::Exit, trig, trig == a ? b : a});
  }
  inside_ = std::move(now);
  // Exits come first, so leaving one trigger is reported before entering the next.
  events_ = std::move(exits);
  events_.insert(events_.end(), enters.begin(), enters.end());
  events_.insert(events_.end(), stays.begin(), stays.end());
}

}  // namespace tr::phys

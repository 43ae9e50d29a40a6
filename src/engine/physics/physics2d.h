#pragma once
// A small 2D collider layer: boxes and polygons in a plane, tested for overlap
// once per step. It reports trigger enter, stay and exit; it has no dynamics.
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/physics/physics_world.h"

namespace tr::phys {

using Vec2 = glm::vec2;

enum class Shape2D { Box, Polygon };

class Collider2D {
 public:
  uint32_t id() const { return id_; }
  Shape2D shape() const { return shape_; }
  bool enabled = true;
  bool isTrigger = false;
  // Placement in the plane: scale, then rotation (degrees, counter-clockwise), then position.
  Vec2 position{0.0f};
  float rotation = 0.0f;
  Vec2 scale{1.0f};
  Vec2 offset{0.0f};  // shape offset in local space
  Vec2 size{1.0f};    // box
  std::vector<Vec2> points;  // polygon, in order (convex or not, without self-crossings)
  void* userData = nullptr;
  // The outline in the plane.
  std::vector<Vec2> WorldPoints() const;

 private:
  friend class World2D;
  uint32_t id_ = 0;
  Shape2D shape_ = Shape2D::Box;
};

struct TriggerEvent2D {
  ContactPhase phase;
  Collider2D* trigger;
  Collider2D* other;
};

// True when the two outlines overlap (touching counts).
bool Overlap2D(const std::vector<Vec2>& a, const std::vector<Vec2>& b);

class World2D {
 public:
  Collider2D* CreateBox(const Vec2& size, const Vec2& offset = Vec2(0.0f));
  Collider2D* CreatePolygon(std::vector<Vec2> points, const Vec2& offset = Vec2(0.0f));
  void Destroy(Collider2D* c);
  // Tests every pair with a trigger among its enabled colliders; events in collider-id order.
  void Step();
  const std::vector<TriggerEvent2D>& triggerEvents() const { return events_; }
  const std::vector<Collider2D*>& colliders() const { return list_; }

 private:
  uint32_t nextId_ = 1;
  std::vector<std::unique_ptr<Collider2D>> store_;
  std::vector<Collider2D*> list_;
  std::map<std::pair<uint32_t, uint32_t>, bool> inside_;
  std::vector<TriggerEvent2D> events_;
};

}  // namespace tr::phys

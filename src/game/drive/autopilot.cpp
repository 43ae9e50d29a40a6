// The autopilot's planning (roads, yard arcs round obstacles, speeds) and its
// driving (pure pursuit on the rear axle, speed by throttle and brake).
#include "game/drive/autopilot.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <queue>
#include <sstream>

#include "game/drive/play_controller.h"
#include "game/drive/vehicles_handler.h"
#include "game/state/game_controller.h"
#include "game/world/trailer.h"
#include "platform/physics.h"
#include "platform/vehicle.h"

namespace tr {

// Drives the jeep by itself through one leg of a run: to the trailer, the cargo zone or the finish
// bay. Begin sets the leg's limits and has one of the Plan functions fill way_ with waypoints,
// whose speeds SetSpeeds then lowers for bends and braking. From there FixedUpdate moves index_
// along way_ and writes the car's steering, throttle and brake until Arrived holds or Fail records
// a reason. Scene objects are looked up afresh by Find, while the road network is read once and
// shared.
TR_REFLECT(Autopilot) {
  t.field("TopSpeed", &Autopilot::TopSpeed);
  t.field("LateralAcceleration", &Autopilot::LateralAcceleration);
  t.field("Braking", &Autopilot::Braking);
  t.field("Trace", &Autopilot::Trace);
}

namespace {

constexpr float kPi = 3.14159265358979f;
// Other numbers count in this unit: 8 waypoints are 4 m in SetSpeeds, and Begin and FixedUpdate
// turn waypoint counts into metres with it.
constexpr float kStep = 0.5f;  // metres between waypoints

// ---------------------------------------------------------------- the road network

struct Road {
  // The names of the nodes at the two ends; points run from a to b, so a trip from b has to
  // reverse them.
  std::string a, b;
  // Taken from the file, not measured from points; the route search adds up these values.
  float length = 0;
  std::vector<Vec3> points;  // x, z, height
};
// In these Vec3 values y is the world's z and z is the height, so they must not go through Flat,
// which expects world positions.
struct RoadNet {
  std::map<std::string, Vec3> nodes;  // x, z, height
  std::vector<Road> roads;
  std::vector<Vec2> fords, mud;
  std::string error;
};

// Reads the file on the first call and keeps the result for the rest of the run, a failure
// included: error is then non-empty and Begin refuses to start. The references and Road pointers
// handed out stay valid because the net is never changed afterwards.
const RoadNet& Roads() {
  static const RoadNet net = [] {
    RoadNet n;
    const std::string path = App::contentPath() + "/terrain/WorldRoads.json";
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Parses without exceptions and allows comments in the file; bad JSON comes back as a
    // discarded value, which the next test catches together with a file that did not open.
    Json doc = Json::parse(text.str(), nullptr, false, true);
    if (!in || doc.is_discarded() || !doc.is_object() || !doc.contains("nodes") || !doc.contains("edges")) {
      n.error = "no usable road data in " + path;
      return n;
    }
    auto xz = [](const Json& j) { return j.is_array() && j.size() >= 2 && j[0].is_number() && j[1].is_number(); };
    // A node without a numeric position is skipped. A repeated name keeps the last position read,
    // and a missing height counts as 0.
    for (const Json& node : doc["nodes"])
      if (node.is_object() && node.contains("at") && xz(node["at"]))
        n.nodes[node.value("name", "")] = Vec3(node["at"][0].get<float>(), node["at"][1].get<float>(), node.value("height", 0.0f));
    for (const Json& e : doc["edges"]) {
      if (!e.is_object() || !e.contains("points")) continue;
      Road r{e.value("a", ""), e.value("b", ""), e.value("length", 0.0f), {}};
      for (const Json& p : e["points"])
        if (xz(p)) r.points.emplace_back(p[0].get<float>(), p[1].get<float>(), p.size() > 2 && p[2].is_number() ? p[2].get<float>() : 0.0f);
      // A road needs two points and two known end nodes, so the route search can rely on both
      // names and on a non-empty point list.
      if (r.points.size() >= 2 && n.nodes.count(r.a) && n.nodes.count(r.b)) n.roads.push_back(std::move(r));
    }
    // Both lists are optional, as they do no more than slow the rig down in PlanFinish.
    for (const char* kind : {"fords", "mud"})
      if (doc.contains(kind) && doc[kind].is_array())
        for (const Json& f : doc[kind])
          if (f.is_object() && f.contains("at") && xz(f["at"]))
            (std::string(kind) == "fords" ? n.fords : n.mud).emplace_back(f["at"][0].get<float>(), f["at"][1].get<float>());
    if (n.roads.empty()) n.error = "no roads in " + path;
    return n;
  }();
  return net;
}

// The shortest way over the roads from one node to another, as x, z, height points.
std::vector<Vec3> RoadRoute(const std::string& from, const std::string& to) {
  const RoadNet& net = Roads();
  std::map<std::string, float> dist;
  std::map<std::string, std::pair<std::string, const Road*>> prev;
  using Item = std::pair<float, std::string>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
  dist[from] = 0;
  open.push({0, from});
  while (!open.empty()) {
    auto [d, u] = open.top();
    open.pop();
    // A node is pushed again whenever a shorter way to it turns up; the older, longer entry is
    // dropped here when it surfaces.
    if (d > dist[u]) continue;
    for (const Road& r : net.roads) {
      if (r.a != u && r.b != u) continue;
      const std::string& v = r.a == u ? r.b : r.a;
      if (!dist.count(v) || d + r.length < dist[v]) {
        dist[v] = d + r.length;
        prev[v] = {u, &r};
        open.push({dist[v], v});
      }
    }
  }
  std::vector<Vec3> out;
  if (!dist.count(to)) return out;
  // Walks back from the goal, putting each road in front of what is already there. For A to B to
  // C, the points of B-C go in first; their first point, B, is then removed because A-B ends with
  // it.
  for (std::string v = to; v != from;) {
    auto [u, r] = prev[v];
    std::vector<Vec3> pts = r->points;
    if (r->a != u) std::reverse(pts.begin(), pts.end());
    if (!out.empty()) out.erase(out.begin());
    out.insert(out.begin(), pts.begin(), pts.end());
    v = u;
  }
  return out;
}

// ---------------------------------------------------------------- plane geometry
// Poses on the ground plane (x, z) with the heading as an angle: forward is
// (cos h, sin h), so a left turn raises it.

struct Pose {
  Vec2 p;
  float h = 0;
};

// Brings an angle into the range from 0 up to a full turn, since fmod keeps the sign: -1 becomes
// about 5.28. Arc lengths in a Word need this, as a turn cannot have a negative length.
float Mod2Pi(float a) {
  a = std::fmod(a, 2 * kPi);
  return a < 0 ? a + 2 * kPi : a;
}
Vec2 Flat(const Vec3& v) { return Vec2(v.x, v.z); }
float HeadingOf(const Vec3& forward) { return std::atan2(forward.z, forward.x); }
Vec2 Dir(float h) { return Vec2(std::cos(h), std::sin(h)); }

// A solid box seen from above.
struct Block {
  Vec2 centre, axisX, axisZ, half;
  // Measures the point along the box's own two axes, so a rotated box needs no special case. The
  // margin widens both half sizes, which leaves the corners square.
  bool Hits(Vec2 p, float margin) const {
    Vec2 d = p - centre;
    return std::fabs(glm::dot(d, axisX)) < half.x + margin && std::fabs(glm::dot(d, axisZ)) < half.y + margin;
  }
};

// Adds the collider's outline to out and tells whether it did. Boxes too far from near are left
// out.
bool AddBlock(const BoxCollider* b, Vec2 near, float radius, std::vector<Block>* out) {
  Transform& t = b->transform();
  const Vec3 c = t.TransformPoint(b->center);
  const Vec3 s = b->size * t.lossyScale();
  if (glm::length(Flat(c) - near) > radius + std::max(s.x, s.z)) return false;
  Vec2 ax = Flat(t.right()), az = Flat(t.forward());
  // A box tipped so far that one of these axes points straight up or down has no direction on the
  // ground to normalize, so it is left out.
  if (glm::length(ax) < 1e-3f || glm::length(az) < 1e-3f) return false;
  // A mirrored object has a negative scale; the absolute value keeps the half sizes positive,
  // without which Hits could not match.
  out->push_back({Flat(c), glm::normalize(ax), glm::normalize(az), Vec2(std::fabs(s.x), std::fabs(s.z)) * 0.5f});
  return true;
}

// Takes enabled, non-trigger box colliders on the Obstacles layer. Other collider shapes and
// layers do not count as obstacles for the planner.
std::vector<Block> SolidBlocks(Vec2 near, float radius) {
  std::vector<Block> out;
  const int obstacles = LayerFromName("Obstacles");
  for (BoxCollider* b : FindObjectsOfType<BoxCollider>())
    if (!b->isTrigger && b->enabled() && b->gameObject()->layer() == obstacles) AddBlock(b, near, radius, &out);
  return out;
}

// Dubins paths: the shortest ways between two poses by arcs of one radius and a straight.
enum class Turn { L, S, R };
// One candidate path: three pieces in order, each a left arc, a straight or a right arc. For an
// arc the length in radii is also its angle in radians.
struct Word {
  Turn k[3];
  float len[3];  // in radii
  float Total() const { return len[0] + len[1] + len[2]; }
};

// Works in units of the radius, with both headings measured from the line joining the poses. Each
// of the six words is added if its geometry exists. With equal headings along that line, 20 m
// apart and r = 10, dd is 2 and the first word gets p2 = 4: no arcs and a straight of 2 radii, the
// full 20 m.
std::vector<Word> DubinsWords(const Pose& a, const Pose& b, float r) {
  const Vec2 d = (b.p - a.p) / r;
  const float dd = glm::length(d), th = std::atan2(d.y, d.x);
  const float al = Mod2Pi(a.h - th), be = Mod2Pi(b.h - th);
  const float sa = std::sin(al), sb = std::sin(be), ca = std::cos(al), cb = std::cos(be), cab = std::cos(al - be);
  std::vector<Word> w;
  float p2 = 2 + dd * dd - 2 * cab + 2 * dd * (sa - sb);
  // A negative square means that this pair of circles has no such tangent, so the word is left
  // out.
  if (p2 >= 0) {
    float t1 = std::atan2(cb - ca, dd + sa - sb);
    w.push_back({{Turn::L, Turn::S, Turn::L}, {Mod2Pi(-al + t1), std::sqrt(p2), Mod2Pi(be - t1)}});
  }
  p2 = 2 + dd * dd - 2 * cab + 2 * dd * (sb - sa);
  if (p2 >= 0) {
    float t1 = std::atan2(ca - cb, dd - sa + sb);
    w.push_back({{Turn::R, Turn::S, Turn::R}, {Mod2Pi(al - t1), std::sqrt(p2), Mod2Pi(-be + t1)}});
  }
  p2 = -2 + dd * dd + 2 * cab + 2 * dd * (sa + sb);
  if (p2 >= 0) {
    float p = std::sqrt(p2);
    float t2 = std::atan2(-ca - cb, dd + sa + sb) - std::atan2(-2.0f, p);
    w.push_back({{Turn::L, Turn::S, Turn::R}, {Mod2Pi(-al + t2), p, Mod2Pi(-be + t2)}});
  }
  p2 = -2 + dd * dd + 2 * cab - 2 * dd * (sa + sb);
  if (p2 >= 0) {
    float p = std::sqrt(p2);
    float t2 = std::atan2(ca + cb, dd - sa - sb) - std::atan2(2.0f, p);
    w.push_back({{Turn::R, Turn::S, Turn::L}, {Mod2Pi(al - t2), p, Mod2Pi(be - t2)}});
  }
  float c = (6 - dd * dd + 2 * cab + 2 * dd * (sa - sb)) / 8;
  // The three-arc words need a middle circle touching both outer ones; with the circles too far
  // apart the cosine leaves the range -1 to 1 and acos has no answer.
  if (std::fabs(c) <= 1) {
    float p = Mod2Pi(2 * kPi - std::acos(c));
    float t = Mod2Pi(al - std::atan2(ca - cb, dd - sa + sb) + p / 2);
    w.push_back({{Turn::R, Turn::L, Turn::R}, {t, p, Mod2Pi(al - be - t + p)}});
  }
  c = (6 - dd * dd + 2 * cab + 2 * dd * (sb - sa)) / 8;
  if (std::fabs(c) <= 1) {
    float p = Mod2Pi(2 * kPi - std::acos(c));
    float t = Mod2Pi(-al - std::atan2(ca - cb, dd + sa - sb) + p / 2);
    w.push_back({{Turn::L, Turn::R, Turn::L}, {t, p, Mod2Pi(be - al - t + p)}});
  }
  // Callers try the words in order and stop at the first clear one, so the shortest has to come
  // first.
  std::sort(w.begin(), w.end(), [](const Word& x, const Word& y) { return x.Total() < y.Total(); });
  return w;
}

// The word's path as points every kStep metres; empty when it misses the goal.
std::vector<Vec2> Trace(const Pose& a, const Pose& b, float r, const Word& w) {
  std::vector<Vec2> out{a.p};
  Pose q = a;
  const float ds = 0.05f;
  float since = 0;
  for (int s = 0; s < 3; ++s) {
    const int n = static_cast<int>(std::ceil(w.len[s] * r / ds));
    const float step = n ? w.len[s] * r / static_cast<float>(n) : 0.0f;
    for (int i = 0; i < n; ++i) {
      const float turn = w.k[s] == Turn::L ? step / r : w.k[s] == Turn::R ? -step / r : 0.0f;
      // Half the turn goes before the move and half after it, so each small step runs along the
      // chord of its arc and the error does not build up to one side.
      q.h += turn * 0.5f;
      q.p += Dir(q.h) * step;
      q.h += turn * 0.5f;
      since += step;
      if (since >= kStep - 1e-4f) {
        out.push_back(q.p);
        since = 0;
      }
    }
  }
  // Accepts an end within 0.5 m and 0.05 rad, about 3 degrees. The remainder makes headings a full
  // turn apart count as equal.
  if (glm::length(q.p - b.p) > 0.5f || std::fabs(std::remainder(q.h - b.h, 2 * kPi)) > 0.05f) return {};
  // Ends exactly on the goal so that the next stretch joins without a gap; this last interval may
  // therefore be shorter than kStep.
  if (glm::length(out.back() - b.p) > 1e-3f) out.push_back(b.p);
  return out;
}

// Where a yard manoeuvre may go: clear of solid boxes by `margin` and within `keep` of a centre.
struct Yard {
  std::vector<Block> blocks;
  std::vector<std::pair<Vec2, float>> keep;  // centre, radius
  float margin = 2.0f;
  // A point has to lie in at least one keep circle, or anywhere if there are none. The path is
  // tested as bare points, so margin has to stand for the width of the vehicle.
  bool Clear(const std::vector<Vec2>& path) const {
    for (const Vec2& p : path) {
      bool inside = keep.empty();
      for (const auto& [c, r] : keep) inside = inside || glm::length(p - c) <= r;
      if (!inside) return false;
      for (const Block& b : blocks)
        if (b.Hits(p, margin)) return false;
    }
    return true;
  }
};

float Length(const std::vector<Vec2>& p) {
  float l = 0;
  for (size_t i = 1; i < p.size(); ++i) l += glm::length(p[i] - p[i - 1]);
  return l;
}

// The shortest clear way from a to b: one Dubins path, or two through a pose
// on rings round the middle.
std::vector<Vec2> YardWay(const Pose& a, const Pose& b, float r, const Yard& yard) {
  // The words come shortest first, so the first clear one is the answer and the search through a
  // middle pose is skipped.
  for (const Word& w : DubinsWords(a, b, r)) {
    std::vector<Vec2> p = Trace(a, b, r, w);
    if (!p.empty() && yard.Clear(p)) return p;
  }
  // From here to the end empty means that no way has been found, and that is what the caller gets
  // if the rings fail too.
  std::vector<Vec2> best;
  float bestLength = std::numeric_limits<float>::max();
  const Vec2 mid = (a.p + b.p) * 0.5f;
  for (float ring : {10.0f, 18.0f, 26.0f, 34.0f})
    for (int k = 0; k < 16; ++k) {
      const float ang = 2 * kPi * static_cast<float>(k) / 16;
      for (float side : {-1.0f, 1.0f}) {
        // The middle pose heads along the ring, one way round or the other. Four rings, 16 angles
        // and two sides give 128 poses to try.
        Pose via{mid + Dir(ang) * ring, ang + side * kPi / 2};
        std::vector<Vec2> first;
        for (const Word& w : DubinsWords(a, via, r)) {
          std::vector<Vec2> p = Trace(a, via, r, w);
          if (!p.empty() && yard.Clear(p)) {
            first = std::move(p);
            break;
          }
        }
        // The first half alone is already no shorter than the best whole way, so the second half
        // need not be searched.
        if (first.empty() || Length(first) >= bestLength) continue;
        for (const Word& w : DubinsWords(via, b, r)) {
          std::vector<Vec2> p = Trace(via, b, r, w);
          if (p.empty() || !yard.Clear(p)) continue;
          const float l = Length(first) + Length(p);
          if (l < bestLength) {
            bestLength = l;
            best = first;
            // The second half starts on the pose where the first one ends; skipping that point
            // avoids a duplicate waypoint.
            best.insert(best.end(), p.begin() + 1, p.end());
          }
          break;
        }
      }
    }
  return best;
}

// Points every kStep metres along a polyline.
std::vector<Vec3> Resample(const std::vector<Vec3>& line) {
  std::vector<Vec3> out;
  if (line.empty()) return out;
  out.push_back(line[0]);
  // Distance covered since the last point put out, carried across corners. On two 0.7 m pieces the
  // first point falls at 0.5 m, 0.2 m is carried, and the next falls 0.3 m into the second piece.
  float carry = 0;
  for (size_t i = 1; i < line.size(); ++i) {
    const Vec3 a = line[i - 1], b = line[i];
    const float l = glm::length(Vec2(b.x - a.x, b.y - a.y));
    float s = kStep - carry;
    while (s <= l) {
      out.push_back(a + (b - a) * (s / l));
      s += kStep;
    }
    carry = l - (s - kStep);
  }
  return out;
}

// ---------------------------------------------------------------- the scene's pieces

struct Scene {
  PlayController* play = nullptr;
  GamePlayVehiclesHandler* vehicles = nullptr;
  GameObject* jeep = nullptr;
  VehicleController* car = nullptr;
  TrailerScriptUpdated* trailer = nullptr;
};

Scene Find() {
  Scene s;
  s.play = FindObjectOfType<PlayController>();
  s.vehicles = FindObjectOfType<GamePlayVehiclesHandler>();
  s.jeep = s.vehicles ? s.vehicles->Vehicle.get() : nullptr;
  s.car = s.jeep ? s.jeep->GetComponent<VehicleController>() : nullptr;
  if (s.play && s.play->Trailer) s.trailer = s.play->Trailer->GetComponent<TrailerScriptUpdated>();
  return s;
}

// The jeep's rear and front axle midpoints (wheel colliders), in world space.
bool Axles(const VehicleController* car, Vec3* rear, Vec3* front) {
  if (!car->RearLeftWheelCollider || !car->RearRightWheelCollider || !car->FrontLeftWheelCollider || !car->FrontRightWheelCollider)
    return false;
  *rear = (car->RearLeftWheelCollider->transform().position() + car->RearRightWheelCollider->transform().position()) * 0.5f;
  *front = (car->FrontLeftWheelCollider->transform().position() + car->FrontRightWheelCollider->transform().position()) * 0.5f;
  return true;
}

// The pose that planning starts from, since the pursuit in FixedUpdate steers the rear axle.
// Without a full set of wheels the jeep's own position stands in; s.car must not be null.
Pose RearPose(const Scene& s) {
  Vec3 rear, front;
  if (!Axles(s.car, &rear, &front)) return {Flat(s.jeep->transform().position()), HeadingOf(s.jeep->transform().forward())};
  return {Flat(rear), HeadingOf(s.jeep->transform().forward())};
}

// The bay is the first active child of the group named after the destination. It is null until
// that group is shown, which PlanFinish reports as an error and Arrived uses to hold back the end
// of the trailer leg.
GameObject* ActiveFinishBay(const Scene& s) {
  if (!s.play || !s.play->FinishPoints) return nullptr;
  GameObject* group = s.play->FinishPoints->FindChild(GameController::DestinationLocation);
  if (!group || !group->activeInHierarchy()) return nullptr;
  for (Transform* b : group->transform().children())
    if (b->gameObject()->activeSelf()) return b->gameObject();
  return nullptr;
}

GameObject* CargoZone(const Scene& s) {
  if (!s.vehicles || !s.vehicles->SpawnPoint) return nullptr;
  for (Transform* c : s.vehicles->SpawnPoint->transform().children())
    if (c->gameObject()->CompareTag("SelectCargo") && c->gameObject()->activeInHierarchy()) return c->gameObject();
  return nullptr;
}

// Yard limits round a road node: points within 60 m of it, with boxes gathered out to 90 m so that
// those across the rim still count. An unknown location falls back to the world's origin.
Yard YardAt(const std::string& location, float margin) {
  Yard y;
  y.margin = margin;
  const RoadNet& net = Roads();
  auto it = net.nodes.find(location);
  Vec2 centre = it != net.nodes.end() ? Vec2(it->second.x, it->second.y) : Vec2(0);
  y.blocks = SolidBlocks(centre, 90);
  y.keep.push_back({centre, 60.0f});
  return y;
}

// Searches depth first, starting with the object itself, and returns the first match or null.
GameObject* TaggedBelow(GameObject* g, std::string_view tag) {
  if (g->CompareTag(tag)) return g;
  for (Transform* c : g->transform().children())
    if (GameObject* found = TaggedBelow(c->gameObject(), tag)) return found;
  return nullptr;
}

std::string Where(Vec2 p) {
  std::ostringstream o;
  o.precision(0);
  o << std::fixed << "(" << p.x << ", " << p.y << ")";
  return o.str();
}

}  // namespace

// An unknown name still returns a Leg, so the caller has to look at ok before using it.
Autopilot::Leg Autopilot::LegFromName(const std::string& name, bool* ok) {
  *ok = true;
  if (name == "trailer") return Leg::Trailer;
  if (name == "cargo") return Leg::Cargo;
  if (name == "finish") return Leg::Finish;
  *ok = false;
  return Leg::Trailer;
}

// Without a jeep or road data it returns before touching any state, so an earlier leg's result
// stays readable. A failure in planning comes after the reset and leaves the status at Failed.
bool Autopilot::Begin(Leg leg, std::string* error) {
  Scene s = Find();
  if (!s.play || !s.car) {
    *error = "autopilot: no jeep in a driving run";
    return false;
  }
  if (!Roads().error.empty()) {
    *error = "autopilot: " + Roads().error;
    return false;
  }
  leg_ = leg;
  way_.clear();
  index_ = 0;
  distance_ = drivingTime_ = pastEnd_ = integral_ = 0;
  stuckSince_ = 0;
  bestProgress_ = 0;
  switching_ = false;
  failure_.clear();
  const bool tough = GameController::ToughOrEasyMode == "Tough" && leg == Leg::Finish;
  // The limits, in km/h here, are set before planning because PlanFinish reads TopSpeed and
  // SetSpeeds reads the other two. The cap stays 6 below the car's own top speed: a maxspeed of 50
  // gives 44.
  TopSpeed = std::min(tough ? 28.0f : 60.0f, s.car->maxspeed - 6.0f);
  LateralAcceleration = tough ? 1.0f : 2.2f;
  Braking = tough ? 1.2f : 2.0f;
  if (leg == Leg::Finish)
    if (GameController* gc = GameController::Instance()) goldBeforeFinish_ = gc->GetTotalCash();
  bool planned = false;
  switch (leg) {
    case Leg::Trailer: planned = PlanTrailer(error); break;
    case Leg::Cargo: planned = PlanCargo(error); break;
    case Leg::Finish: planned = PlanFinish(error); break;
  }
  if (!planned) {
    status_ = Status::Failed;
    failure_ = *error;
    return false;
  }
  plannedLength_ = static_cast<float>(way_.size()) * kStep;
  // Allows 90 s plus the time the way takes at 2 m/s: 1200 waypoints make 600 m and a budget of
  // 390 s.
  timeBudget_ = 90.0f + plannedLength_ / 2.0f;
  // Remembers whether the leg began hitched, so that a missing trailer counts as lost on those
  // legs alone.
  hadTrailer_ = s.trailer && s.trailer->IsTrailerAttached;
  readInputBefore_ = s.car->readInput;
  s.car->readInput = false;
  s.car->canGoReverseNow = true;
  // The engine button, as a player presses it, unless the cockpit already shows the engine on (it runs a
  // moment after the press).
  if (!s.play->isEngineRunning) s.play->OnBtnClick("EngineStartOrStop");
  status_ = Arrived() ? Status::Arrived : Status::Driving;
  return true;
}

bool Autopilot::PlanTrailer(std::string* error) {
  Scene s = Find();
  if (!s.trailer) {
    *error = "autopilot: no trailer in the run";
    return false;
  }
  if (s.trailer->IsTrailerAttached) return true;
  auto* hitch = s.trailer->gameObject()->GetComponentInChildren<TrailerAttach>(true);
  GameObject* anchor = TaggedBelow(s.jeep, "Anchor");
  Vec3 rear, front;
  if (!hitch || !anchor || !Axles(s.car, &rear, &front)) {
    *error = "autopilot: no hitch on the trailer or no anchor on the jeep";
    return false;
  }
  // Backing up: the rear axle along the trailer's line, the anchor onto the hitch.
  const Vec2 h = Flat(hitch->transform().position());
  const Vec2 tf = glm::normalize(Flat(s.trailer->transform().forward()));
  // How far the anchor sits behind the rear axle along the jeep's own axis. The waypoints are for
  // the axle, so this offset turns a wanted anchor position into an axle position.
  const float anchorBehind = glm::dot(Flat(rear - anchor->transform().position()), glm::normalize(Flat(front - rear)));
  const Pose start = RearPose(s);
  // Ahead of the trailer and facing the same way, with the anchor 9 m in front of the hitch, ready
  // to back up in a straight line.
  const Pose lined{h + tf * (anchorBehind + 9.0f), std::atan2(tf.y, tf.x)};
  Yard yard = YardAt(GameController::StartingLocation, 1.8f);
  // The trailer's own boxes are added whatever their layer, so that the way round to its front
  // does not cut through it.
  for (BoxCollider* b : s.trailer->gameObject()->GetComponentsInChildren<BoxCollider>())
    if (!b->isTrigger) AddBlock(b, start.p, 100.0f, &yard.blocks);
  std::vector<Vec2> ahead = YardWay(start, lined, 7.5f, yard);
  if (ahead.empty()) {
    *error = "autopilot: no clear way in the " + GameController::StartingLocation + " yard to the trailer";
    return false;
  }
  for (const Vec2& p : ahead) way_.push_back({p, 3.5f, 1});
  // Reverse waypoints along the trailer's line, with the anchor going from 8.5 m in front of the
  // hitch to 1.5 m past it. Aiming past it keeps the jeep moving until the trailer attaches.
  for (float d = 9.0f - kStep; d >= -1.5f; d -= kStep) way_.push_back({h + tf * (anchorBehind + d), 0.8f, -1});
  SetSpeeds(0);
  return true;
}

bool Autopilot::PlanCargo(std::string* error) {
  Scene s = Find();
  GameObject* zone = CargoZone(s);
  if (!zone) {
    *error = "autopilot: no cargo-selection zone waiting in this run";
    return false;
  }
  const Vec2 z = Flat(zone->transform().position());
  const Pose start = RearPose(s);
  const Yard yard = YardAt(GameController::StartingLocation, 2.6f);
  // Into the zone along the yard's axes, whichever way is shortest and clear.
  const Vec2 f = glm::normalize(Flat(s.vehicles->SpawnPoint->transform().forward()));
  std::vector<Vec2> best;
  float bestLength = std::numeric_limits<float>::max();
  // Tries the spawn point's forward axis, its opposite and the two directions square to them, and
  // keeps the shortest approach that is clear.
  for (Vec2 d : {f, -f, Vec2(f.y, -f.x), Vec2(-f.y, f.x)}) {
    const Pose in{z - d * 14.0f, std::atan2(d.y, d.x)};
    std::vector<Vec2> p = YardWay(start, in, 10.0f, yard);
    if (p.empty()) continue;
    // A straight run-in from 14 m before the zone's centre: k = 14 is the centre, and the last
    // point lies 2 m beyond it.
    for (float k = kStep; k <= 16.0f; k += kStep) p.push_back(in.p + d * k);
    // YardWay has checked the way up to the run-in only. The last 32 points are the 16 m just
    // added at 0.5 m each, so they are checked here.
    if (!yard.Clear(std::vector<Vec2>(p.end() - 32, p.end()))) continue;
    if (Length(p) < bestLength) {
      bestLength = Length(p);
      best = std::move(p);
    }
  }
  if (best.empty()) {
    *error = "autopilot: no clear way in the " + GameController::StartingLocation + " yard to the cargo zone";
    return false;
  }
  // The load appears on the bed as the rig rolls into the zone, and the rig
  // stops there: it comes in at a walking pace, so the stop does not throw it.
  for (const Vec2& p : best) way_.push_back({p, glm::length(p - z) < 14.0f ? 1.2f : 3.0f, 1});
  SetSpeeds(0);
  return true;
}

bool Autopilot::PlanFinish(std::string* error) {
  Scene s = Find();
  GameObject* bay = ActiveFinishBay(s);
  if (!bay) {
    *error = "autopilot: no finish bay shown (is the trailer hitched?)";
    return false;
  }
  const std::string& from = GameController::StartingLocation;
  const std::string& to = GameController::DestinationLocation;
  std::vector<Vec3> road = RoadRoute(from, to);
  if (road.size() < 2) {
    *error = "autopilot: no road from " + from + " to " + to;
    return false;
  }
  const Vec3 a = Roads().nodes.at(from), b = Roads().nodes.at(to);
  // Leave the start's yard and join the destination's where the road crosses their rims.
  size_t out = 0, in = road.size() - 1;
  while (out + 1 < road.size() && glm::length(Vec2(road[out].x - a.x, road[out].y - a.y)) < 46.0f) ++out;
  while (in > out + 1 && glm::length(Vec2(road[in].x - b.x, road[in].y - b.y)) < 46.0f) --in;
  // Even spacing matters here: SetSpeeds and the grade below count waypoints as distance, which
  // the file's own points would not allow.
  std::vector<Vec3> mid = Resample(std::vector<Vec3>(road.begin() + static_cast<long>(out), road.begin() + static_cast<long>(in) + 1));
  if (mid.size() < 4) {
    *error = "autopilot: the road from " + from + " to " + to + " is too short to drive";
    return false;
  }
  // Takes the heading from up to two points on either side, which evens out a corner in the road.
  // At the ends the indices are clamped; the check for four points above keeps the difference from
  // being zero.
  auto poseAt = [&](size_t i) {
    const Vec3 d = mid[std::min(i + 2, mid.size() - 1)] - mid[i >= 2 ? i - 2 : 0];
    return Pose{Vec2(mid[i].x, mid[i].y), std::atan2(d.y, d.x)};
  };
  const Pose start = RearPose(s);
  std::vector<Vec2> leave = YardWay(start, poseAt(0), 10.0f, YardAt(from, 2.6f));
  if (leave.empty()) {
    *error = "autopilot: no clear way out of the " + from + " yard";
    return false;
  }
  const Vec2 bf = glm::normalize(Flat(bay->transform().forward()));
  const Vec2 bc = Flat(bay->transform().position());
  // Lined up 20 m before the bay and facing along its forward axis; the straight added at the end
  // runs 24 m from here, 4 m past the bay's centre.
  const Pose lined{bc - bf * 20.0f, std::atan2(bf.y, bf.x)};
  const Yard destination = YardAt(to, 2.6f);
  std::vector<Vec2> enter = YardWay(poseAt(mid.size() - 1), lined, 10.0f, destination);
  if (enter.empty()) {
    *error = "autopilot: no clear way in the " + to + " yard to its finish bay";
    return false;
  }
  for (const Vec2& p : leave) way_.push_back({p, 3.5f, 1});
  const RoadNet& net = Roads();
  const float top = TopSpeed / 3.6f;
  // Starts at 1 because the way out of the yard already ends on point 0; the way into the other
  // yard skips its first point for the same reason.
  for (size_t i = 1; i < mid.size(); ++i) {
    const Vec2 p(mid[i].x, mid[i].y);
    float v = top;
    // Grades: slower downhill, a little slower up the steepest.
    const size_t j = std::min(i + 10, mid.size() - 1);
    // Rise over run across the next 5 m, less near the end; z is the height here. The small added
    // term avoids dividing by zero at the last point.
    const float grade = (mid[j].z - mid[i].z) / (static_cast<float>(j - i) * kStep + 1e-3f);
    // Downhill slower; uphill as fast as the jeep goes, for the run-up.
    if (grade < 0) v = std::min(v, std::max(5.0f, top * (1.0f + 3.5f * grade)));
    for (const Vec2& f : net.fords)
      if (glm::length(p - f) < 30.0f) v = std::min(v, 2.5f);
    for (const Vec2& m : net.mud)
      if (glm::length(p - m) < 22.0f) v = std::min(v, 4.5f);
    way_.push_back({p, v, 1, grade});
  }
  for (size_t i = 1; i < enter.size(); ++i) way_.push_back({enter[i], 3.5f, 1});
  for (float k = kStep; k <= 24.0f; k += kStep) way_.push_back({lined.p + bf * k, 2.5f, 1});
  SetSpeeds(0);
  return true;
}

// Bends and stops ahead lower the speed along the way; braking reaches each in time.
void Autopilot::SetSpeeds(size_t from) {
  const float careful = GameController::ToughOrEasyMode == "Tough" && leg_ == Leg::Finish ? 0.8f : 1.0f;
  for (size_t i = from; i < way_.size(); ++i) {
    way_[i].speed *= careful;
    const size_t k = 8;  // 4 m either side
    // Points whose neighbours lie beyond an end, or in a run of the other gear, are left alone, as
    // a reversal would look like a very sharp bend.
    if (i >= k && i + k < way_.size() && way_[i - k].direction == way_[i + k].direction) {
      const Vec2 a = way_[i].at - way_[i - k].at, b = way_[i + k].at - way_[i].at;
      const float turn = std::fabs(std::atan2(a.x * b.y - a.y * b.x, glm::dot(a, b)));
      // Turn angle over the mean length of the two chords, that is 1 / radius. On a 40 m bend this
      // is 0.025, and with a LateralAcceleration of 2.2 the limit is sqrt(88), about 9.4 m/s.
      const float curvature = turn / (glm::length(a) + glm::length(b) + 1e-3f) * 2.0f;
      if (curvature > 1e-4f) way_[i].speed = std::min(way_[i].speed, std::max(2.0f, std::sqrt(LateralAcceleration / curvature)));
    }
  }
  // Standstill at each change of gear and at the end.
  for (size_t i = from; i + 1 < way_.size(); ++i)
    if (way_[i].direction != way_[i + 1].direction) way_[i].speed = 0.8f;
  // Runs from the end backwards so that each limit builds on the one after it, by v² = u² + 2as.
  // Before a point at 3.5 m/s on the flat with Braking 2, the speed may be sqrt(12.25 + 2), about
  // 3.8 m/s.
  for (size_t i = way_.size(); i-- > from + 1;) {
    // The rig stops at a change of gear, so the speed after it puts no limit on the run before.
    if (way_[i - 1].direction != way_[i].direction) continue;
    // Uphill the grade slows the rig too.
    const float slowing = std::max(0.5f, Braking + 9.81f * way_[i - 1].grade);
    way_[i - 1].speed = std::min(way_[i - 1].speed, std::sqrt(way_[i].speed * way_[i].speed + 2 * slowing * kStep));
  }
}

// Judged by the state of the game, not by the position on the way, so a leg can end before its
// last waypoint is reached.
bool Autopilot::Arrived() const {
  Scene s = Find();
  switch (leg_) {
    // Hitched, and the run has shown the route and the finish for it.
    case Leg::Trailer:
      return s.trailer && s.trailer->IsTrailerAttached && ActiveFinishBay(s);
    case Leg::Cargo: return s.play && s.play->JobCargoSelectionPanel && s.play->JobCargoSelectionPanel->activeInHierarchy();
    case Leg::Finish: return s.play && s.play->ParkingImage && s.play->ParkingImage->gameObject()->activeInHierarchy() &&
                             s.play->ParkingImage->enabled();
  }
  return false;
}

// Keeps the reason, brakes and returns nothing, which lets FixedUpdate leave with "return
// Fail(...)".
void Autopilot::Fail(const std::string& why) {
  status_ = Status::Failed;
  failure_ = why;
  Hold();
}

void Autopilot::Hold() {
  Scene s = Find();
  if (!s.car) return;
  s.car->throttleInput = 0;
  s.car->steerInput = 0;
  s.car->brakeInput = 1;
}

// Arrival is also looked for once a frame, so the jeep brakes without waiting for the next physics
// step.
void Autopilot::Update() {
  if (status_ == Status::Driving && Arrived()) {
    status_ = Status::Arrived;
    Hold();
  }
}

void Autopilot::FixedUpdate() {
  if (status_ != Status::Driving) {
    // After an arrival or a failure the brake is renewed at each physics step. While Idle the
    // controls are left alone.
    if (status_ != Status::Idle) Hold();
    return;
  }
  if (Arrived()) {
    status_ = Status::Arrived;
    Hold();
    return;
  }
  Scene s = Find();
  if (!s.car || !s.car->rigid()) return Fail("the jeep is gone");
  VehicleController& car = *s.car;
  // Set again at each step, so that the player's input stays off even if something has turned it
  // on since Begin.
  car.readInput = false;
  const float dt = Time::fixedDeltaTime();
  Transform& t = s.jeep->transform();
  const Vec3 pos = t.position();
  const Vec2 at = Flat(pos);
  // The cockpit's pop-ups that stop a player: a fuel station's is closed; an empty tank ends the leg.
  if (s.play->FuelPopUp && s.play->FuelPopUp->activeInHierarchy()) {
    if (car.fuel <= 0) return Fail("out of fuel at " + Where(at));
    s.play->OnBtnClick("CloseFuelPopUp");
  }
  if (GameController* gc = GameController::Instance(); gc && gc->IsGameOver) return Fail("the cargo was lost at " + Where(at));
  // The up vector's height is the cosine of the tilt, so 0.45 means leaning by more than about 63
  // degrees.
  if (t.up().y < 0.45f) return Fail("rolled over at " + Where(at));
  for (TerrainCollider* ground : FindObjectsOfType<TerrainCollider>()) {
    const float h = ground->SampleHeight(pos.x, pos.z);
    // A terrain that gives no height here answers NaN and is passed over; the 2 m leave room for
    // dips and a settling suspension.
    if (!std::isnan(h) && pos.y < h - 2.0f) return Fail("fell below the terrain at " + Where(at));
  }
  if (hadTrailer_ && s.trailer && !s.trailer->IsTrailerAttached) return Fail("the trailer came loose at " + Where(at));
  if (car.fuel <= 0) return Fail("out of fuel at " + Where(at));
  // Counts the waits for the engine and for gear changes too, so these also use up the time
  // budget.
  drivingTime_ += dt;
  distance_ += std::fabs(car.speed) / 3.6f * dt;
  if (drivingTime_ > timeBudget_) return Fail("out of time after " + std::to_string(static_cast<int>(drivingTime_)) + " s at " + Where(at));
  // Brakes until the engine runs. The button is pressed only while the cockpit shows the engine
  // off, because the same button also stops it.
  if (!car.engineRunning()) {
    car.throttleInput = 0;
    car.brakeInput = 1;
    if (!s.play->isEngineRunning) s.play->OnBtnClick("EngineStartOrStop");
    return;
  }

  Vec3 rear3, front3;
  if (!Axles(&car, &rear3, &front3)) return Fail("the jeep has no wheels");
  const Vec2 rear = Flat(rear3);
  // The floor keeps the steering formula from getting a wheelbase near zero.
  const float wheelbase = std::max(1.5f, glm::length(Flat(front3 - rear3)));
  // Progress: the nearest waypoint ahead within this run of one gear.
  const int dir = way_[index_].direction;
  size_t runEnd = index_;
  while (runEnd + 1 < way_.size() && way_[runEnd + 1].direction == dir) ++runEnd;
  size_t best = index_;
  float bestD = glm::length(way_[index_].at - rear);
  // Looks at most 80 waypoints, 40 m, ahead and never back, so index_ cannot jump to a later part
  // of the way that passes close by, nor into the next gear's run.
  for (size_t j = index_; j <= std::min(runEnd, index_ + 80); ++j) {
    const float d = glm::length(way_[j].at - rear);
    if (d < bestD) {
      bestD = d;
      best = j;
    }
  }
  index_ = best;
  if (bestD > 9.0f) return Fail("off the way by " + std::to_string(static_cast<int>(bestD)) + " m at " + Where(at));
  const float progress = static_cast<float>(index_) * kStep;
  // Progress counts once it beats the best so far by more than 1 m, so rocking on the spot does
  // not reset the 15 s limit.
  if (progress > bestProgress_ + 1.0f) {
    bestProgress_ = progress;
    stuckSince_ = drivingTime_;
  } else if (drivingTime_ - stuckSince_ > 15.0f) {
    const float grade = t.forward().y * 100.0f;
    return Fail("stuck at " + Where(at) + " (" + std::to_string(static_cast<int>(grade)) + "% grade, " +
                std::to_string(static_cast<int>(car.speed)) + " km/h)");
  }
  const Vec3 vel = car.rigid()->velocity();
  const float along = glm::dot(vel, t.forward());  // m/s, + forward
  // At the end of a run of one gear: stop, then change gear or creep on.
  const bool atRunEnd = glm::length(way_[runEnd].at - rear) < 0.7f || (index_ == runEnd);
  // Between two runs the jeep has to stand nearly still before index_ moves on and the gear
  // changes. At the end of the last run this is skipped and the jeep creeps on.
  if (atRunEnd && runEnd + 1 < way_.size()) {
    car.throttleInput = 0;
    car.brakeInput = 1;
    car.steerInput = 0;
    if (std::fabs(along) < 0.15f) {
      index_ = runEnd + 1;
      car.SetDirection(way_[index_].direction);
    }
    return;
  }
  // The car may be in the other gear when a leg starts; it is braked almost to a stop before the
  // direction is set.
  if (car.direction() != dir) {
    car.throttleInput = 0;
    car.brakeInput = 1;
    if (std::fabs(along) < 0.3f) car.SetDirection(dir);
    return;
  }
  // The last waypoint alone is no success: the game gets 8 s to show the arrival before the leg
  // fails.
  if (index_ == runEnd) {
    pastEnd_ += dt;
    if (pastEnd_ > 8.0f) return Fail("reached the end of the way at " + Where(at) + " without arriving");
  }

  // Steering: pure pursuit on the rear axle.
  const float kmh = std::fabs(along) * 3.6f;
  // The faster the jeep goes, the farther ahead it aims, which calms the steering: at 10 m/s it
  // looks 8 m ahead, below about 2.2 m/s the minimum of 4.5 m. Reversing uses a short fixed
  // distance to hold the line closely.
  const float look = dir > 0 ? std::clamp(3.5f + 0.45f * std::fabs(along), 4.5f, 16.0f) : 3.0f;
  Vec2 target = way_[runEnd].at;
  float walked = 0;
  bool found = false;
  for (size_t j = index_; j < runEnd; ++j) {
    walked += glm::length(way_[j + 1].at - way_[j].at);
    if (walked >= look) {
      target = way_[j + 1].at;
      found = true;
      break;
    }
  }
  // With less than the look distance left, the target slides past the run's end along its last
  // piece. A target left at the end would come too close and swing the steering.
  if (!found && runEnd > 0) {
    const Vec2 d = way_[runEnd].at - way_[runEnd - 1].at;
    if (glm::length(d) > 1e-4f) target = way_[runEnd].at + glm::normalize(d) * std::max(0.0f, look - walked);
  }
  const Vec3 local = t.InverseTransformDirection(Vec3(target.x, rear3.y, target.y) - rear3);
  // Reversing flips the forward part only. The side keeps its sign because wheels turned right put
  // the circle's centre on the right in both gears.
  const float ahead = dir > 0 ? local.z : -local.z;
  const float alpha = std::atan2(local.x, ahead);
  const float reach = std::max(1.0f, std::hypot(local.x, local.z));
  // The wheel angle, in degrees, of the arc that takes the rear axle through the target. With a
  // 2.8 m wheelbase and a target 4.5 m ahead and 1 m to the right it is about 14.8 degrees.
  const float delta = std::atan(2.0f * wheelbase * std::sin(alpha) / reach) * 180.0f / kPi;
  const float speedT = std::clamp(kmh / std::max(1.0f, car.highSpeedSteerKmh), 0.0f, 1.0f);
  // The steering limit slides from maxSteerAngle at rest to highSpeedSteerAngle at
  // highSpeedSteerKmh and above; the input is the wanted angle as a share of that limit.
  const float maxSteer = car.maxSteerAngle + (car.highSpeedSteerAngle - car.maxSteerAngle) * speedT;
  car.steerInput = std::clamp(delta / std::max(1.0f, maxSteer), -1.0f, 1.0f);

  // Speed: the slowest of here and a little ahead; throttle and brake by the error.
  float want = way_[index_].speed;
  // Looks 6 waypoints, 3 m, ahead within this run, so the throttle comes off shortly before a
  // slower point.
  for (size_t j = index_; j <= std::min(runEnd, index_ + 6); ++j) want = std::min(want, way_[j].speed);
  want = std::min(want, TopSpeed / 3.6f);
  if (std::fabs(alpha) > 0.6f) want = std::min(want, 2.5f);
  // Rolling against the chosen gear counts as negative speed: with 3 m/s wanted and 1 m/s of
  // rolling back the error is 4, which calls for more throttle and not for the brake.
  const float err = want - std::fabs(along) * (dir * along >= -0.1f ? 1.0f : -1.0f);
  // The clamp stops the sum from growing without end while the jeep is held up; at its top of 8 it
  // adds 0.48 to the throttle.
  integral_ = std::clamp(integral_ + err * dt, -4.0f, 8.0f);
  // Multiplying by the direction makes this positive when the jeep moves uphill, so backing up
  // with the nose high adds no throttle.
  const float climb = std::max(0.0f, t.forward().y * static_cast<float>(dir));
  // Up to 0.4 m/s too fast the throttle merely eases off, which keeps it from alternating with the
  // brake. Beyond that the brake takes a quarter per m/s: 2 m/s over gives 0.5.
  if (err > -0.4f) {
    car.throttleInput = std::clamp(0.1f + 0.3f * err + 0.06f * integral_ + 2.5f * climb, 0.0f, 1.0f);
    car.brakeInput = 0;
  } else {
    car.throttleInput = 0;
    car.brakeInput = std::clamp(-0.25f * err, 0.0f, 1.0f);
    // Drops the stored push, so the throttle does not surge when braking ends.
    integral_ = std::min(integral_, 0.0f);
  }
  if (Trace && drivingTime_ - traced_ >= 1.0f) {
    traced_ = drivingTime_;
    char line[320];
    GroundSurface::Feel feel;
    for (GroundSurface* g : FindObjectsOfType<GroundSurface>())
      if (!g->SplatMap.empty()) feel = g->FeelAt(pos);
    float groundAt = NAN, groundAhead = NAN;
    const Vec3 ahead3 = pos + t.forward() * 4.0f;
    // Several terrains may exist; the first one that gives a height is used, and NaN is printed if
    // none does.
    for (TerrainCollider* g : FindObjectsOfType<TerrainCollider>()) {
      if (std::isnan(groundAt)) groundAt = g->SampleHeight(pos.x, pos.z);
      if (std::isnan(groundAhead)) groundAhead = g->SampleHeight(ahead3.x, ahead3.z);
    }
    // A line longer than the buffer is cut short, not written past its end.
    std::snprintf(line, sizeof line,
                  "autopilot t=%.0f i=%zu/%zu dir=%d at=(%.1f,%.1f,%.1f) off=%.1f v=%.1f want=%.1f steer=%.2f thr=%.2f brk=%.2f gear=%d rpm=%.0f "
                  "grip=%.2f drag=%.2f pitch=%.2f ground=%.1f ahead=%.1f",
                  drivingTime_, index_, way_.size(), dir, at.x, at.y, pos.y, bestD, along * 3.6f, want * 3.6f, car.steerInput,
                  car.throttleInput, car.brakeInput, car.currentGear(), car.engineRPM(), feel.grip, feel.drag, t.forward().y, groundAt,
                  groundAhead);
    Log(line);
  }
}

}  // namespace tr

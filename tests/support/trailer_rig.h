#pragma once
// Trailer 1 hitched to a jeep the way the game hitches it, and a "Tough" load
// of thirty straw bales (five "Cargo/StrawBales" loads) laid in two tiers on
// its bed, with the checks that tell whether the load is still on it. Used by
// the world tests and the world benchmarks alike.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game/world/trailer.h"
#include "platform/engine.h"
#include "platform/physics.h"

namespace tr::rig {

// Puts `trailer` at the jeep's hitch point for trailer 1, where the jeep's
// "Anchor" lies inside the trailer's hitch volume, so that the trailer hitches
// itself as in the game (parented to the jeep, joint connected, the jeep held
// still for 0.5 s). `run` steps the engine by seconds. Returns false when the
// jeep or trailer lacks a part it needs or the hitching did not happen.
inline bool HitchTrailer(GameObject* jeep, GameObject* trailer, const std::function<void(double)>& run) {
  GameObject* pos = jeep->FindChild("TrailersPos/Trailer1");
  auto* parts = trailer->GetComponent<TrailerScriptUpdated>();
  if (!pos || !jeep->FindChild("Anchor") || !parts) return false;
  Vec3 local = pos->transform().localPosition();
  // Off and on again: a kinematic body moved while active would sweep there, pushing the jeep.
  trailer->SetActive(false);
  trailer->transform().SetPositionAndRotation(jeep->transform().TransformPoint(local), jeep->transform().rotation());
  trailer->SetActive(true);
  run(1.0);
  return parts->IsTrailerAttached;
}

constexpr int kToughBales = 30;
constexpr float kBedTop = 1.0f;  // trailer-local height of the bed's upper face

// Thirty bales, 16 in the lower tier (2 across, 8 along) and 14 above (the
// rearmost pair left out: the tailgate is lower than the headboard), under the
// trailer's CargoItems; their bodies are returned in laying order.
inline std::vector<Rigidbody*> LoadToughBales(GameObject* trailer) {
  std::vector<Rigidbody*> bales;
  GameObject* items = trailer->FindChild("CargoItems");
  if (!items) return bales;
  Transform& t = trailer->transform();
  int slot = 0;
  for (int load = 0; load < 5; ++load) {
    GameObject* g = Instantiate("Cargo/StrawBales", t.position(), t.rotation());
    if (!g) return {};
    g->setName("ToughBales" + std::to_string(load));
    g->transform().SetParent(&items->transform(), true);
    std::vector<Transform*> pieces(g->transform().children().begin(), g->transform().children().end());
    for (Transform* p : pieces) {
      auto* rb = p->gameObject()->GetComponent<Rigidbody>();
      if (!rb) continue;
      int tier = slot < 16 ? 0 : 1;
      int k = tier == 0 ? slot : slot - 16 + 2;
      float x = k % 2 ? 0.42f : -0.42f;
      float z = -1.645f + 0.47f * static_cast<float>(k / 2);
      float y = kBedTop + 0.205f + 0.405f * static_cast<float>(tier);
      p->SetPositionAndRotation(t.TransformPoint(Vec3(x, y, z)), t.rotation());
      bales.push_back(rb);
      ++slot;
    }
  }
  return bales;
}

// Whether a cargo body lies on the bed: inside the bed's box in the trailer's frame.
inline bool OnBed(const GameObject* trailer, const Rigidbody* rb) {
  Vec3 p = trailer->transform().InverseTransformPoint(rb->transform().position());
  return std::fabs(p.x) < 0.95f && std::fabs(p.z) < 2.0f && p.y > kBedTop && p.y < kBedTop + 1.6f;
}

inline int CountOnBed(const GameObject* trailer, const std::vector<Rigidbody*>& cargo) {
  return static_cast<int>(std::count_if(cargo.begin(), cargo.end(), [&](Rigidbody* rb) { return OnBed(trailer, rb); }));
}

inline int CountAwake(const std::vector<Rigidbody*>& cargo) {
  return static_cast<int>(std::count_if(cargo.begin(), cargo.end(), [](Rigidbody* rb) { return !rb->IsSleeping(); }));
}

}  // namespace tr::rig

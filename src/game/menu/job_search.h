// The job-search animation on the menu's map: a sweep (this object's polygon
// trigger, turned by its animation clip) circles the map until it reaches the
// marker of the chosen start, which then shows, and the found job is announced.
#pragma once

#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"

namespace tr {

class JobSearch : public Component {
  TR_COMPONENT(JobSearch, Component)

  // One marker per location, each named exactly like its location, with a 2D box collider and an image.
  std::vector<Ref<GameObject>> Countries;
  Ref<GameObject> JobTaken;  // shown once the search has found the job
  int number = 0;            // index of the marker of the current (or last) search
  // Seconds of game time before the sweep starts looking.
  float SearchDelay = 4.0f;

  // Each enabling runs one search for the process-wide starting location.
  void OnEnable() override;
  void OnCollider();
  void OnTriggerEnter2D(Collider2D* other) override;
  void Found();

 private:
  PolygonCollider2D* Sweep() const;
};

}  // namespace tr

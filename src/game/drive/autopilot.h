// A driver for tests and demos (not one of the player's controls): drives the
// player's jeep, and the trailer once hitched, by the vehicle controller's own
// inputs (throttle, brake, steering, drive or reverse), the inputs the
// cockpit's pedals and wheel give. Nothing is moved by hand.
//
// Three legs make a job: "trailer" drives up to the waiting trailer, turns
// and backs into its hitch; "cargo" drives the rig into the cargo-selection
// zone; "finish" leaves the yard, follows the world's roads (the shortest way
// over the road network in content/terrain/WorldRoads.json) to the destination
// and parks in its active finish bay. Yard manoeuvres are short arcs and
// straights planned round the yard's solid obstacles. Speed follows the bends,
// the grades, the fords and the mud ahead; a "Tough" job is driven at a
// careful speed.
//
// A leg fails with the reason: stuck, rolled over, below the terrain, trailer
// came loose, cargo lost, out of fuel, off the way, or out of time.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

namespace tr {

class VehicleController;
class PlayController;

class Autopilot : public Component {
  TR_COMPONENT(Autopilot, Component)

  enum class Leg { Trailer, Cargo, Finish };
  enum class Status { Idle, Driving, Arrived, Failed };

  // Care on the road: top speed (km/h, never above the jeep's own), sideways
  // acceleration in bends and braking (m/s²). Set from the mode by Begin.
  float TopSpeed = 60.0f;
  float LateralAcceleration = 2.2f;
  float Braking = 2.0f;
  // Writes the driving state to the log once a second (for finding why a leg fails).
  bool Trace = false;

  // Plans the leg from where the jeep stands and starts driving it; false
  // with the reason when it cannot be planned.
  bool Begin(Leg leg, std::string* error);
  Status status() const { return status_; }
  const std::string& failure() const { return failure_; }
  // What this leg has taken so far.
  float distance() const { return distance_; }      // metres driven
  float drivingTime() const { return drivingTime_; }  // seconds of game time
  float plannedLength() const { return plannedLength_; }
  // The saved gold when the leg to the finish began (-1 before).
  int goldBeforeFinish() const { return goldBeforeFinish_; }

  // The leg's way, as (x, z) points every half metre (tests, pictures).
  struct Waypoint {
    Vec2 at;
    float speed = 0.0f;  // m/s to drive there
    int direction = 1;   // +1 forward, -1 reverse
    float grade = 0.0f;  // rise per metre ahead (roads only)
  };
  const std::vector<Waypoint>& way() const { return way_; }

  void FixedUpdate() override;
  // Arrival is also seen while game time stands still (the cargo panel).
  void Update() override;

  static Leg LegFromName(const std::string& name, bool* ok);

 private:
  bool Arrived() const;
  void Fail(const std::string& why);
  void Hold();
  bool PlanTrailer(std::string* error);
  bool PlanCargo(std::string* error);
  bool PlanFinish(std::string* error);
  void SetSpeeds(size_t from);

  Leg leg_ = Leg::Trailer;
  Status status_ = Status::Idle;
  std::string failure_;
  std::vector<Waypoint> way_;
  size_t index_ = 0;
  float distance_ = 0.0f, drivingTime_ = 0.0f, plannedLength_ = 0.0f, timeBudget_ = 0.0f;
  float integral_ = 0.0f;
  float stuckSince_ = 0.0f, bestProgress_ = 0.0f, pastEnd_ = 0.0f;
  bool switching_ = false;  // stopping to change between drive and reverse
  bool hadTrailer_ = false;
  bool readInputBefore_ = true;
  float traced_ = 0.0f;
  int goldBeforeFinish_ = -1;
};

}  // namespace tr

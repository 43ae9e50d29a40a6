/*
 * Lifecycle methods append the label and method name to one shared list, whose order the tests
 * compare; FixedUpdate only counts. The fields give reflection a range of value kinds to set.
 */
#pragma once
// A component that records its lifecycle calls, for the core tests.
#include <string>
#include <vector>

#include "platform/engine.h"

namespace tr::testing {

// The static inside an inline function is one list for all source files, and it keeps its entries
// until a test clears it.
inline std::vector<std::string>& Events() {
  static std::vector<std::string> e;
  return e;
}

class Probe : public Component {
  TR_COMPONENT(Probe, Component)
  std::string Label = "p";
  int Count = 0;
  float Speed = 0;
  bool Flag = false;
  Vec3 Offset{0.0f};
  Ref<GameObject> Target;
  Ref<Probe> Peer;
  std::vector<std::string> Words;

  void Awake() override { Events().push_back(Label + ".Awake"); }
  void OnEnable() override { Events().push_back(Label + ".OnEnable"); }
  void Start() override { Events().push_back(Label + ".Start"); }
  void Update() override {
    if (logUpdates) Events().push_back(Label + ".Update");
  }
  void LateUpdate() override {
    if (logUpdates) Events().push_back(Label + ".LateUpdate");
  }
  void FixedUpdate() override { ++fixedSteps; }
  void OnDisable() override { Events().push_back(Label + ".OnDisable"); }
  void OnDestroy() override { Events().push_back(Label + ".OnDestroy"); }

  void Bump() { ++Count; }
  void Add(int n) { Count += n; }
  void SetLabel(std::string s) { Label = std::move(s); }
  Routine TickCo();
  Routine WaitCo(float seconds);

  // Off by default, so running frames does not fill the list with update entries.
  bool logUpdates = false;
  int fixedSteps = 0;
  int ticks = 0;
};

}  // namespace tr::testing

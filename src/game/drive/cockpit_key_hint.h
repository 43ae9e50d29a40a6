// The key that presses a cockpit button, shown on the button: the Text on
// this object shows the first key bound to Action (the input's binding
// table), so the caption always matches the keyboard.
#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/input.h"

namespace tr {

class CockpitKeyHint : public Component {
  TR_COMPONENT(CockpitKeyHint, Component)
  CockpitAction Action = CockpitAction::EngineStartOrStop;
  // Put before and after the key name ("PRESS " + "I").
  std::string Prefix, Suffix;

  // The first key bound to the action, "" for none.
  static std::string KeyFor(CockpitAction action);
  void Awake() override;
};

}  // namespace tr

// The game's point of contact with the services SDK (remote configuration,
// analytics, crash reports). For now it holds the one remote value the
// start-up scenes read; the others and the SDK calls join it later.
#pragma once

#include "platform/engine.h"

namespace tr {

class FirebaseManager : public Component, public SingleInstance<FirebaseManager> {
  TR_COMPONENT(FirebaseManager, Component)

  // Remote "isOffline": when true the game does not wait for a connection.
  bool IsOffline = false;

  // Claims the single instance.
  void Awake() override;
};

}  // namespace tr

#pragma once
// The services SDK in the engine: a system that runs its pump once per frame
// and routes its log lines to the debug log, and a component that configures
// it from scene data.
#include <string>

#include "platform/engine.h"
#include "platform/services.h"

namespace tr {

// One per engine. Booting an engine starts the services afresh, unconfigured
// but with the persistent data folder for the event log and crash reports;
// shutting it down drops everything still queued. Completions run at the start
// of each frame, in real time, also while the game is paused.
class ServicesSystem final : public EngineSystem {
 public:
  ServicesSystem();
  ~ServicesSystem() override;
  void BeginFrame() override;
};

// Scene settings of the services: the addresses, applied when the component
// wakes up (and by its operation "Apply"). The data folder is always the
// app's persistent data folder. An empty RemoteConfigUrl leaves the services
// unavailable.
class ServicesSettings : public Component {
  TR_COMPONENT(ServicesSettings, Component)

  std::string RemoteConfigUrl;
  std::string AnalyticsUploadUrl;
  bool RealtimeUpdates = true;
  float FetchTimeout = 10.0f;     // seconds
  float RealtimeWait = 60.0f;     // seconds a server may hold one update poll
  int UploadBatchSize = 20;
  float UploadInterval = 30.0f;   // seconds

  void Awake() override;
  void Apply();
};

}  // namespace tr

#pragma once
// Device services in the engine: a system that starts the reachability probe,
// makes opening addresses record-only in headless runs, routes log lines to
// the debug log, and registers the script step `internet on|off|auto`.
#include "platform/device.h"
#include "platform/engine.h"

namespace tr {

class DeviceSystem final : public EngineSystem {
 public:
  DeviceSystem();
  ~DeviceSystem() override;
};

}  // namespace tr

/*
 * Ties the device services to one engine: construction clears any forced reachability and the list
 * of opened addresses left by an earlier engine, and the script step can force reachability until
 * `auto` or destruction.
 */
#include "engine/device/device_system.h"

namespace tr {
namespace {

std::string InternetCommand(const std::vector<std::string>& args) {
  if (args.size() == 1) {
    if (args[0] == "on") {
      device::ForceReachability(device::ReachabilityForce::On);
      return {};
    }
    if (args[0] == "off") {
      device::ForceReachability(device::ReachabilityForce::Off);
      return {};
    }
    if (args[0] == "auto") {
      device::ForceReachability(device::ReachabilityForce::None);
      return {};
    }
  }
  return "usage: internet on|off|auto";
}

}  // namespace

DeviceSystem::DeviceSystem() {
  device::SetLogSink([](std::string_view line) { Log(line); });
  device::SetHeadless(App::headless());
  device::ForceReachability(device::ReachabilityForce::None);
  device::ClearOpenedUrls();
  device::StartReachabilityMonitor();
  RegisterScriptCommand("internet", &InternetCommand);
}

DeviceSystem::~DeviceSystem() {
  device::ForceReachability(device::ReachabilityForce::None);
  // An empty sink sends later device lines to stderr.
  device::SetLogSink({});
}

TR_SYSTEM(DeviceSystem);

}  // namespace tr

// The script step "autopilot trailer|cargo|finish": drives that leg of the
// job and holds the script until the jeep arrives (the trailer hitched, the
// cargo panel open, the parking ring running), or fails with the reason.
#include <cstdio>

#include "game/drive/autopilot.h"
#include "platform/engine.h"

namespace tr {
namespace {

ScriptProgress AutopilotStep(const std::vector<std::string>& args, bool first, std::string* error) {
  bool ok = false;
  const Autopilot::Leg leg = Autopilot::LegFromName(args.size() == 1 ? args[0] : "", &ok);
  if (!ok) {
    *error = "autopilot needs trailer, cargo or finish";
    return ScriptProgress::Failed;
  }
  Autopilot* pilot = FindObjectOfType<Autopilot>();
  if (first) {
    if (!pilot) pilot = GameObject::Create("Autopilot")->AddComponent<Autopilot>();
    if (!pilot->Begin(leg, error)) return ScriptProgress::Failed;
  }
  if (!pilot) {
    *error = "autopilot: the driving run ended before the jeep arrived";
    return ScriptProgress::Failed;
  }
  switch (pilot->status()) {
    case Autopilot::Status::Arrived: {
      char line[160];
      std::snprintf(line, sizeof line, "autopilot: %s reached, %.0f m in %.1f s of game time", args[0].c_str(), pilot->distance(),
                    pilot->drivingTime());
      Log(line);
      return ScriptProgress::Done;
    }
    case Autopilot::Status::Failed:
      *error = "autopilot " + args[0] + ": " + pilot->failure();
      return ScriptProgress::Failed;
    default: return ScriptProgress::Running;
  }
}

[[maybe_unused]] const bool kAutopilotStep = [] {
  RegisterScriptTask("autopilot", AutopilotStep);
  return true;
}();

}  // namespace
}  // namespace tr

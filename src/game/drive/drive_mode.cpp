/*
 * Turns a stored distance string into a far clip and applies it once, in Awake, to the
 * VehicleCamera and the Camera at or below the same object.
 */
#include "game/drive/drive_mode.h"

#include "game/state/pref_keys.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/vehicle.h"

namespace tr {

TR_REFLECT(CameraFarFromPrefs) {}

std::optional<float> CameraFarFromPrefs::FarClipFor(std::string_view stored) {
  if (stored == "400m") return 400.0f;
  if (stored == "600m") return 600.0f;
  if (stored == "800m") return 800.0f;
  return std::nullopt;
}

void CameraFarFromPrefs::Awake() {
  auto far = FarClipFor(Prefs().GetString(prefkey::CameraFar));
  // An unrecognised string leaves both far clips unchanged.
  if (!far) return;
  if (auto* vc = gameObject()->GetComponent<VehicleCamera>()) vc->farClip = *far;
  if (auto* cam = gameObject()->GetComponentInChildren<Camera>(true)) cam->FarClipPlane = *far;
}

}  // namespace tr

// Keys of the preference store, and the fixed values the game stores in them.
#pragma once

#include <string>
#include <string_view>

namespace tr::prefkey {

// Start-up flow.
inline constexpr std::string_view IsPrivacyAccepted = "IsPrivacyAccepted";
inline constexpr std::string_view IsAboutUsTold = "IsAboutUsTold";
inline constexpr std::string_view IsTutorial = "IsTutorial";

// Settings.
inline constexpr std::string_view SteeringControl = "SteeringControl";
inline constexpr std::string_view ControlSide = "ControlSide";
inline constexpr std::string_view Graphics = "Graphics";
inline constexpr std::string_view Shadows = "Shadows";
inline constexpr std::string_view AntiAliasing = "AntiAliasing";
inline constexpr std::string_view CameraFar = "CameraFar";
inline constexpr std::string_view Effects = "Effects";
inline constexpr std::string_view TextureQuality = "TextureQuality";
// This key also begins with VehicleFuelPrefix, so a search of the store by that prefix alone would
// match it along with the fuel keys.
inline constexpr std::string_view VehicleControl = "VehicleControl";

// Volumes, floats in decibels.
inline constexpr std::string_view SfxVolume = "SfxVolume";
inline constexpr std::string_view MusicVolume = "MusicVolume";
// On a decibel scale 0 means an unchanged level, not silence, and -20 is a tenth of the amplitude.
inline constexpr std::string_view MasterVolume = "MasterVolume";

// Menu and progress.
inline constexpr std::string_view IsOneTime = "IsOneTime";
// A separate key from IsTutorial. The text must stay spelled exactly so: values already stored
// under it would not be found under another spelling.
inline constexpr std::string_view IsMainTurtorial = "IsMainTurtorial";
inline constexpr std::string_view BgMusicNumber = "BgMusicNumber";
inline constexpr std::string_view IsEagleUnlocked = "IsEagleUnlocked";
inline constexpr std::string_view EagleAdsWatchedToUnlock = "EagleAdsWatchedToUnlock";
inline constexpr std::string_view CurrentNoti = "CurrentNoti";
inline constexpr std::string_view IsTruckUpgradeDone = "IsTruckUpgradeDone";
inline constexpr std::string_view IsSettingDone = "IsSettingDone";
inline constexpr std::string_view IsFeedbackDone = "IsFeedbackDone";
inline constexpr std::string_view Gdpr = "Gdpr";

// Environment.
inline constexpr std::string_view TimeOfDay = "TimeOfDay";
inline constexpr std::string_view Weather = "Weather";
inline constexpr std::string_view Season = "Season";
inline constexpr std::string_view OneTimeDWPopUp = "OneTimeDWPopUp";

// Fuel of one jeep: "Vehicle" + 0-based garage index + "CurrentFuel".
inline constexpr std::string_view VehicleFuelPrefix = "Vehicle";
// Starts with a letter, so the index digits before it end clearly and jeeps 1 and 11 get different
// keys.
inline constexpr std::string_view VehicleFuelSuffix = "CurrentFuel";
// Index 0 gives "Vehicle0CurrentFuel" and 12 gives "Vehicle12CurrentFuel", without padding. The
// index is not checked: -1 gives "Vehicle-1CurrentFuel". The result owns its text, unlike the
// constants here, so a string_view of it must not outlive the returned string.
inline std::string VehicleFuel(int jeepIndex) {
  return std::string(VehicleFuelPrefix) + std::to_string(jeepIndex) + std::string(VehicleFuelSuffix);
}

// Flags are stored as these texts.
inline constexpr std::string_view Yes = "Yes";
// Comparison with these texts is case-sensitive: "no" equals neither.
inline constexpr std::string_view No = "No";

}  // namespace tr::prefkey

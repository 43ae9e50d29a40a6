// The mixer's layout as data: its groups, their routing and the volume
// parameters it exposes, read from a JSON document such as
//
//   { "groups": [ { "name": "Master" },
//                 { "name": "Music", "parent": "Master" },
//                 { "name": "SFX", "parent": "Master", "volume": -3 } ],
//     "exposed": { "MasterEx": "Master", "MusicEx": "Music", "SfxEx": "SFX" } }
//
// A parent must be listed before its children; "volume" is the group's
// starting level in decibels (0 by default).
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/audio/mixer.h"

namespace tr::audio {

// Adds the layout's groups and parameters to `mixer`. On an error nothing is
// added and `error` says what is wrong.
bool ApplyMixerLayout(const nlohmann::json& layout, Mixer& mixer, std::string& error);
bool LoadMixerLayoutFile(const std::filesystem::path& path, Mixer& mixer, std::string& error);

}  // namespace tr::audio

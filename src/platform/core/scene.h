#pragma once
// Scenes by name: content/scenes/<name>.json. Templates by resource path:
// content/resources/<path>.json.
#include <string>
#include <string_view>

namespace tr {

// Replaces the whole scene at the end of the frame; objects marked with
// DontDestroyOnLoad stay.
void LoadScene(std::string_view name);
// Name of the scene loaded last (empty before the first load).
const std::string& ActiveSceneName();

}  // namespace tr

/*
 * Turns a JSON description of mixer groups into calls on a Mixer. The groups are first collected
 * into a list and the exposed parameters into a map, and a refusal writes a message and returns
 * false. Once both are complete, the groups are added in document order with their levels, and the
 * parameters come last because exposing one needs its group to exist. The file loader parses the
 * text, hands the result on and puts the path in front of the message.
 */
#include "engine/audio/layout.h"

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <vector>

namespace tr::audio {

bool ApplyMixerLayout(const nlohmann::json& layout, Mixer& mixer, std::string& error) {
  // Everything is checked before the mixer is touched.
  struct GroupEntry {
    std::string name, parent;
    float db = 0.0f;
  };
  std::vector<GroupEntry> groups;
  std::set<std::string, std::less<>> names;
  if (!layout.is_object()) {
    error = "mixer layout: expected an object";
    return false;
  }
  const auto g = layout.find("groups");
  if (g == layout.end() || !g->is_array() || g->empty()) {
    error = "mixer layout: \"groups\" must be a non-empty array";
    return false;
  }
  for (const auto& item : *g) {
    GroupEntry group;
    if (!item.is_object() || !item.contains("name") || !item["name"].is_string() || item["name"].get<std::string>().empty()) {
      error = "mixer layout: every group needs a \"name\" text";
      return false;
    }
    group.name = item["name"].get<std::string>();
    // A name enters this set only after its group has passed the checks, so the parent test below
    // accepts earlier groups alone and a group cannot name itself.
    if (names.count(group.name)) {
      error = "mixer layout: group \"" + group.name + "\" is listed twice";
      return false;
    }
    if (item.contains("parent")) {
      if (!item["parent"].is_string() || !names.count(item["parent"].get<std::string>())) {
        error = "mixer layout: the parent of \"" + group.name + "\" must name a group listed before it";
        return false;
      }
      group.parent = item["parent"].get<std::string>();
    }
    if (item.contains("volume")) {
      if (!item["volume"].is_number() || !std::isfinite(item["volume"].get<double>())) {
        error = "mixer layout: the volume of \"" + group.name + "\" must be a number of decibels";
        return false;
      }
      group.db = item["volume"].get<float>();
    }
    names.insert(group.name);
    groups.push_back(std::move(group));
  }
  std::map<std::string, std::string> exposed;
  if (const auto e = layout.find("exposed"); e != layout.end()) {
    if (!e->is_object()) {
      error = "mixer layout: \"exposed\" must map parameter names to groups";
      return false;
    }
    for (const auto& [param, group] : e->items()) {
      if (param.empty() || !group.is_string() || !names.count(group.get<std::string>())) {
        error = "mixer layout: exposed parameter \"" + param + "\" must name a group";
        return false;
      }
      float unused;
      // ExposeVolume refuses a name already in use, and its result is not looked at below, so the
      // clash has to be found here.
      if (mixer.GetFloat(param, unused)) {
        error = "mixer layout: parameter \"" + param + "\" is already exposed";
        return false;
      }
      exposed[param] = group.get<std::string>();
    }
  }
  for (const GroupEntry& group : groups) {
    // AddGroup hands back the existing id for a known name, so without this test the layout would
    // overwrite that group's level.
    if (mixer.FindGroup(group.name) != kNoGroup) {
      error = "mixer layout: the mixer already has a group \"" + group.name + "\"";
      return false;
    }
  }

  for (const GroupEntry& group : groups) {
    // An empty parent can only mean that the key was absent, since empty group names are refused
    // above and so never match as a parent.
    const GroupId id = mixer.AddGroup(group.name, group.parent.empty() ? kNoGroup : mixer.FindGroup(group.parent));
    mixer.SetGroupVolumeDb(id, group.db);
  }
  for (const auto& [param, group] : exposed) mixer.ExposeVolume(param, mixer.FindGroup(group));
  return true;
}

bool LoadMixerLayoutFile(const std::filesystem::path& path, Mixer& mixer, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path.string() + ": cannot read";
    return false;
  }
  // With exceptions off, bad syntax yields a discarded value instead of a throw.
  const nlohmann::json layout = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (layout.is_discarded()) {
    error = path.string() + ": not valid JSON";
    return false;
  }
  if (!ApplyMixerLayout(layout, mixer, error)) {
    error = path.string() + ": " + error;
    return false;
  }
  return true;
}

}  // namespace tr::audio

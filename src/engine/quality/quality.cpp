/*
 * Holds the table of quality levels and a live copy of the settings now in force. The table is
 * read from quality.json when the state is first touched, with a built-in table as the fallback.
 * Choosing a level copies its row over the live settings, while the single setters change the live
 * copy alone and leave the table and the level index as they were. Each of these changes raises a
 * version number, so a reader can compare it with the one it saw last. The state is shared by the
 * whole process and has no lock.
 */
#include "platform/quality.h"

#include <algorithm>
#include <fstream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/core/app.h"

#ifndef TR_CONTENT_DIR
#define TR_CONTENT_DIR "content"
#endif

namespace tr {

namespace {

std::vector<QualityLevel> DefaultLevels() {
  return {
      {"Very Low", ShadowQuality::Disable, ShadowResolution::Low, 0, 30.0f, 0},
      {"Low", ShadowQuality::HardOnly, ShadowResolution::Low, 0, 40.0f, 1},
      {"Medium", ShadowQuality::HardOnly, ShadowResolution::Medium, 2, 60.0f, 1},
      {"High", ShadowQuality::All, ShadowResolution::Medium, 4, 80.0f, 2},
      {"Very High", ShadowQuality::All, ShadowResolution::High, 4, 100.0f, 2},
      {"Ultra", ShadowQuality::All, ShadowResolution::High, 8, 150.0f, 2},
  };
}

// Rounds down to a supported count: 6 gives 4, 16 gives 8, and 1 or a negative number gives 0.
int NormalisedSamples(int s) { return s >= 8 ? 8 : s >= 4 ? 4 : s >= 2 ? 2 : 0; }

std::vector<QualityLevel> LoadLevels() {
  std::string path = std::string(TR_CONTENT_DIR) + "/quality.json";
  std::ifstream in(path);
  if (!in) return DefaultLevels();
  try {
    // The last two arguments make bad syntax throw and allow comments in the file.
    nlohmann::json j = nlohmann::json::parse(in, nullptr, true, true);
    std::vector<QualityLevel> out;
    // "levels" and each "name" are required, and the other fields have defaults. One missing name
    // or wrongly typed field throws, which discards the whole file rather than a single level.
    for (const auto& l : j.at("levels")) {
      QualityLevel q;
      q.name = l.at("name").get<std::string>();
      std::string s = l.value("shadows", "Disable");
      q.shadows = s == "All" ? ShadowQuality::All : s == "HardOnly" ? ShadowQuality::HardOnly : ShadowQuality::Disable;
      std::string r = l.value("shadowResolution", "Low");
      q.shadowResolution = r == "High" ? ShadowResolution::High : r == "Medium" ? ShadowResolution::Medium : ShadowResolution::Low;
      q.antiAliasing = NormalisedSamples(l.value("antiAliasing", 0));
      q.shadowDistance = l.value("shadowDistance", 60.0f);
      q.groundDetail = std::clamp(l.value("groundDetail", 1), 0, 2);
      out.push_back(q);
    }
    // An empty list must not get out, because State takes levels.front() without a check.
    if (out.empty()) throw std::runtime_error("no levels");
    return out;
  } catch (const std::exception& e) {
    Log(path + ": " + e.what() + "; using the built-in quality levels");
    return DefaultLevels();
  }
}

struct State {
  std::vector<QualityLevel> levels = LoadLevels();
  int level = 0;
  // Initialised from levels, so it must stay declared after it.
  QualityLevel live = levels.front();
  uint64_t version = 1;
};

State& S() {
  static State s;
  return s;
}

}  // namespace

const std::vector<QualityLevel>& QualitySettings::levels() { return S().levels; }
std::vector<std::string> QualitySettings::names() {
  std::vector<std::string> n;
  for (auto& l : S().levels) n.push_back(l.name);
  return n;
}
int QualitySettings::GetQualityLevel() { return S().level; }
// An index out of range is ignored and leaves the version alone. Choosing the current level again
// still copies its row, which drops changes made by the single setters.
void QualitySettings::SetQualityLevel(int index, bool) {
  State& s = S();
  if (index < 0 || index >= static_cast<int>(s.levels.size())) return;
  s.level = index;
  s.live = s.levels[static_cast<size_t>(index)];
  ++s.version;
}
ShadowQuality QualitySettings::shadows() { return S().live.shadows; }
void QualitySettings::setShadows(ShadowQuality q) {
  S().live.shadows = q;
  ++S().version;
}
ShadowResolution QualitySettings::shadowResolution() { return S().live.shadowResolution; }
void QualitySettings::setShadowResolution(ShadowResolution r) {
  S().live.shadowResolution = r;
  ++S().version;
}
int QualitySettings::antiAliasing() { return S().live.antiAliasing; }
void QualitySettings::setAntiAliasing(int samples) {
  S().live.antiAliasing = NormalisedSamples(samples);
  ++S().version;
}
float QualitySettings::shadowDistance() { return S().live.shadowDistance; }
int QualitySettings::groundDetail() { return S().live.groundDetail; }
uint64_t QualitySettings::version() { return S().version; }
// Goes back to the first level, but the version keeps rising and the table is not read again.
void QualitySettings::ResetForTests() { SetQualityLevel(0); }

}  // namespace tr

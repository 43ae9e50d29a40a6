#pragma once
// Quality settings: an ordered list of named quality levels (content/quality.json)
// plus the live shadow and multisampling settings. They belong to the process,
// not to a scene: a level or setting chosen once holds through every scene
// load. The renderer applies changes at its next frame.
#include <cstdint>
#include <string>
#include <vector>

namespace tr {

enum class ShadowQuality { Disable, HardOnly, All };  // All: hard and soft
enum class ShadowResolution { Low, Medium, High };

struct QualityLevel {
  std::string name;
  ShadowQuality shadows = ShadowQuality::Disable;
  ShadowResolution shadowResolution = ShadowResolution::Low;
  int antiAliasing = 0;  // multisample count: 0, 2, 4 or 8
  float shadowDistance = 60.0f;
  int groundDetail = 1;  // ground detail textures: 0 off, 1 one scale, 2 two scales
};

struct QualitySettings {
  // The levels in order; read once from content/quality.json (six levels by
  // default when the file is missing or broken, with a log line).
  static const std::vector<QualityLevel>& levels();
  static std::vector<std::string> names();
  static int GetQualityLevel();
  // Applies the level's shadows, resolution and multisampling. An index out
  // of range is ignored. applyExpensiveChanges: reallocate render targets now
  // rather than lazily (both take effect from the next frame here).
  static void SetQualityLevel(int index, bool applyExpensiveChanges = true);

  static ShadowQuality shadows();
  static void setShadows(ShadowQuality q);
  static ShadowResolution shadowResolution();
  static void setShadowResolution(ShadowResolution r);
  static int antiAliasing();
  // 0, 2, 4 or 8; other values take the next lower of those.
  static void setAntiAliasing(int samples);
  static float shadowDistance();
  static int groundDetail();

  // Bumped on every change, so the renderer can tell when to re-apply.
  static uint64_t version();
  // Back to level 0 and its settings (tests).
  static void ResetForTests();
};

}  // namespace tr

#pragma once
// App services: data folder, screen sleep, quitting, debug log, random source.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tr {

struct App {
  // Persistent data folder (XDG data home + "/tumbleridge" unless --data-dir).
  static const std::string& persistentDataPath();
  // Root of scenes, templates and assets.
  static const std::string& contentPath();
  static bool headless();
  // Seconds until the screen dims; SleepTimeoutNever keeps it on.
  static constexpr int SleepTimeoutNever = -1;
  static void setSleepTimeout(int value);
  static int sleepTimeout();
  static void Quit(int exitCode = 0);
  static bool quitRequested();
};

// A debug-log line (stderr and the in-memory log that tests read).
void Log(std::string_view line);
// Recent log lines, oldest first.
const std::vector<std::string>& LogLines();
void ClearLogLines();

// Calls fn on the main thread in the next frame; safe from any thread.
void PostToMainThread(std::function<void()> fn);

// The one seeded random source of the game (--seed N).
struct Random {
  static void Seed(uint64_t seed);
  // Uniform integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
  static int Range(int minInclusive, int maxExclusive);
  // Uniform float in [min, max].
  static float Range(float min, float max);
  static float value();  // [0, 1]
};

}  // namespace tr

#pragma once
// Command-line options of the game executable.
#include <cstdint>
#include <optional>
#include <string>

namespace tr::app {

struct Options {
  bool headless = false;
  std::string startScene = "Consent";
  std::string script;
  std::string job;  // --job: the selections a "PlayMode" start drives with
  std::string dataDir;
  std::string contentDir;
  std::optional<uint64_t> seed;  // none: from the clock
  double fps = 60.0;         // headless virtual frame rate
  std::string screenshot;    // --screenshot FILE
  double screenshotAfter = 1.0;
  double maxSeconds = 0.0;   // 0: run until quit
  std::optional<int> quality;  // --quality: the graphics quality level to start with
  bool fullscreen = false;
  int width = 1280;
  int height = 720;
};

// nullopt with *error for a bad command line; *help when --help was given.
std::optional<Options> ParseOptions(int argc, char** argv, std::string* error, bool* help);
const char* Usage();

}  // namespace tr::app

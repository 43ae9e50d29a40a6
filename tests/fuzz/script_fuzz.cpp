// Scripts: parsed, then each step that names a command a module registers
// ("sky", "ads", "internet"...) is run against a small headless scene. Steps
// that write files (screenshot) are left out, and the run works in a folder
// of its own, so no input can leave files in the source tree.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/script/script.h"
#include "platform/core/system.h"

namespace {
tr::Engine& TheEngine() {
  static std::unique_ptr<tr::Engine> engine = [] {
    const auto folder = std::filesystem::temp_directory_path() / "tr_script_fuzz_run";
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    tr::EngineOptions o;
    o.headless = true;
    o.dataDir = (std::filesystem::temp_directory_path() / "tr_script_fuzz").string();
    o.contentDir = TR_FUZZ_CONTENT_DIR;
    o.seed = 1;
    o.echoLog = false;
    auto e = std::make_unique<tr::Engine>(o);
    std::string error;
    if (!e->LoadSceneNow("FuzzScene", &error)) __builtin_trap();
    return e;
  }();
  return *engine;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tr::Engine& engine = TheEngine();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto script = tr::ParseScript(text, "fuzz.script", &error);
  if (!script) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  int run = 0;
  for (const tr::ScriptStep& step : script->steps) {
    if (step.words.empty() || step.words[0] == "screenshot" || ++run > 16) continue;
    if (const tr::ScriptCommand* command = tr::FindScriptCommand(step.words[0]))
      (*command)(std::vector<std::string>(step.words.begin() + 1, step.words.end()));
  }
  engine.Frame(1.0 / 60.0);
  return 0;
}

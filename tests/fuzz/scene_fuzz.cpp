// Scene and template files: parsed as the loader reads a file, then built
// into objects (every field read) and discarded. Templates the file names
// come from the shipped content.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/loader.h"
#include "engine/core/world.h"

namespace {
tr::Engine& TheEngine() {
  static std::unique_ptr<tr::Engine> engine = [] {
    tr::EngineOptions o;
    o.headless = true;
    o.dataDir = (std::filesystem::temp_directory_path() / "tr_scene_fuzz").string();
    o.contentDir = TR_CONTENT_DIR;
    o.seed = 1;
    o.echoLog = false;
    return std::make_unique<tr::Engine>(o);
  }();
  return *engine;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TheEngine();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto bp = tr::ParseBlueprintText(text, "fuzz.json", &error);
  if (!bp) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  auto roots = tr::BuildBlueprint(*bp, nullptr, &error);
  for (tr::GameObject* r : roots) tr::TheWorld().Discard(r);
  return 0;
}

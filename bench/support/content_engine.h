#pragma once
// An engine on the game's content for a benchmark: its own data folder under
// the temporary directory (named after the bench and the process, removed
// again at the end), an in-memory preference store, headless or windowed
// devices, a fixed seed and no log echo. A window, where one is wanted, is
// configured (Graphics::ConfigureWindow) before this is made.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "engine/core/engine.h"
#include "platform/device.h"
#include "platform/prefs.h"

namespace tr::bench {

class ContentEngine {
 public:
  ContentEngine(const std::string& name, bool headless, std::uint64_t seed)
      : dir_(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
    SetPrefsStore(MakeMemoryPrefsStore());
    device::SetHeadless(headless);
    EngineOptions o;
    o.headless = headless;
    o.dataDir = dir_.string();
    o.contentDir = TR_CONTENT_DIR;
    o.seed = seed;
    o.echoLog = false;
    engine_ = std::make_unique<Engine>(o);
  }
  ~ContentEngine() {
    engine_.reset();
    SetPrefsStore(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ContentEngine(const ContentEngine&) = delete;
  ContentEngine& operator=(const ContentEngine&) = delete;

  Engine& operator*() const { return *engine_; }
  Engine* operator->() const { return engine_.get(); }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace tr::bench

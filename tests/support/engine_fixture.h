#pragma once
// Boots a headless engine on a temporary data folder and steps it on a
// virtual clock (60 frames per second unless told otherwise).
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "support/temp_dir.h"

namespace tr::testing {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { Boot(); }
  void TearDown() override { engine.reset(); }

  void Boot(std::string contentDir = "") {
    engine.reset();
    EngineOptions o;
    o.headless = true;
    o.dataDir = data.path();
    o.contentDir = contentDir.empty() ? std::string(TR_CONTENT_DIR) : contentDir;
    o.seed = 1234;
    o.echoLog = std::getenv("TR_ECHO_LOG") != nullptr;
    engine = std::make_unique<Engine>(o);
  }

  void Frames(int n, double frameSeconds = 1.0 / 60.0) {
    for (int i = 0; i < n; ++i) engine->Frame(frameSeconds);
  }
  void Seconds(double s, double fps = 60.0) { Frames(static_cast<int>(std::lround(s * fps)), 1.0 / fps); }

  bool HasLog(const std::string& part) const {
    for (auto& l : engine->logLines())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  // Writes a file under a private content folder (scenes, resources).
  std::string WriteContent(const std::string& rel, const std::string& text) {
    std::string full = content.path() + "/" + rel;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full) << text;
    return full;
  }

  TempDir data;
  TempDir content;
  std::unique_ptr<Engine> engine;
};

}  // namespace tr::testing

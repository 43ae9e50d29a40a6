// The shipped model files: each is recorded in content/models/manifest.json
// with the script that made it, the script has not changed since (else the
// models must be made again), the file is the one the script wrote, and it loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/render/model.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const fs::path kModels = fs::path(TR_CONTENT_DIR) / "models";

// FNV-1a, 64 bits, over the files in order (as tools/models/manifest.py computes it).
std::string HashFiles(const std::vector<fs::path>& files) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    EXPECT_TRUE(in) << f;
    for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) h = (h ^ static_cast<uint8_t>(*it)) * 0x100000001b3ull;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

Json Manifest() {
  std::ifstream in(kModels / "manifest.json");
  EXPECT_TRUE(in) << "content/models/manifest.json is missing";
  return Json::parse(in);
}

TEST(Models, ManifestMatchesTheScriptsAndTheFiles) {
  const Json m = Manifest();
  ASSERT_TRUE(m.contains("files"));
  const fs::path src(TR_SOURCE_DIR);
  for (const auto& [name, e] : m["files"].items()) {
    std::vector<fs::path> inputs{src / e["script"].get<std::string>()};
    for (const auto& i : e["inputs"]) inputs.push_back(src / i.get<std::string>());
    EXPECT_EQ(HashFiles(inputs), e["scriptHash"].get<std::string>())
        << e["script"].get<std::string>() << " or its inputs changed since " << name
        << " was made: run bash tools/models/regenerate.sh " << e["script"].get<std::string>();
    EXPECT_EQ(HashFiles({kModels / name}), e["hash"].get<std::string>())
        << "content/models/" << name << " is not the file its script wrote: run bash tools/models/regenerate.sh";
  }
  // Every model file is accounted for.
  for (const auto& f : fs::recursive_directory_iterator(kModels)) {
    const std::string ext = f.path().extension().string();
    if (ext != ".glb" && ext != ".gltf") continue;
    EXPECT_TRUE(m["files"].contains(fs::relative(f.path(), kModels).string()))
        << f.path() << " is not in the manifest: make it with a script under tools/models/";
  }
}

TEST(Models, EveryShippedModelLoads) {
  int n = 0;
  for (const auto& f : fs::recursive_directory_iterator(kModels)) {
    if (f.path().extension() != ".glb") continue;
    std::string err;
    auto model = tr::render::LoadModel(f.path().string(), &err);
    ASSERT_TRUE(model) << err;
    EXPECT_FALSE(model->nodes.empty()) << f.path();
    ++n;
  }
  EXPECT_GE(n, 6);
}

}  // namespace

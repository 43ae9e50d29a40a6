/*
 * Turns a content path plus a requested type into a shared asset. Registered loaders are looked up
 * by type and extension, and a successful result is kept under path and type, so later requests
 * share one object. Failures are not stored, so the next request tries again.
 */
#include "engine/core/asset_cache.h"

#include <filesystem>
#include <map>

#include "engine/core/engine.h"
#include "platform/core/app.h"

namespace tr {

struct AssetAccess {
  static void SetPath(Asset& a, std::string p) { a.path_ = std::move(p); }
};

namespace {
struct LoaderKey {
  std::type_index type;
  std::string ext;
  bool operator<(const LoaderKey& o) const { return type != o.type ? type < o.type : ext < o.ext; }
};
// A static inside the function is built on first use, so loaders can be registered from other
// files' static initializers.
std::map<LoaderKey, AssetLoader>& Loaders() {
  static std::map<LoaderKey, AssetLoader> m;
  return m;
}
}  // namespace

void RegisterAssetLoader(std::type_index type, std::string extension, AssetLoader loader) {
  Loaders()[LoaderKey{type, std::move(extension)}] = std::move(loader);
}

std::shared_ptr<Asset> AssetCache::Load(std::type_index type, std::string_view path, std::string* error) {
  // The type is part of the key because one path may be loaded as two types, giving two separate
  // assets.
  std::string key = std::string(path) + "|" + type.name();
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  std::string p(path);
  if (p.find("..") != std::string::npos || (!p.empty() && p[0] == '/')) {
    if (error) *error = "asset path '" + p + "' must stay inside the content folder";
    return nullptr;
  }
  // The extension keeps its dot and its case: "ui/icon.png" looks for a loader registered under
  // ".png".
  std::string ext = std::filesystem::path(p).extension().string();
  auto it = Loaders().find(LoaderKey{type, ext});
  if (it == Loaders().end()) {
    if (error) *error = "no loader for '" + p + "' (type " + type.name() + ", extension '" + ext + "')";
    return nullptr;
  }
  std::string full = App::contentPath() + "/" + p;
  std::string err;
  auto asset = it->second(full, &err);
  if (!asset) {
    if (error) *error = p + ": " + (err.empty() ? "cannot load" : err);
    return nullptr;
  }
  AssetAccess::SetPath(*asset, p);
  cache_[key] = asset;
  return asset;
}

std::shared_ptr<Asset> LoadAssetOfType(std::type_index type, std::string_view path, std::string* error) {
  return Engine::Current().assets().Load(type, path, error);
}

}  // namespace tr

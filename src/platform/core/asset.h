#pragma once
// Assets (clips, textures, meshes, fonts...) loaded by path under content/.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>

namespace tr {

class Asset {
 public:
  virtual ~Asset() = default;
  const std::string& path() const { return path_; }

 private:
  friend struct AssetAccess;
  std::string path_;
};

// A loader reads the file at the full path; on failure it returns nullptr
// and sets *error.
using AssetLoader = std::function<std::shared_ptr<Asset>(const std::string& fullPath, std::string* error)>;

// Registers a loader for one asset type and a file extension (".wav").
void RegisterAssetLoader(std::type_index type, std::string extension, AssetLoader loader);

// Loads (or returns the cached copy of) the asset at a path relative to
// content/. nullptr with *error set for a missing file, an unknown extension
// or a broken file.
std::shared_ptr<Asset> LoadAssetOfType(std::type_index type, std::string_view path, std::string* error = nullptr);

template <class T>
std::shared_ptr<T> LoadAsset(std::string_view path, std::string* error = nullptr) {
  return std::dynamic_pointer_cast<T>(LoadAssetOfType(typeid(T), path, error));
}

}  // namespace tr

#pragma once
// Loaded assets by path, and the loaders by type and extension.
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/core/asset.h"

namespace tr {

class AssetCache {
 public:
  std::shared_ptr<Asset> Load(std::type_index type, std::string_view path, std::string* error);
  void Clear() { cache_.clear(); }

 private:
  std::unordered_map<std::string, std::shared_ptr<Asset>> cache_;
};

}  // namespace tr

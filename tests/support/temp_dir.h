/*
 * Gives each TempDir object a directory of its own, which path() and file() name and the
 * destructor deletes with its contents.
 */
#pragma once
// A fresh folder under /tmp, removed with the object.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tr::testing {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tumbleridge-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's writable buffer.
    char* made = mkdtemp(tmpl.data());
    path_ = made ? made : tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace tr::testing

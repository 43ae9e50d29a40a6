// One game process per data folder. The save file and the preference store
// are each written by one process at a time only: two copies of the game on
// one folder would write the same temporary save file at once, and one
// copy's write would fail. The first copy holds an exclusive lock on the
// folder itself (flock on the folder, so no file is added to it and a
// read-only folder can be locked too); a second copy is told, before it
// touches anything, that the folder is in use. The lock goes with its
// process, also when the process crashes.
#pragma once

#include <string>

namespace tr {

class DataFolderLock {
 public:
  enum class Outcome {
    Locked,    // this process holds the folder
    InUse,     // another process holds it
    NoLocks,   // the folder cannot be locked here (file system without locks); not held
  };

  DataFolderLock() = default;
  ~DataFolderLock();
  DataFolderLock(DataFolderLock&& other) noexcept;
  DataFolderLock& operator=(DataFolderLock&& other) noexcept;
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  // Tries once, without waiting. `message` says what was found (empty when locked).
  Outcome Acquire(const std::string& folder, std::string* message);
  bool held() const { return fd_ >= 0; }
  void Release();

 private:
  int fd_ = -1;
};

}  // namespace tr

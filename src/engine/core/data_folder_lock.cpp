/*
 * Holds an exclusive flock on a folder through an open descriptor, with fd_ at -1 meaning nothing
 * is held. Acquire opens and locks, moves hand the descriptor on, and Release or the destructor
 * closes it.
 */
#include "engine/core/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace tr {

DataFolderLock::~DataFolderLock() { Release(); }

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void DataFolderLock::Release() {
  if (fd_ >= 0) ::close(fd_);  // closing the descriptor drops the lock
  fd_ = -1;
}

DataFolderLock::Outcome DataFolderLock::Acquire(const std::string& folder, std::string* message) {
  // A flock belongs to the open descriptor, so locking the same folder again without letting go
  // first would clash with our own lock.
  Release();
  std::string text;
  Outcome outcome = Outcome::NoLocks;
  // O_CLOEXEC keeps a launched program from inheriting the descriptor, which would hold the lock
  // after this process ends.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    text = "cannot open the data folder " + folder + " to lock it: " + std::strerror(errno);
  } else {
    int r;
    do {
      r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r == 0) {
      fd_ = fd;
      outcome = Outcome::Locked;
    } else if (errno == EWOULDBLOCK) {
      text = "another copy of the game is already running on the data folder " + folder +
             "; close it first, or start this one with another --data-dir";
      outcome = Outcome::InUse;
      ::close(fd);
    } else {
      // The message is built before the close, which may overwrite errno.
      text = "cannot lock the data folder " + folder + ": " + std::strerror(errno);
      ::close(fd);
    }
  }
  if (message) *message = text;
  return outcome;
}

}  // namespace tr

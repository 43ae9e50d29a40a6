#include "game/state/save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <set>

#include "game/state/path_watch.h"

namespace tr {

namespace {

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

SaveError IoError(std::string message) { return SaveError{SaveError::Kind::Io, std::move(message)}; }

// The last regular file read, kept open between reads. Every read reads
// the whole file from its first byte; only the open and the close are
// saved, and only while the path still names this very file with the same
// mode. A file replaced by a rename, removed or changed in kind or mode is
// opened anew; one rewritten in place is read as it is now.
//
// Whether the path still names the held file is known without looking it
// up while the kernel has reported no change along the path (PathWatch);
// after a reported change, or for a path that cannot be watched, the path
// is looked up (one statx of the type, mode and inode).
class HeldFile {
 public:
  HeldFile() = default;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile() { Drop(); }

  // The held descriptor when the path names the held file now, else -1;
  // false when the path names nothing.
  bool For(const std::string& path, int& fd) {
    fd = -1;
    if (fd_ >= 0 && path == path_ && watch_.Quiet()) {
      fd = fd_;
      return true;
    }
    if (path != path_) {
      Drop();
      path_ = path;
      watchable_ = true;
    }
    // Watched before the look, so that a change after the look, or after
    // the open that may follow it, is reported.
    if (watchable_) watchable_ = watch_.Watch(path);
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), AT_STATX_DONT_SYNC, STATX_TYPE | STATX_MODE | STATX_INO, &sx) != 0) {
      return errno != ENOENT;
    }
    if (fd_ >= 0 && sx.stx_ino == ino_ && ::makedev(sx.stx_dev_major, sx.stx_dev_minor) == dev_ &&
        sx.stx_mode == mode_) {
      fd = fd_;
    }
    return true;
  }
  // Holds `fd`, a regular file at `path` opened after For(path) said it
  // was not held, whose fstat is `st`.
  void Hold(const std::string& path, int fd, const struct stat& st) {
    Drop();
    if (path != path_) {
      path_ = path;
      watch_.Stop();
    }
    // A path that could not be watched (missing, or not a file then) is
    // tried again once it names a file.
    if (!watch_.Quiet()) watchable_ = true;
    fd_ = fd;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    mode_ = st.st_mode;
  }
  void Drop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  std::string path_;
  int fd_ = -1;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  mode_t mode_ = 0;
  PathWatch watch_;
  bool watchable_ = true;
};

HeldFile& Held() {
  thread_local HeldFile held;
  return held;
}

// Reads `fd` from its first byte into `first`; true with the whole file when
// one read comes back short (a regular file's read is short only at its end;
// a save is a few hundred bytes).
bool ReadShortFile(int fd, std::uint8_t (&first)[4096], std::vector<std::uint8_t>& out) {
  ssize_t n;
  do {
    n = ::pread(fd, first, sizeof first, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0 || std::size_t(n) >= sizeof first) return false;
  out.assign(first, first + n);
  return true;
}

// Reads a whole regular file of at most SaveFile::kMaxFileSize bytes into
// `out`, reusing its storage. The open does not block (a FIFO in the file's
// place would otherwise wait for a writer); anything but a regular file is
// damaged.
SaveResult<void> ReadWhole(const std::string& path, std::vector<std::uint8_t>& out) {
  thread_local std::uint8_t first[4096];
  HeldFile& held = Held();
  int heldFd = -1;
  if (!held.For(path, heldFd)) return SaveError{SaveError::Kind::Missing, path + " does not exist"};
  if (heldFd >= 0 && ReadShortFile(heldFd, first, out)) return {};
  held.Drop();
  // Reading a save need not touch its access time (that bookkeeping costs
  // each read); a file the game does not own refuses the flag, and is then
  // opened as usual.
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int fd = ::open(path.c_str(), kFlags | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = ::open(path.c_str(), kFlags);
  if (fd < 0) {
    if (errno == ENOENT) return SaveError{SaveError::Kind::Missing, path + " does not exist"};
    return IoError(Errno("cannot open " + path));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    SaveError e = IoError(Errno("cannot stat " + path));
    ::close(fd);
    return e;
  }
  // Anything but a short read of a regular file (nothing read, a full
  // buffer, an error, not a file) is looked at closely below.
  if (S_ISREG(st.st_mode) && ReadShortFile(fd, first, out)) {
    held.Hold(path, fd, st);
    return {};
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return SaveError{SaveError::Kind::Damaged, path + " is not a regular file"};
  }
  if (std::uint64_t(st.st_size) > SaveFile::kMaxFileSize) {
    ::close(fd);
    return SaveError{SaveError::Kind::Damaged, path + " is " + std::to_string(st.st_size) +
                                                   " bytes, more than a save file can be"};
  }
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t r = ::pread(fd, out.data() + got, out.size() - got, off_t(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      SaveError e = IoError(Errno("cannot read " + path));
      ::close(fd);
      return e;
    }
    if (r == 0) break;  // shrank while reading; decode what is there
    got += std::size_t(r);
  }
  ::close(fd);
  out.resize(got);
  return {};
}

SaveResult<std::vector<std::uint8_t>> ReadWhole(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (auto r = ReadWhole(path, bytes); !r) return r.error();
  return bytes;
}

// The read buffer of the save file, kept between reads.
std::vector<std::uint8_t>& ReadBuffer() {
  thread_local std::vector<std::uint8_t> buffer;
  return buffer;
}

// Records kept in memory because their folder or file is read-only, by path.
std::map<std::string, std::vector<std::uint8_t>, std::less<>>& InMemory() {
  static std::map<std::string, std::vector<std::uint8_t>, std::less<>> records;
  return records;
}

const std::vector<std::uint8_t>* InMemory(const std::string& path) {
  auto it = InMemory().find(path);
  return it == InMemory().end() ? nullptr : &it->second;
}

// Why `path` cannot be written, or an empty text when it can.
std::string NotWritable(const std::string& path, const char* what) {
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return {};
  if (errno != EROFS && errno != EACCES && errno != EPERM) return {};
  return Errno(std::string(what) + " " + path + " is read-only");
}

// Writes `bytes` from the first byte of `fd` (the file at `path`, now
// `size` bytes long), cuts the file to their length, flushes it with `flush`
// and closes it. On failure the file is removed.
SaveResult<void> WriteFlushClose(int fd, const std::string& path, std::span<const std::uint8_t> bytes,
                                 std::uint64_t size, int (*flush)(int)) {
  bool ok = true;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += std::size_t(n);
  }
  if (ok && size > bytes.size()) ok = ::ftruncate(fd, off_t(bytes.size())) == 0;
  ok = ok && flush(fd) == 0;
  SaveError e;
  if (!ok) e = IoError(Errno("cannot write " + path));
  if (::close(fd) != 0 && ok) {
    ok = false;
    e = IoError(Errno("cannot close " + path));
  }
  if (!ok) {
    ::unlink(path.c_str());
    return e;
  }
  return {};
}

// Writes `bytes` to `path` (created or truncated) and flushes it to disk.
SaveResult<void> WriteDurable(const std::string& path, std::span<const std::uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return IoError(Errno("cannot create " + path));
  return WriteFlushClose(fd, path, bytes, 0, ::fsync);
}

// Writes `bytes` to `path` and flushes their data. A regular file there with
// no other name (the spare the last write left) is overwritten in place, so
// its size and blocks normally stay as they are and the flush is of the data
// alone; anything else in its place is removed and a new file made.
SaveResult<void> WriteSpare(const std::string& path, std::span<const std::uint8_t> bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    ::unlink(path.c_str());
    st = {};
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return IoError(Errno("cannot create " + path));
  }
  return WriteFlushClose(fd, path, bytes, std::uint64_t(st.st_size), ::fdatasync);
}

SaveResult<void> SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return IoError(Errno("cannot open folder " + folder));
  const bool ok = ::fsync(fd) == 0;
  SaveError e;
  if (!ok) e = IoError(Errno("cannot flush folder " + folder));
  ::close(fd);
  if (!ok) return e;
  return {};
}

// Whether there is a directory entry at `path` (a dangling link counts).
bool PathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Whether `path` names something that can be opened (links followed).
bool Openable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string UtcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm {};
  ::gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

}  // namespace

SaveFile::SaveFile(std::string dataFolder, std::int32_t startingGold, LogFn log)
    : folder_(std::move(dataFolder)),
      path_(folder_ + "/" + std::string(kFileName)),
      startingGold_(startingGold),
      log_(std::move(log)) {}

bool SaveFile::Exists() const { return InMemory(path_) || Openable(path_); }

bool SaveFile::ReadOnly() const { return InMemory(path_) != nullptr; }

void SaveFile::Log(const std::string& line) const {
  if (log_) {
    log_(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

void SaveFile::KeepInMemory(std::span<const std::uint8_t> bytes, const std::string& why) {
  InMemory()[path_].assign(bytes.begin(), bytes.end());
  Log("Progress cannot be saved: " + why + "; the game keeps its changes only until it quits (" + path_ +
      " is left as it is)");
}

std::vector<std::uint8_t> SaveFile::BackupOrNew() const {
  auto backup = ReadWhole(backupPath());
  if (backup && TruckGameData::Decode(backup.value())) return std::move(backup.value());
  return TruckGameData::New(startingGold_).Encode();
}

SaveResult<TruckGameData> SaveFile::Read() {
  TruckGameData record;
  if (auto r = ReadInto(record); !r) return r.error();
  return record;
}

SaveResult<void> SaveFile::ReadInto(TruckGameData& out) {
  if (const auto* memory = InMemory(path_)) {
    nrbf::Error error;
    if (TruckGameData::DecodeInto(*memory, out, &error)) return {};
    return SaveError{SaveError::Kind::Damaged, path_ + " (in memory): " + error.ToString()};
  }
  std::vector<std::uint8_t>& bytes = ReadBuffer();
  auto read = ReadWhole(path_, bytes);
  std::string problem;
  if (!read) {
    const SaveError& e = read.error();
    if (e.kind == SaveError::Kind::Missing) {
      auto backup = ReadWhole(backupPath());
      if (backup && TruckGameData::Decode(backup.value())) {
        if (std::string why = NotWritable(folder_, "the data folder"); !why.empty()) {
          KeepInMemory(backup.value(), why);
        } else if (WriteBytes(backup.value(), nullptr)) {
          Log("Save file " + path_ + " was missing; restored it from the backup");
        }
      }
      return e;
    }
    if (e.kind != SaveError::Kind::Damaged) return e;
    problem = e.message;
  } else {
    nrbf::Error error;
    std::size_t trailing = 0;
    if (TruckGameData::DecodeInto(bytes, out, &error, &trailing)) {
      static std::set<std::string> told;
      if (trailing > 0 && told.insert(path_).second) {
        Log("Save file " + path_ + " has " + std::to_string(trailing) +
            " bytes after the end of its record; ignored them");
      }
      return {};
    }
    problem = error.ToString();
  }
  if (std::string why = NotWritable(folder_, "the data folder"); !why.empty()) {
    Log("Save file " + path_ + " is damaged (" + problem + ") and cannot be moved aside; left it in place");
    KeepInMemory(BackupOrNew(), why);
    return SaveError{SaveError::Kind::Damaged, path_ + ": " + problem};
  }
  const std::string aside = KeepAside(path_);
  if (aside.empty()) {
    Log(Errno("Save file " + path_ + " is damaged (" + problem + ") and could not be moved aside") +
        "; left it in place");
  } else {
    Log("Save file " + path_ + " is damaged (" + problem + "); kept it as " + aside + "; " + Recover());
  }
  return SaveError{SaveError::Kind::Damaged, path_ + ": " + problem};
}

SaveResult<void> SaveFile::Write(const TruckGameData& record) {
  if (InMemory(path_)) {
    InMemory()[path_] = record.Encode();
    return {};
  }
  if (std::string why = NotWritable(folder_, "the data folder"); !why.empty()) {
    KeepInMemory(record.Encode(), why);
    return {};
  }
  // A damaged file in the way is the player's data too: keep it. A good one
  // becomes the backup.
  std::vector<std::uint8_t>& current = ReadBuffer();
  auto read = ReadWhole(path_, current);
  bool damaged = !read && read.error().kind == SaveError::Kind::Damaged;
  bool good = false;
  std::string problem = damaged ? read.error().message : std::string();
  if (read) {
    thread_local TruckGameData scratch;
    nrbf::Error error;
    good = TruckGameData::DecodeInto(current, scratch, &error);
    if (!good) {
      damaged = true;
      problem = error.ToString();
    } else if (std::string why = NotWritable(path_, "the save file"); !why.empty()) {
      KeepInMemory(record.Encode(), why);
      return {};
    }
  }
  if (damaged) {
    const std::string aside = KeepAside(path_);
    if (aside.empty()) return IoError(Errno("cannot move the damaged save file " + path_ + " aside"));
    Log("Save file " + path_ + " is damaged (" + problem + "); kept it as " + aside + " before writing");
  }
  return WriteBytes(record.Encode(), good ? &current : nullptr);
}

SaveResult<void> SaveFile::CreateIfMissing() {
  if (InMemory(path_)) return {};
  struct stat st {};
  if (::stat(path_.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) {
      // Read-only data is found now, so that the player hears at start-up
      // that progress cannot be saved.
      std::string why = NotWritable(folder_, "the data folder");
      if (why.empty()) why = NotWritable(path_, "the save file");
      if (why.empty()) return {};
      auto bytes = ReadWhole(path_);
      nrbf::Error error;
      TruckGameData record;
      if (bytes && TruckGameData::DecodeInto(bytes.value(), record, &error)) {
        KeepInMemory(bytes.value(), why);
      } else {
        Log("Save file " + path_ + " is damaged (" + (bytes ? error.ToString() : bytes.error().message) +
            ") and cannot be moved aside; left it in place");
        KeepInMemory(BackupOrNew(), why);
      }
      return {};
    }
    // Not a file (a FIFO, a folder): kept aside now, so that the first
    // operation finds a save.
    if (std::string why = NotWritable(folder_, "the data folder"); !why.empty()) {
      KeepInMemory(BackupOrNew(), why);
      return {};
    }
    const std::string aside = KeepAside(path_);
    if (aside.empty()) return IoError(Errno("cannot move " + path_ + ", which is not a regular file, aside"));
    Log("Save file " + path_ + " is not a regular file; kept it as " + aside + "; " + Recover());
    return {};
  }
  if (PathExists(path_)) {
    Log("Save file " + path_ + " is a link to a missing file; treating the save as missing");
  }
  if (std::string why = NotWritable(folder_, "the data folder"); !why.empty()) {
    KeepInMemory(BackupOrNew(), why);
    return {};
  }
  auto backup = ReadWhole(backupPath());
  if (backup && TruckGameData::Decode(backup.value())) {
    auto r = WriteBytes(backup.value(), nullptr);
    if (r) Log("Save file " + path_ + " was missing; restored it from the backup");
    return r;
  }
  if (!backup && backup.error().kind == SaveError::Kind::Io) return backup.error();
  if (backup || backup.error().kind == SaveError::Kind::Damaged) {
    // A damaged backup is kept, not left for a later write to replace.
    const std::string aside = KeepAside(backupPath());
    if (aside.empty()) return IoError(Errno("cannot move the damaged save backup " + backupPath() + " aside"));
    Log("Save backup " + backupPath() + " is damaged; kept it as " + aside);
  }
  return WriteBytes(TruckGameData::New(startingGold_).Encode(), nullptr);
}

// Order: the new record is written to the spare file and its data flushed
// (flush 1); the good file it replaces is hard-linked under a temporary name
// (it was flushed when it was written); the spare is renamed over the save;
// the old backup is linked as the next spare and the temporary link renamed
// over the backup; the folder is flushed (flush 2). A crash at any point
// leaves the save the old or the new record and the backup the one before or
// the old record, each whole; a spare or temporary link left behind is
// replaced by the next write. Where the file system has no hard links, the
// backup is a flushed copy instead.
SaveResult<void> SaveFile::WriteBytes(std::span<const std::uint8_t> bytes, const std::vector<std::uint8_t>* current) {
  const std::string spare = path_ + std::string(kSpareSuffix);
  if (auto r = WriteSpare(spare, bytes); !r) return r;
  const std::string bak = backupPath();
  const std::string bakTmp = bak + std::string(kTempSuffix);
  bool backupReady = false, hardLinked = false;
  if (current) {
    ::unlink(bakTmp.c_str());
    hardLinked = ::linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, bakTmp.c_str(), AT_SYMLINK_FOLLOW) == 0;
    backupReady = hardLinked;
    if (!backupReady) {
      if (auto r = WriteDurable(bakTmp, *current); !r) {
        Log("Could not update the save backup: " + r.error().message);
      } else {
        backupReady = true;
      }
    }
  }
  if (::rename(spare.c_str(), path_.c_str()) != 0) {
    SaveError e = IoError(Errno("cannot rename " + spare + " to " + path_));
    ::unlink(spare.c_str());
    if (backupReady) ::unlink(bakTmp.c_str());
    return e;
  }
  if (backupReady) {
    // The backup being replaced stays on disk as the next write's spare.
    if (hardLinked) (void)::link(bak.c_str(), spare.c_str());
    if (::rename(bakTmp.c_str(), bak.c_str()) != 0) {
      Log(Errno("Could not update the save backup " + bak));
      ::unlink(bakTmp.c_str());
    }
  }
  return SyncFolder(folder_);
}

std::string SaveFile::KeepAside(const std::string& file) {
  const std::string base = file + std::string(kDamagedSuffix) + UtcStamp();
  std::string target = base;
  for (int n = 2; PathExists(target); ++n) target = base + "-" + std::to_string(n);
  if (::rename(file.c_str(), target.c_str()) != 0) return {};
  return target;
}

std::string SaveFile::Recover() {
  auto backup = ReadWhole(backupPath());
  std::string note;
  if (backup) {
    auto decoded = TruckGameData::Decode(backup.value());
    if (decoded) {
      if (auto r = WriteBytes(backup.value(), nullptr); !r) return "could not restore the backup: " + r.error().message;
      return "restored the backup";
    }
    const std::string aside = KeepAside(backupPath());
    if (aside.empty()) return "the backup is damaged too and could not be moved aside; wrote nothing";
    note = "the backup is damaged too (" + decoded.error().ToString() + "), kept it as " + aside + "; ";
  } else if (backup.error().kind != SaveError::Kind::Missing) {
    const std::string aside = KeepAside(backupPath());
    if (aside.empty()) return "the backup is unreadable too and could not be moved aside; wrote nothing";
    note = "the backup is unreadable too (" + backup.error().message + "), kept it as " + aside + "; ";
  } else {
    note = "there is no usable backup; ";
  }
  if (auto r = WriteBytes(TruckGameData::New(startingGold_).Encode(), nullptr); !r) {
    return note + "could not write a new save file: " + r.error().message;
  }
  return note + "wrote a new save file with " + std::to_string(startingGold_) + " gold";
}

}  // namespace tr

#include "game/state/save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace tr {

namespace {

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

SaveError IoError(std::string message) { return SaveError{SaveError::Kind::Io, std::move(message)}; }

// Reads a whole file of at most SaveFile::kMaxFileSize bytes.
SaveResult<std::vector<std::uint8_t>> ReadWhole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return IoError(path + " is not a regular file");
  }
  if (std::uint64_t(st.st_size) > SaveFile::kMaxFileSize) {
    ::close(fd);
    return SaveError{SaveError::Kind::Damaged, path + " is " + std::to_string(st.st_size) +
                                                   " bytes, more than a save file can be"};
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SaveError e = IoError(Errno("cannot read " + path));
      ::close(fd);
      return e;
    }
    if (n == 0) break;  // shrank while reading; decode what is there
    got += std::size_t(n);
  }
  ::close(fd);
  bytes.resize(got);
  return bytes;
}

// Writes `bytes` to `path` (created or truncated) and flushes it to disk.
SaveResult<void> WriteDurable(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wbe");
  if (!f) return IoError(Errno("cannot create " + path));
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = ok && std::fflush(f) == 0;
  ok = ok && ::fsync(::fileno(f)) == 0;
  SaveError e;
  if (!ok) e = IoError(Errno("cannot write " + path));
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    e = IoError(Errno("cannot close " + path));
  }
  if (!ok) {
    ::unlink(path.c_str());
    return e;
  }
  return {};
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

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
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

bool SaveFile::Exists() const { return PathExists(path_); }

void SaveFile::Log(const std::string& line) const {
  if (log_) {
    log_(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

SaveResult<TruckGameData> SaveFile::Read() {
  auto bytes = ReadWhole(path_);
  std::string problem;
  if (!bytes) {
    const SaveError& e = bytes.error();
    if (e.kind == SaveError::Kind::Missing) {
      auto backup = ReadWhole(backupPath());
      if (backup && TruckGameData::Decode(backup.value()) && WriteBytes(backup.value())) {
        Log("Save file " + path_ + " was missing; restored it from the backup");
      }
      return e;
    }
    if (e.kind != SaveError::Kind::Damaged) return e;
    problem = e.message;
  } else {
    auto record = TruckGameData::Decode(bytes.value());
    if (record) return std::move(record.value());
    problem = record.error().ToString();
  }
  const std::string aside = KeepAside(path_);
  if (aside.empty()) {
    Log("Save file " + path_ + " is damaged (" + problem + ") and could not be moved aside; left it in place");
  } else {
    Log("Save file " + path_ + " is damaged (" + problem + "); kept it as " + aside + "; " + Recover());
  }
  return SaveError{SaveError::Kind::Damaged, path_ + ": " + problem};
}

SaveResult<void> SaveFile::Write(const TruckGameData& record) {
  // A damaged file in the way is the player's data too: keep it.
  auto current = ReadWhole(path_);
  bool damaged = !current && current.error().kind == SaveError::Kind::Damaged;
  std::string problem = damaged ? current.error().message : std::string();
  if (current) {
    auto decoded = TruckGameData::Decode(current.value());
    if (!decoded) {
      damaged = true;
      problem = decoded.error().ToString();
    }
  }
  if (damaged) {
    const std::string aside = KeepAside(path_);
    if (aside.empty()) return IoError("cannot move the damaged save file " + path_ + " aside");
    Log("Save file " + path_ + " is damaged (" + problem + "); kept it as " + aside + " before writing");
  }
  return WriteBytes(record.Encode());
}

SaveResult<void> SaveFile::CreateIfMissing() {
  if (Exists()) return {};
  auto backup = ReadWhole(backupPath());
  if (backup && TruckGameData::Decode(backup.value())) {
    auto r = WriteBytes(backup.value());
    if (r) Log("Save file " + path_ + " was missing; restored it from the backup");
    return r;
  }
  if (!backup && backup.error().kind == SaveError::Kind::Io) return backup.error();
  if (backup || backup.error().kind == SaveError::Kind::Damaged) {
    // The new file's backup copy would replace it: keep it first.
    const std::string aside = KeepAside(backupPath());
    if (aside.empty()) return IoError("cannot move the damaged save backup " + backupPath() + " aside");
    Log("Save backup " + backupPath() + " is damaged; kept it as " + aside);
  }
  return WriteBytes(TruckGameData::New(startingGold_).Encode());
}

// Order: new file durable, renamed over the save; backup copy durable,
// renamed over the backup; folder flushed. A crash at any point leaves the
// save and the backup each either the old or the new record, both whole.
SaveResult<void> SaveFile::WriteBytes(std::span<const std::uint8_t> bytes) {
  const std::string tmp = path_ + std::string(kTempSuffix);
  if (auto r = WriteDurable(tmp, bytes); !r) return r;
  if (::rename(tmp.c_str(), path_.c_str()) != 0) {
    SaveError e = IoError(Errno("cannot rename " + tmp + " to " + path_));
    ::unlink(tmp.c_str());
    return e;
  }
  const std::string bak = backupPath();
  const std::string bakTmp = bak + std::string(kTempSuffix);
  if (auto r = WriteDurable(bakTmp, bytes); !r) {
    Log("Could not update the save backup: " + r.error().message);
  } else if (::rename(bakTmp.c_str(), bak.c_str()) != 0) {
    Log(Errno("Could not update the save backup " + bak));
    ::unlink(bakTmp.c_str());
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
      if (auto r = WriteBytes(backup.value()); !r) return "could not restore the backup: " + r.error().message;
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
  if (auto r = WriteBytes(TruckGameData::New(startingGold_).Encode()); !r) {
    return note + "could not write a new save file: " + r.error().message;
  }
  return note + "wrote a new save file with " + std::to_string(startingGold_) + " gold";
}

}  // namespace tr

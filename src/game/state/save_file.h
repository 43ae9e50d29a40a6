// The save file: one TruckGameData record in "<data folder>/GameData.Kestrelmoor".
//
// Writes are crash-safe: the record goes to a spare file in the same folder
// ("GameData.Kestrelmoor.spare") and its data is flushed to disk; the previous
// good file becomes the backup "GameData.Kestrelmoor.bak" by a hard link (no
// copy to write and flush); the new file is renamed over the old one and the
// folder is flushed. The backup it replaces is kept as the next write's spare
// file and overwritten in place then: its blocks are already on disk, so
// flushing the new bytes needs no file-system journal commit. Two flushes per
// write, one of them data only; a crash at any point leaves the save and the
// backup each whole.
//
// Every read reads the whole file. The file last read is kept open between
// reads and used while the path still names it (same file, same mode): the
// kernel reports any change along the path (PathWatch), so that while none
// has been reported a read is one check for reports and one read, with no
// lookup, open or close; after a report, or where the path cannot be watched,
// the path is looked up first. A file replaced, removed or rewritten is read
// as it is now.
//
// A file that cannot be decoded, or is not a regular file, is never thrown
// away: it is kept beside the save as "GameData.Kestrelmoor.damaged-<UTC
// time>", the backup is restored (or, with no usable backup, a new file with
// the starting gold is written), one line is logged, and the read still
// reports the failure. Bytes after the record's end are ignored (logged once).
//
// When the data folder or the save file is read-only, nothing on disk is
// changed: the record is kept in memory for the rest of the process (starting
// from the file, the backup or a new record), every operation works on it, and
// one line says that progress cannot be saved.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "game/state/truck_game_data.h"
#include "platform/core/result.h"

namespace tr {

struct SaveError {
  enum class Kind {
    Missing,  // there is no save file
    Io,       // the file could not be opened, read or written
    Damaged,  // the file's contents could not be decoded
  };
  Kind kind = Kind::Io;
  std::string message;
};

// A value (or, for SaveResult<void>, success) or a SaveError.
template <class T>
using SaveResult = Result<T, SaveError>;

class SaveFile {
 public:
  using LogFn = std::function<void(std::string_view line)>;

  static constexpr std::string_view kFileName = "GameData.Kestrelmoor";
  static constexpr std::string_view kBackupSuffix = ".bak";
  static constexpr std::string_view kTempSuffix = ".tmp";
  static constexpr std::string_view kSpareSuffix = ".spare";
  static constexpr std::string_view kDamagedSuffix = ".damaged-";
  // Larger files are treated as damaged without reading them.
  static constexpr std::size_t kMaxFileSize = 1 << 20;

  // `startingGold` is the gold of a new file made when a damaged file has no
  // usable backup. `log` receives one line per recovery (may be empty).
  SaveFile(std::string dataFolder, std::int32_t startingGold, LogFn log = {});

  const std::string& path() const { return path_; }
  std::string backupPath() const { return path_ + std::string(kBackupSuffix); }
  const std::string& folder() const { return folder_; }

  // Whether the save file can be opened (a link to a missing file does not
  // count), or the record is kept in memory because the folder is read-only.
  bool Exists() const;
  // Whether changes are kept in memory only (the folder or file is read-only).
  bool ReadOnly() const;

  // Reads and decodes the record. A missing file restores the backup when
  // there is a usable one; a damaged file is recovered as described above.
  // Either way the read reports the failure.
  SaveResult<TruckGameData> Read();
  // The same into `out`, reusing its storage (no allocation for a file of the
  // layout the game writes, once `out` has held a list as long).
  SaveResult<void> ReadInto(TruckGameData& out);

  // Replaces the whole record, crash-safe; the file it replaces becomes the
  // backup when it was a good one. A damaged file in the way is kept aside
  // first.
  SaveResult<void> Write(const TruckGameData& record);

  // At start-up. When the save file is missing (or is a link to a missing
  // file): restores a usable backup, or writes TruckGameData::New(startingGold).
  // When it is not a regular file: keeps it aside and recovers as from damage.
  // Does nothing when the file exists.
  SaveResult<void> CreateIfMissing();

 private:
  // Writes the new file. `current`: the bytes of the good file it replaces,
  // which becomes the backup (nullptr when there is none).
  SaveResult<void> WriteBytes(std::span<const std::uint8_t> bytes, const std::vector<std::uint8_t>* current);
  // Moves `file` aside under a ".damaged-<time>" name; returns the new name
  // or an empty string on failure (errno tells why).
  std::string KeepAside(const std::string& file);
  // Restores the backup or writes a new file; returns what was done.
  std::string Recover();
  // Keeps `bytes` as the record in memory from now on; logs why, once.
  void KeepInMemory(std::span<const std::uint8_t> bytes, const std::string& why);
  // The record for memory when the file cannot be used: the backup if it
  // decodes, else a new one.
  std::vector<std::uint8_t> BackupOrNew() const;
  void Log(const std::string& line) const;

  std::string folder_;
  std::string path_;
  std::int32_t startingGold_;
  LogFn log_;
};

}  // namespace tr

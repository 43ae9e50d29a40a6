// The persisted key-value preference store: texts, 32-bit integers and floats
// by key. A missing key reads as "", 0 or 0.0f, and so does a key stored with
// another type than the one asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tr {

// The type a key's value was stored with; None for a missing key.
enum class PrefType { None, Text, Int, Float };

class PreferenceStore {
 public:
  virtual ~PreferenceStore() = default;

  virtual std::string GetString(std::string_view key) const = 0;
  virtual std::int32_t GetInt(std::string_view key) const = 0;
  virtual float GetFloat(std::string_view key) const = 0;

  // Each set replaces the key's value and type. It is durable when it returns
  // (it survives the process being killed right after); false on a storage
  // error, in which case the old value is kept.
  virtual bool SetString(std::string_view key, std::string_view value) = 0;
  virtual bool SetInt(std::string_view key, std::int32_t value) = 0;
  virtual bool SetFloat(std::string_view key, float value) = 0;

  // Whether the key holds a value of any type.
  virtual bool HasKey(std::string_view key) const = 0;
  virtual PrefType TypeOf(std::string_view key) const = 0;
  virtual bool DeleteKey(std::string_view key) = 0;
  virtual bool DeleteAll() = 0;

  // Why changes last only until the game quits (the data folder is
  // read-only, the database cannot be opened), or empty when they are kept.
  // The game tells the player when it is not empty.
  virtual std::string notSavedReason() const { return {}; }
};

// The process-wide store. If none was installed, an in-memory store is
// installed on first use (and a line says so on stderr): the game installs the
// SQLite store from its data folder at start-up.
PreferenceStore& Prefs();

// Installs `store` as the process-wide store (nullptr uninstalls it).
void SetPrefsStore(std::unique_ptr<PreferenceStore> store);

// A store kept only in memory (for tests). With a reason, it stands in for
// a store that cannot be saved, and says so (notSavedReason).
std::unique_ptr<PreferenceStore> MakeMemoryPrefsStore(std::string notSavedReason = {});

// Receives the store's diagnostic lines (recovery, read-only data).
using PrefsLogFn = std::function<void(std::string_view line)>;

// The SQLite store in "<folder>/Preferences.sqlite" (created if missing).
//
// A file that is not a database, has another schema or fails SQLite's quick
// check is kept aside as "Preferences.sqlite.damaged-<UTC time>" (with its
// journal) and a fresh store is started in its place (so the first-start
// defaults come back); `log` gets one line naming both paths. An operation
// that later finds the database malformed does the same once, runs the
// recovery handler (SetPrefsRecoveryHandler) and is retried.
//
// When the folder or the file is read-only (permissions or mount), the stored
// values are read into memory and changes last only until the process ends:
// nothing on disk changes, and `log` gets one line saying settings cannot be
// saved.
//
// Returns nullptr and sets *error only when the database can be neither
// opened nor recovered (a missing folder, say).
std::unique_ptr<PreferenceStore> OpenSqlitePrefsStore(const std::string& folder, std::string* error = nullptr,
                                                      PrefsLogFn log = {});

// Runs after a store has replaced a damaged database with a fresh one while
// the game runs (the game stores its first-start defaults again).
void SetPrefsRecoveryHandler(std::function<void()> handler);

inline constexpr std::string_view kPrefsFileName = "Preferences.sqlite";

}  // namespace tr

// The SQLite preference store. One table of (key, type, value) rows in a WAL
// database. synchronous=NORMAL: every set is its own transaction, and its
// commit is written to the WAL file before the call returns, so it survives
// the process being killed right after; a power cut may lose the last few
// commits but never damages the database. Statements are prepared once and
// reused with bound parameters.
#include <sqlite3.h>

#include <cstdio>

#include "platform/prefs.h"

namespace tr {

namespace {

enum class Kind : int { String = 0, Int = 1, Float = 2 };

// A prepared statement that is reset and unbound when the scope ends.
class Use {
 public:
  explicit Use(sqlite3_stmt* s) : s_(s) {}
  ~Use() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  sqlite3_stmt* get() const { return s_; }

 private:
  sqlite3_stmt* s_;
};

// string_view::data() may be null for an empty view, which SQLite would bind
// as NULL rather than as an empty text.
const char* Text(std::string_view s) { return s.data() ? s.data() : ""; }

class SqliteStore final : public PreferenceStore {
 public:
  ~SqliteStore() override {
    for (sqlite3_stmt* s : {get_, set_, has_, delete_, deleteAll_}) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  bool Open(const std::string& path, std::string* error) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      return Failed(error, "cannot open " + path);
    }
    sqlite3_busy_timeout(db_, 2000);
    // The game is the database's only user. Exclusive locking keeps the lock
    // for the connection's life and the WAL index in process memory, so a get
    // makes no system calls.
    if (!Exec("PRAGMA locking_mode=EXCLUSIVE")) return Failed(error, path);
    if (!WalMode()) return Failed(error, path + ": cannot switch to the WAL journal");
    if (!Exec("PRAGMA synchronous=NORMAL") ||
        !Exec("CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) "
              "WITHOUT ROWID")) {
      return Failed(error, path);
    }
    const bool prepared =
        Prepare("SELECT type, value FROM prefs WHERE key = ?1", &get_) &&
        Prepare("INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3) "
                "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
                &set_) &&
        Prepare("SELECT 1 FROM prefs WHERE key = ?1", &has_) && Prepare("DELETE FROM prefs WHERE key = ?1", &delete_) &&
        Prepare("DELETE FROM prefs", &deleteAll_);
    return prepared || Failed(error, path);
  }

  std::string GetString(std::string_view key) const override {
    Use q(get_);
    if (!Find(q.get(), key, Kind::String, SQLITE_TEXT)) return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 1));
    return text ? std::string(text, std::size_t(sqlite3_column_bytes(q.get(), 1))) : std::string();
  }

  std::int32_t GetInt(std::string_view key) const override {
    Use q(get_);
    if (!Find(q.get(), key, Kind::Int, SQLITE_INTEGER)) return 0;
    return static_cast<std::int32_t>(sqlite3_column_int64(q.get(), 1));
  }

  float GetFloat(std::string_view key) const override {
    Use q(get_);
    if (!Find(q.get(), key, Kind::Float, SQLITE_FLOAT)) return 0.0f;
    return static_cast<float>(sqlite3_column_double(q.get(), 1));
  }

  bool SetString(std::string_view key, std::string_view value) override {
    Use q(set_);
    sqlite3_bind_text(q.get(), 3, Text(value), static_cast<int>(value.size()), SQLITE_STATIC);
    return Set(q.get(), key, Kind::String);
  }

  bool SetInt(std::string_view key, std::int32_t value) override {
    Use q(set_);
    sqlite3_bind_int64(q.get(), 3, value);
    return Set(q.get(), key, Kind::Int);
  }

  bool SetFloat(std::string_view key, float value) override {
    Use q(set_);
    sqlite3_bind_double(q.get(), 3, value);
    return Set(q.get(), key, Kind::Float);
  }

  bool HasKey(std::string_view key) const override {
    Use q(has_);
    BindKey(q.get(), key);
    return Step(q.get()) == SQLITE_ROW;
  }

  PrefType TypeOf(std::string_view key) const override {
    Use q(get_);
    BindKey(q.get(), key);
    if (Step(q.get()) != SQLITE_ROW) return PrefType::None;
    switch (sqlite3_column_int(q.get(), 0)) {
      case static_cast<int>(Kind::String): return PrefType::Text;
      case static_cast<int>(Kind::Int): return PrefType::Int;
      case static_cast<int>(Kind::Float): return PrefType::Float;
    }
    return PrefType::None;
  }

  bool DeleteKey(std::string_view key) override {
    Use q(delete_);
    BindKey(q.get(), key);
    return Done(q.get());
  }

  bool DeleteAll() override {
    Use q(deleteAll_);
    return Done(q.get());
  }

 private:
  bool Failed(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
    return false;
  }

  bool WalMode() {
    sqlite3_stmt* s = nullptr;
    if (!Prepare("PRAGMA journal_mode=WAL", &s)) return false;
    bool wal = false;
    if (sqlite3_step(s) == SQLITE_ROW) {
      const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      wal = mode && std::string_view(mode) == "wal";
    }
    sqlite3_finalize(s);
    return wal;
  }

  bool Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

  bool Prepare(const char* sql, sqlite3_stmt** out) {
    return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr) == SQLITE_OK;
  }

  static void BindKey(sqlite3_stmt* s, std::string_view key) {
    sqlite3_bind_text(s, 1, Text(key), static_cast<int>(key.size()), SQLITE_STATIC);
  }

  int Step(sqlite3_stmt* s) const {
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      std::fprintf(stderr, "Preferences: %s\n", sqlite3_errmsg(db_));
    }
    return rc;
  }

  // Runs the lookup; true when the key holds a value of the wanted kind.
  bool Find(sqlite3_stmt* s, std::string_view key, Kind kind, int columnType) const {
    BindKey(s, key);
    return Step(s) == SQLITE_ROW && sqlite3_column_int(s, 0) == static_cast<int>(kind) &&
           sqlite3_column_type(s, 1) == columnType;
  }

  bool Set(sqlite3_stmt* s, std::string_view key, Kind kind) {
    BindKey(s, key);
    sqlite3_bind_int(s, 2, static_cast<int>(kind));
    return Done(s);
  }

  bool Done(sqlite3_stmt* s) { return Step(s) == SQLITE_DONE; }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* get_ = nullptr;
  sqlite3_stmt* set_ = nullptr;
  sqlite3_stmt* has_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* deleteAll_ = nullptr;
};

}  // namespace

std::unique_ptr<PreferenceStore> OpenSqlitePrefsStore(const std::string& folder, std::string* error) {
  auto store = std::make_unique<SqliteStore>();
  if (!store->Open(folder + "/" + std::string(kPrefsFileName), error)) return nullptr;
  return store;
}

}  // namespace tr

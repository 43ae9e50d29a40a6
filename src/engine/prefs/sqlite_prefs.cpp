// The SQLite preference store. One table of (key, type, value) rows in a WAL
// database. synchronous=NORMAL: every set is its own transaction, and its
// commit is written to the WAL file before the call returns, so it survives
// the process being killed right after; a power cut may lose the last few
// commits but never damages the database. Statements are prepared once and
// reused with bound parameters.
//
// Damage (not a database, another schema, a failed quick check, "malformed"
// later) is handled by keeping the file aside and starting a fresh store; a
// read-only folder or file gives an in-memory store loaded from the file. See
// platform/prefs.h.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/prefs.h"

namespace tr {

namespace {

enum class Kind : int { String = 0, Int = 1, Float = 2 };

// A prepared statement that is reset and unbound when the scope ends.
class Use {
 public:
  explicit Use(sqlite3_stmt* s) : s_(s) {}
  ~Use() {
    if (!s_) return;  // no database after a failed recovery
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

// Result codes that mean the file's contents are damaged.
bool IsDamage(int rc) {
  rc &= 0xFF;
  return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

std::function<void()>& RecoveryHandler() {
  static std::function<void()> handler;
  return handler;
}

std::string UtcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm {};
  ::gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Why `path` cannot be written, or an empty text when it can.
std::string NotWritable(const std::string& path) {
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return {};
  if (errno != EROFS && errno != EACCES && errno != EPERM) return {};
  return path + " is read-only (" + std::strerror(errno) + ")";
}

void DefaultLog(std::string_view line) { std::fprintf(stderr, "%.*s\n", int(line.size()), line.data()); }

// Copies every row of the database at `path` (and its WAL journal) into
// `into`, without touching the files: the copy is opened in a temporary
// folder so that the journal is applied there. Returns false with *why on
// failure.
bool LoadCopy(const std::string& path, PreferenceStore& into, std::string* why) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string tmpl = (fs::temp_directory_path(ec) / "tr-prefs-copy-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    *why = std::string("cannot make a temporary folder: ") + std::strerror(errno);
    return false;
  }
  const std::string copy = tmpl + "/prefs.sqlite";
  bool copied = fs::copy_file(path, copy, ec);
  if (copied && fs::exists(path + "-wal")) copied = fs::copy_file(path + "-wal", copy + "-wal", ec);
  bool ok = false;
  sqlite3* db = nullptr;
  if (!copied) {
    *why = "cannot copy it: " + ec.message();
  } else if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    *why = db ? sqlite3_errmsg(db) : "out of memory";
  } else {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, type, value FROM prefs", -1, &q, nullptr) != SQLITE_OK) {
      *why = sqlite3_errmsg(db);
    } else {
      int rc;
      while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
        const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
        if (!k) continue;
        const std::string key(k, std::size_t(sqlite3_column_bytes(q, 0)));
        switch (sqlite3_column_int(q, 1)) {
          case int(Kind::String): {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(q, 2));
            into.SetString(key, t ? std::string_view(t, std::size_t(sqlite3_column_bytes(q, 2))) : std::string_view());
            break;
          }
          case int(Kind::Int): into.SetInt(key, static_cast<std::int32_t>(sqlite3_column_int64(q, 2))); break;
          case int(Kind::Float): into.SetFloat(key, static_cast<float>(sqlite3_column_double(q, 2))); break;
          default: break;
        }
      }
      ok = rc == SQLITE_DONE;
      if (!ok) *why = sqlite3_errmsg(db);
    }
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  fs::remove_all(tmpl, ec);
  return ok;
}

class SqliteStore final : public PreferenceStore {
 public:
  SqliteStore(std::string path, PrefsLogFn log) : path_(std::move(path)), log_(std::move(log)) {}
  ~SqliteStore() override { Close(); }

  // Opens the database, keeping a damaged one aside for a fresh one.
  bool Start(std::string* error) {
    std::string why;
    const Outcome first = OpenDb(&why);
    if (first == Outcome::Ok) return true;
    if (first == Outcome::Failed) {
      if (error) *error = path_ + ": " + why;
      return false;
    }
    std::string aside;
    if (!KeepAside(&aside)) {
      if (error) *error = path_ + " is damaged (" + why + ") and cannot be moved aside: " + std::strerror(errno);
      return false;
    }
    Log("Preferences: " + path_ + " is damaged (" + why + "); kept it as " + aside +
        " and started a fresh store");
    if (OpenDb(&why) != Outcome::Ok) {
      if (error) *error = path_ + ": " + why;
      return false;
    }
    return true;
  }

  std::string GetString(std::string_view key) const override {
    return Retry([&] { return GetStringOnce(key); });
  }
  std::int32_t GetInt(std::string_view key) const override {
    return Retry([&] { return GetIntOnce(key); });
  }
  float GetFloat(std::string_view key) const override {
    return Retry([&] { return GetFloatOnce(key); });
  }
  bool SetString(std::string_view key, std::string_view value) override {
    return Retry([&] { return SetStringOnce(key, value); });
  }
  bool SetInt(std::string_view key, std::int32_t value) override {
    return Retry([&] { return SetIntOnce(key, value); });
  }
  bool SetFloat(std::string_view key, float value) override {
    return Retry([&] { return SetFloatOnce(key, value); });
  }
  bool HasKey(std::string_view key) const override {
    return Retry([&] { return HasKeyOnce(key); });
  }
  PrefType TypeOf(std::string_view key) const override {
    return Retry([&] { return TypeOfOnce(key); });
  }
  bool DeleteKey(std::string_view key) override {
    return Retry([&] { return DeleteKeyOnce(key); });
  }
  bool DeleteAll() override {
    return Retry([&] { return DeleteAllOnce(); });
  }

 private:
  enum class Outcome { Ok, Damaged, Failed };

  std::string GetStringOnce(std::string_view key) const {
    Use q(get_);
    if (!Find(q.get(), key, Kind::String, SQLITE_TEXT)) return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 1));
    return text ? std::string(text, std::size_t(sqlite3_column_bytes(q.get(), 1))) : std::string();
  }

  std::int32_t GetIntOnce(std::string_view key) const {
    Use q(get_);
    if (!Find(q.get(), key, Kind::Int, SQLITE_INTEGER)) return 0;
    return static_cast<std::int32_t>(sqlite3_column_int64(q.get(), 1));
  }

  float GetFloatOnce(std::string_view key) const {
    Use q(get_);
    if (!Find(q.get(), key, Kind::Float, SQLITE_FLOAT)) return 0.0f;
    return static_cast<float>(sqlite3_column_double(q.get(), 1));
  }

  bool SetStringOnce(std::string_view key, std::string_view value) {
    Use q(set_);
    sqlite3_bind_text(q.get(), 3, Text(value), static_cast<int>(value.size()), SQLITE_STATIC);
    return Set(q.get(), key, Kind::String);
  }

  bool SetIntOnce(std::string_view key, std::int32_t value) {
    Use q(set_);
    sqlite3_bind_int64(q.get(), 3, value);
    return Set(q.get(), key, Kind::Int);
  }

  bool SetFloatOnce(std::string_view key, float value) {
    Use q(set_);
    sqlite3_bind_double(q.get(), 3, value);
    return Set(q.get(), key, Kind::Float);
  }

  bool HasKeyOnce(std::string_view key) const {
    Use q(has_);
    BindKey(q.get(), key);
    return Step(q.get()) == SQLITE_ROW;
  }

  PrefType TypeOfOnce(std::string_view key) const {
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

  bool DeleteKeyOnce(std::string_view key) {
    Use q(delete_);
    BindKey(q.get(), key);
    return Done(q.get());
  }

  bool DeleteAllOnce() {
    Use q(deleteAll_);
    return Done(q.get());
  }

  // Runs an operation; when it finds the database damaged, keeps the file
  // aside, starts a fresh store (once per operation) and runs it again.
  template <class F>
  auto Retry(F&& f) const -> decltype(f()) {
    auto* self = const_cast<SqliteStore*>(this);
    self->damage_.clear();
    auto result = f();
    if (damage_.empty() || !self->RecoverWhileRunning()) return result;
    return f();
  }

  bool RecoverWhileRunning() {
    if (recovering_) return false;
    recovering_ = true;
    const std::string why = damage_;
    damage_.clear();
    Close();
    std::string aside, problem;
    bool ok = KeepAside(&aside);
    if (!ok) problem = std::strerror(errno);
    if (ok && OpenDb(&problem) != Outcome::Ok) ok = false;
    if (ok) {
      Log("Preferences: " + path_ + " is damaged (" + why + "); kept it as " + aside + " and started a fresh store");
      if (RecoveryHandler()) RecoveryHandler()();
    } else {
      Log("Preferences: " + path_ + " is damaged (" + why + ") and could not be replaced: " + problem);
    }
    recovering_ = false;
    return ok;
  }

  void Log(const std::string& line) const {
    if (log_) log_(line);
    else DefaultLog(line);
  }

  void Close() {
    for (sqlite3_stmt** s : {&get_, &set_, &has_, &delete_, &deleteAll_}) {
      sqlite3_finalize(*s);
      *s = nullptr;
    }
    sqlite3_close(db_);
    db_ = nullptr;
  }

  // Moves the database and its journal files aside under one dated name.
  bool KeepAside(std::string* aside) {
    const std::string base = path_ + ".damaged-" + UtcStamp();
    std::string target = base;
    for (int n = 2; PathExists(target); ++n) target = base + "-" + std::to_string(n);
    if (::rename(path_.c_str(), target.c_str()) != 0 && errno != ENOENT) return false;
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
      const std::string from = path_ + suffix;
      if (PathExists(from)) ::rename(from.c_str(), (target + suffix).c_str());
    }
    *aside = target;
    return true;
  }

  // Fails the open with `what` and SQLite's message, closing the database.
  Outcome Refuse(std::string* why, const std::string& what, Outcome outcome) {
    *why = what + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
    Close();
    return outcome;
  }

  Outcome Classify(int rc) const { return IsDamage(rc) ? Outcome::Damaged : Outcome::Failed; }

  Outcome OpenDb(std::string* why) {
    int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) return Refuse(why, "cannot open it", Classify(rc));
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 2000);
    // The game is the database's only user. Exclusive locking keeps the lock
    // for the connection's life and the WAL index in process memory, so a get
    // makes no system calls.
    if ((rc = ExecRc("PRAGMA locking_mode=EXCLUSIVE")) != SQLITE_OK) return Refuse(why, "cannot lock it", Classify(rc));
    // Checked before anything is written, so that a damaged file is kept
    // aside as it was found.
    std::string check;
    if ((rc = QuickCheck(&check)) != SQLITE_OK) return Refuse(why, "cannot check it", Classify(rc));
    if (check != "ok") {
      *why = "the quick check failed: " + check;
      Close();
      return Outcome::Damaged;
    }
    if ((rc = CheckSchema(&check)) != SQLITE_OK) return Refuse(why, "cannot read its schema", Classify(rc));
    if (!check.empty()) {
      *why = check;
      Close();
      return Outcome::Damaged;
    }
    if ((rc = WalMode()) != SQLITE_OK) return Refuse(why, "cannot switch to the WAL journal", Classify(rc));
    if ((rc = ExecRc("PRAGMA synchronous=NORMAL")) != SQLITE_OK) return Refuse(why, "cannot set it up", Classify(rc));
    rc = ExecRc("CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) "
                "WITHOUT ROWID");
    if (rc != SQLITE_OK) return Refuse(why, "cannot make its table", Classify(rc));
    const char* statements[][2] = {
        {"SELECT type, value FROM prefs WHERE key = ?1", nullptr},
        {"INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3) "
         "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
         nullptr},
        {"SELECT 1 FROM prefs WHERE key = ?1", nullptr},
        {"DELETE FROM prefs WHERE key = ?1", nullptr},
        {"DELETE FROM prefs", nullptr},
    };
    sqlite3_stmt** targets[] = {&get_, &set_, &has_, &delete_, &deleteAll_};
    for (std::size_t i = 0; i < std::size(targets); ++i) {
      rc = sqlite3_prepare_v3(db_, statements[i][0], -1, SQLITE_PREPARE_PERSISTENT, targets[i], nullptr);
      if (rc != SQLITE_OK) {
        // The table is there but its columns are not ours: another schema.
        const Outcome o = (rc & 0xFF) == SQLITE_ERROR ? Outcome::Damaged : Classify(rc);
        return Refuse(why, "its table is not the preference table", o);
      }
    }
    return Outcome::Ok;
  }

  int WalMode() {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &s, nullptr);
    if (rc == SQLITE_OK) {
      rc = sqlite3_step(s);
      if (rc == SQLITE_ROW) {
        const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        rc = mode && std::string_view(mode) == "wal" ? SQLITE_OK : SQLITE_CANTOPEN;
      }
    }
    sqlite3_finalize(s);
    return rc;
  }

  int QuickCheck(std::string* result) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &s, nullptr);
    if (rc == SQLITE_OK) {
      rc = sqlite3_step(s);
      if (rc == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        *result = text ? text : "";
        for (char& c : *result) {
          if (c == '\n') c = ' ';
        }
        rc = SQLITE_OK;
      }
    }
    sqlite3_finalize(s);
    return rc;
  }

  // A table "prefs" that is there must have our columns; *problem says what
  // differs (empty when it matches or there is none yet).
  int CheckSchema(std::string* problem) {
    problem->clear();
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT name FROM pragma_table_info('prefs')", -1, &s, nullptr);
    std::string columns;
    if (rc == SQLITE_OK) {
      while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        if (!columns.empty()) columns += ", ";
        columns += name ? name : "";
      }
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    sqlite3_finalize(s);
    if (rc == SQLITE_OK && !columns.empty() && columns != "key, type, value") {
      *problem = "its table has the columns (" + columns + "), not (key, type, value)";
    }
    return rc;
  }

  int ExecRc(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

  static void BindKey(sqlite3_stmt* s, std::string_view key) {
    sqlite3_bind_text(s, 1, Text(key), static_cast<int>(key.size()), SQLITE_STATIC);
  }

  int Step(sqlite3_stmt* s) const {
    if (!s) return SQLITE_MISUSE;  // no database: a recovery failed
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      if (IsDamage(rc)) {
        const_cast<SqliteStore*>(this)->damage_ = sqlite3_errmsg(db_);
      } else {
        Log("Preferences: " + path_ + ": " + sqlite3_errmsg(db_));
      }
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

  std::string path_;
  PrefsLogFn log_;
  std::string damage_;  // what the last step found damaged, if anything
  bool recovering_ = false;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* get_ = nullptr;
  sqlite3_stmt* set_ = nullptr;
  sqlite3_stmt* has_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* deleteAll_ = nullptr;
};

}  // namespace

std::unique_ptr<PreferenceStore> OpenSqlitePrefsStore(const std::string& folder, std::string* error, PrefsLogFn log) {
  if (!log) log = DefaultLog;
  const std::string path = folder + "/" + std::string(kPrefsFileName);
  std::string readOnly = NotWritable(folder);
  if (readOnly.empty() && PathExists(path)) readOnly = NotWritable(path);
  if (!readOnly.empty()) {
    auto memory = MakeMemoryPrefsStore(readOnly);
    std::string why;
    std::string loaded = "started from the defaults";
    if (PathExists(path)) {
      loaded = LoadCopy(path, *memory, &why) ? "read the stored settings" : "could not read it (" + why + "), started from the defaults";
      if (!why.empty()) memory = MakeMemoryPrefsStore(readOnly);
    }
    log("Preferences: settings cannot be saved: " + readOnly + "; " + loaded +
        " and keeps changes only until the game quits (nothing on disk is changed)");
    return memory;
  }
  auto store = std::make_unique<SqliteStore>(path, log);
  if (!store->Start(error)) return nullptr;
  return store;
}

void SetPrefsRecoveryHandler(std::function<void()> handler) { RecoveryHandler() = std::move(handler); }

}  // namespace tr

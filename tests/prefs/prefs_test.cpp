/*
 * Runs preference stores through their public calls. One parameterized suite puts the same
 * behaviour to the in-memory and the SQLite store, writing values, closing and opening the store
 * where persistence matters, and reading them back. The SQLite tests go on to what only a file can
 * do: outlive a killed process, be damaged before or during use, or be read-only. Those damage
 * tests first build a closed store, alter its file, then judge the result by the log lines, the
 * files in the folder and the values read. The recovery handler and the installed store are set
 * through free functions, so tests that set them clear them again.
 */
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include "nrbf/read_only.h"
#include "platform/prefs.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own for one test. mkdtemp replaces the six X characters with a unique suffix and
// creates the folder, so tests running at the same time do not share a store file.
class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (fs::temp_directory_path() / "tr-prefs-XXXXXX").string();
    // mkdtemp writes the final name into the buffer it is given, hence the modifiable string; the
    // assignment then copies the name before that local string goes away.
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempFolder() {
    std::error_code ec;
    // The overload with an error code does not report a failed removal by throwing, which from a
    // destructor would end the whole test program.
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Every behaviour test runs against both stores.
struct StoreKind {
  // Becomes the suffix of the generated test names, so it may hold only letters, digits and
  // underscores.
  const char* name;
  // Chooses the store that SetUp creates and decides whether Reopen does anything.
  bool sqlite;
};

class PrefsStoreTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    if (GetParam().sqlite) {
      std::string error;
      store_ = tr::OpenSqlitePrefsStore(folder_.path(), &error);
      // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use store_
      // without checking it for null.
      ASSERT_NE(store_, nullptr) << error;
    } else {
      store_ = tr::MakeMemoryPrefsStore();
    }
  }

  // Reopens the SQLite store from its file (a no-op for the memory store).
  void Reopen() {
    if (!GetParam().sqlite) return;
    // The old store has to be gone before the new one opens. With the assignment alone, the new
    // store would open while the old one still held the file, and the test would not show what a
    // closed store leaves on disk.
    store_.reset();
    store_ = tr::OpenSqlitePrefsStore(folder_.path());
    ASSERT_NE(store_, nullptr);
  }

  // Declared before store_, and members are destroyed in reverse order, so the store closes its
  // file before the folder is removed.
  TempFolder folder_;
  std::unique_ptr<tr::PreferenceStore> store_;
};

// The getters give a missing key the same answer as a stored empty or zero value; HasKey and
// TypeOf are what tell the two apart.
TEST_P(PrefsStoreTest, MissingKeysReadAsDefaults) {
  EXPECT_EQ(store_->GetString("Nope"), "");
  EXPECT_EQ(store_->GetInt("Nope"), 0);
  EXPECT_EQ(store_->GetFloat("Nope"), 0.0f);
  EXPECT_FALSE(store_->HasKey("Nope"));
  EXPECT_EQ(store_->TypeOf("Nope"), tr::PrefType::None);
}

// A value of each type, read back as each type: the stored type gives the
// value, every other type gives its default.
TEST_P(PrefsStoreTest, TypesReadBackOnlyAsTheirOwnType) {
  // One row: how to store the value, then what each of the three getters and TypeOf must return.
  // The key is repeated inside the setter, and both spellings must match or the reads look at a
  // key nobody set.
  struct Case {
    const char* key;
    std::function<bool(tr::PreferenceStore&)> set;
    std::string asString;
    std::int32_t asInt;
    float asFloat;
    tr::PrefType type;
  };
  // The NumericText row shows that nothing is converted: the text "42" reads as the integer 0, not
  // 42. The limit rows catch a store that narrows integers or rounds the smallest floats to zero.
  const Case cases[] = {
      {"Graphics", [](auto& s) { return s.SetString("Graphics", "Low"); }, "Low", 0, 0.0f, tr::PrefType::Text},
      {"BgMusicNumber", [](auto& s) { return s.SetInt("BgMusicNumber", 2); }, "", 2, 0.0f, tr::PrefType::Int},
      {"MusicVolume", [](auto& s) { return s.SetFloat("MusicVolume", -15.0f); }, "", 0, -15.0f, tr::PrefType::Float},
      {"NumericText", [](auto& s) { return s.SetString("NumericText", "42"); }, "42", 0, 0.0f, tr::PrefType::Text},
      {"IntMin", [](auto& s) { return s.SetInt("IntMin", std::numeric_limits<std::int32_t>::min()); }, "",
       std::numeric_limits<std::int32_t>::min(), 0.0f, tr::PrefType::Int},
      {"IntMax", [](auto& s) { return s.SetInt("IntMax", std::numeric_limits<std::int32_t>::max()); }, "",
       std::numeric_limits<std::int32_t>::max(), 0.0f, tr::PrefType::Int},
      {"FloatSmall", [](auto& s) { return s.SetFloat("FloatSmall", 0.1f); }, "", 0, 0.1f, tr::PrefType::Float},
      {"FloatTiny", [](auto& s) { return s.SetFloat("FloatTiny", std::numeric_limits<float>::denorm_min()); }, "", 0,
       std::numeric_limits<float>::denorm_min(), tr::PrefType::Float},
      // Empty and zero values of each type read alike; only the type tells them apart.
      {"EmptyText", [](auto& s) { return s.SetString("EmptyText", ""); }, "", 0, 0.0f, tr::PrefType::Text},
      {"ZeroInt", [](auto& s) { return s.SetInt("ZeroInt", 0); }, "", 0, 0.0f, tr::PrefType::Int},
      {"ZeroFloat", [](auto& s) { return s.SetFloat("ZeroFloat", 0.0f); }, "", 0, 0.0f, tr::PrefType::Float},
  };
  // All rows are stored before the first read, so a write that disturbed another key would show up
  // as well.
  for (const auto& c : cases) {
    ASSERT_TRUE(c.set(*store_)) << c.key;
  }
  // Pass 0 reads from the store that took the writes, pass 1 from one opened again on the same
  // file. For the memory store the second pass repeats the same reads.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.key) + (pass ? " after reopening" : ""));
      EXPECT_TRUE(store_->HasKey(c.key));
      EXPECT_EQ(store_->GetString(c.key), c.asString);
      EXPECT_EQ(store_->GetInt(c.key), c.asInt);
      // Exact comparison is right even for 0.1f: SQLite keeps reals as doubles, and a double holds
      // any float without rounding.
      EXPECT_EQ(store_->GetFloat(c.key), c.asFloat);
      EXPECT_EQ(store_->TypeOf(c.key), c.type);
    }
    Reopen();
  }
}

TEST_P(PrefsStoreTest, TextsAreKeptByteForByte) {
  // The values with quotes and SQL come back whole only if they are never pasted into a statement.
  // The explicit length 12 counts 8 letters, the NUL and 3 more letters; without it the string
  // would end after "embedded" and the NUL case would test nothing.
  const std::string values[] = {
      "",
      "Yes",
      "with space and \"quotes\" and 'apostrophes'",
      "'); DROP TABLE prefs; --",
      std::string("embedded\0nul", 12),
      "\xC3\xA9t\xC3\xA9 \xE2\x9C\x93",
      std::string(100000, 'x'),
  };
  // The counter builds the keys Key0, Key1 and so on. It starts from 0 again before the reading
  // loop so that each key meets the value it was stored with, for example Key1 and "Yes".
  int i = 0;
  for (const auto& v : values) {
    ASSERT_TRUE(store_->SetString("Key" + std::to_string(i++), v));
  }
  Reopen();
  i = 0;
  for (const auto& v : values) {
    EXPECT_EQ(store_->GetString("Key" + std::to_string(i++)), v);
  }
}

// A different case or a trailing space makes another key, and the empty string is a key like any
// other. The last read of IsTutorial shows that the SQL text used as a key removed nothing.
TEST_P(PrefsStoreTest, KeysAreExactAndCaseSensitive) {
  ASSERT_TRUE(store_->SetString("IsTutorial", "No"));
  ASSERT_TRUE(store_->SetString("", "empty key"));
  ASSERT_TRUE(store_->SetString("'; DELETE FROM prefs; --", "hostile key"));
  EXPECT_EQ(store_->GetString("istutorial"), "");
  EXPECT_EQ(store_->GetString("IsTutorial "), "");
  EXPECT_EQ(store_->GetString("IsTutorial"), "No");
  EXPECT_EQ(store_->GetString(""), "empty key");
  EXPECT_EQ(store_->GetString("'; DELETE FROM prefs; --"), "hostile key");
  EXPECT_TRUE(store_->HasKey("IsTutorial"));
}

TEST_P(PrefsStoreTest, OverwriteReplacesValueAndType) {
  ASSERT_TRUE(store_->SetString("ControlSide", "Left"));
  ASSERT_TRUE(store_->SetString("ControlSide", "Right"));
  EXPECT_EQ(store_->GetString("ControlSide"), "Right");

  // The key changes from integer to float. Afterwards GetInt must give 0, neither the old 7 nor a
  // converted 55, because a key holds one value of one type.
  ASSERT_TRUE(store_->SetInt("Vehicle0CurrentFuel", 7));
  ASSERT_TRUE(store_->SetFloat("Vehicle0CurrentFuel", 55.5f));
  Reopen();
  EXPECT_EQ(store_->GetInt("Vehicle0CurrentFuel"), 0);
  EXPECT_EQ(store_->GetFloat("Vehicle0CurrentFuel"), 55.5f);
  EXPECT_EQ(store_->GetString("ControlSide"), "Right");
}

TEST_P(PrefsStoreTest, DeleteKeyAndDeleteAll) {
  ASSERT_TRUE(store_->SetString("A", "a"));
  ASSERT_TRUE(store_->SetInt("B", 2));
  ASSERT_TRUE(store_->SetFloat("C", 3.0f));

  EXPECT_TRUE(store_->DeleteKey("A"));
  // Deleting a key that was never set counts as success; the call promises that the key is absent,
  // not that something was removed.
  EXPECT_TRUE(store_->DeleteKey("NeverSet"));
  EXPECT_FALSE(store_->HasKey("A"));
  EXPECT_EQ(store_->GetString("A"), "");
  EXPECT_TRUE(store_->HasKey("B"));

  Reopen();
  EXPECT_FALSE(store_->HasKey("A"));
  EXPECT_TRUE(store_->DeleteAll());
  EXPECT_FALSE(store_->HasKey("B"));
  EXPECT_FALSE(store_->HasKey("C"));
  // Opening once more shows that the deletion reached the file, and the write that follows shows
  // that an emptied store still accepts values.
  Reopen();
  EXPECT_FALSE(store_->HasKey("B"));
  ASSERT_TRUE(store_->SetInt("B", 5));
  EXPECT_EQ(store_->GetInt("B"), 5);
}

// The last argument names the instances by store, so a failure reads as .../Memory or .../Sqlite
// instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Stores, PrefsStoreTest,
                         ::testing::Values(StoreKind{"Memory", false}, StoreKind{"Sqlite", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A child sets values and is killed with SIGKILL right after the calls; the
// values are in the database when the parent opens it.
TEST(PrefsSqliteTest, ValuesSurviveSigkillRightAfterSet) {
  // The folder is shared by all rounds, so later rounds also prove that earlier values outlive
  // further kills.
  TempFolder folder;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // SQLite connections must not be carried across a fork. None is open here: the child opens its
    // own store, and the parent's store from the previous round was destroyed at the end of the
    // loop body.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto store = tr::OpenSqlitePrefsStore(folder.path());
      // _exit skips destructors and exit handlers, so the child neither removes the folder the
      // parent still needs nor runs the test program's shutdown. The codes 3, 4 and 5 tell which
      // step the child reached.
      if (!store) ::_exit(3);
      const bool ok = store->SetString("IsTutorial", round == 0 ? "Yes" : "No") &&
                      store->SetInt("BgMusicNumber", round + 1) &&
                      store->SetFloat("Vehicle" + std::to_string(round) + "CurrentFuel", 10.5f * float(round + 1)) &&
                      store->DeleteKey("Doomed");
      if (!ok) ::_exit(4);
      ::raise(SIGKILL);
      ::_exit(5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The child must have died from the signal. A normal exit means that opening or storing
    // failed, and the message then shows the child's code.
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
    ASSERT_EQ(WTERMSIG(status), SIGKILL);

    auto store = tr::OpenSqlitePrefsStore(folder.path());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetString("IsTutorial"), round == 0 ? "Yes" : "No");
    EXPECT_EQ(store->GetInt("BgMusicNumber"), round + 1);
    // In round 2 this expects 10.5, 21 and 31.5 for vehicles 0, 1 and 2, each written by a
    // different child.
    for (int r = 0; r <= round; ++r) {
      EXPECT_EQ(store->GetFloat("Vehicle" + std::to_string(r) + "CurrentFuel"), 10.5f * float(r + 1));
    }
    EXPECT_FALSE(store->HasKey("Doomed"));
    // Gives the next child something real to delete; in round 0 the key did not exist yet.
    ASSERT_TRUE(store->SetString("Doomed", "set by the parent, deleted by the next child"));
  }
}

// Returns the whole file as raw bytes. A file that cannot be opened gives an empty string, not an
// error.
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Replaces the whole content. The stream is flushed and closed on return, so whoever opens the
// file next sees all the bytes.
void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

// Entries of the folder whose names contain `part`.
std::vector<std::string> FilesWith(const std::string& folder, const std::string& part) {
  // Looks at the top level of the folder only and returns full paths, in no particular order.
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().filename().string().find(part) != std::string::npos) out.push_back(e.path().string());
  }
  return out;
}

// A closed store file with a few settings in it.
void MakeStore(const std::string& folder, int extraKeys = 0) {
  // The store is local and closes on return, so callers may change the file's bytes freely
  // afterwards.
  auto store = tr::OpenSqlitePrefsStore(folder);
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(store->SetString("ControlSide", "Right"));
  ASSERT_TRUE(store->SetFloat("MusicVolume", -3.5f));
  for (int i = 0; i < extraKeys; ++i) {
    // Each filler adds 3000 bytes, so the caller sets the file size by their number: 10 make about
    // 30 KB, enough to spread over several pages.
    ASSERT_TRUE(store->SetString("Filler" + std::to_string(i), std::string(3000, char('a' + i % 26))));
  }
}

// A store file that cannot be used is kept aside under a dated name (the same
// bytes), a fresh store starts in its place, and one log line names both.
TEST(PrefsSqliteTest, AnUnusableFileIsKeptAsideForAFreshStore) {
  struct Case {
    const char* name;
    // Called with the path of a closed store; whatever it leaves there is what the next open
    // meets.
    std::function<void(const std::string& file)> damage;
    const char* logged;  // part of the log line
  };
  const Case cases[] = {
      {"random bytes", [](const std::string& f) { Spit(f, std::string(4096, '\x5A')); }, "not a database"},
      {"half a file",
       [](const std::string& f) {
         // The first half still holds the file header, so SQLite recognises a database and then
         // finds it malformed, unlike the random bytes above.
         const std::string bytes = Slurp(f);
         Spit(f, bytes.substr(0, bytes.size() / 2));
       },
       "malformed"},
      {"another schema",
       [](const std::string& f) {
         // This file is a sound database that even has a prefs table. Only a look at the columns
         // can reject it.
         fs::remove(f);
         sqlite3* db = nullptr;
         sqlite3_open(f.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE prefs (name TEXT, setting TEXT); INSERT INTO prefs VALUES ('a', 'b');", nullptr,
                      nullptr, nullptr);
         sqlite3_close(db);
       },
       "not (key, type, value)"},
      {"a damaged page",
       [](const std::string& f) {
         std::string bytes = Slurp(f);
         const std::size_t page = 4096;
         // Bytes 8192 to 12287, the third page, are overwritten, so the file must be longer than
         // 12288 bytes. The header and the first two pages stay intact, which is why it takes a
         // check of the content to notice.
         ASSERT_GT(bytes.size(), 3 * page);
         for (std::size_t i = 2 * page; i < 3 * page; ++i) bytes[i] = char(0xA5 ^ (i * 7));
         Spit(f, bytes);
       },
       "quick check"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string file = folder.path() + "/" + std::string(tr::kPrefsFileName);
    MakeStore(folder.path(), 10);
    c.damage(file);
    // Read before the store is opened, since opening moves this file away; it is the reference for
    // the copy kept aside.
    const std::string damaged = Slurp(file);

    std::vector<std::string> log;
    std::string error;
    auto store = tr::OpenSqlitePrefsStore(folder.path(), &error, [&](std::string_view l) { log.emplace_back(l); });
    ASSERT_NE(store, nullptr) << error;
    const auto aside = FilesWith(folder.path(), "Preferences.sqlite.damaged-");
    ASSERT_EQ(aside.size(), 1u);
    // A plain comparison keeps a failure readable, where EXPECT_EQ would print both binary
    // contents.
    EXPECT_TRUE(Slurp(aside[0]) == damaged) << "the file kept aside is not the damaged file as it was";
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(file), std::string::npos) << log[0];
    EXPECT_NE(log[0].find(aside[0]), std::string::npos) << log[0];
    EXPECT_NE(log[0].find(c.logged), std::string::npos) << log[0];

    EXPECT_FALSE(store->HasKey("ControlSide"));  // a fresh store
    ASSERT_TRUE(store->SetString("ControlSide", "Left"));
    store.reset();
    // Cleared so that the empty log after the second open proves that the fresh file was accepted
    // without another recovery.
    log.clear();
    store = tr::OpenSqlitePrefsStore(folder.path(), &error, [&](std::string_view l) { log.emplace_back(l); });
    ASSERT_NE(store, nullptr) << error;
    EXPECT_EQ(store->GetString("ControlSide"), "Left");
    EXPECT_TRUE(log.empty());
  }
}

// Damage that the check at open cannot see (the file is overwritten while the
// store is open, past what SQLite keeps cached): the operation that meets
// "malformed" keeps the file aside, starts a fresh store, runs the recovery
// handler and is retried on the fresh store.
TEST(PrefsSqliteTest, MalformedLaterIsRecoveredOnceAndTheOperationRetried) {
  TempFolder folder;
  const std::string file = folder.path() + "/" + std::string(tr::kPrefsFileName);
  MakeStore(folder.path(), 3000);  // about 9 MB, more than the page cache holds
  std::vector<std::string> log;
  auto store = tr::OpenSqlitePrefsStore(folder.path(), nullptr, [&](std::string_view l) { log.emplace_back(l); });
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(log.empty());
  int recovered = 0;
  // The handler writes through the same store that is in the middle of recovering, so the fresh
  // store must already be usable when it runs. It refers to locals of this test and must not stay
  // installed after them.
  tr::SetPrefsRecoveryHandler([&] {
    ++recovered;
    store->SetString("IsTutorial", "Yes");  // what the game does: its defaults again
  });
  {
    std::string bytes = Slurp(file);
    for (std::size_t i = 2 * 4096; i < bytes.size(); ++i) bytes[i] = char(0xC3 ^ (i * 13));
    // Opening for reading and writing without truncation overwrites the bytes in place, so the
    // file the store holds open keeps its length and only its content changes.
    std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
    f.write(bytes.data(), std::streamsize(bytes.size()));
  }
  // Reads in the damaged part until one meets it.
  std::string got = "x";
  // Stops right after the read that triggered recovery, so got holds the retried result. If no
  // read meets the damage, the loop runs out and the check of recovered fails.
  for (int i = 2999; i >= 0 && recovered == 0; --i) got = store->GetString("Filler" + std::to_string(i));
  // Removed before the first assertion below, because a failing ASSERT returns at once and would
  // leave a handler that refers to dead locals.
  tr::SetPrefsRecoveryHandler(nullptr);
  ASSERT_EQ(recovered, 1);
  EXPECT_EQ(got, "");  // the retry ran on the fresh store
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("malformed"), std::string::npos) << log[0];
  EXPECT_NE(log[0].find(file), std::string::npos) << log[0];
  EXPECT_EQ(FilesWith(folder.path(), "Preferences.sqlite.damaged-").size(), 1u);
  EXPECT_EQ(store->GetString("IsTutorial"), "Yes");
  ASSERT_TRUE(store->SetString("ControlSide", "Left"));
  store.reset();
  store = tr::OpenSqlitePrefsStore(folder.path());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->GetString("ControlSide"), "Left");
  EXPECT_EQ(store->GetString("IsTutorial"), "Yes");
}

// A read-only folder, file or mount: the stored settings are read, changes
// work for the rest of the process, one line says they cannot be saved, and
// nothing on disk changes.
TEST(PrefsSqliteTest, ReadOnlyDataIsReadIntoMemoryAndLeftAlone) {
  using tr::testing::ReadOnlyKind;
  for (ReadOnlyKind kind : {ReadOnlyKind::Folder, ReadOnlyKind::File, ReadOnlyKind::Mount}) {
    SCOPED_TRACE(tr::testing::Name(kind));
    TempFolder folder;
    const std::string file = folder.path() + "/" + std::string(tr::kPrefsFileName);
    MakeStore(folder.path());
    // Taken while the folder is still writable, and compared after the run to show that no file
    // was changed, added or removed.
    const auto before = tr::testing::Snapshot(folder.path());
    // The checks report through distinct return codes, 10 to 13, so the code compared below tells
    // which one failed.
    const int code = tr::testing::RunReadOnly(kind, folder.path(), [&] {
      std::vector<std::string> log;
      std::string error;
      auto store = tr::OpenSqlitePrefsStore(folder.path(), &error, [&](std::string_view l) { log.emplace_back(l); });
      if (!store) {
        std::fprintf(stderr, "open failed: %s\n", error.c_str());
        return 10;
      }
      if (store->GetString("ControlSide") != "Right" || store->GetFloat("MusicVolume") != -3.5f) return 11;
      if (!store->SetString("ControlSide", "Left") || store->GetString("ControlSide") != "Left") return 12;
      // Exactly one line is expected although the store was both read and changed, so the warning
      // is not repeated for each change.
      if (log.size() != 1 || log[0].find("settings cannot be saved") == std::string::npos ||
          log[0].find(folder.path()) == std::string::npos) {
        for (const auto& l : log) std::fprintf(stderr, "log: %s\n", l.c_str());
        return 13;
      }
      return 0;
    });
    if (code == tr::testing::kSkipped) {
      std::printf("skipped: this system cannot make a private read-only mount\n");
      continue;
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(tr::testing::Snapshot(folder.path()), before);
  }
}

TEST(PrefsSqliteTest, MissingFolderIsAnError) {
  std::string error;
  // The opener does not create a missing folder: it returns null and fills in the error text.
  EXPECT_EQ(tr::OpenSqlitePrefsStore("/nonexistent/tr-prefs-folder", &error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST(PrefsAccessorTest, ReturnsTheInstalledStore) {
  auto store = tr::MakeMemoryPrefsStore();
  // Taken before the move. Moving a unique_ptr hands over ownership and leaves the object where it
  // is, so the address can be compared afterwards.
  tr::PreferenceStore* raw = store.get();
  tr::SetPrefsStore(std::move(store));
  EXPECT_EQ(&tr::Prefs(), raw);
  tr::Prefs().SetString("IsPrivacyAccepted", "Yes");
  EXPECT_EQ(raw->GetString("IsPrivacyAccepted"), "Yes");

  // Without one, the first use installs a fresh in-memory store.
  tr::SetPrefsStore(nullptr);
  // The key stored above is absent, so this is a new store and not the earlier one.
  EXPECT_FALSE(tr::Prefs().HasKey("IsPrivacyAccepted"));
  EXPECT_EQ(&tr::Prefs(), &tr::Prefs());
  // Leaves no store installed, so a test that runs later starts without this one's values.
  tr::SetPrefsStore(nullptr);
}

}  // namespace

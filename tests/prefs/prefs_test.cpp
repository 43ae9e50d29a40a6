#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/prefs.h"

namespace {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (fs::temp_directory_path() / "tr-prefs-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Every behaviour test runs against both stores.
struct StoreKind {
  const char* name;
  bool sqlite;
};

class PrefsStoreTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    if (GetParam().sqlite) {
      std::string error;
      store_ = tr::OpenSqlitePrefsStore(folder_.path(), &error);
      ASSERT_NE(store_, nullptr) << error;
    } else {
      store_ = tr::MakeMemoryPrefsStore();
    }
  }

  // Reopens the SQLite store from its file (a no-op for the memory store).
  void Reopen() {
    if (!GetParam().sqlite) return;
    store_.reset();
    store_ = tr::OpenSqlitePrefsStore(folder_.path());
    ASSERT_NE(store_, nullptr);
  }

  TempFolder folder_;
  std::unique_ptr<tr::PreferenceStore> store_;
};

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
  struct Case {
    const char* key;
    std::function<bool(tr::PreferenceStore&)> set;
    std::string asString;
    std::int32_t asInt;
    float asFloat;
    tr::PrefType type;
  };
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
  for (const auto& c : cases) {
    ASSERT_TRUE(c.set(*store_)) << c.key;
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.key) + (pass ? " after reopening" : ""));
      EXPECT_TRUE(store_->HasKey(c.key));
      EXPECT_EQ(store_->GetString(c.key), c.asString);
      EXPECT_EQ(store_->GetInt(c.key), c.asInt);
      EXPECT_EQ(store_->GetFloat(c.key), c.asFloat);
      EXPECT_EQ(store_->TypeOf(c.key), c.type);
    }
    Reopen();
  }
}

TEST_P(PrefsStoreTest, TextsAreKeptByteForByte) {
  const std::string values[] = {
      "",
      "Yes",
      "with space and \"quotes\" and 'apostrophes'",
      "'); DROP TABLE prefs; --",
      std::string("embedded\0nul", 12),
      "\xC3\xA9t\xC3\xA9 \xE2\x9C\x93",
      std::string(100000, 'x'),
  };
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
  EXPECT_TRUE(store_->DeleteKey("NeverSet"));
  EXPECT_FALSE(store_->HasKey("A"));
  EXPECT_EQ(store_->GetString("A"), "");
  EXPECT_TRUE(store_->HasKey("B"));

  Reopen();
  EXPECT_FALSE(store_->HasKey("A"));
  EXPECT_TRUE(store_->DeleteAll());
  EXPECT_FALSE(store_->HasKey("B"));
  EXPECT_FALSE(store_->HasKey("C"));
  Reopen();
  EXPECT_FALSE(store_->HasKey("B"));
  ASSERT_TRUE(store_->SetInt("B", 5));
  EXPECT_EQ(store_->GetInt("B"), 5);
}

INSTANTIATE_TEST_SUITE_P(Stores, PrefsStoreTest,
                         ::testing::Values(StoreKind{"Memory", false}, StoreKind{"Sqlite", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A child sets values and is killed with SIGKILL right after the calls; the
// values are in the database when the parent opens it.
TEST(PrefsSqliteTest, ValuesSurviveSigkillRightAfterSet) {
  TempFolder folder;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto store = tr::OpenSqlitePrefsStore(folder.path());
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
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
    ASSERT_EQ(WTERMSIG(status), SIGKILL);

    auto store = tr::OpenSqlitePrefsStore(folder.path());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetString("IsTutorial"), round == 0 ? "Yes" : "No");
    EXPECT_EQ(store->GetInt("BgMusicNumber"), round + 1);
    for (int r = 0; r <= round; ++r) {
      EXPECT_EQ(store->GetFloat("Vehicle" + std::to_string(r) + "CurrentFuel"), 10.5f * float(r + 1));
    }
    EXPECT_FALSE(store->HasKey("Doomed"));
    ASSERT_TRUE(store->SetString("Doomed", "set by the parent, deleted by the next child"));
  }
}

TEST(PrefsSqliteTest, FileThatIsNotADatabaseIsAnError) {
  TempFolder folder;
  {
    std::ofstream f(folder.path() + "/" + std::string(tr::kPrefsFileName), std::ios::binary);
    f << std::string(4096, '\x5A');
  }
  std::string error;
  EXPECT_EQ(tr::OpenSqlitePrefsStore(folder.path(), &error), nullptr);
  EXPECT_NE(error.find("Preferences.sqlite"), std::string::npos) << error;
}

TEST(PrefsSqliteTest, MissingFolderIsAnError) {
  std::string error;
  EXPECT_EQ(tr::OpenSqlitePrefsStore("/nonexistent/tr-prefs-folder", &error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST(PrefsAccessorTest, ReturnsTheInstalledStore) {
  auto store = tr::MakeMemoryPrefsStore();
  tr::PreferenceStore* raw = store.get();
  tr::SetPrefsStore(std::move(store));
  EXPECT_EQ(&tr::Prefs(), raw);
  tr::Prefs().SetString("IsPrivacyAccepted", "Yes");
  EXPECT_EQ(raw->GetString("IsPrivacyAccepted"), "Yes");

  // Without one, the first use installs a fresh in-memory store.
  tr::SetPrefsStore(nullptr);
  EXPECT_FALSE(tr::Prefs().HasKey("IsPrivacyAccepted"));
  EXPECT_EQ(&tr::Prefs(), &tr::Prefs());
  tr::SetPrefsStore(nullptr);
}

}  // namespace

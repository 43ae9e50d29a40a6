// The game executable, headless, on a data folder with a damaged, odd or
// read-only preference store or save file: it starts, says what it did with
// the path, keeps what it could not use, and the player's next change lands
// (or, read-only, works in memory and leaves the disk alone).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "engine/core/data_folder_lock.h"
#include "game/state/save_file.h"
#include "game/state/truck_game_data.h"
#include "nrbf/read_only.h"
#include "nrbf/stream_builder.h"
#include "platform/prefs.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tr::TruckGameData;
using tr::testing::ReadOnlyKind;
using tr::testing::TempDir;

constexpr std::int32_t kSceneGold = 1000;  // the GameController's starting gold in the consent scene

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

// A text of the on-screen notice that data cannot be saved, from its template.
std::string NoticeText(const std::string& field) {
  const auto doc = nlohmann::json::parse(Slurp(std::string(TR_CONTENT_DIR) + "/resources/UI/SaveNotice.json"), nullptr,
                                         false, true);
  if (doc.is_discarded()) return "(the notice template does not parse)";
  for (const auto& c : doc["objects"][0]["components"])
    if (c.value("type", "") == "SaveNotice") return c.value(field, "(no " + field + ")");
  return "(no SaveNotice component)";
}

std::string Bytes(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

std::vector<std::string> FilesWith(const std::string& folder, const std::string& part) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().filename().string().find(part) != std::string::npos) out.push_back(e.path().string());
  }
  return out;
}

// The player accepts the privacy notice (a stored preference) and the gold
// changes (a save-file write).
constexpr const char* kPlayerScript = R"(wait 1.1
expect active Canvas/PrivacyPanel
click Canvas/PrivacyPanel/AcceptButton
expect pref IsPrivacyAccepted "Yes"
expect pref SteeringControl "Arrows"
expect pref MusicVolume -15.0
call GameController GameController.SetTotalCash 1500
quit
)";

class GameDataRecoveryTest : public ::testing::Test {

 public:  // the case tables below reach these through the fixture
  std::string Data() const { return tmp_.file("data"); }
  std::string PrefsFile() const { return Data() + "/" + std::string(tr::kPrefsFileName); }
  std::string SaveFile() const { return Data() + "/GameData.Kestrelmoor"; }
  std::string BackupFile() const { return SaveFile() + ".bak"; }

  void SetUp() override { fs::create_directories(Data()); }

  // Runs the game headless on the data folder with `script`; the exit code
  // (-1 when it did not exit, e.g. killed after a minute). Output goes to
  // output_. With `readOnly`, the folder, the file named or the mount is
  // read-only for the game.
  int Run(const std::string& script, const ReadOnlyKind* readOnly = nullptr) {
    return RunWith({"--start-scene", "Consent", "--script", ScriptFile(script)}, readOnly);
  }
  std::string ScriptFile(const std::string& script) {
    const std::string scriptFile = tmp_.file("script.txt");
    Spit(scriptFile, script);
    return scriptFile;
  }
  // The game headless on the data folder with these further arguments.
  int RunWith(const std::vector<std::string>& args, const ReadOnlyKind* readOnly = nullptr) {
    const std::string outFile = tmp_.file("output.txt");
    fs::remove(outFile);
    auto exec = [&]() -> int {
      const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (out < 0) return 120;
      ::dup2(out, STDOUT_FILENO);
      ::dup2(out, STDERR_FILENO);
      ::alarm(60);  // a hang fails the test instead of stalling it
      const std::string data = Data();
      std::vector<const char*> argv = {TR_GAME_BINARY, "--headless", "--data-dir", data.c_str()};
      for (const std::string& a : args) argv.push_back(a.c_str());
      argv.push_back(nullptr);
      ::execv(TR_GAME_BINARY, const_cast<char* const*>(argv.data()));
      return 121;
    };
    int code;
    if (readOnly) {
      ::chmod(tmp_.path().c_str(), 0777);  // the game, as "nobody", writes its output here
      code = tr::testing::RunReadOnly(*readOnly, Data(), exec);
    } else {
      const pid_t pid = ::fork();
      if (pid == 0) ::_exit(exec());
      int status = 0;
      ::waitpid(pid, &status, 0);
      code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    output_ = Slurp(outFile);
    return code;
  }

  bool Logged(const std::string& part) const { return output_.find(part) != std::string::npos; }

  // The store on disk after the game quit.
  std::unique_ptr<tr::PreferenceStore> Store() {
    std::vector<std::string> log;
    auto store = tr::OpenSqlitePrefsStore(Data(), nullptr, [&](std::string_view l) { log.emplace_back(l); });
    EXPECT_TRUE(log.empty()) << log.front();
    return store;
  }

  TruckGameData Save(const std::string& path) {
    const std::string bytes = Slurp(path);
    auto r = TruckGameData::Decode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_TRUE(r) << path << ": " << (r ? "" : r.error().ToString());
    return r ? r.value() : TruckGameData{};
  }

  // A first run on an empty folder: the store with its defaults, the save.
  void FirstRun() {
    ASSERT_EQ(Run("wait 0.2\nquit\n"), 0) << output_;
    ASSERT_TRUE(fs::exists(PrefsFile()));
    ASSERT_TRUE(fs::exists(SaveFile()));
  }

  TempDir tmp_;
  std::string output_;
};

// A preference database the game cannot use: kept aside, a fresh store with
// the first-start defaults, a log line with both paths; the player's choice
// is stored in the fresh store.
TEST_F(GameDataRecoveryTest, AnUnusablePreferenceStoreIsReplacedAndTheGameStarts) {
  struct Case {
    const char* name;
    std::function<void(const std::string& file)> damage;
  };
  const Case cases[] = {
      {"random bytes", [](const std::string& f) { Spit(f, std::string(5000, '\x3C')); }},
      {"half a file",
       [](const std::string& f) {
         const std::string b = Slurp(f);
         Spit(f, b.substr(0, b.size() / 2));
       }},
      {"another schema",
       [](const std::string& f) {
         fs::remove(f);
         sqlite3* db = nullptr;
         sqlite3_open(f.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE prefs (k TEXT, v TEXT)", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       }},
      {"a damaged page",
       [](const std::string& f) {
         std::string b = Slurp(f);
         for (std::size_t i = 4096; i < 8192 && i < b.size(); ++i) b[i] = char(i * 31);
         Spit(f, b);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Data());
    fs::create_directories(Data());
    {
      auto store = tr::OpenSqlitePrefsStore(Data());
      ASSERT_NE(store, nullptr);
      for (int i = 0; i < 40; ++i) store->SetString("Key" + std::to_string(i), std::string(200, 'k'));
    }
    c.damage(PrefsFile());
    const std::string damaged = Slurp(PrefsFile());

    ASSERT_EQ(Run(kPlayerScript), 0) << output_;
    const auto aside = FilesWith(Data(), "Preferences.sqlite.damaged-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(Slurp(aside[0]) == damaged);
    EXPECT_TRUE(Logged(PrefsFile() + " is damaged")) << output_;
    EXPECT_TRUE(Logged("kept it as " + aside[0])) << output_;
    auto store = Store();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetString("IsPrivacyAccepted"), "Yes");
    EXPECT_EQ(store->GetString("IsTutorial"), "Yes");
    EXPECT_EQ(store->GetFloat("MusicVolume"), -15.0f);
    EXPECT_FALSE(store->HasKey("Key1"));
    EXPECT_EQ(Save(SaveFile()).TotalCash, 1500);
  }
}

// Read-only data: the game starts and plays, two lines say that settings and
// progress cannot be saved, and not a byte on disk changes.
TEST_F(GameDataRecoveryTest, ReadOnlyDataLetsTheGamePlayAndChangesNothing) {
  for (ReadOnlyKind kind : {ReadOnlyKind::Folder, ReadOnlyKind::File, ReadOnlyKind::Mount}) {
    SCOPED_TRACE(tr::testing::Name(kind));
    fs::remove_all(Data());
    fs::create_directories(Data());
    FirstRun();
    const auto before = tr::testing::Snapshot(Data());
    const int code = Run(kPlayerScript, &kind);
    if (code == tr::testing::kSkipped) {
      std::printf("skipped: this system cannot make a private read-only mount\n");
      continue;
    }
    EXPECT_EQ(code, 0) << output_;
    EXPECT_TRUE(Logged("settings cannot be saved")) << output_;
    EXPECT_TRUE(Logged("Progress cannot be saved")) << output_;
    // The player is told on screen too, once, with the notice's text for both.
    EXPECT_TRUE(Logged("SaveNotice: " + NoticeText("BothText"))) << output_;
    EXPECT_FALSE(Logged("attempt to write a readonly database")) << output_;
    EXPECT_FALSE(Logged("disk I/O error")) << output_;
    EXPECT_EQ(tr::testing::Snapshot(Data()), before);
  }
}

// Odd save files at start-up and at the first change.
TEST_F(GameDataRecoveryTest, OddSaveFilesDoNotStopTheGame) {
  const TruckGameData kBackup{4321, true, 3, 1, std::vector<bool>{true, false, true}};
  struct Case {
    const char* name;
    std::function<void(GameDataRecoveryTest&)> arrange;
    int exitCode;
    std::function<void(GameDataRecoveryTest&)> check;
  };
  const Case cases[] = {
      {"a FIFO in place of the save", [&](GameDataRecoveryTest& t) {
         Spit(t.BackupFile(), Bytes(kBackup.Encode()));
         ASSERT_EQ(::mkfifo(t.SaveFile().c_str(), 0644), 0);
       },
       0,
       [&](GameDataRecoveryTest& t) {
         const auto aside = FilesWith(t.Data(), "GameData.Kestrelmoor.damaged-");
         ASSERT_EQ(aside.size(), 1u);
         EXPECT_TRUE(fs::is_fifo(aside[0]));
         EXPECT_TRUE(t.Logged("not a regular file")) << t.output_;
         EXPECT_EQ(t.Save(t.SaveFile()).TotalCash, 1500);
       }},
      {"a FIFO as the backup, no save", [&](GameDataRecoveryTest& t) {
         ASSERT_EQ(::mkfifo(t.BackupFile().c_str(), 0644), 0);
       },
       0,
       [&](GameDataRecoveryTest& t) {
         const auto aside = FilesWith(t.Data(), "GameData.Kestrelmoor.bak.damaged-");
         ASSERT_EQ(aside.size(), 1u);
         EXPECT_TRUE(fs::is_fifo(aside[0]));
         EXPECT_EQ(t.Save(t.SaveFile()).TotalCash, 1500);
         EXPECT_EQ(t.Save(t.BackupFile()), TruckGameData::New(kSceneGold));  // the file the change replaced
       }},
      {"a link to a missing file as the save", [&](GameDataRecoveryTest& t) {
         Spit(t.BackupFile(), Bytes(kBackup.Encode()));
         fs::create_symlink(t.Data() + "/gone", t.SaveFile());
       },
       0,
       [&](GameDataRecoveryTest& t) {
         EXPECT_TRUE(t.Logged("link to a missing file")) << t.output_;
         EXPECT_TRUE(t.Logged("restored it from the backup")) << t.output_;
         TruckGameData expected = kBackup;
         expected.TotalCash = 1500;
         EXPECT_EQ(t.Save(t.SaveFile()), expected);
         EXPECT_FALSE(fs::is_symlink(t.SaveFile()));
       }},
      {"a peer's file with trailing bytes and boolean byte 2", [&](GameDataRecoveryTest& t) {
         tr::test::StreamBuilder s;
         s.header().library(2, std::string(tr::kTruckGameDataLibrary)).truckClass().i32(70).u8(2).i32(2).i32(1);
         s.u8(9).i32(3).u8(15).i32(3).i32(2).u8(1).u8(7).u8(0).end().u8(0xCD).u8(0xCD);
         Spit(t.SaveFile(), Bytes(s.bytes));
       },
       0,
       [&](GameDataRecoveryTest& t) {
         EXPECT_TRUE(t.Logged("2 bytes after the end")) << t.output_;
         EXPECT_TRUE(FilesWith(t.Data(), "damaged").empty());
         EXPECT_EQ(t.Save(t.SaveFile()), (TruckGameData{1500, true, 2, 1, std::vector<bool>{true, false}}));
       }},
      {"a save that decodes into far more than its size", [&](GameDataRecoveryTest& t) {
         Spit(t.BackupFile(), Bytes(kBackup.Encode()));
         Spit(t.SaveFile(), Slurp(std::string(TR_SOURCE_DIR) + "/tests/nrbf/data/repeated_class_long_member_name.bin"));
       },
       1,  // the change that finds it fails, as a damaged save's operation does
       [&](GameDataRecoveryTest& t) {
         EXPECT_TRUE(t.Logged("is damaged")) << t.output_;
         EXPECT_TRUE(t.Logged("restored the backup")) << t.output_;
         EXPECT_EQ(FilesWith(t.Data(), "GameData.Kestrelmoor.damaged-").size(), 1u);
         EXPECT_EQ(t.Save(t.SaveFile()), kBackup);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Data());
    fs::create_directories(Data());
    c.arrange(*this);
    ASSERT_EQ(Run(kPlayerScript), c.exitCode) << output_;
    c.check(*this);
  }
}

// One process per data folder: while another holds the folder (here the test
// itself, as the first copy of the game would), a second copy says so and
// stops before it reads or writes anything; once the folder is free, it plays.
TEST_F(GameDataRecoveryTest, ASecondCopyOnTheSameDataFolderStopsWithAMessageAndChangesNothing) {
  FirstRun();
  const auto before = tr::testing::Snapshot(Data());
  {
    tr::DataFolderLock first;
    std::string message;
    ASSERT_EQ(first.Acquire(Data(), &message), tr::DataFolderLock::Outcome::Locked) << message;
    EXPECT_EQ(Run(kPlayerScript), 3) << output_;
    EXPECT_TRUE(Logged("another copy of the game is already running on the data folder " + Data())) << output_;
    EXPECT_EQ(tr::testing::Snapshot(Data()), before);
    // The same for a drive started without the menu.
    EXPECT_EQ(RunWith({"--start-scene", "PlayMode", "--job", "start=Quarry,destination=Mine", "--max-seconds", "1"}), 3)
        << output_;
    EXPECT_EQ(tr::testing::Snapshot(Data()), before);
  }
  ASSERT_EQ(Run(kPlayerScript), 0) << output_;
  EXPECT_EQ(Save(SaveFile()).TotalCash, 1500);
}

// Two locks on one folder, as two copies of the game take them: the second
// finds the folder in use until the first lets go.
TEST(DataFolderLock, TheSecondHolderOfAFolderWaitsForTheFirst) {
  TempDir dir;
  tr::DataFolderLock a, b;
  std::string message;
  ASSERT_EQ(a.Acquire(dir.path(), &message), tr::DataFolderLock::Outcome::Locked) << message;
  EXPECT_TRUE(message.empty());
  EXPECT_EQ(b.Acquire(dir.path(), &message), tr::DataFolderLock::Outcome::InUse);
  EXPECT_NE(message.find(dir.path()), std::string::npos) << message;
  EXPECT_FALSE(b.held());
  a.Release();
  EXPECT_EQ(b.Acquire(dir.path(), &message), tr::DataFolderLock::Outcome::Locked) << message;
  tr::DataFolderLock moved = std::move(b);
  EXPECT_TRUE(moved.held());
  EXPECT_EQ(a.Acquire(dir.path(), &message), tr::DataFolderLock::Outcome::InUse);
  EXPECT_TRUE(fs::is_empty(dir.path())) << "the lock adds no file to the folder";
}

// A save the game cannot write (something that is not a file in the way of
// its spare file) fails a drive's job step with the reason; the game
// never ends on an uncaught error.
TEST_F(GameDataRecoveryTest, ASaveThatCannotBeWrittenFailsTheJobStepWithItsReason) {
  fs::create_directories(SaveFile() + ".spare");
  const int code = RunWith({"--start-scene", "PlayMode", "--job", "start=Quarry,destination=Mine", "--max-seconds", "1"});
  EXPECT_EQ(code, 2) << output_;
  EXPECT_TRUE(Logged("tumbleridge: job: save file: ")) << output_;
  EXPECT_FALSE(Logged("terminate called")) << output_;
}

}  // namespace

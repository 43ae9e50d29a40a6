// The save file: crash-safe writes, the backup, and recovery from damage.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "game/state/save_file.h"

namespace {

namespace fs = std::filesystem;
using tr::SaveError;
using tr::SaveFile;
using tr::TruckGameData;

constexpr std::int32_t kStartingGold = 750;

class SaveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tr-save-XXXXXX").string();
    folder_ = ::mkdtemp(tmpl.data());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  SaveFile Make() {
    return SaveFile(folder_, kStartingGold, [this](std::string_view line) { log_.emplace_back(line); });
  }

  static std::vector<std::uint8_t> Load(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  static void Store(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  // Files of the folder whose names contain `part`.
  std::vector<std::string> FilesWith(const std::string& part) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder_)) {
      if (e.path().filename().string().find(part) != std::string::npos) out.push_back(e.path().string());
    }
    return out;
  }

  std::string folder_;
  std::vector<std::string> log_;
};

const TruckGameData kPopulated{4200, true, 5, 3, std::vector<bool>{true, true, false, true, false}};

TEST_F(SaveFileTest, PathIsTheDataFolderPlusTheFileName) {
  EXPECT_EQ(Make().path(), folder_ + "/GameData.Kestrelmoor");
  EXPECT_EQ(Make().backupPath(), folder_ + "/GameData.Kestrelmoor.bak");
}

TEST_F(SaveFileTest, WriteThenReadAndBackupMatches) {
  SaveFile save = Make();
  EXPECT_FALSE(save.Exists());
  ASSERT_TRUE(save.Write(kPopulated));
  EXPECT_TRUE(save.Exists());
  auto r = save.Read();
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r.value(), kPopulated);
  EXPECT_EQ(Load(save.path()), kPopulated.Encode());
  EXPECT_EQ(Load(save.backupPath()), kPopulated.Encode());
  EXPECT_TRUE(FilesWith(".tmp").empty());
  EXPECT_TRUE(log_.empty());

  TruckGameData changed = kPopulated;
  changed.TotalCash = -10;
  ASSERT_TRUE(save.Write(changed));
  EXPECT_EQ(save.Read().value(), changed);
  EXPECT_EQ(Load(save.backupPath()), changed.Encode());
}

TEST_F(SaveFileTest, MissingFileIsAFailureAndCreateIfMissingMakesANewOne) {
  SaveFile save = Make();
  auto r = save.Read();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, SaveError::Kind::Missing);
  EXPECT_FALSE(save.Exists());  // a read never invents a file

  ASSERT_TRUE(save.CreateIfMissing());
  EXPECT_EQ(save.Read().value(), TruckGameData::New(kStartingGold));
  ASSERT_TRUE(save.Write(kPopulated));
  ASSERT_TRUE(save.CreateIfMissing());  // an existing file is left alone
  EXPECT_EQ(save.Read().value(), kPopulated);
}

TEST_F(SaveFileTest, MissingFileIsRestoredFromTheBackup) {
  SaveFile save = Make();
  ASSERT_TRUE(save.Write(kPopulated));
  fs::remove(save.path());
  auto r = save.Read();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, SaveError::Kind::Missing);
  EXPECT_EQ(save.Read().value(), kPopulated);
  ASSERT_EQ(log_.size(), 1u);

  fs::remove(save.path());
  ASSERT_TRUE(save.CreateIfMissing());
  EXPECT_EQ(save.Read().value(), kPopulated);
}

TEST_F(SaveFileTest, CreateIfMissingKeepsADamagedBackup) {
  SaveFile save = Make();
  Store(save.backupPath(), {0x0B, 0x0B});
  ASSERT_TRUE(save.CreateIfMissing());
  const auto aside = FilesWith(".bak.damaged-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(Load(aside[0]), (std::vector<std::uint8_t>{0x0B, 0x0B}));
  EXPECT_EQ(save.Read().value(), TruckGameData::New(kStartingGold));
  EXPECT_EQ(log_.size(), 1u);
}

struct DamageCase {
  const char* name;
  std::vector<std::uint8_t> (*damage)(std::vector<std::uint8_t>);
};

const DamageCase kDamage[] = {
    {"truncated", [](std::vector<std::uint8_t> b) { b.resize(b.size() / 2); return b; }},
    {"empty", [](std::vector<std::uint8_t>) { return std::vector<std::uint8_t>{}; }},
    {"overwritten", [](std::vector<std::uint8_t> b) { std::fill(b.begin() + 20, b.end(), 0xEE); return b; }},
    {"oversized", [](std::vector<std::uint8_t> b) { b.resize(SaveFile::kMaxFileSize + 1, 0); return b; }},
};

TEST_F(SaveFileTest, DamagedFileIsKeptAsideAndTheBackupRestored) {
  for (const auto& c : kDamage) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    log_.clear();
    SaveFile save = Make();
    ASSERT_TRUE(save.Write(kPopulated));
    const auto damaged = c.damage(Load(save.path()));
    Store(save.path(), damaged);

    auto r = save.Read();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, SaveError::Kind::Damaged);
    EXPECT_NE(r.error().message.find(save.path()), std::string::npos);

    const auto aside = FilesWith(".damaged-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0].rfind(save.path() + ".damaged-", 0), 0u);
    EXPECT_EQ(Load(aside[0]), damaged);
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].find("restored the backup"), std::string::npos) << log_[0];
    EXPECT_EQ(save.Read().value(), kPopulated);
  }
}

TEST_F(SaveFileTest, DamagedFileWithoutBackupBecomesANewFile) {
  SaveFile save = Make();
  ASSERT_TRUE(save.Write(kPopulated));
  fs::remove(save.backupPath());
  Store(save.path(), {0x00, 0x01});

  ASSERT_FALSE(save.Read());
  EXPECT_EQ(FilesWith(".damaged-").size(), 1u);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("wrote a new save file with 750 gold"), std::string::npos) << log_[0];
  EXPECT_EQ(save.Read().value(), TruckGameData::New(kStartingGold));
}

TEST_F(SaveFileTest, DamagedFileAndDamagedBackupAreBothKept) {
  SaveFile save = Make();
  ASSERT_TRUE(save.Write(kPopulated));
  Store(save.path(), {0x01});
  Store(save.backupPath(), {0x02});

  ASSERT_FALSE(save.Read());
  const auto aside = FilesWith(".damaged-");
  ASSERT_EQ(aside.size(), 2u);
  std::vector<std::vector<std::uint8_t>> contents{Load(aside[0]), Load(aside[1])};
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::vector<std::uint8_t>>{{0x01}, {0x02}}));
  EXPECT_EQ(FilesWith(".bak.damaged-").size(), 1u);
  EXPECT_EQ(save.Read().value(), TruckGameData::New(kStartingGold));
}

TEST_F(SaveFileTest, RepeatedDamageGetsDistinctNames) {
  SaveFile save = Make();
  ASSERT_TRUE(save.Write(kPopulated));
  for (int i = 0; i < 3; ++i) {
    Store(save.path(), {std::uint8_t(i)});
    ASSERT_FALSE(save.Read());
  }
  EXPECT_EQ(FilesWith(".damaged-").size(), 3u);
  EXPECT_EQ(save.Read().value(), kPopulated);
}

TEST_F(SaveFileTest, WriteOverADamagedFileKeepsItFirst) {
  SaveFile save = Make();
  Store(save.path(), {0xDE, 0xAD});
  ASSERT_TRUE(save.Write(kPopulated));
  const auto aside = FilesWith(".damaged-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(Load(aside[0]), (std::vector<std::uint8_t>{0xDE, 0xAD}));
  EXPECT_EQ(save.Read().value(), kPopulated);
  EXPECT_EQ(log_.size(), 1u);
}

TEST_F(SaveFileTest, WriteIntoAMissingFolderFailsCleanly) {
  SaveFile save(folder_ + "/no/such/folder", kStartingGold, [](std::string_view) {});
  auto r = save.Write(kPopulated);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, SaveError::Kind::Io);
  EXPECT_NE(r.error().message.find("no/such/folder"), std::string::npos);
}

// A writer killed at a random moment leaves a save file that decodes: the
// old record or the new one, never a mix.
TEST_F(SaveFileTest, KilledWriterNeverLeavesAHalfWrittenFile) {
  {
    SaveFile save = Make();
    ASSERT_TRUE(save.Write(TruckGameData::New(0)));
  }
  for (int round = 0; round < 20; ++round) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      SaveFile save(folder_, kStartingGold, [](std::string_view) {});
      for (std::int32_t i = 1;; ++i) {
        TruckGameData d{i, true, i % 50, 0, std::vector<bool>(std::size_t(i % 50), true)};
        if (!save.Write(d)) ::_exit(3);
      }
    }
    ::usleep(useconds_t(1000 + round * 700));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer exited with " << WEXITSTATUS(status);

    SaveFile save = Make();
    auto r = save.Read();
    ASSERT_TRUE(r) << "round " << round << ": " << r.error().message;
    const std::int32_t i = r->TotalCash;
    EXPECT_EQ(r.value(), (TruckGameData{i, i != 0, i % 50, 0,
                                        i ? std::optional(std::vector<bool>(std::size_t(i % 50), true)) : std::nullopt}));
    EXPECT_TRUE(FilesWith(".damaged-").empty());
  }
}

}  // namespace

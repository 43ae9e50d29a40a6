// The save file: crash-safe writes, the backup, and recovery from damage.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "game/state/save_file.h"
#include "read_only.h"
#include "support/allocation_count.h"
#include "stream_builder.h"

namespace {

namespace fs = std::filesystem;
using tr::SaveError;
using tr::SaveFile;
using tr::TruckGameData;

constexpr std::int32_t kStartingGold = 750;

const TruckGameData kPrevious{3900, true, 5, 2, std::vector<bool>{true, true, false, false, false}};
const TruckGameData kPopulated{4200, true, 5, 3, std::vector<bool>{true, true, false, true, false}};

ino_t Inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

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

  // A save holding kPopulated whose backup holds kPrevious.
  SaveFile MakeWithHistory() {
    SaveFile save = Make();
    EXPECT_TRUE(save.Write(kPrevious));
    EXPECT_TRUE(save.Write(kPopulated));
    return save;
  }

  std::string folder_;
  std::vector<std::string> log_;
};


TEST_F(SaveFileTest, PathIsTheDataFolderPlusTheFileName) {
  EXPECT_EQ(Make().path(), folder_ + "/GameData.Kestrelmoor");
  EXPECT_EQ(Make().backupPath(), folder_ + "/GameData.Kestrelmoor.bak");
}

// Each write makes the file it replaces the backup: the same file, linked,
// not a copy.
TEST_F(SaveFileTest, WriteThenReadAndThePreviousFileIsTheBackup) {
  SaveFile save = Make();
  EXPECT_FALSE(save.Exists());
  ASSERT_TRUE(save.Write(kPopulated));
  EXPECT_TRUE(save.Exists());
  auto r = save.Read();
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r.value(), kPopulated);
  EXPECT_EQ(Load(save.path()), kPopulated.Encode());
  EXPECT_FALSE(fs::exists(save.backupPath()));  // nothing before it
  EXPECT_TRUE(FilesWith(".tmp").empty());
  EXPECT_TRUE(log_.empty());

  for (std::int32_t cash : {-10, 20, 30}) {
    const ino_t before = Inode(save.path());
    const auto previous = Load(save.path());
    TruckGameData changed = kPopulated;
    changed.TotalCash = cash;
    ASSERT_TRUE(save.Write(changed));
    EXPECT_EQ(save.Read().value(), changed);
    EXPECT_EQ(Load(save.backupPath()), previous);
    EXPECT_EQ(Inode(save.backupPath()), before);
    EXPECT_NE(Inode(save.path()), before);
  }
  EXPECT_TRUE(FilesWith(".tmp").empty());
  EXPECT_TRUE(log_.empty());
}

// The backup a write replaces is kept as the spare the next write fills in
// place. A spare with another name, or something that is not a plain file,
// is never written through: it is replaced by a new file.
TEST_F(SaveFileTest, TheReplacedBackupIsTheNextWritesSpare) {
  SaveFile save = MakeWithHistory();
  const std::string spare = save.path() + ".spare";
  EXPECT_FALSE(fs::exists(spare)) << "no backup was replaced yet";
  TruckGameData changed = kPopulated;
  changed.TotalCash = 1;
  const ino_t oldBackup = Inode(save.backupPath());
  ASSERT_TRUE(save.Write(changed));
  ASSERT_TRUE(fs::exists(spare));
  EXPECT_EQ(Inode(spare), oldBackup);
  EXPECT_EQ(Load(spare), kPrevious.Encode());
  changed.TotalCash = 2;
  ASSERT_TRUE(save.Write(changed));
  EXPECT_EQ(Inode(save.path()), oldBackup) << "written in place";
  EXPECT_EQ(save.Read().value(), changed);

  struct Case {
    const char* what;
    std::function<void(const std::string& outside)> setUp;
  };
  const std::string outside = folder_ + "/outside";
  const Case cases[] = {
      {"a spare with a second name", [&](const std::string& o) { fs::create_hard_link(spare, o); }},
      {"a link to a file outside", [&](const std::string& o) {
         fs::remove(spare);
         std::ofstream(o) << "keep me";
         fs::create_symlink(o, spare);
       }},
  };
  for (const Case& c : cases) {
    fs::remove(outside);
    c.setUp(outside);
    const auto outsideBefore = Load(outside);
    changed.TotalCash += 1;
    ASSERT_TRUE(save.Write(changed)) << c.what;
    EXPECT_EQ(save.Read().value(), changed) << c.what;
    EXPECT_EQ(Load(outside), outsideBefore) << c.what;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(save.path()))) << c.what;
  }
  EXPECT_TRUE(FilesWith(".tmp").empty());
  EXPECT_TRUE(log_.empty());
}

// Reads keep the file open between them, yet every read sees the file that
// the path names now: rewritten in place, replaced, grown, re-moded, gone,
// or reached through a folder that was swapped.
TEST_F(SaveFileTest, EachReadSeesTheFileThePathNamesNow) {
  TruckGameData other = kPopulated;
  other.TotalCash = 123;
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> change;
    std::function<void(SaveFile& save)> check;
  };
  const Case cases[] = {
      {"rewritten in place", [&](const std::string& p) { Store(p, other.Encode()); },
       [&](SaveFile& s) { EXPECT_EQ(s.Read().value(), other); }},
      {"replaced by a rename",
       [&](const std::string& p) {
         Store(p + ".new", other.Encode());
         fs::rename(p + ".new", p);
       },
       [&](SaveFile& s) { EXPECT_EQ(s.Read().value(), other); }},
      {"grown in place past one read",
       [&](const std::string& p) {
         auto bytes = other.Encode();
         bytes.resize(6000, 0);
         Store(p, bytes);
       },
       [&](SaveFile& s) { EXPECT_EQ(s.Read().value(), other); }},
      {"made read-only", [&](const std::string& p) { fs::permissions(p, fs::perms::owner_read); },
       [&](SaveFile& s) {
         EXPECT_EQ(s.Read().value(), kPopulated);
         fs::permissions(s.path(), fs::perms::owner_read | fs::perms::owner_write);
       }},
      {"removed", [&](const std::string& p) { fs::remove(p); },
       [&](SaveFile& s) {
         auto r = s.Read();
         ASSERT_FALSE(r);
         EXPECT_EQ(r.error().kind, SaveError::Kind::Missing);
         EXPECT_EQ(s.Read().value(), kPrevious) << "restored from the backup";
       }},
      {"its folder swapped for another holding another save",
       [&](const std::string& p) {
         const fs::path folder = fs::path(p).parent_path();
         fs::rename(folder, folder.string() + ".old");
         fs::create_directory(folder);
         Store(p, other.Encode());
       },
       [&](SaveFile& s) {
         EXPECT_EQ(s.Read().value(), other);
         fs::remove_all(folder_ + ".old");
       }},
      {"emptied in place", [&](const std::string& p) { Store(p, {}); },
       [&](SaveFile& s) {
         auto r = s.Read();
         ASSERT_FALSE(r);
         EXPECT_EQ(r.error().kind, SaveError::Kind::Damaged);
         EXPECT_EQ(s.Read().value(), kPrevious) << "restored from the backup";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    SaveFile save = MakeWithHistory();
    for (int i = 0; i < 2; ++i) ASSERT_EQ(save.Read().value(), kPopulated);
    c.change(save.path());
    c.check(save);
    TruckGameData next = kPopulated;
    next.TotalCash = 77;
    ASSERT_TRUE(save.Write(next));
    EXPECT_EQ(save.Read().value(), next);
    EXPECT_EQ(Load(save.path()), next.Encode());
  }
}

// A read of the save the game writes, into a record that has held a list
// as long, allocates nothing: the file is looked up and read whole each
// time, into storage kept from the last read.
TEST_F(SaveFileTest, ReadingTheSaveAgainAllocatesNothing) {
  SaveFile save = MakeWithHistory();
  TruckGameData out;
  ASSERT_TRUE(save.ReadInto(out));
  const long before = tr::test::AllocationCount();
  bool ok = true;
  for (int i = 0; i < 10; ++i) ok = ok && save.ReadInto(out);
  const long made = tr::test::AllocationCount() - before;
  ASSERT_TRUE(ok);
  EXPECT_EQ(made, 0);
  EXPECT_EQ(out, kPopulated);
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
  SaveFile save = MakeWithHistory();
  fs::remove(save.path());
  auto r = save.Read();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, SaveError::Kind::Missing);
  EXPECT_EQ(save.Read().value(), kPrevious);
  ASSERT_EQ(log_.size(), 1u);

  fs::remove(save.path());
  ASSERT_TRUE(save.CreateIfMissing());
  EXPECT_EQ(save.Read().value(), kPrevious);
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
    SaveFile save = MakeWithHistory();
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
    EXPECT_EQ(save.Read().value(), kPrevious);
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
  SaveFile save = MakeWithHistory();
  for (int i = 0; i < 3; ++i) {
    Store(save.path(), {std::uint8_t(i)});
    ASSERT_FALSE(save.Read());
  }
  EXPECT_EQ(FilesWith(".damaged-").size(), 3u);
  EXPECT_EQ(save.Read().value(), kPrevious);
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

// Not a file: a FIFO where the save or its backup belongs is moved aside
// like a damaged file, without waiting for a writer.
TEST_F(SaveFileTest, AFifoInPlaceOfTheSaveOrTheBackupIsKeptAsideWithoutBlocking) {
  {
    SaveFile save = MakeWithHistory();
    fs::remove(save.path());
    ASSERT_EQ(::mkfifo(save.path().c_str(), 0644), 0);
    auto r = save.Read();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, SaveError::Kind::Damaged);
    EXPECT_NE(r.error().message.find("not a regular file"), std::string::npos) << r.error().message;
    const auto aside = FilesWith(".damaged-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(fs::is_fifo(aside[0]));
    EXPECT_EQ(save.Read().value(), kPrevious);
  }
  {  // a write over a FIFO
    TearDown();
    SetUp();
    SaveFile save = Make();
    ASSERT_EQ(::mkfifo(save.path().c_str(), 0644), 0);
    ASSERT_TRUE(save.Write(kPopulated));
    EXPECT_EQ(save.Read().value(), kPopulated);
    EXPECT_EQ(FilesWith(".damaged-").size(), 1u);
  }
  {  // start-up with the save missing and a FIFO as the backup
    TearDown();
    SetUp();
    log_.clear();
    SaveFile save = Make();
    ASSERT_EQ(::mkfifo(save.backupPath().c_str(), 0644), 0);
    ASSERT_TRUE(save.CreateIfMissing());
    EXPECT_EQ(save.Read().value(), TruckGameData::New(kStartingGold));
    const auto aside = FilesWith(".bak.damaged-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(fs::is_fifo(aside[0]));
  }
}

// A file .NET reads is read: bytes after the end are ignored (one log line,
// however often it is read) and any non-zero boolean byte is true. The next
// change writes the record as the game writes it.
TEST_F(SaveFileTest, APeersFileThatDotNetReadsIsRead) {
  SaveFile save = MakeWithHistory();
  tr::test::StreamBuilder s;
  s.header().library(2, std::string(tr::kTruckGameDataLibrary)).truckClass().i32(640).u8(0x02).i32(2).i32(1);
  s.u8(9).i32(3).u8(15).i32(3).i32(2).u8(1).u8(0xFF).u8(0).end().u8(0).u8(0).u8(0);
  Store(save.path(), s.bytes);
  const TruckGameData expected{640, true, 2, 1, std::vector<bool>{true, false}};
  for (int i = 0; i < 3; ++i) {
    auto r = save.Read();
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r.value(), expected);
  }
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("3 bytes after the end"), std::string::npos) << log_[0];
  EXPECT_TRUE(FilesWith(".damaged-").empty());
  EXPECT_EQ(Load(save.path()), s.bytes);

  TruckGameData changed = expected;
  changed.TotalCash = 650;
  ASSERT_TRUE(save.Write(changed));
  EXPECT_EQ(Load(save.path()), changed.Encode());
  EXPECT_EQ(Load(save.backupPath()), s.bytes);  // the peer's file is the backup
}

// A link to a missing file counts as no save at start-up: the backup comes
// back at once, and the first operation works.
TEST_F(SaveFileTest, ADanglingLinkAsTheSaveCountsAsMissing) {
  SaveFile save = MakeWithHistory();
  fs::remove(save.path());
  fs::create_symlink(folder_ + "/nowhere", save.path());
  log_.clear();
  EXPECT_FALSE(save.Exists());
  ASSERT_TRUE(save.CreateIfMissing());
  EXPECT_TRUE(save.Exists());
  EXPECT_FALSE(fs::is_symlink(save.path()));
  EXPECT_EQ(save.Read().value(), kPrevious);
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_NE(log_[0].find("link to a missing file"), std::string::npos) << log_[0];
  EXPECT_NE(log_[1].find("restored it from the backup"), std::string::npos) << log_[1];
}

// Streams that would decode into far more memory than their size are damaged
// saves: thousands of records reusing a class with a 128 KiB member name
// (shared, so it decodes small, but it is no save record), and null runs
// filling a wide class again and again (over the decoding budget).
TEST_F(SaveFileTest, DecodingBombsAreKeptAsideAndTheBackupRestored) {
  tr::test::StreamBuilder nulls;
  nulls.header().library(2, std::string(tr::kTruckGameDataLibrary)).u8(5).i32(1).str("TruckGameData").i32(50000);
  for (int i = 0; i < 50000; ++i) nulls.u8(1).u8('m');
  for (int i = 0; i < 50000; ++i) nulls.u8(2);
  nulls.i32(2).u8(14).i32(50000);
  for (int i = 2; i < 2000; ++i) nulls.u8(1).i32(i).i32(1).u8(14).i32(50000);
  nulls.end();
  const std::pair<std::vector<std::uint8_t>, const char*> bombs[] = {
      {Load(std::string(TR_NRBF_DATA) + "/repeated_class_long_member_name.bin"), "class \"C\""},
      {nulls.bytes, "bytes allowed for"}};
  for (const auto& [bomb, why] : bombs) {
    TearDown();
    SetUp();
    log_.clear();
    SaveFile save = MakeWithHistory();
    ASSERT_GT(bomb.size(), 100000u);
    Store(save.path(), bomb);
    auto r = save.Read();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, SaveError::Kind::Damaged);
    const auto aside = FilesWith(".damaged-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(Load(aside[0]) == bomb);
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].find("restored the backup"), std::string::npos) << log_[0];
    EXPECT_NE(log_[0].find(why), std::string::npos) << log_[0];
    EXPECT_EQ(save.Read().value(), kPrevious);
  }
}

// With the folder, the file or the mount read-only, every operation works on
// a record kept in memory, one line says progress cannot be saved, and not a
// byte on disk changes.
TEST_F(SaveFileTest, ReadOnlyDataKeepsTheRecordInMemoryAndChangesNothingOnDisk) {
  using tr::testing::ReadOnlyKind;
  struct Case {
    ReadOnlyKind kind;
    bool withSave;  // a save exists (else only its backup)
    bool damaged;   // the save is damaged
  };
  const Case cases[] = {
      {ReadOnlyKind::Folder, true, false}, {ReadOnlyKind::Folder, false, false}, {ReadOnlyKind::Folder, true, true},
      {ReadOnlyKind::File, true, false},   {ReadOnlyKind::Mount, true, false},   {ReadOnlyKind::Mount, false, false},
      {ReadOnlyKind::Mount, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(tr::testing::Name(c.kind)) + (c.withSave ? "" : ", no save") + (c.damaged ? ", damaged" : ""));
    TearDown();
    SetUp();
    {
      SaveFile save = MakeWithHistory();
      if (!c.withSave) fs::remove(save.path());
      if (c.damaged) Store(save.path(), {0x00, 0x07});
    }
    const auto before = tr::testing::Snapshot(folder_);
    const int code = tr::testing::RunReadOnly(c.kind, folder_, [&] {
      std::vector<std::string> lines;
      SaveFile save(folder_, kStartingGold, [&](std::string_view l) { lines.emplace_back(l); });
      if (!save.CreateIfMissing()) return 10;
      const TruckGameData start = c.withSave && !c.damaged ? kPopulated : kPrevious;
      // Start-up has read what it could (a damaged save gives way to the
      // backup) and said once that progress cannot be saved.
      if (!save.ReadOnly()) return 11;
      auto first = save.Read();
      if (!first || first.value() != start) return 12;
      TruckGameData changed = start;
      changed.TotalCash = 99;
      if (!save.Write(changed)) return 13;
      auto second = save.Read();
      if (!second || second.value() != changed || !save.ReadOnly()) return 14;
      int told = 0;
      for (const auto& l : lines) told += l.find("Progress cannot be saved") != std::string::npos;
      if (told != 1) {
        for (const auto& l : lines) std::fprintf(stderr, "log: %s\n", l.c_str());
        return 15;
      }
      return 0;
    });
    if (code == tr::testing::kSkipped) {
      std::printf("skipped: this system cannot make a private read-only mount\n");
      continue;
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(tr::testing::Snapshot(folder_), before);
  }
}

}  // namespace

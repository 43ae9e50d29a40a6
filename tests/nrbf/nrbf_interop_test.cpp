// Interop with .NET: save files we write are read by Mono's BinaryFormatter,
// and files it writes are read by us. Needs mcs and mono (Debian mono-mcs and
// mono-runtime); without them the test fails.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "game/state/truck_game_data.h"
#include "run_process.h"

namespace {

namespace fs = std::filesystem;
using tr::TruckGameData;
using tr::interop::RunProcess;

// The record is both what gets written and what must come back. The name only labels failures.
struct Case {
  const char* name;
  TruckGameData record;
};

// A missing array and an empty one are separate cases because the format can tell them apart and
// both must survive the trip. The rejection test uses the entry at index 1, so keep a record with
// flags there.
const Case kCases[] = {
    {"new file", TruckGameData::New(500)},
    {"several jeeps", {12345, true, 6, 2, std::vector<bool>{true, false, false, true, false, true}}},
    {"negative gold", {-250, true, 3, 1, std::vector<bool>{true, true, false}}},
    {"no array", {99, false, 7, 4, std::nullopt}},
    {"empty array", {0, true, 0, 0, std::vector<bool>{}}},
    {"long list", {INT32_MAX, true, 300, 299, std::vector<bool>(300, true)}},
};

// The record in the program's one-line form.
std::string Describe(const TruckGameData& d) {
  // Flags become "1,1,0", with "none" for no array and "empty" for one without entries. The result
  // is compared with the .NET program's output as text, so any change here has to be made there
  // too.
  std::string flags;
  if (!d.TruckUnlockedOrNot) {
    flags = "none";
  } else if (d.TruckUnlockedOrNot->empty()) {
    flags = "empty";
  } else {
    for (std::size_t i = 0; i < d.TruckUnlockedOrNot->size(); ++i) {
      if (i) flags += ',';
      flags += (*d.TruckUnlockedOrNot)[i] ? '1' : '0';
    }
  }
  return "TotalCash=" + std::to_string(d.TotalCash) +
         " IsTrucksDataPopulated=" + std::to_string(d.IsTrucksDataPopulated ? 1 : 0) +
         " TotalTrucks=" + std::to_string(d.TotalTrucks) + " CurrentTruck=" + std::to_string(d.CurrentTruck) +
         " TruckUnlockedOrNot=" + flags;
}

std::string FlagsArgument(const TruckGameData& d) {
  const std::string line = Describe(d);
  // The flags are the last field and contain no equals sign, so the text after the last one is
  // exactly the flags: "none" for the record without an array.
  return line.substr(line.rfind('=') + 1);
}

class NrbfInteropTest : public ::testing::Test {
 protected:
  // The .NET program is built once for the whole suite and shared by its tests, since it does not
  // change between them.
  static void SetUpTestSuite() {
    // mkdtemp replaces the X characters in place, so it needs a writable string of our own and not
    // a temporary.
    std::string tmpl = (fs::temp_directory_path() / "tr-interop-XXXXXX").string();
    folder_ = new std::string(::mkdtemp(tmpl.data()));
    program_ = new std::string(tr::interop::BuildInteropProgram(TR_SOURCE_DIR, *folder_));
  }
  static void TearDownTestSuite() {
    // With an error code, a folder that cannot be removed does not throw out of the teardown.
    std::error_code ec;
    fs::remove_all(*folder_, ec);
    delete folder_;
    delete program_;
  }
  // The build gives back either the program's path or a text starting with "error: ". Stopping
  // here skips the test body and prints that text.
  void SetUp() override { ASSERT_EQ(program_->rfind("error: ", 0), std::string::npos) << *program_; }

  static std::vector<std::uint8_t> Load(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }

  static std::string* folder_;
  static std::string* program_;
};

std::string* NrbfInteropTest::folder_ = nullptr;
std::string* NrbfInteropTest::program_ = nullptr;

TEST_F(NrbfInteropTest, DotNetReadsTheFilesWeWrite) {
  for (const auto& c : kCases) {
    const std::string path = *folder_ + "/ours.bin";
    {
      const auto bytes = c.record.Encode();
      // The inner block closes the file before mono is started, so all the bytes are on disk when
      // it reads them.
      std::ofstream f(path, std::ios::binary | std::ios::trunc);
      f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const auto r = RunProcess({"mono", *program_, "read", path});
    // A mono that cannot be started is told apart from a program that ran and failed, which shows
    // in the exit code.
    ASSERT_TRUE(r.started) << "mono could not be started";
    EXPECT_EQ(r.exitCode, 0) << c.name;
    EXPECT_EQ(r.output, Describe(c.record) + "\n") << c.name;
  }
}

TEST_F(NrbfInteropTest, WeReadTheFilesDotNetWritesByteForByte) {
  for (const auto& c : kCases) {
    const std::string path = *folder_ + "/theirs.bin";
    const auto& d = c.record;
    // The record goes over as plain arguments, so the .NET side builds the object itself and its
    // own formatter chooses the bytes.
    const auto r = RunProcess({"mono", *program_, "write", path, std::to_string(d.TotalCash),
                               d.IsTrucksDataPopulated ? "1" : "0", std::to_string(d.TotalTrucks),
                               std::to_string(d.CurrentTruck), FlagsArgument(d)});
    ASSERT_TRUE(r.started) << "mono could not be started";
    ASSERT_EQ(r.exitCode, 0) << c.name;
    const auto bytes = Load(path);
    auto decoded = TruckGameData::Decode(bytes);
    // Stops before value() is used on a failed decode, and prints the decoder's reason.
    ASSERT_TRUE(decoded) << c.name << ": " << decoded.error().ToString();
    EXPECT_EQ(decoded.value(), d) << c.name;
    // The same layout, record by record, as our encoder writes.
    EXPECT_EQ(bytes, d.Encode()) << c.name;
  }
}

TEST_F(NrbfInteropTest, DotNetRejectsWhatWeRejectToo) {
  // A truncated file is an error on both sides.
  const std::string path = *folder_ + "/cut.bin";
  auto bytes = kCases[1].record.Encode();
  // Four bytes take away the one-byte end record and part of what stands before it, so the damage
  // is more than a missing end mark.
  bytes.resize(bytes.size() - 4);
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  EXPECT_FALSE(TruckGameData::Decode(bytes));
  const auto r = RunProcess({"mono", *program_, "read", path});
  ASSERT_TRUE(r.started);
  EXPECT_NE(r.exitCode, 0);
}

}  // namespace

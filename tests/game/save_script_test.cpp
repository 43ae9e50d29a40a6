// The scripts' `expect save`: members of the save record as the game decodes
// them from the file, and a check that never changes the file.
#include <filesystem>
#include <fstream>

#include "engine/script/script.h"
#include "game/state/save_file.h"
#include "support/engine_fixture.h"

namespace tr::testing {
namespace {

namespace fs = std::filesystem;

// Puts a known save file, a damaged one or none at all in the data folder, runs a short script
// against it in the engine, and judges the outcome by exit code and log. Run parses the text,
// hands it to the engine and steps frames until the engine asks to quit: 0 means that every check
// held, 1 that one failed, and -1 that the script did not parse or did not finish. The text is
// parsed under the name save.script, so messages begin with that name and the script's line
// number.
class SaveChecks : public EngineTest {
 protected:
  // Writes the record the checks read: 1250 gold, three jeeps, the second driven.
  void WriteRecord() {
    TruckGameData r;
    r.TotalCash = 1250;
    r.IsTrucksDataPopulated = true;
    r.TotalTrucks = 3;
    r.CurrentTruck = 1;
    // Entries count from 0: jeeps 0 and 1 are unlocked and jeep 2 is locked. CurrentTruck 1 is
    // therefore the second jeep.
    r.TruckUnlockedOrNot = std::vector<bool>{true, true, false};
    // The second argument is the starting cash for a new record; the 1250 written here is what the
    // checks read back.
    ASSERT_TRUE(SaveFile(data.path(), 0).Write(r));
  }
  int Run(const std::string& text) {
    std::string err;
    auto s = ParseScript(text, "save.script", &err);
    EXPECT_TRUE(s) << err;
    if (!s) return -1;
    RunScript(std::move(*s));
    // The cap keeps a script that never quits from hanging the test, and leaves room for the
    // one-second timeouts used below.
    for (int i = 0; i < 600 && !engine->quitRequested; ++i) Frames(1);
    return engine->quitRequested ? engine->exitCode : -1;
  }
  std::string savePath() const { return data.path() + "/" + std::string(SaveFile::kFileName); }
};

TEST_F(SaveChecks, EveryMemberAsTheGameDecodesIt) {
  WriteRecord();
  EXPECT_EQ(Run("expect save TotalCash 1250\n"
                "expect save IsTrucksDataPopulated true\n"
                "expect save TotalTrucks 3\n"
                "expect save CurrentTruck 1\n"
                "expect save TruckUnlockedOrNot 0 true\n"
                "expect save TruckUnlockedOrNot 2 false\n"
                "wait-until save TotalCash 1250 timeout 1\n"),
            0);
  // A passing script must also log no complaint under its own name.
  for (const auto& l : engine->logLines()) EXPECT_EQ(l.find("save.script:"), std::string::npos) << l;
}

struct Case {
  const char* name;
  const char* script;
  const char* message;
};
// WithParamInterface adds only the parameter, since the fixture already brings the test base
// class.
class SaveCheckFailures : public SaveChecks, public ::testing::WithParamInterface<Case> {};

TEST_P(SaveCheckFailures, NameWhatTheFileHolds) {
  WriteRecord();
  // Unknown members and malformed values give 1 as well, not -1: the script parses, and the check
  // fails when it runs.
  EXPECT_EQ(Run(GetParam().script), 1);
  EXPECT_TRUE(HasLog(GetParam().message)) << GetParam().message;
}

// PastTheList asks for entry 3 of a list of three, whose last entry is 2. The names become parts
// of test names, so they must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveCheckFailures,
    ::testing::Values(
        Case{"Cash", "expect save TotalCash 1000\n", "save.script:1: expectation failed: save TotalCash is 1250"},
        Case{"Current", "expect save CurrentTruck 0\n", "expectation failed: save CurrentTruck is 1"},
        Case{"Count", "expect save TotalTrucks 2\n", "expectation failed: save TotalTrucks is 3"},
        Case{"Populated", "expect save IsTrucksDataPopulated false\n",
             "expectation failed: save IsTrucksDataPopulated is true"},
        Case{"Locked", "expect save TruckUnlockedOrNot 2 true\n",
             "expectation failed: save TruckUnlockedOrNot 2 is false"},
        Case{"PastTheList", "expect save TruckUnlockedOrNot 3 true\n",
             "expectation failed: save TruckUnlockedOrNot has 3 entries, no entry 3"},
        Case{"NotANumber", "expect save TotalCash lots\n", "save.script:1: save TotalCash is an integer: \"lots\" is not one"},
        Case{"NotAFlag", "expect save IsTrucksDataPopulated yes\n", "is true or false: \"yes\" is neither"},
        Case{"NoSuchMember", "expect save Fuel 3\n", "save.script:1: the save record has no member Fuel"},
        Case{"EntryWord", "expect save TruckUnlockedOrNot first true\n",
             "TruckUnlockedOrNot needs an entry number, not \"first\""},
        Case{"MissingValue", "expect save TotalCash\n", "save.script:1: save needs TotalCash"},
        Case{"WaitTimesOut", "wait-until save TotalCash 99 timeout 1\n",
             "save.script:1: timed out after 1 s: save TotalCash is 1250"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveChecks, ANewRecordHasNoJeepList) {
  ASSERT_TRUE(SaveFile(data.path(), 500).CreateIfMissing());
  EXPECT_EQ(Run("expect save TotalCash 500\nexpect save TruckUnlockedOrNot 0 true\n"), 1);
  EXPECT_TRUE(HasLog("save.script:2: expectation failed: save TruckUnlockedOrNot is null"));
}

TEST_F(SaveChecks, AMissingFileFailsTheCheck) {
  // Expects 0 so that a missing file read as an empty record would wrongly pass.
  EXPECT_EQ(Run("expect save TotalCash 0\n"), 1);
  EXPECT_TRUE(HasLog("expectation failed: there is no save file"));
  EXPECT_FALSE(fs::exists(savePath()));  // a check makes no file
}

TEST_F(SaveChecks, ADamagedFileFailsAndStaysAsItIs) {
  { std::ofstream(savePath(), std::ios::binary) << "not a save"; }
  // The block above closes the stream, so the bytes are in the file before the script reads it.
  EXPECT_EQ(Run("expect save TotalCash 0\n"), 1);
  EXPECT_TRUE(HasLog("expectation failed: the save file cannot be decoded"));
  std::ifstream in(savePath(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a save");
  // A backup or a fresh record beside the damaged file would raise the count above 1.
  int files = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(data.path())) ++files;
  EXPECT_EQ(files, 1);  // nothing kept aside, nothing restored
}

}  // namespace
}  // namespace tr::testing

/*
 * Checks the crash reports that are written as JSON files under the data folder, both by direct
 * calls and when a process ends through std::terminate. The death tests crash a child process and
 * then read, in the parent, the report the child left on disk. That works only because both use
 * the same data folder.
 */
#include "services/services_fixture.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <stdexcept>
#include <thread>

namespace {

namespace crash = tr::services::crash;
using nlohmann::json;

class CrashTest : public tr::test::ServicesTest {
protected:
    std::vector<json> Reports() {
        std::vector<json> out;
        const auto folder = dataFolder_ / "crash_reports";
        // A missing folder counts as no reports; directory_iterator would throw on it.
        if (!std::filesystem::exists(folder)) return out;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            EXPECT_EQ(entry.path().extension(), ".json") << "no temporary file is left behind";
            std::ifstream in(entry.path());
            out.push_back(json::parse(in, nullptr, false));
        }
        return out;
    }
};

TEST_F(CrashTest, WriteReportNeedsADataFolder) {
    // Before Configure there is no place to write, so both calls return an empty path.
    EXPECT_TRUE(crash::ReportFolder().empty());
    EXPECT_TRUE(crash::WriteReport("r", "t", "m", true).empty());
    tr::services::Configure(BaseSettings());
    EXPECT_EQ(crash::ReportFolder(), dataFolder_ / "crash_reports");
    const auto a = crash::WriteReport("uncaught exception", "std::runtime_error", "boom", true);
    const auto b = crash::WriteReport("handled", "", "", false);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    // Two reports written in quick succession need different names, or the second would replace
    // the first.
    EXPECT_NE(a, b);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    std::ifstream in(a);
    const json r = json::parse(in);
    EXPECT_EQ(r.at("fatal"), true);
    EXPECT_EQ(r.at("reason"), "uncaught exception");
    EXPECT_EQ(r.at("exception"), "std::runtime_error");
    EXPECT_EQ(r.at("message"), "boom");
    EXPECT_TRUE(r.contains("time"));
    EXPECT_TRUE(r.contains("pid"));
}

using CrashDeathTest = CrashTest;

TEST_F(CrashDeathTest, UncaughtExceptionWritesAFatalReport) {
    // This style starts the test program afresh for the child instead of only forking it. A plain
    // fork copies just the calling thread, which matters in a process that runs server threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto settings = BaseSettings();
    // An exception that leaves a thread's function is not passed on by join but calls
    // std::terminate in the child. The last argument is matched against what the child prints to
    // stderr.
    EXPECT_DEATH(
        {
            tr::services::Configure(settings);
            crash::SetReportUncaughtExceptionsAsFatal(true);
            std::thread([] { throw std::runtime_error("wheel fell off"); }).join();
        },
        "uncaught exception");
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].at("fatal"), true);
    EXPECT_EQ(reports[0].at("reason"), "uncaught exception");
    EXPECT_EQ(reports[0].at("exception"), "std::runtime_error");
    EXPECT_EQ(reports[0].at("message"), "wheel fell off");
}

TEST_F(CrashDeathTest, TerminateWithoutAnExceptionIsReportedToo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto settings = BaseSettings();
    // Only the handlers are installed here, without the setting that marks uncaught exceptions as
    // fatal, hence the false checked below.
    EXPECT_DEATH(
        {
            tr::services::Configure(settings);
            crash::InstallHandlers();
            std::terminate();
        },
        "std::terminate called");
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].at("fatal"), false) << "not marked fatal unless asked";
    EXPECT_EQ(reports[0].at("reason"), "std::terminate called");
}

} // namespace

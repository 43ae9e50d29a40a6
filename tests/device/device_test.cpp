/*
 * Checks the device layer: opening addresses in an outside program, and telling whether the
 * network is reachable. An address is first checked, then either only recorded (headless) or
 * passed to xdg-open, and a refusal leaves a log line. Reachability goes from the kernel's route
 * tables and the interface states through a probe to a monitor, whose value a forced state can
 * override. Headless mode, the opened list, the log sink, the probe and the forced state are
 * shared by the whole process, so the fixtures set or restore them around each test. The last
 * tests reach the same functions through a booted engine.
 */
#include "platform/device.h"
#include "engine/device/device_system.h"
#include "support/engine_fixture.h"

#include "engine/device/network_probe.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using tr::device::NetworkReachability;
using tr::device::probe::InterfaceState;

// --- Opening addresses ---

class OpenUrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Headless comes first so that no test starts a real program unless it switches this off
        // itself.
        tr::device::SetHeadless(true);
        tr::device::ClearOpenedUrls();
        tr::device::SetLogSink([this](std::string_view line) { log_.emplace_back(line); });
    }
    void TearDown() override {
        // The sink captures this fixture, so it must be replaced before the fixture goes away; a
        // later log line would otherwise write to a destroyed vector.
        tr::device::SetLogSink({});
        tr::device::ClearOpenedUrls();
    }
    std::vector<std::string> log_;
};

TEST_F(OpenUrlTest, HeadlessRecordsAcceptedAddressesInOrder) {
    EXPECT_TRUE(tr::device::OpenUrl("https://example.com/store?id=tumbleridge"));
    EXPECT_TRUE(tr::device::OpenUrl("mailto:support@example.com?subject=Player%20Feedback%20%7C%20Tumbleridge"));
    // The scheme is matched without regard to case, but the address is recorded exactly as it was
    // given.
    EXPECT_TRUE(tr::device::OpenUrl("HTTP://Example.com/"));
    EXPECT_EQ(tr::device::OpenedUrls(),
              (std::vector<std::string>{"https://example.com/store?id=tumbleridge",
                                        "mailto:support@example.com?subject=Player%20Feedback%20%7C%20Tumbleridge",
                                        "HTTP://Example.com/"}));
    EXPECT_TRUE(log_.empty());
    tr::device::ClearOpenedUrls();
    EXPECT_TRUE(tr::device::OpenedUrls().empty());
}

TEST_F(OpenUrlTest, KeepsOnlyTheNewestAddresses) {
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(tr::device::OpenUrl("https://example.com/" + std::to_string(i)));
    const auto& opened = tr::device::OpenedUrls();
    ASSERT_EQ(opened.size(), 64u);
    // The list holds 64 entries and drops the oldest first: after addresses 0 to 999, the first
    // one left is 1000 - 64 = 936.
    EXPECT_EQ(opened.front(), "https://example.com/936");
    EXPECT_EQ(opened.back(), "https://example.com/999");
}

TEST_F(OpenUrlTest, AtMostEightOpenersRunAtOnce) {
    // A stand-in xdg-open that runs until the test lets it end.
    const auto dir = std::filesystem::temp_directory_path() / ("tr_open_url_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto release = dir / "release";
    {
        std::ofstream script(dir / "xdg-open");
        // The script polls until the release file appears or its directory is gone, so the test
        // decides how long all eight openers stay alive.
        script << "#!/bin/sh\nwhile [ -d '" << dir.string() << "' ] && [ ! -e '" << release.string()
               << "' ]; do sleep 0.02; done\n";
    }
    std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
    // getenv returns null when the variable is unset, and a std::string must not be built from
    // null.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
    tr::device::SetHeadless(false);

    for (int i = 0; i < 8; ++i) EXPECT_TRUE(tr::device::OpenUrl("https://example.com/" + std::to_string(i))) << i;
    EXPECT_FALSE(tr::device::OpenUrl("https://example.com/8"));
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_.back(), "OpenUrl refused: 8 addresses are still being opened");
    EXPECT_EQ(tr::device::OpenedUrls().size(), 8u) << "a refused address is not recorded";

    // Once the openers end they are reaped and the next address opens.
    std::ofstream(release.string()) << "go";
    bool opened = false;
    // The openers notice the release file at their own pace, so the ninth address is retried for
    // up to 500 x 20 ms, about 10 seconds, before the test gives up.
    for (int attempt = 0; attempt < 500 && !opened; ++attempt) {
        opened = tr::device::OpenUrl("https://example.com/8");
        if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(opened);

    // Headless goes back on before PATH is restored, so nothing can reach a real opener in
    // between.
    tr::device::SetHeadless(true);
    ::setenv("PATH", oldPath.c_str(), 1);
    std::filesystem::remove_all(dir);
}

TEST_F(OpenUrlTest, RefusesOtherSchemesWithALogLine) {
    // Covers other schemes, option-like text, addresses with no scheme, host or recipient,
    // embedded whitespace, and near misses such as httpx, which a plain prefix test for http would
    // let through.
    const char* refused[] = {
        "",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "ftp://example.com/",
        "intent://scan/#Intent;scheme=zxing;end",
        "market://details?id=x",
        "-h",
        "--help",
        "example.com",
        "http:",
        "http://",
        "https:///path-without-host",
        "mailto:",
        "http://example.com/a b",
        "https://example.com/\nrm -rf /",
        "ht tp://example.com",
        "1http://example.com",
        "httpx://example.com",
    };
    for (const char* url : refused) {
        log_.clear();
        EXPECT_FALSE(tr::device::IsOpenableUrl(url)) << url;
        EXPECT_FALSE(tr::device::OpenUrl(url)) << url;
        // One line for both calls together: OpenUrl reports the refusal and the bare check adds
        // nothing. The assert also guards the indexing below.
        ASSERT_EQ(log_.size(), 1u) << url;
        EXPECT_NE(log_[0].find("refused"), std::string::npos);
        EXPECT_EQ(log_[0].find('\n'), std::string::npos) << "log line must stay one line";
    }
    EXPECT_TRUE(tr::device::OpenedUrls().empty());
}

TEST_F(OpenUrlTest, WithADisplayStartsXdgOpenWithoutAShell) {
    // A stand-in xdg-open on PATH records its argument vector.
    const std::string dir = ::testing::TempDir() + "tr_fake_xdg";
    std::filesystem::create_directories(dir);
    const std::string out = dir + "/args";
    // The directory has a fixed name and the script appends, so output left by an earlier run
    // would be read as this run's result.
    std::filesystem::remove(out);
    {
        std::ofstream script(dir + "/xdg-open");
        // Writes one argument per line, so an address split into several arguments would show up
        // as a shortened first line.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << out << "'; done\n";
    }
    std::filesystem::permissions(dir + "/xdg-open", std::filesystem::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
    tr::device::SetHeadless(false);

    // Shell metacharacters reach the program as one plain argument.
    const std::string url = "https://example.com/?q=$(touch%20x);a=`b`&c='d'";
    EXPECT_TRUE(tr::device::OpenUrl(url));

    std::string got;
    // OpenUrl does not wait for the program to finish, so the output is polled for up to 2000 x 5
    // ms. While the file is missing or empty, got stays empty and the loop goes on.
    for (int i = 0; i < 2000 && got.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ifstream in(out);
        std::getline(in, got);
    }
    setenv("PATH", oldPath.c_str(), 1);
    tr::device::SetHeadless(true);
    EXPECT_EQ(got, url);
    EXPECT_EQ(tr::device::OpenedUrls(), std::vector<std::string>{url});
}

TEST_F(OpenUrlTest, MissingXdgOpenIsLoggedNotFatal) {
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // PATH is replaced and not extended, so no installed xdg-open can be found and the start
    // itself has to fail.
    setenv("PATH", "/nonexistent-dir", 1);
    tr::device::SetHeadless(false);
    EXPECT_FALSE(tr::device::OpenUrl("https://example.com/"));
    setenv("PATH", oldPath.c_str(), 1);
    tr::device::SetHeadless(true);
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].find("xdg-open"), std::string::npos);
}

// --- Reachability: parsing the kernel tables ---

TEST(ReachabilityProbe, FindsIpv4DefaultRoutes) {
    // A default route has destination and mask zero and must be up. Only the first eth0 row
    // qualifies: the next two have a real destination, and wwan0's flags 0002 lack the lowest bit,
    // which 0003 has. Malformed lines and missing columns are skipped without an error.
    const char* table =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
        "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
        "wlan0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
        "wwan0\t00000000\t0100000A\t0002\t0\t0\t0\t00000000\t0\t0\t0\n" // default but not up
        "garbage line\n";
    EXPECT_EQ(tr::device::probe::DefaultRoutesV4(table), std::vector<std::string>{"eth0"});
    EXPECT_TRUE(tr::device::probe::DefaultRoutesV4("").empty());
    EXPECT_TRUE(tr::device::probe::DefaultRoutesV4("Iface\tDestination\n").empty());
}

TEST(ReachabilityProbe, FindsIpv6DefaultRoutesAndSkipsRejectRoutes) {
    // A default route has an all-zero destination with prefix length 00. The eth0 row has prefix
    // 40, and the lo row matches but is a reject route, so only wlan0 is left.
    const char* table =
        "fd000000000000000000000000000000 40 00000000000000000000000000000000 00 "
        "00000000000000000000000000000000 00000100 00000001 00000000 00000001     eth0\n"
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "fd000000000000000000000000000001 00000400 00000002 00000000 00000003     wlan0\n"
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";
    EXPECT_EQ(tr::device::probe::DefaultRoutesV6(table), std::vector<std::string>{"wlan0"});
}

TEST(ReachabilityProbe, NeedsAnUpInterfaceWithAnAddress) {
    struct Case {
        std::vector<std::string> routes;
        std::vector<InterfaceState> interfaces;
        NetworkReachability expected;
    };
    // A route counts only if its interface is listed with the first and last flags true and the
    // middle one, set for lo, false. The eth9 case names an interface that is not listed. In the
    // last case the local network wins over the carrier, although the carrier's route comes first.
    const Case cases[] = {
        {{}, {{"eth0", true, false, true}}, NetworkReachability::NotReachable},
        {{"eth0"}, {{"eth0", true, false, true}}, NetworkReachability::ReachableViaLocalAreaNetwork},
        {{"eth0"}, {{"eth0", false, false, true}}, NetworkReachability::NotReachable},
        {{"eth0"}, {{"eth0", true, false, false}}, NetworkReachability::NotReachable},
        {{"lo"}, {{"lo", true, true, true}}, NetworkReachability::NotReachable},
        {{"eth9"}, {{"eth0", true, false, true}}, NetworkReachability::NotReachable},
        {{"rmnet0"}, {{"rmnet0", true, false, true}}, NetworkReachability::ReachableViaCarrierDataNetwork},
        {{"rmnet0", "wlan0"},
         {{"rmnet0", true, false, true}, {"wlan0", true, false, true}},
         NetworkReachability::ReachableViaLocalAreaNetwork},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(tr::device::probe::Evaluate(cases[i].routes, cases[i].interfaces), cases[i].expected) << i;
}

// --- Reachability: monitor and forcing ---

class ReachabilityTest : public ::testing::Test {
protected:
    // The monitor is stopped before its probe is replaced. The empty function brings back the
    // system probe, and None clears any forced state for the next test.
    void TearDown() override {
        tr::device::StopReachabilityMonitor();
        tr::device::probe::SetProbeFunction({});
        tr::device::ForceReachability(tr::device::ReachabilityForce::None);
    }
};

TEST_F(ReachabilityTest, MonitorPicksUpChangesOffTheMainThread) {
    // Atomic because the test thread writes the value while the monitor's thread reads it through
    // the probe; the thread id travels the other way.
    std::atomic<int> value{static_cast<int>(NetworkReachability::ReachableViaLocalAreaNetwork)};
    std::atomic<std::thread::id> probedOn{};
    tr::device::probe::SetProbeFunction([&] {
        probedOn = std::this_thread::get_id();
        return static_cast<NetworkReachability>(value.load());
    });
    tr::device::StartReachabilityMonitor(std::chrono::milliseconds(5));
    EXPECT_TRUE(tr::device::IsInternetReachable()); // read once at start

    value = static_cast<int>(NetworkReachability::NotReachable);
    bool sawChange = false;
    // The monitor probes every 5 ms, so the change shows up some time after the store; the loop
    // allows at least 4 seconds for it.
    for (int i = 0; i < 4000 && !sawChange; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawChange = !tr::device::IsInternetReachable();
    }
    EXPECT_TRUE(sawChange);
    // The changed value came from a later probe, which has overwritten the thread id left by the
    // first one at the start.
    EXPECT_NE(probedOn.load(), std::this_thread::get_id());
}

TEST_F(ReachabilityTest, ForceOverridesTheProbe) {
    // The probe says the opposite of On, so a reachable result can come only from the forced
    // state. Going back to None must show the probed value again.
    tr::device::probe::SetProbeFunction([] { return NetworkReachability::NotReachable; });
    tr::device::StartReachabilityMonitor(std::chrono::milliseconds(5));
    EXPECT_EQ(tr::device::InternetReachability(), NetworkReachability::NotReachable);

    tr::device::ForceReachability(tr::device::ReachabilityForce::On);
    EXPECT_EQ(tr::device::ForcedReachability(), tr::device::ReachabilityForce::On);
    EXPECT_EQ(tr::device::InternetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
    EXPECT_TRUE(tr::device::IsInternetReachable());

    tr::device::ForceReachability(tr::device::ReachabilityForce::Off);
    EXPECT_FALSE(tr::device::IsInternetReachable());

    tr::device::ForceReachability(tr::device::ReachabilityForce::None);
    EXPECT_EQ(tr::device::InternetReachability(), NetworkReachability::NotReachable);
}

TEST_F(ReachabilityTest, FirstReadStartsTheMonitorWithTheRealProbe) {
    // A monitor still running would hide whether the read below starts one. The expected value is
    // probed directly, so the test holds with or without a network.
    tr::device::StopReachabilityMonitor();
    const NetworkReachability direct = tr::device::probe::ProbeSystem();
    EXPECT_EQ(tr::device::InternetReachability(), direct);
}

} // namespace

// --- In the engine ---

namespace tr::testing {
namespace {

using DeviceEngine = EngineTest;

TEST_F(DeviceEngine, InternetScriptStepForcesReachability) {
  ASSERT_NE(FindSystem<DeviceSystem>(), nullptr);
  const ScriptCommand* internet = FindScriptCommand("internet");
  ASSERT_NE(internet, nullptr);
  // The command returns an error text, and an empty string means success.
  EXPECT_EQ((*internet)({"off"}), "");
  EXPECT_FALSE(device::IsInternetReachable());
  EXPECT_EQ((*internet)({"on"}), "");
  EXPECT_TRUE(device::IsInternetReachable());
  EXPECT_EQ((*internet)({"auto"}), "");
  EXPECT_EQ(device::ForcedReachability(), device::ReachabilityForce::None);
  // An unknown word and a missing argument both give an error and leave the state set by auto
  // untouched.
  EXPECT_NE((*internet)({"maybe"}), "");
  EXPECT_NE((*internet)({}), "");
  EXPECT_EQ(device::ForcedReachability(), device::ReachabilityForce::None);
}

TEST_F(DeviceEngine, HeadlessRunRecordsOpenedAddressesAndLogsRefusals) {
  EXPECT_TRUE(device::IsHeadless());
  EXPECT_TRUE(device::OpenUrl("https://example.com/store"));
  EXPECT_EQ(device::OpenedUrls(), std::vector<std::string>{"https://example.com/store"});
  EXPECT_FALSE(device::OpenUrl("file:///etc/passwd"));
  EXPECT_TRUE(HasLog("OpenUrl refused"));
  // A new run starts with an empty list and no forced state.
  device::ForceReachability(device::ReachabilityForce::Off);
  // Off was forced and an address recorded just before, so the empty list and None below can come
  // only from the new boot.
  Boot();
  EXPECT_TRUE(device::OpenedUrls().empty());
  EXPECT_EQ(device::ForcedReachability(), device::ReachabilityForce::None);
}

}  // namespace
}  // namespace tr::testing

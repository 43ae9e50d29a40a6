// The remote-values and analytics manager inside a headless engine, against
// a local configuration server: the start-up chain, all five values applied
// in one go, live updates, failures, and the six analytics events.
#include <chrono>
#include <thread>

#include "game/services/firebase_manager.h"
#include "platform/services.h"
#include "platform/web.h"
#include "services/config_server.h"
#include "support/app_fixture.h"

namespace tr::testing {
namespace {

TEST(FirebaseManagerFormat, NumbersHaveAtLeastTwoDigits) {
  // Two digits is a minimum width, not a limit, so 100 stays "100". The minus sign is not counted
  // as a digit: -3 gives "-03", not "-3".
  const std::pair<int, const char*> cases[] = {{0, "00"}, {3, "03"}, {9, "09"}, {12, "12"}, {100, "100"},
                                               {12345, "12345"}, {-3, "-03"}, {-12, "-12"}};
  for (auto [n, text] : cases) EXPECT_EQ(FirebaseManager::TwoDigits(n), text) << n;
}

// Tests set the server's document first, then configure the services, then make the manager, so
// that its first fetch already finds both. After that FramesUntil drives the engine and the
// server's counters tell what really went over the network.
class FirebaseManagerTest : public AppTest {
 protected:
  // The server goes last, so the engine and the web layer shut down while the other end of their
  // connections still exists.
  void TearDown() override {
    AppTest::TearDown();
    web::Shutdown();
    server.Stop();
  }

  // Points the services at the local server (quick polls), as a scene's
  // settings would before the manager's first frame.
  void ConfigureServices(bool available = true) {
    services::Settings s;
    s.remoteConfigUrl = available ? server.configUrl() : "";
    s.dataFolder = App::persistentDataPath();
    // Both waits are well below the 20 s that FramesUntil allows, so a request that gets no answer
    // ends before the test gives up on it.
    s.fetchTimeoutSeconds = 5;
    s.realtimeWaitSeconds = 5;
    s.realtimeMinIntervalSeconds = 0.01;
    s.realtimeRetrySeconds = 0.02;
    services::Configure(s);
  }
  // Adds the component directly and steps no frame, which leaves the test free to change the
  // public fields before the manager starts up.
  FirebaseManager* MakeManager() {
    GameObject* g = GameObject::Create("FirebaseManager");
    return g->AddComponent<FirebaseManager>();
  }
  // Steps frames (sleeping a little between them, since the network runs on
  // its own thread) until the condition holds; false after 20 s of real time.
  template <class F>
  bool FramesUntil(F done) {
    // The condition is tested before the first frame, so one that already holds steps nothing. The
    // limit is real time, not engine time, because the answers come from another thread.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // The test framework builds a new fixture for each test, so the fetch and poll counts begin
  // afresh.
  test::ConfigServer server;
};

// No settings are given and no frame is stepped, so these are the manager's built-in values, which
// later tests rely on as 3, 90 and 4.
TEST_F(FirebaseManagerTest, InstanceMakesAManagerOnTheStartingValues) {
  FirebaseManager* fm = FirebaseManager::Instance();
  ASSERT_NE(fm, nullptr);
  EXPECT_EQ(fm->gameObject()->name(), "FirebaseManager");
  EXPECT_EQ(FirebaseManager::Instance(), fm);
  EXPECT_FALSE(fm->IsOffline);
  EXPECT_FALSE(fm->SkipAdOnMainPlayBtn);
  EXPECT_EQ(fm->EagleMaxAdsToUnlock, 3);
  EXPECT_EQ(fm->AutoAdBrakeInterval, 90);
  EXPECT_EQ(fm->MiniAdBreakInterval, 4);
  EXPECT_FALSE(fm->isReadyToUse());
  EXPECT_TRUE(fm->gameObject()->keptAcrossLoads());
}

TEST_F(FirebaseManagerTest, FetchedValuesAreAppliedAllInOneGo) {
  // Each value differs from its built-in one (3 to 5, 90 to 120, 4 to 6, false to true), so a key
  // that was skipped would show.
  server.SetDocument({{"isOffline", true},
                      {"skipAdOnMainPlayBtn", true},
                      {"eagleMaxAdsToUnlock", 5},
                      {"autoAdBrakeInterval", 120},
                      {"miniAdBreakInterval", 6}});
  ConfigureServices();
  FirebaseManager* fm = MakeManager();
  // A scene may start it on other values; those become the defaults.
  fm->AutoAdBrakeInterval = 75;
  // The live-update listener's first poll may bring the document before the
  // fetch has reached the server; wait for both.
  ASSERT_TRUE(FramesUntil([&] { return fm->appliedCount() >= 1 && server.fetchCount() >= 1; }));
  EXPECT_TRUE(fm->isReadyToUse());
  EXPECT_TRUE(fm->IsOffline);
  EXPECT_TRUE(fm->SkipAdOnMainPlayBtn);
  EXPECT_EQ(fm->EagleMaxAdsToUnlock, 5);
  EXPECT_EQ(fm->AutoAdBrakeInterval, 120);
  EXPECT_EQ(fm->MiniAdBreakInterval, 6);
  EXPECT_EQ(server.fetchCount(), 1);
  EXPECT_TRUE(services::analytics::IsAnalyticsCollectionEnabled());
  EXPECT_TRUE(services::crash::ReportUncaughtExceptionsAsFatal());
}

TEST_F(FirebaseManagerTest, KeysTheDocumentLacksKeepTheFieldsValuesFromStartUp) {
  server.SetDocument({{"miniAdBreakInterval", 2}});
  ConfigureServices();
  FirebaseManager* fm = MakeManager();
  // Written before the first frame, so the manager takes 75 and true as its defaults in place of
  // 90 and false. Eagle ads are left alone and keep the built-in 3.
  fm->AutoAdBrakeInterval = 75;
  fm->IsOffline = true;
  ASSERT_TRUE(FramesUntil([&] { return fm->appliedCount() >= 1; }));
  EXPECT_EQ(fm->MiniAdBreakInterval, 2);
  EXPECT_EQ(fm->AutoAdBrakeInterval, 75);
  EXPECT_TRUE(fm->IsOffline);
  EXPECT_EQ(fm->EagleMaxAdsToUnlock, 3);
  // Shows that 75 was handed to the remote-values service as a default, and not merely left
  // untouched in the field.
  EXPECT_EQ(services::remote_config::GetValueSource("autoAdBrakeInterval"), services::remote_config::ValueSource::Default);
}

TEST_F(FirebaseManagerTest, ALiveUpdateChangesAutoAdBrakeInterval) {
  server.SetDocument({{"autoAdBrakeInterval", 90}});
  ConfigureServices();
  FirebaseManager* fm = MakeManager();
  // A held poll means the listener is waiting at the server, so the next document change reaches
  // it without a new fetch.
  ASSERT_TRUE(FramesUntil([&] { return fm->appliedCount() >= 1 && server.heldPolls() == 1; }));
  // The first poll answers at once with every key; let that update finish
  // arriving before counting, so only the change below is counted.
  const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  // The condition looks only at the clock, so this just steps frames for 300 ms. The result is not
  // needed.
  FramesUntil([&] { return std::chrono::steady_clock::now() > settle; });
  EXPECT_EQ(fm->AutoAdBrakeInterval, 90);
  // Start-up may apply values more than once, from the fetch and from the first poll, so the test
  // counts from here and not from zero.
  const int applied = fm->appliedCount();

  server.SetDocument({{"autoAdBrakeInterval", 120}});
  ASSERT_TRUE(FramesUntil([&] { return fm->AutoAdBrakeInterval == 120; }));
  EXPECT_EQ(fm->appliedCount(), applied + 1);
  EXPECT_EQ(server.fetchCount(), 1) << "the update came through the listener, not a new fetch";
  EXPECT_EQ(fm->MiniAdBreakInterval, 4);
}

TEST_F(FirebaseManagerTest, AFailedFetchLeavesTheValuesAndIsNotRetried) {
  server.SetRawDocument("{\"autoAdBrakeInterval\": 120");  // cut short: not a document
  ConfigureServices();
  FirebaseManager* fm = MakeManager();
  // Waits on the fetch status because the applied count never moves when the document cannot be
  // read.
  ASSERT_TRUE(FramesUntil([&] { return services::remote_config::LastFetchStatus() == services::remote_config::FetchStatus::Failure; }));
  // Leaves room for a second fetch to show up in the server's count.
  Frames(30);
  // Readiness follows the dependency check, not the fetch: the manager is usable on its starting
  // values after a failed one.
  EXPECT_TRUE(fm->isReadyToUse());
  EXPECT_EQ(fm->appliedCount(), 0);
  EXPECT_EQ(fm->AutoAdBrakeInterval, 90);
  EXPECT_EQ(server.fetchCount(), 1);
}

TEST_F(FirebaseManagerTest, WithTheServicesUnavailableTheGameRunsOnTheStartingValues) {
  ConfigureServices(false);
  FirebaseManager* fm = MakeManager();
  fm->JeepLevelCompleted();
  Seconds(5);
  // Sent again after five seconds, so an event is dropped both at the start and once start-up has
  // had its time.
  fm->JeepLevelCompleted();
  fm->JeepMostPlayedVehicle(3);
  EXPECT_FALSE(fm->isReadyToUse());
  EXPECT_EQ(fm->AutoAdBrakeInterval, 90);
  EXPECT_EQ(fm->MiniAdBreakInterval, 4);
  EXPECT_EQ(fm->appliedCount(), 0);
  EXPECT_TRUE(test::LoggedEventNames().empty());
  EXPECT_EQ(server.fetchCount(), 0);
}

TEST_F(FirebaseManagerTest, EventsCarryTheirNamesAndAreDroppedUntilTheServicesAreReady) {
  ConfigureServices();
  FirebaseManager* fm = MakeManager();
  fm->JeepLevelFailed();  // before the dependency check: dropped, not queued
  ASSERT_TRUE(FramesUntil([&] { return fm->isReadyToUse(); }));
  fm->JeepMostPlayedVehicle(3);
  fm->JeepMostPlayedVehicle(12);
  fm->JeepMostPlayedTrailer(0);
  fm->JeepMostPlayedTrailer(104);
  fm->JeepMostSelectedLocation("Pine Hill");
  fm->JeepMostPlayedCargo("");
  fm->JeepMostPlayedCargo("Barrels");
  fm->JeepLevelCompleted();
  fm->JeepLevelFailed();
  // The list is exact and in order. "level_failed" appears once though it was sent twice, since
  // the first came too early. Numbers get at least two digits (3 gives 03, 104 stays 104), while
  // texts are appended as they are: the space stays, and an empty cargo leaves a bare underscore
  // at the end.
  EXPECT_EQ(test::LoggedEventNames(), (std::vector<std::string>{"most_played_vehicle_03", "most_played_vehicle_12",
                                                      "most_played_trailer_00", "most_played_trailer_104",
                                                      "most_selected_location_Pine Hill", "most_played_cargo_",
                                                      "most_played_cargo_Barrels", "level_complete", "level_failed"}));
}

TEST_F(FirebaseManagerTest, AWrongTypedValueReadsAsTheTypesDefaultWithALogLine) {
  // A text where a count belongs, a number where a flag belongs, and a number too large for the
  // field: 4294967416 is 2^32 + 120, so its low 32 bits alone would pass for a believable interval
  // of 120.
  server.SetDocument({{"eagleMaxAdsToUnlock", "five"}, {"isOffline", 1}, {"autoAdBrakeInterval", 4294967416LL}});
  ConfigureServices();
  FirebaseManager* fm = MakeManager();
  ASSERT_TRUE(FramesUntil([&] { return fm->appliedCount() >= 1; }));
  // A value of the wrong type becomes 0 and does not keep the starting 3, unlike a number out of
  // range, which leaves the field as it was.
  EXPECT_EQ(fm->EagleMaxAdsToUnlock, 0);
  EXPECT_FALSE(fm->IsOffline);
  EXPECT_TRUE(HasLog("eagleMaxAdsToUnlock"));
  // A count beyond 32 bits is refused, not cut to its low bits: the value stays.
  EXPECT_EQ(fm->AutoAdBrakeInterval, 90);
  EXPECT_TRUE(HasLog("\"autoAdBrakeInterval\" = 4294967416 is out of range"));
}

TEST_F(FirebaseManagerTest, CountsOutOfRangeKeepTheirValueWithALogLine) {
  // 4294967297 is 2^32 + 1, and -5 is below the lowest allowed count, 0. The valid 45 beside them
  // must still be applied: each key is judged on its own.
  server.SetDocument({{"eagleMaxAdsToUnlock", 4294967297LL}, {"miniAdBreakInterval", -5}, {"autoAdBrakeInterval", 45}});
  ConfigureServices();
  FirebaseManager* fm = MakeManager();
  ASSERT_TRUE(FramesUntil([&] { return fm->appliedCount() >= 1; }));
  EXPECT_EQ(fm->EagleMaxAdsToUnlock, 3) << "4294967297 is not 1";
  EXPECT_EQ(fm->MiniAdBreakInterval, 4) << "a negative count is refused";
  EXPECT_EQ(fm->AutoAdBrakeInterval, 45);
  EXPECT_TRUE(HasLog("\"eagleMaxAdsToUnlock\" = 4294967297 is out of range (0 to 2147483647); keeping 3"));
  EXPECT_TRUE(HasLog("\"miniAdBreakInterval\" = -5 is out of range"));
}

TEST_F(FirebaseManagerTest, ADestroyedManagerStopsListening) {
  server.SetDocument({{"autoAdBrakeInterval", 90}});
  ConfigureServices();
  FirebaseManager* fm = MakeManager();
  // The manager must be destroyed while a poll is outstanding, the case where an answer arrives
  // for a listener that is gone.
  ASSERT_TRUE(FramesUntil([&] { return fm->appliedCount() >= 1 && server.heldPolls() == 1; }));
  // fm dangles from here on, so the rest of the test looks only at the server's counters.
  DestroyImmediate(fm->gameObject());
  server.SetDocument({{"autoAdBrakeInterval", 120}});  // releases the held poll
  // Lets the answer to the released poll arrive before the count is taken.
  Frames(30);
  const int polls = server.pollCount();
  // At least 100 ms in all. With the fixture's 0.01 s interval and 0.02 s retry, a listener still
  // alive would have polled again by then.
  for (int i = 0; i < 50; ++i) {
    Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(server.pollCount(), polls) << "no listener is left, so nothing polls";
}

}  // namespace
}  // namespace tr::testing

// The services inside a running engine: per-frame pump, scene settings, fresh start per boot.
#include "engine/services/services_system.h"
#include "platform/services.h"
#include "services/config_server.h"
#include "support/engine_fixture.h"

namespace tr::testing {
namespace {

namespace rc = tr::services::remote_config;

// Runs the services inside a booted engine, where only stepped frames pump them. A scene component
// supplies the settings, a local config server answers the fetches, and completions come back
// while frames are stepped, so a test has to keep stepping until its result shows. Booting again
// has to drop the settings, default values and listeners of the boot before.
class ServicesEngine : public EngineTest {
 protected:
  void TearDown() override {
    // The server outlives the engine, so a transfer still under way at shutdown keeps its peer.
    EngineTest::TearDown();
    server.Stop();
  }

  // Steps frames (with a short real pause so the worker can finish) until done() holds.
  template <class Done>
  bool FramesUntil(Done done) {
    return tr::test::PumpUntil([this] { Frames(1); }, done);
  }

  tr::test::ConfigServer server;
};

TEST_F(ServicesEngine, BootsUnconfiguredWithThePersistentDataFolder) {
  ASSERT_NE(FindSystem<ServicesSystem>(), nullptr);
  EXPECT_EQ(services::CurrentDependencyStatus(), services::DependencyStatus::UnavailableMissing);
  EXPECT_EQ(services::analytics::EventLogPath(), std::filesystem::path(data.path()) / "analytics_events.jsonl");
  EXPECT_EQ(services::crash::ReportFolder(), std::filesystem::path(data.path()) / "crash_reports");
}

TEST_F(ServicesEngine, SceneSettingsConfigureAndCompletionsArriveInFrames) {
  server.SetDocument({{"autoAdBrakeInterval", 120}});
  GameObject* go = GameObject::Create("Services");
  auto* settings = go->AddComponent<ServicesSettings>();
  settings->RemoteConfigUrl = server.configUrl();
  settings->Apply();
  EXPECT_EQ(services::CurrentDependencyStatus(), services::DependencyStatus::Available);
  // The component was given only an address; the folder still comes from the boot.
  EXPECT_EQ(services::CurrentSettings().dataFolder, std::filesystem::path(data.path()));

  bool fetched = false;
  std::int64_t applied = 0;
  rc::FetchAsync(std::chrono::seconds(0), [&](const services::TaskResult& r) {
    fetched = !r.faulted;
    // Activation is started from inside a completion, so its own callback also needs the pump.
    rc::ActivateAsync([&](const services::TaskResult&, bool) { applied = rc::GetLong("autoAdBrakeInterval"); });
  });
  // However long the transfer has been finished, nothing runs outside a frame.
  ASSERT_TRUE(tr::test::PumpUntil([] {}, [&] { return server.fetchCount() == 1; }));
  // The server has counted the request, but the reply may still be on its way back; the pause lets
  // it land.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(fetched);
  Time::setTimeScale(0.0f);  // paused games still get their completions
  // The served 120 doubles as the signal: a document value of 0 would never end this wait.
  ASSERT_TRUE(FramesUntil([&] { return applied != 0; }));
  EXPECT_TRUE(fetched);
  EXPECT_EQ(applied, 120);
}

TEST_F(ServicesEngine, BootingAgainStartsAfresh) {
  GameObject* go = GameObject::Create("Services");
  auto* settings = go->AddComponent<ServicesSettings>();
  settings->RemoteConfigUrl = server.configUrl();
  settings->Apply();
  rc::SetDefaultsAsync({{"miniAdBreakInterval", std::int64_t{4}}});
  bool listened = false;
  rc::AddConfigUpdateListener([&](const rc::ConfigUpdate&) { listened = true; });
  Boot();
  EXPECT_EQ(services::CurrentDependencyStatus(), services::DependencyStatus::UnavailableMissing);
  // The default of 4 is gone too, so the read falls back to 0.
  EXPECT_EQ(rc::GetLong("miniAdBreakInterval"), 0);
  // A listener that survived the boot would have a new document to report during these frames.
  server.SetDocument({{"k", 1}});
  Frames(30);
  EXPECT_FALSE(listened);
}

}  // namespace
}  // namespace tr::testing

/*
 * Ties the services SDK to the engine's lifetime, its frame loop and scene data. Starting the
 * system resets the SDK, installs a log sink and configures just the data folder; each frame then
 * pumps the SDK. A settings component that wakes up later builds a fuller configuration from its
 * fields and hands it over through the same Configure call.
 */
#include "engine/services/services_system.h"

#include <cmath>

namespace tr {
namespace {

void ConfigureDataFolderOnly() {
  services::Settings s;
  s.dataFolder = App::persistentDataPath();
  services::Configure(s);
}

}  // namespace

ServicesSystem::ServicesSystem() {
  services::Reset();
  services::SetLogSink([](std::string_view line) { Log(line); });
  ConfigureDataFolderOnly();
}

ServicesSystem::~ServicesSystem() {
  // Reset comes before the sink is removed, so lines logged during it still have somewhere to go.
  services::Reset();
  services::SetLogSink({});
}

void ServicesSystem::BeginFrame() { services::Pump(); }

TR_SYSTEM(ServicesSystem);

void ServicesSettings::Awake() { Apply(); }

void ServicesSettings::Apply() {
  // 0, -5 and NaN all give the fallback; 2.5 passes through.
  auto seconds = [](float v, double fallback) {
    return std::isfinite(v) && v > 0.0f ? static_cast<double>(v) : fallback;
  };
  const services::Settings defaults;
  services::Settings s;
  s.remoteConfigUrl = RemoteConfigUrl;
  s.analyticsUploadUrl = AnalyticsUploadUrl;
  s.dataFolder = App::persistentDataPath();
  s.realtimeUpdates = RealtimeUpdates;
  s.fetchTimeoutSeconds = seconds(FetchTimeout, defaults.fetchTimeoutSeconds);
  s.realtimeWaitSeconds = seconds(RealtimeWait, defaults.realtimeWaitSeconds);
  // The sign is tested before the cast, since -1 as a size_t would be a huge batch.
  s.uploadBatchSize = UploadBatchSize > 0 ? static_cast<std::size_t>(UploadBatchSize) : defaults.uploadBatchSize;
  s.uploadIntervalSeconds = seconds(UploadInterval, defaults.uploadIntervalSeconds);
  services::Configure(s);
}

TR_REFLECT(ServicesSettings) {
  t.field("RemoteConfigUrl", &ServicesSettings::RemoteConfigUrl);
  t.field("AnalyticsUploadUrl", &ServicesSettings::AnalyticsUploadUrl);
  t.field("RealtimeUpdates", &ServicesSettings::RealtimeUpdates);
  t.field("FetchTimeout", &ServicesSettings::FetchTimeout);
  t.field("RealtimeWait", &ServicesSettings::RealtimeWait);
  t.field("UploadBatchSize", &ServicesSettings::UploadBatchSize);
  t.field("UploadInterval", &ServicesSettings::UploadInterval);
  t.op("Apply", &ServicesSettings::Apply);
}

}  // namespace tr

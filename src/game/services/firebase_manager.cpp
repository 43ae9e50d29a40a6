/*
 * Runs a chain of asynchronous steps: the dependency check, storing the defaults, the fetch, its
 * activation, and finally the copy of the active configuration into the public fields. Each step
 * starts the next from its completion, and a failed check or fetch ends the chain with the fields
 * as they were. The real-time listener is a second way in, which joins at the activation.
 * Analytics events depend only on the dependency check, not on the configuration having arrived.
 */
#include "game/services/firebase_manager.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace tr {

namespace rc = services::remote_config;

TR_REFLECT(FirebaseManager) {
  t.field("IsOffline", &FirebaseManager::IsOffline);
  t.field("SkipAdOnMainPlayBtn", &FirebaseManager::SkipAdOnMainPlayBtn);
  t.field("EagleMaxAdsToUnlock", &FirebaseManager::EagleMaxAdsToUnlock);
  t.field("AutoAdBrakeInterval", &FirebaseManager::AutoAdBrakeInterval);
  t.field("MiniAdBreakInterval", &FirebaseManager::MiniAdBreakInterval);
  t.op("JeepMostPlayedVehicle", &FirebaseManager::JeepMostPlayedVehicle);
  t.op("JeepMostPlayedTrailer", &FirebaseManager::JeepMostPlayedTrailer);
  t.op("JeepMostSelectedLocation", &FirebaseManager::JeepMostSelectedLocation);
  t.op("JeepMostPlayedCargo", &FirebaseManager::JeepMostPlayedCargo);
  t.op("JeepLevelCompleted", &FirebaseManager::JeepLevelCompleted);
  t.op("JeepLevelFailed", &FirebaseManager::JeepLevelFailed);
}

namespace {
constexpr const char* kIsOffline = "isOffline";
constexpr const char* kSkipAdOnMainPlayBtn = "skipAdOnMainPlayBtn";
constexpr const char* kEagleMaxAdsToUnlock = "eagleMaxAdsToUnlock";
constexpr const char* kAutoAdBrakeInterval = "autoAdBrakeInterval";
constexpr const char* kMiniAdBreakInterval = "miniAdBreakInterval";
}  // namespace

void FirebaseManager::Awake() { ClaimInstance(); }

void FirebaseManager::Start() {
  // The callbacks hold this handle instead of a bare `this` and test it first, because they can
  // complete after the manager has been destroyed, for instance on a scene change.
  Ref<FirebaseManager> self(this);
  services::CheckAndFixDependenciesAsync([self](services::DependencyStatus status) {
    if (self) self->DependencyCheckDone(status);
  });
  // Registered right away, not after the check: it stays for the manager's
  // whole life, also when the services turn out to be unavailable.
  listener_ = rc::AddConfigUpdateListener([self](const rc::ConfigUpdate& update) {
    if (self) self->ConfigUpdateListenerEventHandler(update);
  });
}

void FirebaseManager::OnDestroy() {
  // Zero stands for "nothing registered", so a manager destroyed before Start has nothing to
  // remove, and the reset below keeps a second call from removing the same id twice.
  if (listener_ != 0) rc::RemoveConfigUpdateListener(listener_);
  listener_ = 0;
}

void FirebaseManager::DependencyCheckDone(services::DependencyStatus status) {
  if (status != services::DependencyStatus::Available) {
    IsReadyToUse = false;
    return;
  }
  services::analytics::SetAnalyticsCollectionEnabled(true);
  services::crash::SetReportUncaughtExceptionsAsFatal(true);
  SetRemoteConfigDefaults();
  // Set without waiting for the defaults or the fetch, so events go out while the tuning values
  // are still on their way.
  IsReadyToUse = true;
}

void FirebaseManager::SetRemoteConfigDefaults() {
  // The fields' values now, which are the starting values unless something
  // changed a field before.
  std::vector<std::pair<std::string, rc::Value>> defaults;
  // ApplyValues overwrites all five fields, including those whose key the server does not define.
  // Such a key then reads back the default stored here, so every key read there needs an entry in
  // this list under the same name.
  defaults.emplace_back(kIsOffline, rc::Value(IsOffline));
  defaults.emplace_back(kSkipAdOnMainPlayBtn, rc::Value(SkipAdOnMainPlayBtn));
  defaults.emplace_back(kEagleMaxAdsToUnlock, rc::Value(static_cast<std::int64_t>(EagleMaxAdsToUnlock)));
  defaults.emplace_back(kAutoAdBrakeInterval, rc::Value(static_cast<std::int64_t>(AutoAdBrakeInterval)));
  defaults.emplace_back(kMiniAdBreakInterval, rc::Value(static_cast<std::int64_t>(MiniAdBreakInterval)));
  Ref<FirebaseManager> self(this);
  // The fetch waits for this completion so that the defaults are in place before any fetched set
  // is applied. The result is ignored: the fetch is started either way.
  rc::SetDefaultsAsync(std::move(defaults), [self](const services::TaskResult&) {
    if (self) self->FetchDataAsync();
  });
}

services::Task FirebaseManager::FetchDataAsync() {
  Ref<FirebaseManager> self(this);
  return rc::FetchAsync(std::chrono::seconds(0), [self](const services::TaskResult& result) {
    if (self) self->FetchComplete(result);
  });
}

void FirebaseManager::FetchComplete(const services::TaskResult& fetchTask) {
  if (!fetchTask.completed) return;
  // A completed task only means that the fetch ended; whether it brought data is a separate
  // status. Both must hold before anything is activated.
  if (rc::LastFetchStatus() != rc::FetchStatus::Success) return;
  Ref<FirebaseManager> self(this);
  // Fetched values stay invisible to the getters until they are activated, so the fields are read
  // in the completion and not right after this call. Both results are ignored, so the fields are
  // also refreshed when the activation changed nothing.
  rc::ActivateAsync([self](const services::TaskResult&, bool) {
    if (self) self->ApplyValues();
  });
}

void FirebaseManager::ConfigUpdateListenerEventHandler(const rc::ConfigUpdate& args) {
  if (args.hasError) return;
  Ref<FirebaseManager> self(this);
  rc::ActivateAsync([self](const services::TaskResult&, bool) {
    if (self) self->ApplyValues();
  });
}

void FirebaseManager::ApplyValues() {
  IsOffline = rc::GetBoolean(kIsOffline);
  SkipAdOnMainPlayBtn = rc::GetBoolean(kSkipAdOnMainPlayBtn);
  EagleMaxAdsToUnlock = ReadCount(kEagleMaxAdsToUnlock, EagleMaxAdsToUnlock);
  AutoAdBrakeInterval = ReadCount(kAutoAdBrakeInterval, AutoAdBrakeInterval);
  MiniAdBreakInterval = ReadCount(kMiniAdBreakInterval, MiniAdBreakInterval);
  // Counts the pass, even when ReadCount rejected a number and kept the old one.
  ++appliedCount_;
}

int FirebaseManager::ReadCount(const char* key, int current) {
  // These values count ads or seconds: a negative value, or one beyond an
  // int, is a bad remote value, not a number to wrap round.
  const std::int64_t v = rc::GetLong(key);
  // Checked in 64 bits, before the narrowing: 2147483648 would not fit an int, and -1 would make
  // no sense as an interval. With 90 as `current`, either one leaves 90 in place.
  if (v < 0 || v > std::numeric_limits<std::int32_t>::max()) {
    Log(std::string("FirebaseManager: remote value \"") + key + "\" = " + std::to_string(v) +
        " is out of range (0 to 2147483647); keeping " + std::to_string(current));
    return current;
  }
  return static_cast<int>(v);
}

std::string FirebaseManager::TwoDigits(int number) {
  const long long n = number;
  // Widened before the sign is dropped, because negating -2147483648 as an int would overflow.
  const unsigned long long magnitude = n < 0 ? static_cast<unsigned long long>(-n) : static_cast<unsigned long long>(n);
  std::string digits = std::to_string(magnitude);
  // Padding looks at the digits without the sign: 7 gives "07", -3 gives "-03", and 100 stays as
  // it is.
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  return n < 0 ? "-" + digits : digits;
}

void FirebaseManager::SendEvent(const std::string& name) const {
  if (!IsReadyToUse) return;  // dropped, not queued
  services::analytics::LogEvent(name);
}

void FirebaseManager::JeepMostPlayedVehicle(int vehiclenumber) { SendEvent("most_played_vehicle_" + TwoDigits(vehiclenumber)); }
void FirebaseManager::JeepMostPlayedTrailer(int trailernumber) { SendEvent("most_played_trailer_" + TwoDigits(trailernumber)); }
void FirebaseManager::JeepMostSelectedLocation(std::string locationname) { SendEvent("most_selected_location_" + locationname); }
void FirebaseManager::JeepMostPlayedCargo(std::string cargoname) { SendEvent("most_played_cargo_" + cargoname); }
void FirebaseManager::JeepLevelCompleted() { SendEvent("level_complete"); }
void FirebaseManager::JeepLevelFailed() { SendEvent("level_failed"); }

}  // namespace tr

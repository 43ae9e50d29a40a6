// The game's connection to the services SDK: five remote tuning values with
// starting values, replaced by the fetched configuration and kept current by
// the real-time update listener, and six gameplay analytics events.
//
// Other code reads the public fields directly whenever it needs a value:
//   if (!FirebaseManager::Instance()->IsOffline) ...
// A new value takes effect at the next read; nobody is notified.
#pragma once

#include <cstdint>
#include <string>

#include "platform/engine.h"
#include "platform/services.h"

namespace tr {

class FirebaseManager : public Component, public SingleInstance<FirebaseManager> {
  TR_COMPONENT(FirebaseManager, Component)

  // Remote "isOffline": when true the game does not block on a missing connection.
  bool IsOffline = false;
  // Remote "skipAdOnMainPlayBtn": when true the menu's play button shows no interstitial.
  bool SkipAdOnMainPlayBtn = false;
  // Remote "eagleMaxAdsToUnlock": rewarded videos that unlock the eagle.
  int EagleMaxAdsToUnlock = 3;
  // Remote "autoAdBrakeInterval": seconds of driving between automatic ad breaks.
  int AutoAdBrakeInterval = 90;
  // Remote "miniAdBreakInterval": every how many menu moves an interstitial shows.
  int MiniAdBreakInterval = 4;

  // Claims the single instance (a later copy destroys itself).
  void Awake() override;
  // Starts the dependency check and registers the real-time update listener.
  void Start() override;
  // Removes the update listener.
  void OnDestroy() override;

  // Fetches with a cache expiration of zero; its completion applies the
  // fetched values when the fetch succeeded.
  services::Task FetchDataAsync();

  // Analytics; each does nothing until the services reported available.
  // Numbers are written with at least two digits ("03", "12", "100").
  void JeepMostPlayedVehicle(int vehiclenumber);
  void JeepMostPlayedTrailer(int trailernumber);
  void JeepMostSelectedLocation(std::string locationname);
  void JeepMostPlayedCargo(std::string cargoname);
  void JeepLevelCompleted();
  void JeepLevelFailed();

  // Whether the services reported available (analytics are sent).
  bool isReadyToUse() const { return IsReadyToUse; }
  // How often a complete set of remote values was applied.
  int appliedCount() const { return appliedCount_; }

  // "00" format: at least two digits, zero-padded, a minus sign in front.
  // A count from the remote configuration (0 to 2147483647); anything
  // else is logged and `current` kept.
  static int ReadCount(const char* key, int current);
  static std::string TwoDigits(int number);

 private:
  void DependencyCheckDone(services::DependencyStatus status);
  void SetRemoteConfigDefaults();
  void FetchComplete(const services::TaskResult& fetchTask);
  void ConfigUpdateListenerEventHandler(const services::remote_config::ConfigUpdate& args);
  // Reads the five values from the active configuration and stores them in one go.
  void ApplyValues();
  void SendEvent(const std::string& name) const;

  bool IsReadyToUse = false;
  services::remote_config::ListenerId listener_ = 0;
  int appliedCount_ = 0;
};

}  // namespace tr

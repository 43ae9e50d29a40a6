// Device services: internet reachability and opening addresses in the system.
// Call everything here from the main thread.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tr::device {

// --- Internet reachability -------------------------------------------------

enum class NetworkReachability {
    NotReachable,
    ReachableViaCarrierDataNetwork, // default route over a mobile-data interface (wwan*, rmnet*, ppp*...)
    ReachableViaLocalAreaNetwork,   // default route over any other interface
};

// The last known network state. The state is probed off the main thread every
// few seconds; the first call starts that probe (see StartReachabilityMonitor).
// A forced value (ForceReachability) wins over the probe.
NetworkReachability InternetReachability();
bool IsInternetReachable(); // InternetReachability() != NotReachable

enum class ReachabilityForce { None, On, Off };
// On reads as ReachableViaLocalAreaNetwork, Off as NotReachable, None returns
// to the probed value. For the script driver and tests.
void ForceReachability(ReachabilityForce force);
ReachabilityForce ForcedReachability();

// Starts the background probe (idempotent). The current state is read once
// right away (reading kernel tables only, no network traffic), then every
// `interval` on a worker thread.
void StartReachabilityMonitor(std::chrono::milliseconds interval = std::chrono::seconds(3));
void StopReachabilityMonitor();

// --- Opening addresses -----------------------------------------------------

// True for http:, https: and mailto: addresses (scheme compared without case)
// that hold no control characters or spaces and have something after the scheme.
bool IsOpenableUrl(std::string_view url);

// Opens the address in the system's browser or mail program with `xdg-open`
// (started directly with an argument vector, never through a shell). A refused
// address is logged and returns false. In headless mode the address is only
// recorded. Every accepted address is appended to OpenedUrls() (the newest 64
// are kept). While 8 started openers have not ended, further calls are refused.
bool OpenUrl(std::string_view url);

// Headless defaults to on when there is no display (no DISPLAY / WAYLAND_DISPLAY,
// or SDL_VIDEODRIVER is "offscreen" or "dummy").
void SetHeadless(bool headless);
bool IsHeadless();

// Addresses accepted by OpenUrl, oldest first (at most the newest 64).
const std::vector<std::string>& OpenedUrls();
void ClearOpenedUrls();

// Where log lines go (default: standard error). Pass {} for the default.
void SetLogSink(std::function<void(std::string_view)> sink);

} // namespace tr::device

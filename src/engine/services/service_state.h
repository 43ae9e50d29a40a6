// State shared by the services' parts. Main thread only, except the copy of
// the data folder the crash handler reads (crash.cpp).
#pragma once

#include "platform/services.h"
#include "platform/web.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <deque>
#include <map>
#include <optional>
#include <string>

namespace tr::services::detail {

using Clock = std::chrono::steady_clock;

struct QueuedEvent {
    nlohmann::json object; // {"event": ..., "time": ...}
    Clock::time_point queuedAt;
};

struct State {
    Settings settings;
    bool configured = false;
    DependencyStatus status = DependencyStatus::UnavailableMissing; // worked out by Configure
    bool uploadAllowed = false;                                    // a valid analytics upload address
    std::uint64_t generation = 1; // bumped by Configure/Reset; stale web completions are ignored

    // Completions waiting for the next Pump.
    std::deque<std::function<void()>> ready;

    // Remote configuration.
    std::map<std::string, remote_config::Value, std::less<>> defaults;
    nlohmann::json active = nlohmann::json::object();
    std::optional<nlohmann::json> fetched; // last downloaded document, not yet activated
    std::string etag;
    remote_config::FetchInfo fetchInfo;
    std::optional<Clock::time_point> lastSuccessfulFetch;
    std::vector<web::RequestHandle> fetches;

    // Real-time updates.
    std::map<remote_config::ListenerId, std::function<void(const remote_config::ConfigUpdate&)>> listeners;
    remote_config::ListenerId nextListenerId = 1;
    web::RequestHandle poll;
    bool polling = false;
    Clock::time_point nextPollAt{};
    double pollRetrySeconds = 0; // 0: no failure streak

    // Analytics.
    bool collectionEnabled = true;
    std::deque<QueuedEvent> queue;
    std::size_t inFlight = 0; // events of the front of `queue` being uploaded
    web::RequestHandle upload;
    Clock::time_point nextUploadAt{};
    double uploadRetrySeconds = 0;
    bool flushRequested = false;
};

State& S();

// Wraps `done` so that it first records its outcome in the returned task.
Task MakeTask(std::function<void(const TaskResult&)>& done);
void Log(const std::string& line);
void Post(std::function<void()> completion);
std::string IsoTimeNow();

// Called from Pump.
void PumpRealtime();
void PumpAnalytics();

// Stops every request in flight (Configure, Reset). A response being parsed
// goes on parsing on its own thread without holding up the caller; its result
// is thrown away.
void CancelRemoteConfigRequests();
// Parses started and not yet let go of, including thrown-away ones.
std::size_t ParsesInFlight();
// Runs `hook` on the parser thread before each parse started from now on
// (tests hold a parse in flight with it).
void SetParseHookForTesting(std::function<void()> hook);
void CancelAnalyticsRequests();

// The crash handler's copy of the data folder.
void SetCrashDataFolder(const std::filesystem::path& folder);

} // namespace tr::services::detail

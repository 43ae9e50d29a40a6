// The services SDK: remote configuration, analytics and crash reporting.
//
// Everything here is called from the main thread. Network work runs on the
// web worker (platform/web.h); every completion and listener call is
// delivered on the main thread inside Pump(), which the frame loop calls once
// per frame. Nothing here waits on the network.
//
// Remote configuration is a JSON object {"key": value, ...} served over HTTP
// at Settings::remoteConfigUrl. Real-time updates use long polling on the same
// address: the request carries "If-None-Match: <ETag of the last document>"
// and "X-Config-Wait: <seconds>"; the server holds the request until the
// document changes (200 with the new document and its ETag) or the wait ends
// (304). A server that answers at once is polled no more often than
// Settings::realtimeMinIntervalSeconds.
//
// Analytics events are appended to "analytics_events.jsonl" in the data
// folder, one JSON object {"event": name, "time": ISO-8601 UTC} per line, and,
// when Settings::analyticsUploadUrl is set, posted in batches as a JSON array
// of the same objects.
//
// Crash reports are JSON files in "crash_reports" in the data folder.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tr::services {

struct Settings {
    std::string remoteConfigUrl;      // empty: the services are unavailable
    std::string analyticsUploadUrl;   // empty: events go to the local log only
    std::filesystem::path dataFolder; // event log and crash reports; empty: none written

    double fetchTimeoutSeconds = 10.0;

    bool realtimeUpdates = true;
    double realtimeWaitSeconds = 60.0;        // how long the server may hold one poll
    double realtimeMinIntervalSeconds = 5.0;  // between the starts of two polls
    double realtimeRetrySeconds = 5.0;        // after a failed poll; doubles up to realtimeMaxRetrySeconds
    double realtimeMaxRetrySeconds = 300.0;

    std::size_t uploadBatchSize = 20;        // events per POST
    std::size_t maxQueuedEvents = 1000;      // oldest dropped beyond this
    double uploadIntervalSeconds = 30.0;     // a partial batch waits at most this long
    double uploadRetrySeconds = 2.0;         // after a failed upload; doubles up to uploadMaxRetrySeconds
    double uploadMaxRetrySeconds = 300.0;
    double uploadTimeoutSeconds = 15.0;
};

// Replaces the settings. Requests in flight for the old settings are dropped;
// fetched and active values, defaults and listeners are kept.
void Configure(Settings settings);
const Settings& CurrentSettings();

// Back to the unconfigured start: drops settings, values, defaults, listeners,
// queued events and undelivered completions. For tests.
void Reset();

// Runs web completions (tr::web::PumpCompletions), due polls and uploads, and
// then the services completions queued before this call. Main thread, once per frame.
void Pump();

// Where log lines go (default: standard error). Pass {} for the default.
void SetLogSink(std::function<void(std::string_view)> sink);

// The outcome of an asynchronous call. `completed` is false when the call was
// cut short by Configure (its request dropped); `faulted` when it ended with an
// error (also set when not completed). Reset drops pending completions unrun.
struct TaskResult {
    bool completed = true;
    bool faulted = false;
    std::string error;
};

// A view of an asynchronous call: it turns completed on the main thread, inside
// Pump(), just before the call's completion runs. Copies share the same call.
class Task {
public:
    Task() = default;
    bool valid() const { return state_ != nullptr; }
    bool isCompleted() const;        // the outcome is known
    bool isFaulted() const;          // completed with an error
    const TaskResult& result() const; // meaningful once completed

    struct State;
    explicit Task(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<State> state_;
};

enum class DependencyStatus {
    Available,          // a valid http/https remote-configuration address is configured
    UnavailableMissing, // no address configured
    UnavailableInvalid, // the configured address is not an http/https address
};

const char* DependencyStatusName(DependencyStatus status);
DependencyStatus CurrentDependencyStatus();
// Reports CurrentDependencyStatus() through Pump().
void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done);

namespace remote_config {

using Value = std::variant<bool, std::int64_t, double, std::string>;

// Values used for keys the active configuration lacks. Replaces earlier defaults.
Task SetDefaultsAsync(std::vector<std::pair<std::string, Value>> defaults,
                      std::function<void(const TaskResult&)> done = {});

// Downloads the document unless a successful fetch is younger than
// `cacheExpiration` (zero: always download). The fetched values take effect
// only after ActivateAsync. Unavailable services complete faulted.
Task FetchAsync(std::chrono::seconds cacheExpiration, std::function<void(const TaskResult&)> done = {});

// Makes the last fetched document the active one. `changed` tells whether any
// active value differs from before.
Task ActivateAsync(std::function<void(const TaskResult&, bool changed)> done = {});

// Typed reads of the active value, else the default, else false / 0 / "".
// A value of another type reads as false / 0 / 0.0 / "" with a log line.
// A JSON number with no fraction within 64 bits reads as an integer.
bool GetBoolean(std::string_view key);
std::int64_t GetLong(std::string_view key);
double GetDouble(std::string_view key);
std::string GetString(std::string_view key);

enum class ValueSource { Static, Default, Remote };
ValueSource GetValueSource(std::string_view key);

enum class FetchStatus { NoFetchYet, Pending, Success, Failure };
const char* FetchStatusName(FetchStatus status);

struct FetchInfo {
    FetchStatus lastFetchStatus = FetchStatus::NoFetchYet;
    std::chrono::system_clock::time_point fetchTime{}; // of the last successful fetch
    std::string lastError;                             // of the last failed fetch
};
FetchStatus LastFetchStatus();
FetchInfo Info();

// A real-time update: the keys whose fetched value changed, or an error.
struct ConfigUpdate {
    std::vector<std::string> updatedKeys; // sorted
    bool hasError = false;
    std::string error;
};

using ListenerId = std::uint64_t;
// Listens from now on; polling runs while at least one listener is registered
// and the services are available. Ids are never 0.
ListenerId AddConfigUpdateListener(std::function<void(const ConfigUpdate&)> listener);
void RemoveConfigUpdateListener(ListenerId id);

} // namespace remote_config

namespace analytics {

// On by default. While off, LogEvent does nothing.
void SetAnalyticsCollectionEnabled(bool enabled);
bool IsAnalyticsCollectionEnabled();

// Appends the event to the local log and, with an upload address, to the
// upload queue. An empty name is refused with a log line.
void LogEvent(std::string_view name);

// "analytics_events.jsonl" in the data folder, or empty without one.
std::filesystem::path EventLogPath();

// Events waiting for upload (including a batch on the wire).
std::size_t QueuedEventCount();
// Sends the queued events without waiting for a full batch or the interval.
void FlushUploads();

} // namespace analytics

namespace crash {

// Installs the std::terminate handler (idempotent). An uncaught exception or
// a call to std::terminate writes a report, then the process aborts.
void InstallHandlers();
// Marks reports of uncaught exceptions fatal (off by default) and installs the handlers.
void SetReportUncaughtExceptionsAsFatal(bool fatal);
bool ReportUncaughtExceptionsAsFatal();

// "crash_reports" in the data folder, or empty without one.
std::filesystem::path ReportFolder();
// Writes one report {"fatal", "reason", "exception", "message", "time", "pid"}
// to a new file (written whole, then renamed into place). Returns its path,
// or empty if there is no data folder or writing failed.
std::filesystem::path WriteReport(std::string_view reason, std::string_view exceptionType,
                                  std::string_view message, bool fatal);

} // namespace crash

} // namespace tr::services

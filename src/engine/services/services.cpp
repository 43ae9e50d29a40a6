/*
 * Holds the state the services share and drives their work from Pump(), one call per frame.
 * Configure() cancels what is in flight, raises the generation number and works out which services
 * can run. Finished work is handed to Post() as a completion, and Pump() runs those after web
 * responses and the per-service steps. A Task lets callers ask for the outcome later: MakeTask()
 * wraps their callback so that the result is recorded first. Everything here belongs on the main
 * thread, as neither the state nor the queue is locked.
 */
#include "engine/services/service_state.h"

#include <ctime>
#include <iostream>

namespace tr::services {

// Shared by the copies of a Task and the wrapped callback, so the outcome can be recorded even
// after the caller has dropped its Task.
struct Task::State {
    bool completed = false;
    TaskResult result;
};

bool Task::isCompleted() const { return state_ && state_->completed; }
bool Task::isFaulted() const { return state_ && state_->completed && state_->result.faulted; }
const TaskResult& Task::result() const {
    // Stands in for a Task without state, so that result() can return a reference in that case
    // too.
    static const TaskResult none{false, false, {}};
    return state_ ? state_->result : none;
}

namespace detail {

State& S() {
    static State state;
    return state;
}

namespace {
std::function<void(std::string_view)>& Sink() {
    static std::function<void(std::string_view)> sink;
    return sink;
}
} // namespace

void Log(const std::string& line) {
    if (Sink()) Sink()(line);
    else std::cerr << line << '\n';
}

// Replaces `done` in place, so the caller must go on with the changed one. Afterwards it is never
// empty, even if the user passed none, and can be called unchecked.
Task MakeTask(std::function<void(const TaskResult&)>& done) {
    auto state = std::make_shared<Task::State>();
    done = [state, user = std::move(done)](const TaskResult& r) {
        state->result = r;
        // Set before the user's callback runs, so code inside it already sees the task as
        // completed.
        state->completed = true;
        if (user) user(r);
    };
    return Task(state);
}

void Post(std::function<void()> completion) { S().ready.push_back(std::move(completion)); }

std::string IsoTimeNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    // The part of a second that time_t drops: 1234567 ms since the epoch leaves 567, printed as
    // ".567".
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

} // namespace detail

using namespace detail;

// Defaults and active values survive a new configuration; requests, retry delays and waiting times
// do not.
void Configure(Settings settings) {
    State& s = S();
    CancelRemoteConfigRequests();
    CancelAnalyticsRequests();
    // From here on, callbacks of earlier requests find another number than the one they captured
    // and do nothing.
    ++s.generation;
    s.settings = std::move(settings);
    s.configured = true;
    s.pollRetrySeconds = 0;
    s.nextPollAt = {};
    s.uploadRetrySeconds = 0;
    s.nextUploadAt = {};
    SetCrashDataFolder(s.settings.dataFolder);
    if (s.settings.remoteConfigUrl.empty()) s.status = DependencyStatus::UnavailableMissing;
    else if (web::IsAllowedUrl(s.settings.remoteConfigUrl)) s.status = DependencyStatus::Available;
    else s.status = DependencyStatus::UnavailableInvalid;
    s.uploadAllowed = web::IsAllowedUrl(s.settings.analyticsUploadUrl);
    if (!s.settings.analyticsUploadUrl.empty() && !s.uploadAllowed)
        Log("services: analytics upload address is not an http or https address: \"" +
            s.settings.analyticsUploadUrl + "\"; events stay in the local log");
    if (s.status == DependencyStatus::UnavailableInvalid)
        Log("services: remote configuration address is not an http or https address: \"" +
            s.settings.remoteConfigUrl + "\"");
}

const Settings& CurrentSettings() { return S().settings; }

void Reset() {
    CancelRemoteConfigRequests();
    CancelAnalyticsRequests();
    State& s = S();
    // Carried over because State{} starts at 1 again, a number that an old callback may still
    // hold.
    const std::uint64_t generation = s.generation + 1;
    s = State{};
    s.generation = generation;
    SetCrashDataFolder({});
}

void Pump() {
    // Runs first, so that responses which arrived since the last frame can be handled by the two
    // steps below in this same call.
    web::PumpCompletions();
    PumpRealtime();
    PumpAnalytics();
    // Only what was queued before now; anything a completion queues waits for the next frame.
    std::deque<std::function<void()>> batch;
    batch.swap(S().ready);
    for (auto& completion : batch) completion();
}

void SetLogSink(std::function<void(std::string_view)> sink) { detail::Sink() = std::move(sink); }

const char* DependencyStatusName(DependencyStatus status) {
    switch (status) {
    case DependencyStatus::Available: return "available";
    case DependencyStatus::UnavailableMissing: return "unavailable (not configured)";
    case DependencyStatus::UnavailableInvalid: return "unavailable (invalid address)";
    }
    return "unknown";
}

DependencyStatus CurrentDependencyStatus() {
    const State& s = S();
    return s.configured ? s.status : DependencyStatus::UnavailableMissing;
}

// Reports the status and repairs nothing. The status is captured now, so the callback gets this
// value even if Configure() runs before the next Pump().
void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) {
    const DependencyStatus status = CurrentDependencyStatus();
    if (status != DependencyStatus::Available)
        Log(std::string("services: ") + DependencyStatusName(status) + "; the game runs on its defaults");
    if (done) Post([done = std::move(done), status] { done(status); });
}

} // namespace tr::services

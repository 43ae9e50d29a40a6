// Remote configuration: defaults, fetch, activate, typed reads and the
// long-polling real-time update listener.
#include "engine/services/service_state.h"

#include "engine/core/json_reader.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <future>
#include <limits>
#include <vector>

namespace tr::services::remote_config {
namespace {

using namespace tr::services::detail;
using nlohmann::json;

// Response limit for both fetches and polls: 1,048,576 bytes.
constexpr std::size_t kMaxDocumentBytes = 1u << 20;

// A fetch between FetchAsync() and CompleteFetch() or cancellation. Whoever removes the entry also
// takes over `done`, so the caller hears one outcome.
struct PendingFetch {
    web::RequestHandle handle;
    std::function<void(const TaskResult&)> done;
};
std::map<std::uint64_t, PendingFetch>& PendingFetches() {
    static std::map<std::uint64_t, PendingFetch> pending;
    return pending;
}
// Lives outside State, so Reset() does not restart it and a late completion cannot find a newer
// fetch under its own id.
std::uint64_t g_nextFetchId = 1;

// Negative settings count as zero: -5 gives no wait, 1.5 gives one and a half seconds.
Clock::duration FromSeconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, s)));
}

// The values are flat (key: value); a few levels leave room for a value that
// is itself an object while keeping copies and compares of the document shallow.
constexpr int kMaxDocumentDepth = 8;

// A parsed response: the document, or why there is none.
struct Parsed {
    json doc;
    // Empty means success, and `doc` is then a JSON object. Consumers test this field, not `doc`.
    std::string error;
};

// Parses a configuration document; runs on a parser thread.
Parsed ParseBody(const std::string& body) {
    Parsed p;
    JsonReadError why;
    JsonReadOptions options;
    options.maxDepth = kMaxDocumentDepth;
    if (!ReadJson(body, p.doc, why, options)) {
        p.error = "remote configuration is not valid JSON (" + why.Describe() + ")";
        // Drops whatever was read before the error, so no partial document travels with it.
        p.doc = json();
    } else if (!p.doc.is_object()) {
        p.error = "remote configuration is not a JSON object";
        p.doc = json();
    }
    return p;
}

// Responses are parsed off the main thread (a large document would cost a
// frame); the completion runs in a later Pump once the parse is done.
struct PendingParse {
    std::future<Parsed> result;
    // Value of State::generation when the parse started; PumpRealtime() skips `then` if it has
    // changed since.
    std::uint64_t generation = 0;
    std::function<void(Parsed)> then;
};
std::deque<PendingParse>& PendingParses() {
    static std::deque<PendingParse> parses;
    return parses;
}
// Parses whose results nobody wants any more (Configure, Reset). Dropping the
// future of a running parse would wait for it on the main thread, so each is
// kept here until its thread is done and let go of in a later Pump.
std::vector<std::future<Parsed>>& AbandonedParses() {
    static std::vector<std::future<Parsed>> parses;
    return parses;
}
// Read on the main thread and copied into each job, so the parser thread never touches this
// static.
std::function<void()>& ParseHook() {
    static std::function<void()> hook;
    return hook;
}

// Hands the parsed response to `then`. A failed response has nothing to parse, so `then` runs
// before this function returns; otherwise it runs from PumpRealtime(). Callers must cope with both
// timings.
void ParseThen(const web::Response& r, std::function<void(Parsed)> then) {
    if (!r.succeeded()) {
        Parsed p;
        p.error = std::string(web::ErrorName(r.error)) + (r.errorText.empty() ? "" : ": " + r.errorText);
        then(std::move(p));
        return;
    }
    PendingParse job;
    job.generation = S().generation;
    job.then = std::move(then);
    // std::launch::async matters: a deferred task would never show as ready to the zero-length
    // waits in PumpRealtime(). The body is copied because the thread may outlive the response.
    job.result = std::async(std::launch::async, [body = r.body, hook = ParseHook()] {
        if (hook) hook();
        return ParseBody(body);
    });
    PendingParses().push_back(std::move(job));
}

// Finishes a fetch: on success the document is stored in `fetched`, where the getters do not see
// it until ActivateAsync() runs. On failure the earlier `fetched` document and etag stay as they
// were.
void CompleteFetch(std::uint64_t id, Parsed parsed, const std::string& etag) {
    auto& pending = PendingFetches();
    auto it = pending.find(id);
    // The entry is gone if the fetch was cancelled, and CancelRemoteConfigRequests() has then
    // already taken `done`.
    if (it == pending.end()) return;
    auto done = std::move(it->second.done);
    // Erased before `done` runs, because the callback may start another fetch or cancel
    // everything, which changes this map.
    pending.erase(it);

    State& s = S();
    json doc = std::move(parsed.doc);
    TaskResult result;
    const std::string error = std::move(parsed.error);
    if (!error.empty()) {
        s.fetchInfo.lastFetchStatus = FetchStatus::Failure;
        s.fetchInfo.lastError = error;
        result.faulted = true;
        result.error = error;
        Log("remote config: fetch failed: " + error);
    } else {
        s.fetched = std::move(doc);
        // Assigned even when empty: the tag must belong to the document just stored, not to an
        // earlier one.
        s.etag = etag;
        s.lastSuccessfulFetch = Clock::now();
        s.fetchInfo.lastFetchStatus = FetchStatus::Success;
        s.fetchInfo.fetchTime = std::chrono::system_clock::now();
        s.fetchInfo.lastError.clear();
    }
    // Comes last so that the callback sees the updated fetch info and can activate the new
    // document.
    if (done) done(result);
}

const char* TypeName(const json& v) { return v.type_name(); }
const char* TypeName(const Value& v) {
    // The numbers follow the order of the alternatives in Value; reordering them there would
    // mislabel the types here.
    switch (v.index()) {
    case 0: return "boolean";
    case 1: return "integer";
    case 2: return "number";
    default: return "string";
    }
}

// Logs, for example: remote config: value of "speed" is not a number (it is string); using 0.
void LogWrongType(std::string_view key, const char* wanted, const char* was, const char* fallback) {
    Log("remote config: value of \"" + std::string(key) + "\" is not " + wanted + " (it is " + was + "); using " +
        fallback);
}

// The pointer leads into State::active and is valid until that document is replaced, so use it at
// once and do not store it. Null means the key is absent; a key whose value is JSON null is still
// found.
const json* FindActive(std::string_view key) {
    const json& active = S().active;
    auto it = active.find(std::string(key));
    return it == active.end() ? nullptr : &*it;
}

const Value* FindDefault(std::string_view key) {
    const auto& defaults = S().defaults;
    // The map's std::less<> comparator allows the lookup by string_view without building a
    // std::string.
    auto it = defaults.find(key);
    return it == defaults.end() ? nullptr : &it->second;
}

// Gives a value only if the number fits 64 signed bits exactly: 120 and 120.0 give 120, while
// 120.5 and the unsigned 9223372036854775808 give nothing.
std::optional<std::int64_t> AsLong(const json& v) {
    // is_number_integer() holds for unsigned values too, so look at those first.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(u);
        return std::nullopt;
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
        // Whole numbers written with a fraction part ("120.0") within the 64-bit range.
        const double d = v.get<double>();
        // The upper bound is exclusive because the largest int64 has no exact double; it would
        // round up to 2^63, and casting that back is undefined.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// Runs on the main thread when an update arrives: objects keep their keys in
// order, so one walk over both gives the changed keys sorted, with no lookups
// and no set of every key (a large document would cost a frame).
std::vector<std::string> ChangedKeys(const json& before, const json& after) {
    static const json::object_t kEmpty;
    const json::object_t& a = before.is_object() ? before.get_ref<const json::object_t&>() : kEmpty;
    const json::object_t& b = after.is_object() ? after.get_ref<const json::object_t&>() : kEmpty;
    std::vector<std::string> keys;
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() || j != b.end()) {
        // The smaller key is missing on the other side, so only its own iterator moves on. The end
        // checks come first so that neither iterator is dereferenced past its end.
        if (j == b.end() || (i != a.end() && i->first < j->first)) {
            keys.push_back((i++)->first);  // gone
        } else if (i == a.end() || j->first < i->first) {
            keys.push_back((j++)->first);  // new
        } else {
            if (i->second != j->second) keys.push_back(i->first);
            ++i;
            ++j;
        }
    }
    return keys;
}

// Queues one completion that calls the listeners. The ids are collected first because a listener
// may add or remove others, which would disturb a walk over the map itself; one added during the
// calls does not get this update.
void NotifyListeners(ConfigUpdate update) {
    Post([update = std::move(update)] {
        std::vector<ListenerId> ids;
        for (const auto& [id, fn] : S().listeners) ids.push_back(id);
        for (ListenerId id : ids) {
            auto it = S().listeners.find(id);
            if (it == S().listeners.end()) continue; // removed by an earlier listener
            auto fn = it->second; // the listener may remove itself
            fn(update);
        }
    });
}

// Backs off and tells the listeners. With a retry of 5 and a maximum of 60 seconds, failures in a
// row wait 5, 10, 20, 40, 60 and then 60 again.
void PollFailed(const std::string& error) {
    State& s = S();
    s.pollRetrySeconds = s.pollRetrySeconds <= 0
                             ? s.settings.realtimeRetrySeconds
                             : std::min(s.pollRetrySeconds * 2, s.settings.realtimeMaxRetrySeconds);
    // The later time wins, so a short retry delay cannot undercut the minimum interval set by
    // StartPoll().
    s.nextPollAt = std::max(s.nextPollAt, Clock::now() + FromSeconds(s.pollRetrySeconds));
    Log("remote config: real-time update failed: " + error);
    ConfigUpdate update;
    update.hasError = true;
    update.error = error;
    NotifyListeners(std::move(update));
}

void ApplyPoll(Parsed parsed, const std::string& etag);

// Settles a poll that brought no document at once. For the rest `polling` stays true until
// ApplyPoll() runs, so no second poll starts while the body is being parsed.
void CompletePoll(const web::Response& r) {
    State& s = S();
    if (r.succeeded() && r.status == 304) {
        s.polling = false;
        s.pollRetrySeconds = 0;
        return;
    }
    if (r.succeeded() && r.status != 200) {
        s.polling = false;
        s.pollRetrySeconds = 0; // e.g. 204: nothing new
        return;
    }
    ParseThen(r, [etag = r.header("etag")](Parsed parsed) { ApplyPoll(std::move(parsed), etag); });
}

void ApplyPoll(Parsed parsed, const std::string& etag) {
    State& s = S();
    s.polling = false;
    if (!parsed.error.empty()) {
        PollFailed(parsed.error);
        return;
    }
    json doc = std::move(parsed.doc);
    s.pollRetrySeconds = 0;
    if (!etag.empty()) s.etag = etag;
    // Compares with the newest downloaded document, activated or not. If active has speed 1 and
    // fetched already has speed 2, another poll bringing 2 is no news and listeners are not told
    // twice.
    const json& baseline = s.fetched ? *s.fetched : s.active;
    ConfigUpdate update;
    update.updatedKeys = ChangedKeys(baseline, doc);
    // An empty list means both documents hold the same keys and values, so there is nothing to
    // store.
    if (update.updatedKeys.empty()) return;
    s.fetched = std::move(doc);
    NotifyListeners(std::move(update));
}

// Opens one long poll, which the server may hold for the wait time. `polling` and the earliest
// next start are set before sending, so the interval counts from start to start.
void StartPoll() {
    State& s = S();
    const Settings& cfg = s.settings;
    s.polling = true;
    s.nextPollAt = Clock::now() + FromSeconds(cfg.realtimeMinIntervalSeconds);
    web::Request req;
    req.url = cfg.remoteConfigUrl;
    req.headers.emplace_back("Accept", "application/json");
    req.headers.emplace_back("X-Config-Wait", std::to_string(static_cast<long long>(std::max(0.0, cfg.realtimeWaitSeconds))));
    // Lets the server answer 304 without a body while the known document is still current.
    if (!s.etag.empty()) req.headers.emplace_back("If-None-Match", s.etag);
    // Must exceed the wait the server was asked for: with a wait of 60 seconds the request may
    // take 90 before it times out.
    req.timeoutSeconds = std::max(0.0, cfg.realtimeWaitSeconds) + 30.0;
    req.connectTimeoutSeconds = cfg.fetchTimeoutSeconds;
    req.maxResponseBytes = kMaxDocumentBytes;
    const std::uint64_t generation = s.generation;
    s.poll = web::Send(std::move(req), [generation](const web::Response& r) {
        // An answer to a request from before Configure() or Reset() must not touch the new state.
        if (S().generation != generation) return;
        CompletePoll(r);
    });
}

} // namespace
} // namespace tr::services::remote_config

namespace tr::services::detail {

void CancelRemoteConfigRequests() {
    State& s = S();
    auto& pending = remote_config::PendingFetches();
    for (auto& [id, fetch] : pending) {
        fetch.handle.Cancel();
        if (fetch.done)
            Post([done = std::move(fetch.done)] {
                TaskResult r;
                r.completed = false;
                // Through the wrapper made by MakeTask() the task then reads as both completed and
                // faulted.
                r.faulted = true;
                r.error = "cancelled";
                done(r);
            });
    }
    pending.clear();
    if (s.fetchInfo.lastFetchStatus == remote_config::FetchStatus::Pending)
        s.fetchInfo.lastFetchStatus = remote_config::FetchStatus::Failure;
    s.poll.Cancel();
    s.polling = false;
    // Parses in flight finish on their threads; their results are dropped.
    auto& parses = remote_config::PendingParses();
    auto& abandoned = remote_config::AbandonedParses();
    // Only the future is kept; `then` is destroyed with the job and never called.
    for (remote_config::PendingParse& job : parses) abandoned.push_back(std::move(job.result));
    parses.clear();
}

void SetParseHookForTesting(std::function<void()> hook) { remote_config::ParseHook() = std::move(hook); }

std::size_t ParsesInFlight() {
    return remote_config::PendingParses().size() + remote_config::AbandonedParses().size();
}

// One frame of background work: let go of finished abandoned parses, deliver finished ones, then
// start a poll if one is due.
void PumpRealtime() {
    State& s = S();
    std::erase_if(remote_config::AbandonedParses(), [](const std::future<remote_config::Parsed>& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    // Finished parses, in the order their responses arrived.
    auto& parses = remote_config::PendingParses();
    // Stops at the first unfinished parse. If A is still running and the later B is done, B waits,
    // so an older response cannot overwrite a newer one.
    while (!parses.empty() &&
           parses.front().result.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        remote_config::PendingParse job = std::move(parses.front());
        // Taken off the queue before `then` runs, since a callback may call Configure(), which
        // clears the queue.
        parses.pop_front();
        remote_config::Parsed parsed = job.result.get();
        if (job.generation == s.generation) job.then(std::move(parsed));
    }
    // Polling needs a listener, the setting and no poll already open; the time check below also
    // covers the back-off after failures.
    if (s.polling || s.listeners.empty() || !s.settings.realtimeUpdates) return;
    if (CurrentDependencyStatus() != DependencyStatus::Available) return;
    if (Clock::now() < s.nextPollAt) return;
    remote_config::StartPoll();
}

} // namespace tr::services::detail

namespace tr::services::remote_config {

// The new defaults replace the old set at once and can be read when this returns; just the
// completion waits for Pump(). If a key occurs twice, the last value wins.
Task SetDefaultsAsync(std::vector<std::pair<std::string, Value>> defaults, std::function<void(const TaskResult&)> done) {
    Task task = MakeTask(done);
    State& s = S();
    s.defaults.clear();
    for (auto& [key, value] : defaults) s.defaults[std::move(key)] = std::move(value);
    Post([done = std::move(done)] { done(TaskResult{}); });
    return task;
}

// Downloads the document without activating it. A fetch that succeeded less than `cacheExpiration`
// ago counts as success with no request: with 3600 seconds, one made 100 seconds ago is reused.
// Zero or less always asks the server.
Task FetchAsync(std::chrono::seconds cacheExpiration, std::function<void(const TaskResult&)> done) {
    Task task = MakeTask(done);
    State& s = S();
    // Captures by reference and moves `done` away, so it may be used at most once and only inside
    // this call.
    auto fail = [&](const std::string& error) {
        s.fetchInfo.lastFetchStatus = FetchStatus::Failure;
        s.fetchInfo.lastError = error;
        if (done)
            Post([done = std::move(done), error] {
                TaskResult r;
                r.faulted = true;
                r.error = error;
                done(r);
            });
    };
    const DependencyStatus status = CurrentDependencyStatus();
    if (status != DependencyStatus::Available) {
        fail(std::string("services ") + DependencyStatusName(status));
        return task;
    }
    if (cacheExpiration.count() > 0 && s.lastSuccessfulFetch && Clock::now() - *s.lastSuccessfulFetch < cacheExpiration) {
        s.fetchInfo.lastFetchStatus = FetchStatus::Success;
        Post([done = std::move(done)] { done(TaskResult{}); });
        return task;
    }
    s.fetchInfo.lastFetchStatus = FetchStatus::Pending;
    web::Request req;
    req.url = s.settings.remoteConfigUrl;
    req.headers.emplace_back("Accept", "application/json");
    req.timeoutSeconds = s.settings.fetchTimeoutSeconds;
    req.connectTimeoutSeconds = s.settings.fetchTimeoutSeconds;
    req.maxResponseBytes = kMaxDocumentBytes;
    const std::uint64_t id = g_nextFetchId++;
    const std::uint64_t generation = s.generation;
    // Registered before sending: the completion cannot run before the next pump anyway.
    PendingFetches()[id].done = std::move(done);
    PendingFetches()[id].handle = web::Send(std::move(req), [id, generation](const web::Response& r) {
        if (S().generation != generation) return;
        // The callback is looked up again by id when the parse ends, so a cancellation in between
        // is noticed.
        ParseThen(r, [id, etag = r.header("etag")](Parsed parsed) { CompleteFetch(id, std::move(parsed), etag); });
    });
    return task;
}

// Swaps the fetched document in from a queued completion, so values do not change in the middle of
// a frame's reads. With nothing fetched it still succeeds, with `changed` false.
Task ActivateAsync(std::function<void(const TaskResult&, bool changed)> done) {
    // Shared because TaskResult does not carry the flag: the queued step writes it just before
    // calling `finish`, which reads it.
    auto task = std::make_shared<bool>(false); // whether the activation changed anything
    std::function<void(const TaskResult&)> finish = [task, done = std::move(done)](const TaskResult& r) {
        if (done) done(r, *task);
    };
    Task result = MakeTask(finish);
    Post([finish = std::move(finish), changedOut = task] {
        State& s = S();
        bool changed = false;
        if (s.fetched) {
            // Must come before the move on the next line, which empties the fetched document.
            changed = *s.fetched != s.active;
            s.active = std::move(*s.fetched);
            s.fetched.reset();
        }
        *changedOut = changed;
        finish(TaskResult{});
    });
    return result;
}

// An active remote value decides the result even if its type is wrong: the answer is then false,
// not the default. The default is consulted only when the key is missing from the active document.
// The other getters follow the same order.
bool GetBoolean(std::string_view key) {
    if (const json* v = FindActive(key)) {
        if (v->is_boolean()) return v->get<bool>();
        LogWrongType(key, "a boolean", TypeName(*v), "false");
        return false;
    }
    if (const Value* d = FindDefault(key)) {
        if (const bool* b = std::get_if<bool>(d)) return *b;
        LogWrongType(key, "a boolean", TypeName(*d), "false");
    }
    return false;
}

// Remote numbers go through AsLong(), so 120.0 is accepted. A default must be stored as an
// integer; one stored as a double logs a line and gives 0.
std::int64_t GetLong(std::string_view key) {
    if (const json* v = FindActive(key)) {
        if (auto n = AsLong(*v)) return *n;
        LogWrongType(key, "a 64-bit integer", v->is_number() ? "a number out of range" : TypeName(*v), "0");
        return 0;
    }
    if (const Value* d = FindDefault(key)) {
        if (const auto* n = std::get_if<std::int64_t>(d)) return *n;
        LogWrongType(key, "a 64-bit integer", TypeName(*d), "0");
    }
    return 0;
}

double GetDouble(std::string_view key) {
    if (const json* v = FindActive(key)) {
        if (v->is_number()) return v->get<double>();
        LogWrongType(key, "a number", TypeName(*v), "0");
        return 0.0;
    }
    if (const Value* d = FindDefault(key)) {
        if (const auto* x = std::get_if<double>(d)) return *x;
        // An integer default is accepted here, so a default written as 3 reads as 3.0.
        if (const auto* n = std::get_if<std::int64_t>(d)) return static_cast<double>(*n);
        LogWrongType(key, "a number", TypeName(*d), "0");
    }
    return 0.0;
}

std::string GetString(std::string_view key) {
    if (const json* v = FindActive(key)) {
        if (v->is_string()) return v->get<std::string>();
        LogWrongType(key, "a string", TypeName(*v), "\"\"");
        return {};
    }
    if (const Value* d = FindDefault(key)) {
        if (const auto* str = std::get_if<std::string>(d)) return *str;
        LogWrongType(key, "a string", TypeName(*d), "\"\"");
    }
    return {};
}

// Tells where the key was found, not whether a getter can use it: a remote string read with
// GetLong() gives 0, yet the source is Remote.
ValueSource GetValueSource(std::string_view key) {
    if (FindActive(key)) return ValueSource::Remote;
    if (FindDefault(key)) return ValueSource::Default;
    return ValueSource::Static;
}

const char* FetchStatusName(FetchStatus status) {
    switch (status) {
    case FetchStatus::NoFetchYet: return "no fetch yet";
    case FetchStatus::Pending: return "pending";
    case FetchStatus::Success: return "success";
    case FetchStatus::Failure: return "failure";
    }
    return "unknown";
}

FetchStatus LastFetchStatus() { return S().fetchInfo.lastFetchStatus; }
FetchInfo Info() { return S().fetchInfo; }

// Adding a listener is what lets PumpRealtime() start polling. The function must not be empty,
// since calling an empty std::function throws.
ListenerId AddConfigUpdateListener(std::function<void(const ConfigUpdate&)> listener) {
    State& s = S();
    const ListenerId id = s.nextListenerId++;
    s.listeners.emplace(id, std::move(listener));
    return id;
}

void RemoveConfigUpdateListener(ListenerId id) {
    State& s = S();
    s.listeners.erase(id);
    // Without listeners nobody would hear of an update, so the open request is ended instead of
    // being held until it times out.
    if (s.listeners.empty()) {
        s.poll.Cancel();
        s.polling = false;
    }
}

} // namespace tr::services::remote_config

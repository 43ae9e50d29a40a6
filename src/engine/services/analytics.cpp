// Analytics: a local JSON-lines event log and a batched upload with retry.
#include "engine/services/service_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tr::services::analytics {
namespace {

using namespace tr::services::detail;
using nlohmann::json;

std::string Dump(const json& j) {
    // Names come from game data; invalid UTF-8 is replaced rather than thrown on.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Appends one whole line with a single write to a file opened for appending.
bool AppendLine(const std::filesystem::path& path, const std::string& line, std::string& error) {
    // O_APPEND makes the system move to the end of the file before each write, so existing events
    // are never overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    std::size_t written = 0;
    bool ok = true;
    // A write may accept only part of the line, so the loop carries on from the offset reached; an
    // interrupted call is simply repeated.
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = std::strerror(errno);
            ok = false;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // Closing can report a late write error. It counts as a failure, but does not replace an
    // earlier error message.
    if (::close(fd) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    return ok;
}

bool UploadConfigured() {
    const State& s = S();
    return s.configured && s.uploadAllowed;
}

double Seconds(double s) { return s < 0 ? 0 : s; }
Clock::duration FromSeconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Seconds(s)));
}

// A 4xx answer means that resending the same batch would not help. 408 (timeout) and 429 (too many
// requests) are exceptions, because they can pass with time.
bool IsPermanentRefusal(const web::Response& r) {
    return r.error == web::Error::Http && r.status >= 400 && r.status < 500 && r.status != 408 && r.status != 429;
}

// Settles the batch made of the first count queue entries. Success or a permanent refusal removes
// them and resets the backoff; other failures leave them at the front to be sent again.
void CompleteUpload(std::size_t count, const web::Response& r) {
    State& s = S();
    s.inFlight = 0;
    count = std::min(count, s.queue.size());
    if (r.succeeded() || IsPermanentRefusal(r)) {
        if (!r.succeeded())
            Log("analytics: upload refused (HTTP " + std::to_string(r.status) + "); dropped " +
                std::to_string(count) + " events");
        s.queue.erase(s.queue.begin(), s.queue.begin() + static_cast<std::ptrdiff_t>(count));
        s.uploadRetrySeconds = 0;
        s.nextUploadAt = {};
        // A flush request lasts until the queue is empty, so 120 events with a batch size of 50 go
        // out as 50, 50 and 20 without waiting for the interval.
        if (s.queue.empty()) s.flushRequested = false;
        return;
    }
    // The delay doubles up to the maximum: with settings of 5 and 60 seconds, it runs 5, 10, 20,
    // 40, 60, 60.
    s.uploadRetrySeconds = s.uploadRetrySeconds <= 0 ? s.settings.uploadRetrySeconds
                                                     : std::min(s.uploadRetrySeconds * 2, s.settings.uploadMaxRetrySeconds);
    s.nextUploadAt = Clock::now() + FromSeconds(s.uploadRetrySeconds);
    Log("analytics: upload failed (" + (r.errorText.empty() ? std::string(web::ErrorName(r.error)) : r.errorText) +
        "); retrying in " + std::to_string(s.uploadRetrySeconds) + " s");
}

} // namespace
} // namespace tr::services::analytics

namespace tr::services::detail {

void CancelAnalyticsRequests() {
    State& s = S();
    s.upload.Cancel();
    // Without this reset, PumpAnalytics would keep returning early, as if a batch were still out.
    s.inFlight = 0; // the batch stays queued
}

// Starts at most one upload per call, and none while another is in flight or the backoff is
// running; a flush request does not shorten the backoff.
void PumpAnalytics() {
    using namespace tr::services::analytics;
    State& s = S();
    if (s.inFlight > 0 || s.queue.empty() || !UploadConfigured()) return;
    const auto now = Clock::now();
    if (now < s.nextUploadAt) return;
    const Settings& cfg = s.settings;
    const std::size_t batchSize = std::max<std::size_t>(1, cfg.uploadBatchSize);
    const bool retrying = s.uploadRetrySeconds > 0;
    // Events are appended in order, so the front one is the oldest and its age alone decides
    // whether the interval has passed.
    const bool due = retrying || s.flushRequested || s.queue.size() >= batchSize ||
                     now - s.queue.front().queuedAt >= FromSeconds(cfg.uploadIntervalSeconds);
    if (!due) return;

    const std::size_t count = std::min(batchSize, s.queue.size());
    nlohmann::json batch = nlohmann::json::array();
    // Events are copied, not moved, because they stay queued until CompleteUpload removes them.
    for (std::size_t i = 0; i < count; ++i) batch.push_back(s.queue[i].object);
    web::Request req;
    req.method = web::Method::Post;
    req.url = cfg.analyticsUploadUrl;
    req.headers.emplace_back("Content-Type", "application/json");
    req.body = Dump(batch);
    req.timeoutSeconds = cfg.uploadTimeoutSeconds;
    req.maxResponseBytes = 64 * 1024;
    // Set before Send, so a completion that ran during the call would not have its reset
    // overwritten.
    s.inFlight = count;
    const std::uint64_t generation = s.generation;
    s.upload = web::Send(std::move(req), [generation, count](const web::Response& r) {
        // A completion from an earlier generation must not remove entries from the current queue.
        if (S().generation != generation) return;
        CompleteUpload(count, r);
    });
}

} // namespace tr::services::detail

namespace tr::services::analytics {

// Gates LogEvent only; events already queued can still be uploaded.
void SetAnalyticsCollectionEnabled(bool enabled) { S().collectionEnabled = enabled; }
bool IsAnalyticsCollectionEnabled() { return S().collectionEnabled; }

std::filesystem::path EventLogPath() {
    const State& s = S();
    if (!s.configured || s.settings.dataFolder.empty()) return {};
    return s.settings.dataFolder / "analytics_events.jsonl";
}

void LogEvent(std::string_view name) {
    State& s = S();
    if (!s.collectionEnabled || !s.configured) return;
    if (name.empty()) {
        Log("analytics: event with an empty name refused");
        return;
    }
    json event = {{"event", std::string(name)}, {"time", IsoTimeNow()}};

    const std::filesystem::path path = EventLogPath();
    if (!path.empty()) {
        std::error_code ec;
        // The error code is not checked here, since a missing folder makes the open in AppendLine
        // fail and get logged.
        std::filesystem::create_directories(path.parent_path(), ec);
        std::string error;
        if (!AppendLine(path, Dump(event) + "\n", error))
            Log("analytics: could not write the event log " + path.string() + ": " + error);
    }

    if (!UploadConfigured()) return;
    const std::size_t limit = std::max<std::size_t>(1, s.settings.maxQueuedEvents);
    if (s.queue.size() >= limit) {
        // Drop the oldest event that is not part of the batch on the wire.
        if (s.inFlight < s.queue.size()) {
            // The first inFlight entries must stay in place, as CompleteUpload erases by count.
            // With 100 queued and 50 in flight, the entry at index 50 goes.
            const auto victim = s.queue.begin() + static_cast<std::ptrdiff_t>(s.inFlight);
            Log("analytics: upload queue full; dropped the oldest event \"" + victim->object["event"].get<std::string>() + "\"");
            s.queue.erase(victim);
        } else {
            Log("analytics: upload queue full; event not queued for upload");
            return;
        }
    }
    s.queue.push_back({std::move(event), Clock::now()});
}

std::size_t QueuedEventCount() { return S().queue.size(); }

void FlushUploads() { S().flushRequested = true; }

} // namespace tr::services::analytics

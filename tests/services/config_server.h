// A loopback server for the services tests: serves a remote-configuration
// document (with ETag and long polling) and takes analytics uploads.
#pragma once

#include "platform/services.h"
#include "web/test_server.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace tr::test {

// Requests are handled on the server's own threads while a test changes the behaviour from its
// thread. The mutex guards the plain members, the condition variable wakes held requests, and the
// three counters are atomic so that they can be read without the lock.
class ConfigServer {
public:
    ConfigServer() {
        auto& s = local_.server();
        s.Get("/config", [this](const httplib::Request& req, httplib::Response& res) { ServeConfig(req, res); });
        s.Post("/upload", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            // The request is recorded before the failure check, so uploads() also counts attempts
            // that were answered with an error.
            uploads_.push_back(req.body);
            uploadContentTypes_.push_back(req.get_header_value("Content-Type"));
            if (uploadFailures_ > 0) {
                --uploadFailures_;
                res.status = 503;
                return;
            }
            res.status = uploadStatus_;
        });
        local_.Start();
    }
    ~ConfigServer() { Stop(); }

    void Stop() {
        {
            // The flag is set and announced before the server is stopped; otherwise a held request
            // would sleep on until its own time limit. Setting it under the lock keeps a handler
            // from missing the change between testing its condition and going to sleep.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        local_.Stop();
    }

    std::string configUrl() const { return local_.url("/config"); }
    std::string uploadUrl() const { return local_.url("/upload"); }

    // A new document and ETag; releases held polls.
    void SetDocument(const nlohmann::json& doc) { SetRawDocument(doc.dump()); }
    void SetRawDocument(std::string body) {
        {
            // The version goes up even if the text is the same, so every call changes the ETag.
            // The first call moves it from "v1" to "v2".
            std::lock_guard lock(mutex_);
            body_ = std::move(body);
            ++version_;
        }
        changed_.notify_all();
    }

    // Answers the next n config requests (fetch or poll) with this status.
    void FailNext(int n, int status = 500) {
        // Replaces any count left over from an earlier call. A poll that is already held has
        // passed the failure check and is not affected.
        std::lock_guard lock(mutex_);
        configFailures_ = n;
        failStatus_ = status;
    }
    // Plain fetches wait this long before answering (until released).
    void DelayFetches(bool delay) {
        {
            std::lock_guard lock(mutex_);
            delayFetches_ = delay;
        }
        changed_.notify_all();
    }

    void FailUploads(int n) {
        // These failures are answered with 503 and counted down; after them the status from
        // SetUploadStatus applies again.
        std::lock_guard lock(mutex_);
        uploadFailures_ = n;
    }
    void SetUploadStatus(int status) {
        std::lock_guard lock(mutex_);
        uploadStatus_ = status;
    }

    // Counts requests as they arrive, including those answered with an error.
    int fetchCount() const { return fetches_; }
    int pollCount() const { return polls_; }
    // Tests wait for this to reach 1 before they change the document, so that the change meets a
    // waiting poll.
    int heldPolls() const { return held_; }
    std::vector<std::string> uploads() {
        // Returns a copy made under the lock, since a handler may append while the test is
        // reading.
        std::lock_guard lock(mutex_);
        return uploads_;
    }
    std::vector<std::string> uploadContentTypes() {
        std::lock_guard lock(mutex_);
        return uploadContentTypes_;
    }

private:
    // The double quotes are part of an HTTP entity tag. The caller must hold the mutex, because
    // the version is read here.
    std::string Etag() const { return "\"v" + std::to_string(version_) + "\""; }

    void ServeConfig(const httplib::Request& req, httplib::Response& res) {
        std::unique_lock lock(mutex_);
        const bool isPoll = req.has_header("X-Config-Wait");
        (isPoll ? polls_ : fetches_)++;
        if (configFailures_ > 0) {
            --configFailures_;
            res.status = failStatus_;
            res.set_content("server error", "text/plain");
            return;
        }
        if (!isPoll && delayFetches_) {
            // Waiting releases the mutex, so the setters and other requests can go on. After ten
            // seconds the answer is sent anyway.
            changed_.wait_for(lock, std::chrono::seconds(10), [this] { return stopping_ || !delayFetches_; });
        }
        // A poll with an outdated tag skips the wait and gets the current document at once, so a
        // change made between two polls is not lost.
        if (isPoll && req.get_header_value("If-None-Match") == Etag()) {
            // Hold until the document changes, the wait ends, or the server stops (capped for tests).
            const int wait = std::min(5, std::max(0, std::stoi(req.get_header_value("X-Config-Wait"))));
            const int seen = version_;
            ++held_;
            changed_.wait_for(lock, std::chrono::seconds(wait), [&] { return stopping_ || version_ != seen; });
            --held_;
            // An unchanged version means the time ran out or the server is stopping. After a
            // change, control falls through and the new document is sent.
            if (version_ == seen) {
                res.status = 304;
                return;
            }
        }
        res.set_header("ETag", Etag());
        res.set_content(body_, "application/json");
    }

    // Declared first and therefore destroyed last, after the mutex and condition variable its
    // handlers use. This is why the destructor has to stop it explicitly.
    LocalServer local_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::string body_ = "{}";
    int version_ = 1;
    int configFailures_ = 0;
    int failStatus_ = 500;
    bool delayFetches_ = false;
    int uploadFailures_ = 0;
    int uploadStatus_ = 200;
    std::atomic<int> fetches_{0};
    std::atomic<int> polls_{0};
    std::atomic<int> held_{0};
    std::vector<std::string> uploads_;
    std::vector<std::string> uploadContentTypes_;
};

// The names of the events in the local analytics log, in order.
inline std::vector<std::string> LoggedEventNames() {
    // Lines that do not parse or have no "event" key are skipped silently, and a missing log gives
    // an empty list.
    std::vector<std::string> out;
    std::ifstream in(services::analytics::EventLogPath());
    std::string line;
    while (std::getline(in, line)) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object() && j.contains("event")) out.push_back(j["event"].get<std::string>());
    }
    return out;
}

} // namespace tr::test

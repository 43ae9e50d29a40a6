/*
 * Answers whether the internet is reachable and hands addresses to the desktop's opener. A
 * background thread probes the network at an interval and stores the result in an atomic, which
 * InternetReachability reads unless a forced value takes precedence. OpenUrl filters an address by
 * scheme, records it and, outside headless runs, spawns xdg-open, whose ended children are
 * collected by a later call. The monitor guards its own state with two mutexes, while the forced
 * value, the headless flag, the address record and the child list are plain globals without a
 * lock.
 */
#include "platform/device.h"

#include "engine/device/network_probe.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

extern char** environ;

namespace tr::device {
namespace {

// A function-local static is built at first use, so logging works even while other globals are
// still being constructed.
std::function<void(std::string_view)>& LogSink() {
    static std::function<void(std::string_view)> sink;
    return sink;
}

void Log(const std::string& line) {
    if (LogSink()) LogSink()(line);
    else std::cerr << line << '\n';
}

// --- Reachability monitor ---

class Monitor {
public:
    // Destroying a std::thread that is still joinable ends the process, so the thread is joined
    // before the members go away.
    ~Monitor() { Stop(); }

    void Start(std::chrono::milliseconds interval) {
        std::lock_guard lock(mutex_);
        // At least 1 ms, because a zero interval would make Run probe without pausing.
        interval_ = std::max(interval, std::chrono::milliseconds(1));
        if (thread_.joinable()) {
            wake_.notify_all();
            return;
        }
        // The first probe runs on the caller's thread, so state() holds a measured value once
        // Start returns. mutex_ is held meanwhile, so a probe function that called Start, Stop or
        // running would deadlock here.
        state_ = static_cast<int>(RunProbe());
        stop_ = false;
        thread_ = std::thread([this] { Run(); });
    }

    void Stop() {
        std::thread t;
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            // Moving the thread out makes running() false at once and lets the join happen without
            // mutex_. Run has to retake that mutex before it can see stop_, so joining under the
            // lock would hang. A second Stop gets an empty thread and skips the join.
            t = std::move(thread_);
        }
        wake_.notify_all();
        if (t.joinable()) t.join();
    }

    bool running() {
        std::lock_guard lock(mutex_);
        return thread_.joinable();
    }

    NetworkReachability state() const { return static_cast<NetworkReachability>(state_.load()); }

    void SetProbe(std::function<NetworkReachability()> probe) {
        std::lock_guard lock(probeMutex_);
        probe_ = std::move(probe);
    }

private:
    NetworkReachability RunProbe() {
        std::function<NetworkReachability()> probe;
        {
            std::lock_guard lock(probeMutex_);
            // Copied under the lock and called outside it, so a slow probe does not hold up
            // SetProbe.
            probe = probe_;
        }
        return probe ? probe() : probe::ProbeSystem();
    }

    void Run() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            // The predicate ignores spurious wakeups: the wait ends when stop_ is set or the
            // interval has passed.
            wake_.wait_for(lock, interval_, [this] { return stop_; });
            if (stop_) break;
            // Probing unlocked keeps Start, Stop and running from waiting on a slow probe. stop_
            // is tested again once the lock is back.
            lock.unlock();
            state_ = static_cast<int>(RunProbe());
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    bool stop_ = false;
    std::chrono::milliseconds interval_{3000};
    std::atomic<int> state_{static_cast<int>(NetworkReachability::NotReachable)};
    std::mutex probeMutex_;
    std::function<NetworkReachability()> probe_;
};

Monitor& TheMonitor() {
    static Monitor monitor;
    return monitor;
}

ReachabilityForce g_force = ReachabilityForce::None;

// --- Opening addresses ---

std::optional<bool> g_headless;
std::vector<std::string> g_opened;  // the newest kMaxOpenedUrls accepted addresses
constexpr std::size_t kMaxOpenedUrls = 64;
// xdg-open children not yet reaped; reaped without waiting at the next call.
std::vector<pid_t> g_children;
constexpr std::size_t kMaxOpeningUrls = 8;

// Collects ended xdg-open processes without blocking. waitpid gives 0 for a child that still runs,
// which stays in the list; its pid once it has ended, or -1 when it is not ours, drops the entry.
void ReapChildren() {
    std::erase_if(g_children, [](pid_t pid) {
        int status = 0;
        pid_t r = 0;
        do {
            r = waitpid(pid, &status, WNOHANG);
        } while (r < 0 && errno == EINTR);
        return r != 0; // ended (reaped), or no longer our child
    });
}

// SDL's offscreen and dummy drivers mean headless even with a display present. Otherwise one
// non-empty display variable is enough for a desktop; a variable set to nothing counts as unset.
bool DetectHeadless() {
    if (const char* driver = std::getenv("SDL_VIDEODRIVER")) {
        if (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) return true;
    }
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return !(x && *x) && !(w && *w);
}

std::string LowerScheme(std::string_view url) {
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return {};
    std::string scheme;
    for (char c : url) {
        if (c == ':') return scheme;
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return {};
        scheme.push_back(static_cast<char>(std::tolower(u)));
    }
    return {}; // no colon
}

// Shown in log lines: printable and bounded, whatever the address holds.
std::string Printable(std::string_view url) {
    std::string out;
    for (char c : url.substr(0, 200)) {
        const auto u = static_cast<unsigned char>(c);
        out.push_back(u < 0x20 || u == 0x7f ? '?' : c);
    }
    if (url.size() > 200) out += "...";
    return out;
}

} // namespace

NetworkReachability InternetReachability() {
    switch (g_force) {
    case ReachabilityForce::On: return NetworkReachability::ReachableViaLocalAreaNetwork;
    case ReachabilityForce::Off: return NetworkReachability::NotReachable;
    case ReachabilityForce::None: break;
    }
    Monitor& m = TheMonitor();
    // A query starts the monitor if nobody has, so the first one waits for a probe, and a query
    // after StopReachabilityMonitor starts it again. Forced values return earlier and never start
    // it.
    if (!m.running()) m.Start(std::chrono::seconds(3));
    return m.state();
}

bool IsInternetReachable() { return InternetReachability() != NetworkReachability::NotReachable; }

void ForceReachability(ReachabilityForce force) { g_force = force; }
ReachabilityForce ForcedReachability() { return g_force; }

void StartReachabilityMonitor(std::chrono::milliseconds interval) { TheMonitor().Start(interval); }
void StopReachabilityMonitor() { TheMonitor().Stop(); }

namespace probe {
void SetProbeFunction(std::function<NetworkReachability()> f) { TheMonitor().SetProbe(std::move(f)); }
} // namespace probe

bool IsOpenableUrl(std::string_view url) {
    if (url.size() > 8192) return false;
    for (char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) return false; // control characters and spaces
    }
    const std::string scheme = LowerScheme(url);
    if (scheme != "http" && scheme != "https" && scheme != "mailto") return false;
    const std::string_view rest = url.substr(scheme.size() + 1);
    if (scheme == "mailto") return !rest.empty();
    // http(s) needs an authority with a host: "//host..."
    return rest.size() > 2 && rest.substr(0, 2) == "//" && rest[2] != '/' && rest[2] != '?' && rest[2] != '#';
}

bool OpenUrl(std::string_view url) {
    if (!IsOpenableUrl(url)) {
        Log("OpenUrl refused (only http, https and mailto addresses open): \"" + Printable(url) + "\"");
        return false;
    }
    // The limit is checked before recording, so an address refused here does not show up in
    // OpenedUrls.
    if (!IsHeadless()) {
        ReapChildren();
        if (g_children.size() >= kMaxOpeningUrls) {
            Log("OpenUrl refused: " + std::to_string(g_children.size()) + " addresses are still being opened");
            return false;
        }
    }
    if (g_opened.size() >= kMaxOpenedUrls) g_opened.erase(g_opened.begin());
    g_opened.emplace_back(url);
    if (IsHeadless()) return true;

    // argv needs writable, null-terminated text, which a string_view does not promise. No shell is
    // involved: the address arrives as one argument whatever characters it holds.
    std::string arg(url);
    char program[] = "xdg-open";
    char* argv[] = {program, arg.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    // posix_spawnp returns the error number itself, hence strerror(rc) and not errno. The address
    // stays in the record even when the start fails.
    if (rc != 0) {
        Log(std::string("OpenUrl could not start xdg-open: ") + std::strerror(rc));
        return false;
    }
    // Reaped by a later call; xdg-open hands the address over and ends quickly.
    g_children.push_back(pid);
    return true;
}

void SetHeadless(bool headless) { g_headless = headless; }

bool IsHeadless() {
    // Detected once and kept, so later changes to the environment have no effect; SetHeadless
    // replaces the value.
    if (!g_headless) g_headless = DetectHeadless();
    return *g_headless;
}

const std::vector<std::string>& OpenedUrls() { return g_opened; }
void ClearOpenedUrls() { g_opened.clear(); }

void SetLogSink(std::function<void(std::string_view)> sink) { LogSink() = std::move(sink); }

} // namespace tr::device

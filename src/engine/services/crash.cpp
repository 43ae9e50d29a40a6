// Crash reporting: a std::terminate handler that writes a report file for an
// uncaught exception (or any other call to std::terminate) before aborting.
#include "engine/services/service_state.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>

namespace tr::services::crash {
namespace {

// The handler may run on any thread, so it reads its own copy of the folder.
std::mutex g_folderMutex;
// Replaced as a whole and never edited in place, so a reader can go on using the path it got after
// the lock is released. It starts as an empty path instead of a null pointer, so ReportFolder()
// can dereference it without a check.
std::shared_ptr<const std::filesystem::path> g_folder = std::make_shared<const std::filesystem::path>();
std::atomic<bool> g_fatal{false};
std::atomic<bool> g_installed{false};
std::terminate_handler g_previous = nullptr;
std::atomic<unsigned> g_counter{0};

// Holds the lock just long enough to copy the pointer; the copy keeps that path alive even if
// SetCrashDataFolder() swaps in another one meanwhile.
std::shared_ptr<const std::filesystem::path> Folder() {
    std::lock_guard lock(g_folderMutex);
    return g_folder;
}

// Turns "St13runtime_error" into "std::runtime_error", for example. __cxa_demangle allocates its
// result with malloc, hence the std::free deleter; on failure the raw name is returned.
std::string Demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}

// Creates the file and fails if it already exists (O_EXCL). A short write continues from where it
// stopped, and an interrupted one is retried.
bool WriteWhole(const std::filesystem::path& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::size_t written = 0;
    bool ok = true;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // The call stands before "&& ok" so that fsync and close still run after a failed write;
    // otherwise the descriptor would leak.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    return ok;
}

[[noreturn]] void OnTerminate() {
    static std::atomic<bool> entered{false};
    if (entered.exchange(true)) std::abort(); // the report itself failed badly

    std::string reason = "std::terminate called";
    std::string type;
    std::string message;
    if (std::exception_ptr current = std::current_exception()) {
        reason = "uncaught exception";
        if (const std::type_info* info = abi::__cxa_current_exception_type()) type = Demangle(info->name());
        try {
            // Rethrowing is the way to reach what() through an exception_ptr. For something like
            // "throw 42" the second handler leaves the message empty, and the report has just the
            // type, "int".
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
        }
    }
    const std::filesystem::path path = WriteReport(reason, type, message, g_fatal.load());
    std::cerr << "crash: " << reason << (type.empty() ? "" : " " + type) << (message.empty() ? "" : ": " + message)
              << (path.empty() ? std::string("; no report written") : "; report " + path.string()) << std::endl;
    if (g_previous) g_previous(); // the standard library's handler prints and aborts
    std::abort();
}

} // namespace

void InstallHandlers() {
    // The exchange lets one call through; a second one would store OnTerminate itself as the
    // previous handler, and it would then call itself.
    if (g_installed.exchange(true)) return;
    g_previous = std::set_terminate(&OnTerminate);
    if (g_previous == &OnTerminate) g_previous = nullptr;
}

// The flag ends up in the report's "fatal" field and does not decide whether the process aborts.
// Passing false installs the handler too.
void SetReportUncaughtExceptionsAsFatal(bool fatal) {
    g_fatal = fatal;
    InstallHandlers();
}

bool ReportUncaughtExceptionsAsFatal() { return g_fatal; }

std::filesystem::path ReportFolder() {
    const auto folder = Folder();
    return folder->empty() ? std::filesystem::path() : *folder / "crash_reports";
}

// Returns the path of the finished report, or an empty path if no data folder is set or any step
// on disk fails.
std::filesystem::path WriteReport(std::string_view reason, std::string_view exceptionType, std::string_view message,
                                  bool fatal) {
    const std::filesystem::path folder = ReportFolder();
    if (folder.empty()) return {};
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return {};

    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    // The counter keeps names apart within one second: for process 42 the first report ends in
    // "-42-0.json" and the next in "-42-1.json".
    const std::string base = std::string("crash-") + stamp + "-" + std::to_string(::getpid()) + "-" +
                             std::to_string(g_counter.fetch_add(1));

    nlohmann::json report = {
        {"fatal", fatal},
        {"reason", std::string(reason)},
        {"exception", std::string(exceptionType)},
        {"message", std::string(message)},
        {"time", detail::IsoTimeNow()},
        {"pid", static_cast<long long>(::getpid())},
    };
    // Exception text may hold bytes that are not valid UTF-8. With the default error handler
    // dump() would throw on them, here possibly inside the terminate handler; "replace"
    // substitutes them.
    const std::string text = report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    const std::filesystem::path tmp = folder / (base + ".json.tmp");
    const std::filesystem::path target = folder / (base + ".json");
    // The rename happens after the whole text is written, synced and closed, so a ".json" file
    // never appears half written.
    if (!WriteWhole(tmp, text) || std::rename(tmp.c_str(), target.c_str()) != 0) {
        std::filesystem::remove(tmp, ec);
        return {};
    }
    return target;
}

} // namespace tr::services::crash

namespace tr::services::detail {

// Defined in this file because g_folder and its mutex have internal linkage. The new path is
// allocated before the lock is taken, which keeps the locked part to a pointer move.
void SetCrashDataFolder(const std::filesystem::path& folder) {
    auto copy = std::make_shared<const std::filesystem::path>(folder);
    std::lock_guard lock(crash::g_folderMutex);
    crash::g_folder = std::move(copy);
}

} // namespace tr::services::detail

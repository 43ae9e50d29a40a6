// HTTP requests on one worker thread that drives libcurl's multi interface.
//
// The main thread hands jobs to the worker through `incoming_`; the worker
// moves finished jobs to `finished_`; PumpCompletions() on the main thread
// copies each result into its shared state and runs the completion. The only
// state touched by both threads is behind `mutex_` or atomic.
#include "platform/web.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace tr::web {

// Shared by the caller's RequestHandle and the Job, so either may go first. `cancelled` is atomic
// because the worker polls it while the main thread sets it; the other two fields need no lock as
// the worker leaves them alone.
struct RequestHandle::State {
    std::atomic<bool> cancelled{false};
    bool done = false; // main thread only
    Response response; // main thread only, written when done
};

namespace {

// Compares sizes first, which keeps the three-iterator std::equal inside b. The casts to unsigned
// char matter because std::tolower is undefined for negative char values.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips whitespace at both ends and keeps it inside: " a b\r\n" gives "a b". For all-blank input
// b runs up to e and the result is empty.
std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

// Reached from the Worker constructor, WorkerSlot() and IsAllowedUrl(), whichever comes first.
// call_once also makes a second thread wait until the first initialisation has finished.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

constexpr std::size_t kMaxHeaderLines = 256;

// One request on its way through the worker. curl is given the address of the Job and pointers
// into its body, URL and error buffer, so it must stay put while a transfer runs; it is therefore
// passed around by unique_ptr, which moves ownership but not the object.
struct Job {
    std::shared_ptr<RequestHandle::State> state;
    Request request;
    Completion completion;
    Response response;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    bool tooLarge = false;
    bool tooManyHeaders = false;

    // The easy handle must already be out of the multi handle here. Both members may be null, as
    // for a refused URL that never reached SetUpEasy().
    ~Job() {
        if (headerList) curl_slist_free_all(headerList);
        if (easy) curl_easy_cleanup(easy);
    }
};

// The write and header callbacks are called from C inside curl: no exception
// may unwind through it, so a failure (out of memory) ends the transfer instead.
std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto* job = static_cast<Job*>(user);
    const std::size_t n = size * count;
    // Counts bytes after curl has undone any content encoding, so a small compressed reply can
    // still hit the limit. The chunk that would pass the limit is not stored at all.
    if (job->response.body.size() + n > job->request.maxResponseBytes) {
        job->tooLarge = true;
        return 0; // makes curl abort with CURLE_WRITE_ERROR
    }
    try {
        job->response.body.append(data, n);
    } catch (...) {
        return 0;
    }
    return n;
}

std::size_t StoreHeader(Job* job, std::string_view line);

// StoreHeader() does the allocating work and may throw; this wrapper catches it, since an
// exception leaving a noexcept function would terminate the process.
std::size_t WriteHeader(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    const std::size_t n = size * count;
    try {
        return StoreHeader(static_cast<Job*>(user), std::string_view(data, n));
    } catch (...) {
        return 0; // makes curl abort with CURLE_WRITE_ERROR
    }
}

// Keeps one header line; returns its length (what curl expects back).
std::size_t StoreHeader(Job* job, std::string_view line) {
    const std::size_t n = line.size();
    // A response with thousands of header lines is refused like an oversized body.
    if (job->response.headers.size() >= kMaxHeaderLines) {
        job->tooManyHeaders = true;
        return 0;
    }
    if (line.substr(0, 5) == "HTTP/") {
        job->response.headers.clear(); // a new response (after a redirect or 100-continue)
        return n;
    }
    // Splits at the first colon only, so later ones stay in the value: "Date: 10:30\r\n" is kept
    // as "date" and "10:30". A line without a colon, such as the blank line that ends the headers,
    // is accepted but not stored.
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    std::string name = Trim(line.substr(0, colon));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    job->response.headers.emplace_back(std::move(name), Trim(line.substr(colon + 1)));
    return n;
}

// Converts to curl's milliseconds. Zero or less gives 0, with which curl applies no limit to the
// whole transfer and its own default to connecting. A tiny positive value must not round down to
// that: 0.0004 s is 0.4 ms and becomes 1. The upper cap of 2000000000 fits a 32-bit long.
long ToMillis(double seconds) {
    if (seconds <= 0) return 0;
    const double ms = seconds * 1000.0;
    return ms > 2.0e9 ? 2000000000L : std::max(1L, static_cast<long>(ms));
}

// Fills in the easy handle for a job. False if curl refused an option.
bool SetUpEasy(Job& job) {
    job.easy = curl_easy_init();
    if (!job.easy) return false;
    CURL* e = job.easy;
    const Request& r = job.request;
    bool ok = true;
    // Collects failures, so one refused option makes the whole set-up fail while the calls below
    // stay flat.
    auto check = [&ok](CURLcode c) { ok = ok && c == CURLE_OK; };
    check(curl_easy_setopt(e, CURLOPT_URL, r.url.c_str()));
    check(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
    // Redirects have their own protocol list in curl, so a redirect cannot leave http and https
    // either.
    check(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    check(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L));
    check(curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L));
    // Keeps curl from using signals for its timeouts, which is required when transfers run outside
    // the main thread.
    check(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
    check(curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "")); // any encoding curl can decode
    check(curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, ToMillis(r.timeoutSeconds)));
    check(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, ToMillis(r.connectTimeoutSeconds)));
    check(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WriteBody));
    // The callbacks get this pointer back as `user`, which is why they cast it to Job.
    check(curl_easy_setopt(e, CURLOPT_WRITEDATA, &job));
    check(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &WriteHeader));
    check(curl_easy_setopt(e, CURLOPT_HEADERDATA, &job));
    check(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, job.errorBuffer));
    check(curl_easy_setopt(e, CURLOPT_PRIVATE, &job));
    if (r.method == Method::Post) {
        check(curl_easy_setopt(e, CURLOPT_POST, 1L));
        // The explicit size lets a body contain zero bytes; without it curl would measure the data
        // with strlen.
        check(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size())));
        // curl does not copy POSTFIELDS, so the body has to stay unchanged in job.request until
        // the transfer is over.
        check(curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data()));
    }
    for (const auto& [name, value] : r.headers) {
        // A header with a line break would smuggle extra header lines.
        if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
            continue;
        // In curl's list syntax "Name;" sends a header with an empty value, whereas "Name:" would
        // remove the header.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        // curl_slist_append returns null on failure and leaves the old list intact, so headerList
        // is replaced only after the check and ~Job can still free it.
        curl_slist* next = curl_slist_append(job.headerList, line.c_str());
        if (!next) return false;
        job.headerList = next;
    }
    if (r.method == Method::Post) {
        // curl adds "Expect: 100-continue" for large bodies, which costs a round trip.
        curl_slist* next = curl_slist_append(job.headerList, "Expect:");
        if (next) job.headerList = next;
    }
    if (job.headerList) check(curl_easy_setopt(e, CURLOPT_HTTPHEADER, job.headerList));
    return ok;
}

// Turns curl's result into the Response fields. The status is stored for failed transfers too, and
// stays 0 if no reply arrived. An HTTP status of 400 or more counts as an error but keeps its
// body, so callers can read the server's explanation.
void Finish(Job& job, CURLcode code) {
    Response& r = job.response;
    long status = 0;
    curl_easy_getinfo(job.easy, CURLINFO_RESPONSE_CODE, &status);
    r.status = status;
    // The error buffer holds the more specific text when curl wrote one; otherwise the generic
    // text for the code is used.
    const std::string detail = job.errorBuffer[0] ? job.errorBuffer : curl_easy_strerror(code);
    switch (code) {
    case CURLE_OK:
        if (status >= 400) {
            r.error = Error::Http;
            r.errorText = "HTTP status " + std::to_string(status);
        }
        return;
    case CURLE_OPERATION_TIMEDOUT:
        r.error = Error::Timeout;
        break;
    // Our own callbacks cause this code by returning 0, so the flags they set tell an oversized
    // reply from a failed allocation, which is reported as Connection. Partial bodies are dropped
    // for the two size limits.
    case CURLE_WRITE_ERROR:
        r.error = job.tooLarge ? Error::TooLarge : Error::Connection;
        if (job.tooLarge) {
            r.errorText = "response larger than " + std::to_string(job.request.maxResponseBytes) + " bytes";
            r.body.clear();
            return;
        }
        if (job.tooManyHeaders) {
            r.error = Error::TooLarge;
            r.errorText = "response has more than " + std::to_string(kMaxHeaderLines) + " header lines";
            r.body.clear();
            return;
        }
        break;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        r.error = Error::InvalidUrl;
        break;
    default:
        r.error = Error::Connection;
        break;
    }
    r.errorText = detail;
}

// Owns the thread, the multi handle and the queues. A job goes from incoming_ to active_ to
// finished_, and each step moves the unique_ptr, so one container owns it at a time.
class Worker {
public:
    Worker() {
        InitCurlOnce();
        multi_ = curl_multi_init();
        // Started in the constructor body, when all members exist; thread_ is declared before the
        // mutex and queues, so starting it in the initialiser list would let Run() use them too
        // early.
        thread_ = std::thread([this] { Run(); });
    }

    // Stops and joins first, after which active_ may be touched from this thread. Each easy handle
    // must leave the multi handle before its Job frees it, and the multi handle is cleaned up
    // last.
    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        curl_multi_wakeup(multi_);
        thread_.join();
        for (auto& [easy, job] : active_) {
            curl_multi_remove_handle(multi_, easy);
            MarkCancelled(*job);
        }
        for (auto& job : incoming_) MarkCancelled(*job);
        for (auto& job : finished_) MarkCancelled(*job);
        active_.clear();
        curl_multi_cleanup(multi_);
    }

    // Runs on the main thread once the worker has stopped: handles of dropped
    // requests read done instead of waiting for ever.
    static void MarkCancelled(Job& job) {
        auto& state = *job.state;
        // A request cancelled through its handle already carries this result.
        if (state.done) return;
        state.cancelled = true;
        state.done = true;
        state.response = Response{};
        state.response.error = Error::Cancelled;
        state.response.errorText = "cancelled";
    }

    void Add(std::unique_ptr<Job> job) {
        {
            std::lock_guard lock(mutex_);
            incoming_.push_back(std::move(job));
            ++pending_;
        }
        // curl_multi_wakeup may be called from another thread. If the worker is not polling yet,
        // the wake-up is kept and its next poll returns at once, so a job added just before the
        // sleep is not delayed.
        curl_multi_wakeup(multi_);
    }

    // Lets the worker drop a cancelled transfer now instead of at the end of its current poll.
    void Wake() { curl_multi_wakeup(multi_); }

    // Finished jobs, handed over to the main thread.
    std::deque<std::unique_ptr<Job>> TakeFinished() {
        std::lock_guard lock(mutex_);
        std::deque<std::unique_ptr<Job>> out;
        out.swap(finished_);
        // Jobs leave the pending count here, not in Deliver(), so a finished request still counts
        // until the main thread collects it.
        pending_ -= out.size();
        return out;
    }

    // Queues an already-finished job (e.g. a refused URL) for the next pump.
    void AddFinished(std::unique_ptr<Job> job) {
        std::lock_guard lock(mutex_);
        finished_.push_back(std::move(job));
        // Counted like a normal job because TakeFinished() subtracts every job it hands out. The
        // worker has nothing to do for it and is not woken.
        ++pending_;
    }

    std::size_t Pending() {
        std::lock_guard lock(mutex_);
        return pending_;
    }

private:
    void Run() {
        for (;;) {
            std::vector<std::unique_ptr<Job>> fresh;
            {
                std::lock_guard lock(mutex_);
                // Checked before the swap, so on stopping the queued jobs remain in incoming_,
                // where the destructor marks them cancelled.
                if (stop_) return;
                // Taking the whole batch keeps the lock short; curl is set up and driven without
                // it.
                fresh.swap(incoming_);
            }
            for (auto& job : fresh) Start(std::move(job));
            DropCancelled();

            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                CURL* easy = msg->easy_handle;
                // Read before the handle is removed, because the message does not survive
                // curl_multi_remove_handle.
                const CURLcode code = msg->data.result;
                curl_multi_remove_handle(multi_, easy);
                auto it = active_.find(easy);
                if (it == active_.end()) continue;
                std::unique_ptr<Job> job = std::move(it->second);
                active_.erase(it);
                Finish(*job, code);
                Deliver(std::move(job));
            }
            // Sleeps until a socket is ready, a timer is due, or Wake() is called.
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
    }

    void Start(std::unique_ptr<Job> job) {
        // Cancelled while still queued: it skips curl but goes through finished_, so that the
        // pending count comes down.
        if (job->state->cancelled) {
            Deliver(std::move(job));
            return;
        }
        // A job that fails here still owns whatever SetUpEasy() created, and ~Job releases it.
        if (!SetUpEasy(*job) || curl_multi_add_handle(multi_, job->easy) != CURLM_OK) {
            job->response.error = Error::Connection;
            job->response.errorText = "could not set up the request";
            Deliver(std::move(job));
            return;
        }
        // Copied out as the map key before job is moved from.
        CURL* easy = job->easy;
        active_.emplace(easy, std::move(job));
    }

    void DropCancelled() {
        for (auto it = active_.begin(); it != active_.end();) {
            if (it->second->state->cancelled) {
                curl_multi_remove_handle(multi_, it->first);
                std::unique_ptr<Job> job = std::move(it->second);
                // erase returns the next iterator, which keeps the loop valid while removing; the
                // job was moved out first so that it outlives its entry.
                it = active_.erase(it);
                Deliver(std::move(job)); // the pump discards it; keeps the pending count honest
            } else {
                ++it;
            }
        }
    }

    void Deliver(std::unique_ptr<Job> job) {
        std::lock_guard lock(mutex_);
        finished_.push_back(std::move(job));
    }

    CURLM* multi_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    bool stop_ = false;
    std::size_t pending_ = 0; // queued + active + finished-but-undelivered
    std::vector<std::unique_ptr<Job>> incoming_;
    std::deque<std::unique_ptr<Job>> finished_;
    std::unordered_map<CURL*, std::unique_ptr<Job>> active_; // worker thread only
};

// The worker lives from the first request until Shutdown() or process exit.
std::mutex g_workerMutex;
std::unique_ptr<Worker>& WorkerSlot() {
    // curl (through OpenSSL) registers exit handlers when it is initialised;
    // initialising first makes the worker stop before they run.
    InitCurlOnce();
    static std::unique_ptr<Worker> worker;
    return worker;
}

// Creates the worker on first use, and again if Shutdown() has emptied the slot.
Worker& GetWorker() {
    std::lock_guard lock(g_workerMutex);
    auto& slot = WorkerSlot();
    if (!slot) slot = std::make_unique<Worker>();
    return *slot;
}

// Unlike GetWorker() this starts nothing, so pumping, counting or cancelling without any request
// does not create a thread.
Worker* PeekWorker() {
    std::lock_guard lock(g_workerMutex);
    return WorkerSlot().get();
}

const Response& EmptyResponse() {
    static const Response empty;
    return empty;
}

} // namespace

const char* ErrorName(Error error) {
    switch (error) {
    case Error::None: return "none";
    case Error::InvalidUrl: return "invalid url";
    case Error::Connection: return "connection";
    case Error::Timeout: return "timeout";
    case Error::Http: return "http";
    case Error::TooLarge: return "too large";
    case Error::Cancelled: return "cancelled";
    }
    return "unknown";
}

// Returns the first match. A missing header and one with an empty value both give an empty string.
std::string Response::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (EqualsNoCase(key, name)) return value;
    return {};
}

bool RequestHandle::isDone() const { return state_ && state_->done; }

// Until the request is done this is a default Response; a handle without a request shares one
// static empty object, so the reference is valid in both cases.
const Response& RequestHandle::response() const {
    return state_ ? state_->response : EmptyResponse();
}

// Takes effect for the caller at once: the handle reads done with Error::Cancelled, and
// PumpCompletions() skips the job when it comes back, so its completion does not run. A request
// that is already done keeps its result.
void RequestHandle::Cancel() {
    if (!state_ || state_->done) return;
    state_->cancelled = true;
    state_->done = true;
    state_->response = Response{};
    state_->response.error = Error::Cancelled;
    state_->response.errorText = "cancelled";
    if (Worker* w = PeekWorker()) w->Wake();
}

bool IsAllowedUrl(std::string_view url) {
    if (url.empty() || url.size() > 64 * 1024) return false;
    // c_str() below would end at an embedded zero, so curl would check only the front part of the
    // address.
    if (url.find('\0') != std::string_view::npos) return false;
    InitCurlOnce();
    CURLU* u = curl_url();
    if (!u) return false;
    const std::string text(url);
    bool allowed = false;
    // With flags 0 curl does not guess a scheme, so "example.com/a" is refused here rather than
    // taken as http.
    if (curl_url_set(u, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            allowed = (EqualsNoCase(scheme, "http") || EqualsNoCase(scheme, "https")) && host[0] != '\0';
        }
        // Both strings are copies allocated by curl. They start as null so that freeing them also
        // works when a lookup failed.
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(u);
    return allowed;
}

RequestHandle Send(Request request, Completion completion) {
    auto state = std::make_shared<RequestHandle::State>();
    auto job = std::make_unique<Job>();
    job->state = state;
    job->completion = std::move(completion);
    // Must come before the request is moved into the job.
    const bool allowed = IsAllowedUrl(request.url);
    job->request = std::move(request);
    Worker& worker = GetWorker();
    if (!allowed) {
        job->response.error = Error::InvalidUrl;
        job->response.errorText = "only http and https addresses are allowed: \"" + job->request.url + "\"";
        // A refused address reports through the pump like any other result, so the completion
        // never runs inside Send(), before the caller holds the handle.
        worker.AddFinished(std::move(job));
    } else {
        worker.Add(std::move(job));
    }
    return RequestHandle(std::move(state));
}

RequestHandle Get(std::string url, Completion completion) {
    Request r;
    r.url = std::move(url);
    return Send(std::move(r), std::move(completion));
}

RequestHandle Post(std::string url, std::string body, std::string contentType, Completion completion) {
    Request r;
    r.method = Method::Post;
    r.url = std::move(url);
    r.body = std::move(body);
    // With an empty contentType curl sends its own default for a POST,
    // application/x-www-form-urlencoded.
    if (!contentType.empty()) r.headers.emplace_back("Content-Type", std::move(contentType));
    return Send(std::move(r), std::move(completion));
}

// Runs the completions on the calling thread and returns how many requests it finished; those
// without a completion function count, cancelled ones do not. The batch is already out of the
// worker, so requests sent by a completion wait for a later pump.
std::size_t PumpCompletions() {
    Worker* worker = PeekWorker();
    if (!worker) return 0;
    std::size_t ran = 0;
    for (auto& job : worker->TakeFinished()) {
        // This copy keeps the Response alive during the completion, even if the caller has dropped
        // its handle and the job is gone.
        std::shared_ptr<RequestHandle::State> state = job->state;
        if (state->cancelled || state->done) continue;
        state->response = std::move(job->response);
        // Set before the completion runs, so the handle already reads done inside it.
        state->done = true;
        Completion completion = std::move(job->completion);
        job.reset();
        // The completion may send new requests, pump again or shut down.
        if (completion) completion(state->response);
        ++ran;
    }
    return ran;
}

std::size_t PendingCount() {
    Worker* worker = PeekWorker();
    return worker ? worker->Pending() : 0;
}

void Shutdown() {
    std::unique_ptr<Worker> worker;
    {
        std::lock_guard lock(g_workerMutex);
        // Emptied under the lock but destroyed after it, so joining the thread does not hold up
        // others asking for the worker.
        worker = std::move(WorkerSlot());
    }
    worker.reset(); // joins the thread and frees every job without running completions
}

} // namespace tr::web

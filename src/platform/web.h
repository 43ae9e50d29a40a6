// HTTP requests for the game: GET and POST over http and https.
//
// Requests run on one background worker (libcurl's multi interface), so no
// call here ever waits on the network. A finished request is queued and its
// completion callback runs only inside PumpCompletions(), which the frame loop
// calls once per frame on the main thread. Everything in this header is meant
// to be called from the main thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tr::web {

enum class Method { Get, Post };

struct Request {
    Method method = Method::Get;
    std::string url;                                          // http:// or https:// only
    std::vector<std::pair<std::string, std::string>> headers; // name, value
    std::string body;                                         // sent with Post
    double timeoutSeconds = 30.0;                             // whole transfer; <= 0 means no limit
    double connectTimeoutSeconds = 10.0;                      // <= 0 means curl's default
    std::size_t maxResponseBytes = 32u << 20;                 // larger responses fail with Error::TooLarge
};

// Why a request did not produce an HTTP response (or produced an error status).
enum class Error {
    None,        // a response arrived with a status below 400
    InvalidUrl,  // empty, unparsable, or a scheme other than http/https (never sent)
    Connection,  // could not resolve, connect, or the transfer broke off
    Timeout,     // the transfer took longer than timeoutSeconds
    Http,        // the server answered with status 400 or above
    TooLarge,    // the response body exceeded maxResponseBytes
    Cancelled,   // Cancel() or Shutdown() ended it
};

const char* ErrorName(Error error);

struct Response {
    Error error = Error::None;
    long status = 0;          // HTTP status, 0 when no response arrived
    std::string body;         // response body bytes (also kept for error statuses)
    std::string errorText;    // human-readable reason when error != None
    std::vector<std::pair<std::string, std::string>> headers; // response headers, names lower-case

    bool succeeded() const { return error == Error::None; }
    // The first header with this (case-insensitive) name, or empty.
    std::string header(std::string_view name) const;
};

using Completion = std::function<void(const Response&)>;

// A view of one request. Copies share the same request. Read it on the main
// thread: it turns done inside PumpCompletions(), just before the completion runs.
class RequestHandle {
public:
    RequestHandle() = default;

    bool valid() const { return state_ != nullptr; }
    bool isDone() const;
    // The response; meaningful once isDone(). An invalid handle reads as a default Response.
    const Response& response() const;
    // Stops the transfer. Its completion will not run; the handle reads done
    // with Error::Cancelled straight away. Does nothing once done.
    void Cancel();

    struct State;
    explicit RequestHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<State> state_;
};

// Queues a request and returns at once. The completion (optional) runs in a
// later PumpCompletions(); a refused URL completes there too with Error::InvalidUrl.
RequestHandle Send(Request request, Completion completion = {});
RequestHandle Get(std::string url, Completion completion = {});
RequestHandle Post(std::string url, std::string body, std::string contentType,
                   Completion completion = {});

// Runs the completions of every request that finished since the last call, in
// the order they finished. Returns how many ran. Main thread only.
std::size_t PumpCompletions();

// Requests queued or on the wire that have not been delivered yet.
std::size_t PendingCount();

// Cancels everything in flight, drops undelivered completions and stops the
// worker. The next Send starts a fresh worker. Used by tests and at exit.
void Shutdown();

// True for an absolute http:// or https:// address with a host part.
bool IsAllowedUrl(std::string_view url);

} // namespace tr::web

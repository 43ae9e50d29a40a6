/*
 * Runs the asynchronous HTTP client against a local server, first on its own and then inside the
 * engine. A request returns a handle at once, and its result reaches the handle and the callback
 * when completions are pumped, so the tests pump in a loop until the state they wait for holds.
 * Route handlers run on server threads; the slow ones wait on a flag guarded by a mutex, which
 * teardown sets before it joins the server. In the engine tests the frames do the pumping, and
 * destroying the engine cancels what is still in flight.
 */
#include "platform/web.h"
#include "engine/web/web_system.h"
#include "support/engine_fixture.h"

#include "web/test_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using tr::test::LocalServer;
using tr::test::PumpUntil;

// Waiting on isDone alone would never end, because the pump is what marks a finished request done.
// Returns false after PumpUntil's 20 s limit, so callers assert on it before they read the
// response.
bool PumpUntilDone(const tr::web::RequestHandle& h) {
    return PumpUntil([] { tr::web::PumpCompletions(); }, [&] { return h.isDone(); });
}

class WebTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& s = server_.server();
        s.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Greeting", "hi");
            res.set_content("hello world", "text/plain");
        });
        s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            // Joins the fields with bars so that one comparison covers them all; a header that did
            // not arrive leaves its field empty.
            res.set_content(req.get_header_value("Content-Type") + "|" + req.get_header_value("X-Extra") + "|" +
                                req.body,
                            "text/plain");
        });
        s.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("broken", "text/plain");
        });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(slowMutex_);
            // Holds the response until ReleaseSlow, or for 5 s at most, so a test that never
            // releases it still ends.
            slowCv_.wait_for(lock, 5s, [this] { return releaseSlow_; });
            res.set_content("late", "text/plain");
        });
        s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(1000, 'x'), "text/plain");
        });
        s.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "file:///etc/hostname");
        });
        s.Get("/to-hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/hello");
        });
        // Comes last because the server may begin handling requests as soon as it starts, and the
        // routes must be in place by then.
        server_.Start();
    }

    void TearDown() override {
        // Releasing first lets a held handler return, so that Stop does not wait out its 5 s.
        // Shutdown then drops leftover requests without calling them back, which matters when a
        // failed assertion ends a test early: the callbacks refer to locals that no longer exist,
        // and the client is shared with the next test.
        ReleaseSlow();
        tr::web::Shutdown();
        server_.Stop();
    }

    // Setting the flag under the lock keeps a handler from missing the wake-up between its check
    // and its wait. The flag stays set, so later requests to /slow in the same test return at
    // once.
    void ReleaseSlow() {
        {
            std::lock_guard lock(slowMutex_);
            releaseSlow_ = true;
        }
        slowCv_.notify_all();
    }

    // The mutex, condition and flag are destroyed before the server, as they are declared after
    // it. Handlers use them, so the server must already be stopped by then, which TearDown does.
    LocalServer server_;
    std::mutex slowMutex_;
    std::condition_variable slowCv_;
    bool releaseSlow_ = false;
};

TEST_F(WebTest, GetDeliversStatusBodyAndHeadersOnlyThroughThePump) {
    int calls = 0;
    tr::web::Response seen;
    auto h = tr::web::Get(server_.url("/hello"), [&](const tr::web::Response& r) {
        ++calls;
        seen = r;
    });
    // Holds however fast the server answers, since nothing has been pumped yet.
    EXPECT_FALSE(h.isDone());
    EXPECT_EQ(calls, 0);
    // A request counts as pending until its completion is delivered, not just until the transfer
    // ends.
    EXPECT_EQ(tr::web::PendingCount(), 1u);
    ASSERT_TRUE(PumpUntilDone(h));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(seen.succeeded());
    EXPECT_EQ(seen.status, 200);
    EXPECT_EQ(seen.body, "hello world");
    // Header names are looked up without regard to case; the server sent X-Greeting.
    EXPECT_EQ(seen.header("x-greeting"), "hi");
    EXPECT_EQ(seen.header("X-GREETING"), "hi");
    EXPECT_EQ(h.response().body, "hello world");
    EXPECT_EQ(tr::web::PendingCount(), 0u);
    // The return value is the number of completions delivered, so a second delivery would show
    // here and in the call count.
    EXPECT_EQ(tr::web::PumpCompletions(), 0u);
    EXPECT_EQ(calls, 1);
}

TEST_F(WebTest, PostSendsBodyContentTypeAndHeaders) {
    tr::web::Request req;
    req.method = tr::web::Method::Post;
    req.url = server_.url("/echo");
    req.body = R"([{"event":"a"}])";
    req.headers = {{"Content-Type", "application/json"}, {"X-Extra", "1"}};
    auto h = tr::web::Send(req);
    ASSERT_TRUE(PumpUntilDone(h));
    EXPECT_EQ(h.response().status, 200);
    EXPECT_EQ(h.response().body, R"(application/json|1|[{"event":"a"}])");

    // No X-Extra is sent this time, which leaves the middle field of the echo empty.
    auto h2 = tr::web::Post(server_.url("/echo"), "x=1", "application/x-www-form-urlencoded");
    ASSERT_TRUE(PumpUntilDone(h2));
    EXPECT_EQ(h2.response().body, "application/x-www-form-urlencoded||x=1");
}

TEST_F(WebTest, HeaderWithLineBreakIsNotSent) {
    tr::web::Request req;
    req.method = tr::web::Method::Post;
    req.url = server_.url("/echo");
    // Written out as it stands, this value would end its own line and begin a second header.
    req.headers = {{"X-Extra", "a\r\nX-Injected: yes"}};
    auto h = tr::web::Send(req);
    ASSERT_TRUE(PumpUntilDone(h));
    // Only curl's default content type arrives; neither line of the bad header does.
    EXPECT_EQ(h.response().body, "application/x-www-form-urlencoded||");
}

struct ErrorCase {
    const char* path;
    tr::web::Error error;
    // The status that did arrive is kept even when the error is about something else: the refused
    // redirect still reports its 302.
    long status;
};

// WebTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class WebErrorTest : public WebTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(WebErrorTest, ReportsTheKindOfFailure) {
    const ErrorCase& c = GetParam();
    auto h = tr::web::Get(server_.url(c.path));
    ASSERT_TRUE(PumpUntilDone(h));
    EXPECT_EQ(h.response().error, c.error) << tr::web::ErrorName(h.response().error) << " "
                                           << h.response().errorText;
    EXPECT_EQ(h.response().status, c.status);
    EXPECT_FALSE(h.response().succeeded());
    EXPECT_FALSE(h.response().errorText.empty());
}

INSTANTIATE_TEST_SUITE_P(Statuses, WebErrorTest,
                         ::testing::Values(ErrorCase{"/fail", tr::web::Error::Http, 500},
                                           ErrorCase{"/missing", tr::web::Error::Http, 404},
                                           // A redirect may not leave http/https.
                                           ErrorCase{"/to-file", tr::web::Error::InvalidUrl, 302}));

TEST_F(WebTest, ErrorStatusKeepsTheBody) {
    auto h = tr::web::Get(server_.url("/fail"));
    ASSERT_TRUE(PumpUntilDone(h));
    EXPECT_EQ(h.response().body, "broken");
}

TEST_F(WebTest, FollowsHttpRedirects) {
    // The Location is just "/hello", so the client also has to resolve it against the server's
    // address.
    auto h = tr::web::Get(server_.url("/to-hello"));
    ASSERT_TRUE(PumpUntilDone(h));
    EXPECT_TRUE(h.response().succeeded());
    EXPECT_EQ(h.response().body, "hello world");
}

TEST_F(WebTest, TimeoutEndsASlowRequest) {
    tr::web::Request req;
    req.url = server_.url("/slow");
    // Far below the 5 s for which the handler holds the response, so the timeout is what ends the
    // request. No status line has arrived by then, hence status 0.
    req.timeoutSeconds = 0.2;
    auto h = tr::web::Send(req);
    ASSERT_TRUE(PumpUntilDone(h));
    EXPECT_EQ(h.response().error, tr::web::Error::Timeout);
    EXPECT_EQ(h.response().status, 0);
}

TEST_F(WebTest, ResponseOverTheLimitFails) {
    tr::web::Request req;
    req.url = server_.url("/big");
    // One byte less than the body of /big. The limit is inclusive: 1000 bytes fail against 999 and
    // pass against 1000.
    req.maxResponseBytes = 999;
    auto h = tr::web::Send(req);
    ASSERT_TRUE(PumpUntilDone(h));
    EXPECT_EQ(h.response().error, tr::web::Error::TooLarge);
    // Nothing of an oversized body is handed over, not even the part that fits.
    EXPECT_TRUE(h.response().body.empty());

    req.maxResponseBytes = 1000;
    auto ok = tr::web::Send(req);
    ASSERT_TRUE(PumpUntilDone(ok));
    EXPECT_TRUE(ok.response().succeeded());
    EXPECT_EQ(ok.response().body.size(), 1000u);
}

TEST_F(WebTest, ClosedPortIsAConnectionError) {
    // Starting and stopping a second server yields a port number that was free a moment ago,
    // without a fixed one that might be in use.
    LocalServer other;
    other.Start();
    const std::string url = other.url("/");
    other.Stop(); // nothing listens there any more
    auto h = tr::web::Get(url);
    ASSERT_TRUE(PumpUntilDone(h));
    EXPECT_EQ(h.response().error, tr::web::Error::Connection);
}

TEST_F(WebTest, CancelDropsTheCompletion) {
    int calls = 0;
    auto h = tr::web::Get(server_.url("/slow"), [&](const tr::web::Response&) { ++calls; });
    // Takes effect at once: the handle is done and reports Cancelled before any pump.
    h.Cancel();
    EXPECT_TRUE(h.isDone());
    EXPECT_EQ(h.response().error, tr::web::Error::Cancelled);
    ReleaseSlow();
    // The cancelled request may stay pending for a while, so the callback count is checked only
    // once nothing is left that could still call it.
    ASSERT_TRUE(PumpUntil([] { tr::web::PumpCompletions(); }, [] { return tr::web::PendingCount() == 0; }));
    EXPECT_EQ(calls, 0);
}

TEST_F(WebTest, ShutdownMarksRequestsInFlightCancelled) {
    int calls = 0;
    auto h = tr::web::Get(server_.url("/slow"), [&](const tr::web::Response&) { ++calls; });
    // Finishes the handle itself, so no pump is needed and none delivers the callback afterwards.
    tr::web::Shutdown();
    EXPECT_TRUE(h.isDone());
    EXPECT_EQ(h.response().error, tr::web::Error::Cancelled);
    EXPECT_EQ(tr::web::PumpCompletions(), 0u);
    EXPECT_EQ(calls, 0);
    // A later request starts a fresh worker.
    auto again = tr::web::Get(server_.url("/hello"));
    ASSERT_TRUE(PumpUntilDone(again));
    EXPECT_TRUE(again.response().succeeded());
}

TEST_F(WebTest, ManyRequestsRunConcurrentlyAndAllComplete) {
    // The slow one must not hold up the others.
    auto slow = tr::web::Get(server_.url("/slow"));
    std::vector<tr::web::RequestHandle> quick;
    // A plain int is enough, because the callbacks run inside PumpCompletions on this thread.
    int done = 0;
    for (int i = 0; i < 16; ++i)
        quick.push_back(tr::web::Get(server_.url("/hello"), [&](const tr::web::Response& r) {
            if (r.body == "hello world") ++done;
        }));
    // The server has 32 handler threads, so the held request leaves enough for these 16; a hold-up
    // could only come from the client.
    ASSERT_TRUE(PumpUntil([] { tr::web::PumpCompletions(); }, [&] { return done == 16; }));
    EXPECT_FALSE(slow.isDone());
    ReleaseSlow();
    ASSERT_TRUE(PumpUntilDone(slow));
    EXPECT_EQ(slow.response().body, "late");
}

TEST_F(WebTest, CompletionMaySendTheNextRequest) {
    std::string second;
    // The handle is dropped at once, and the request still completes. The inner Get is called from
    // within the pump, so delivering a completion must allow new requests to be added.
    tr::web::Get(server_.url("/hello"), [&](const tr::web::Response&) {
        tr::web::Get(server_.url("/big"), [&](const tr::web::Response& r) { second = r.body; });
    });
    ASSERT_TRUE(PumpUntil([] { tr::web::PumpCompletions(); }, [&] { return !second.empty(); }));
    EXPECT_EQ(second.size(), 1000u);
}

TEST(WebUrl, OnlyHttpAndHttpsWithAHostAreAllowed) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"http://example.com/a", true},
        {"https://example.com", true},
        {"HTTPS://Example.com/x?y=1", true},
        {"http://127.0.0.1:8080/list.xml", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"ftp://example.com/", false},
        {"gopher://example.com/", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.com", false},
        {"example.com/no-scheme", false},
        {"http://", false},
        {"http://exa mple.com/", false},
        {"http://example.com/\nX: y", false},
    };
    for (const Case& c : cases) EXPECT_EQ(tr::web::IsAllowedUrl(c.url), c.allowed) << c.url;
}

TEST(WebUrl, RefusedSchemeCompletesThroughThePumpWithoutNetwork) {
    int calls = 0;
    tr::web::Response seen;
    auto h = tr::web::Get("file:///etc/hostname", [&](const tr::web::Response& r) {
        ++calls;
        seen = r;
    });
    // The refusal is known without a transfer but is still delivered by the pump, so a callback
    // never runs inside the call to Get.
    EXPECT_FALSE(h.isDone());
    EXPECT_EQ(calls, 0);
    // One pump is enough here, with no waiting loop, as no worker has to finish first.
    EXPECT_EQ(tr::web::PumpCompletions(), 1u);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen.error, tr::web::Error::InvalidUrl);
    EXPECT_TRUE(seen.body.empty());
    // This test has no fixture to do it, so it resets the shared client itself.
    tr::web::Shutdown();
}

} // namespace

// --- In the engine ---

namespace tr::testing {
namespace {

class WebEngine : public EngineTest {
 protected:
  void SetUp() override {
    server.server().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello", "text/plain");
    });
    server.server().Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(m);
      // Holds the request until teardown, or for 5 s at most.
      cv.wait_for(lock, std::chrono::seconds(5), [this] { return release; });
    });
    server.Start();
    EngineTest::SetUp();
  }
  void TearDown() override {
    // The engine goes first, while the handler is still held, so its requests end by cancellation
    // and not by an answer. The flag is then set before Stop, which would otherwise wait for the
    // held handler.
    EngineTest::TearDown();
    {
      std::lock_guard lock(m);
      release = true;
    }
    cv.notify_all();
    server.Stop();
  }
  tr::test::LocalServer server;
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
};

TEST_F(WebEngine, FramesDeliverCompletions) {
  // Without the system the loop below would fail only after its 20 s limit.
  ASSERT_NE(FindSystem<WebSystem>(), nullptr);
  std::string body;
  web::Get(server.url("/hello"), [&](const web::Response& r) { body = r.body; });
  // The loop only runs frames and does not call PumpCompletions, so the body can arrive only if a
  // frame pumps.
  ASSERT_TRUE(tr::test::PumpUntil([this] { Frames(1); }, [&] { return !body.empty(); }));
  EXPECT_EQ(body, "hello");
}

TEST_F(WebEngine, EngineShutdownCancelsRequestsInFlight) {
  bool called = false;
  auto h = web::Get(server.url("/hang"), [&](const web::Response&) { called = true; });
  Frames(2);
  // Destroys the engine while /hang still holds its response. The handle outlives it and can still
  // be read.
  engine.reset();
  EXPECT_TRUE(h.isDone());
  EXPECT_EQ(h.response().error, web::Error::Cancelled);
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace tr::testing

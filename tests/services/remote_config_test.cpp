/*
 * Exercises remote configuration against a loopback server: defaults, fetching, activation, typed
 * reads and live updates by long polling. A fetched document is only staged; reads keep returning
 * the old values until an activation puts it in force. Completions and listeners are driven by
 * Pump, so a test starts an operation, pumps until its effect shows and then compares values,
 * status and log lines. Failure cases first activate a known good document, so that a value
 * leaking from a bad one would be noticed. The last tests restart the services while a request or
 * a parse is still running and check what happens to its completion.
 */
#include "services/services_fixture.h"

#include "engine/services/service_state.h"

#include <atomic>
#include <future>

namespace {

using namespace std::chrono_literals;
using tr::services::DependencyStatus;
using tr::services::TaskResult;
using tr::services::remote_config::ConfigUpdate;
using tr::services::remote_config::FetchStatus;
using tr::services::remote_config::ValueSource;
namespace rc = tr::services::remote_config;

using RemoteConfigTest = tr::test::ServicesTest;

// The game's five tuning values with their starting values.
void SetGameDefaults() {
    // Later tests tell defaults from fetched values by these numbers: 90 for autoAdBrakeInterval
    // means the default is in force, while the documents mostly send 120.
    rc::SetDefaultsAsync({{"isOffline", false},
                          {"skipAdOnMainPlayBtn", false},
                          {"eagleMaxAdsToUnlock", std::int64_t{3}},
                          {"autoAdBrakeInterval", std::int64_t{90}},
                          {"miniAdBreakInterval", std::int64_t{4}}});
}

TEST_F(RemoteConfigTest, DependencyCheckReportsThroughThePump) {
    struct Case {
        std::optional<std::string> url; // nullopt: never configured
        DependencyStatus expected;
    };
    const Case cases[] = {
        {std::nullopt, DependencyStatus::UnavailableMissing},
        {"", DependencyStatus::UnavailableMissing},
        {"file:///etc/passwd", DependencyStatus::UnavailableInvalid},
        {"not a url", DependencyStatus::UnavailableInvalid},
        {server_.configUrl(), DependencyStatus::Available},
    };
    for (const Case& c : cases) {
        // Each case starts from a clean state. The first one depends on it, since it must see
        // services that were never configured.
        tr::services::Reset();
        // An empty address is passed to Configure and still counts as missing, the same as no
        // configuration at all. An address that is present but unusable is reported as invalid
        // instead.
        if (c.url) {
            auto s = BaseSettings();
            s.remoteConfigUrl = *c.url;
            tr::services::Configure(s);
        }
        std::optional<DependencyStatus> got;
        tr::services::CheckAndFixDependenciesAsync([&](DependencyStatus st) { got = st; });
        EXPECT_FALSE(got.has_value()) << "completions run only inside Pump";
        tr::services::Pump();
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.expected) << c.url.value_or("(unconfigured)");
        EXPECT_EQ(tr::services::CurrentDependencyStatus(), c.expected);
    }
}

TEST_F(RemoteConfigTest, UnavailableServicesRunOnDefaults) {
    SetGameDefaults();
    // Configure has not been called. The fetch must still complete, with a fault, so that a caller
    // waiting for it can carry on with the defaults.
    const TaskResult r = Fetch();
    EXPECT_TRUE(r.completed);
    EXPECT_TRUE(r.faulted);
    EXPECT_EQ(rc::LastFetchStatus(), FetchStatus::Failure);
    EXPECT_FALSE(Activate());
    EXPECT_EQ(rc::GetLong("autoAdBrakeInterval"), 90);
    EXPECT_EQ(rc::GetLong("miniAdBreakInterval"), 4);
    EXPECT_EQ(rc::GetValueSource("autoAdBrakeInterval"), ValueSource::Default);
    // A listener may be registered, but nothing is polled.
    rc::AddConfigUpdateListener([](const ConfigUpdate&) {});
    // Repeated pumps give a poll the chance to start; the pending count and the server's counters
    // then show that none did.
    for (int i = 0; i < 20; ++i) tr::services::Pump();
    EXPECT_EQ(tr::web::PendingCount(), 0u);
    EXPECT_EQ(server_.pollCount() + server_.fetchCount(), 0);
}

TEST_F(RemoteConfigTest, FetchedValuesTakeEffectOnlyOnActivation) {
    tr::services::Configure(BaseSettings());
    SetGameDefaults();
    server_.SetDocument({{"autoAdBrakeInterval", 120}, {"isOffline", true}, {"extra", "text"}});
    EXPECT_EQ(rc::LastFetchStatus(), FetchStatus::NoFetchYet);

    std::optional<TaskResult> result;
    // An expiration of zero always goes to the network. The status becomes Pending inside this
    // call, before any Pump.
    rc::FetchAsync(0s, [&](const TaskResult& r) { result = r; });
    EXPECT_EQ(rc::LastFetchStatus(), FetchStatus::Pending);
    ASSERT_TRUE(PumpUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->completed);
    EXPECT_FALSE(result->faulted) << result->error;
    EXPECT_EQ(rc::LastFetchStatus(), FetchStatus::Success);
    EXPECT_EQ(rc::GetLong("autoAdBrakeInterval"), 90) << "not active before activation";

    EXPECT_TRUE(Activate());
    EXPECT_EQ(rc::GetLong("autoAdBrakeInterval"), 120);
    EXPECT_TRUE(rc::GetBoolean("isOffline"));
    EXPECT_EQ(rc::GetString("extra"), "text");
    EXPECT_EQ(rc::GetValueSource("autoAdBrakeInterval"), ValueSource::Remote);
    // Keys the document lacks keep their defaults; unknown keys read as the static values.
    EXPECT_EQ(rc::GetLong("miniAdBreakInterval"), 4);
    EXPECT_EQ(rc::GetValueSource("miniAdBreakInterval"), ValueSource::Default);
    EXPECT_EQ(rc::GetLong("noSuchKey"), 0);
    EXPECT_FALSE(rc::GetBoolean("noSuchKey"));
    EXPECT_EQ(rc::GetValueSource("noSuchKey"), ValueSource::Static);
    // Reading a key that does not exist is not an error and writes no log line.
    EXPECT_TRUE(log_.empty());

    // Nothing new fetched: activation changes nothing.
    EXPECT_FALSE(Activate());
    // A task may be polled instead of given a completion.
    const tr::services::Task activation = rc::ActivateAsync();
    EXPECT_FALSE(activation.isCompleted());
    tr::services::Pump();
    EXPECT_TRUE(activation.isCompleted());
    EXPECT_FALSE(activation.isFaulted());
    // The same document again: activation reports no change.
    ASSERT_FALSE(Fetch().faulted);
    EXPECT_FALSE(Activate());
}

TEST_F(RemoteConfigTest, CacheExpirationSkipsTheNetworkForRecentFetches) {
    tr::services::Configure(BaseSettings());
    // The first fetch goes out despite the long expiration, because nothing has been fetched yet.
    // The second is met by that result, and the zero expiration forces a third, so the server
    // counts 1, 1 and then 2.
    ASSERT_FALSE(Fetch(3600s).faulted);
    EXPECT_EQ(server_.fetchCount(), 1);
    ASSERT_FALSE(Fetch(3600s).faulted);
    EXPECT_EQ(server_.fetchCount(), 1);
    EXPECT_EQ(rc::LastFetchStatus(), FetchStatus::Success);
    ASSERT_FALSE(Fetch(0s).faulted);
    EXPECT_EQ(server_.fetchCount(), 2);
}

TEST_F(RemoteConfigTest, FailedFetchLeavesValuesAsTheyWere) {
    struct Case {
        const char* name;
        // Runs after the good document is active, so it affects only the fetch that is meant to
        // fail.
        std::function<void(tr::test::ConfigServer&)> breakServer;
        double timeout;
        const char* errorPart;
    };
    const Case cases[] = {
        {"server error", [](tr::test::ConfigServer& s) { s.FailNext(1, 500); }, 5, "500"},
        {"not json", [](tr::test::ConfigServer& s) { s.SetRawDocument("{\"autoAdBrakeInterval\": 1"); }, 5, "JSON"},
        {"not an object", [](tr::test::ConfigServer& s) { s.SetRawDocument("[1, 2]"); }, 5, "object"},
        {"timeout", [](tr::test::ConfigServer& s) { s.DelayFetches(true); }, 0.3, "timeout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tr::services::Reset();
        // Set before the good fetch, which has to be answered without delay.
        server_.DelayFetches(false);
        auto settings = BaseSettings();
        settings.fetchTimeoutSeconds = c.timeout;
        tr::services::Configure(settings);
        SetGameDefaults();
        server_.SetDocument({{"autoAdBrakeInterval", 60}});
        // Makes 60 the active value. Everything after this has to leave it alone.
        ASSERT_FALSE(Fetch().faulted);
        ASSERT_TRUE(Activate());
        ASSERT_EQ(rc::GetLong("autoAdBrakeInterval"), 60);

        // A different value is put on the server first, so that in the cases where the document
        // itself stays intact a wrongly accepted fetch would show up as 30.
        server_.SetDocument({{"autoAdBrakeInterval", 30}});
        c.breakServer(server_);
        // Clears earlier messages so that the count below covers this fetch alone.
        log_.clear();
        const TaskResult r = Fetch();
        EXPECT_TRUE(r.completed);
        EXPECT_TRUE(r.faulted);
        // Only a telling part of the message is compared, such as the status code or the word
        // "timeout".
        EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << r.error;
        EXPECT_EQ(rc::LastFetchStatus(), FetchStatus::Failure);
        EXPECT_EQ(rc::Info().lastError, r.error);
        EXPECT_EQ(LogLinesContaining("fetch failed"), 1);
        EXPECT_FALSE(Activate());
        EXPECT_EQ(rc::GetLong("autoAdBrakeInterval"), 60);
        // Releases the request the server still holds after the timeout case, instead of letting
        // it wait out its ten seconds.
        server_.DelayFetches(false);
    }
}

TEST_F(RemoteConfigTest, WrongTypedValuesReadAsTheTypeDefaultWithALogLine) {
    tr::services::Configure(BaseSettings());
    SetGameDefaults();
    // Each value is valid JSON of the wrong kind for its reader: a number in a string, 1 for a
    // boolean, a fraction, numbers beyond the signed 64-bit range, null and an object. Only 120.0
    // is acceptable as an integer, because it has no fractional part.
    server_.SetDocument({{"autoAdBrakeInterval", "120"},
                         {"isOffline", 1},
                         {"eagleMaxAdsToUnlock", 3.5},
                         {"miniAdBreakInterval", 1e30},
                         {"skipAdOnMainPlayBtn", nullptr},
                         {"whole", 120.0},
                         {"huge", 18446744073709551615ull},
                         {"nested", {{"a", 1}}}});
    ASSERT_FALSE(Fetch().faulted);
    ASSERT_TRUE(Activate());
    log_.clear();

    struct LongCase {
        const char* key;
        std::int64_t expected;
        bool logged;
    };
    // A key with a bad remote value reads as 0, not as its registered default. The default applies
    // only when the document lacks the key.
    const LongCase longs[] = {
        {"autoAdBrakeInterval", 0, true}, // a string, not its default 90
        {"eagleMaxAdsToUnlock", 0, true},
        {"miniAdBreakInterval", 0, true},
        {"huge", 0, true},
        {"nested", 0, true},
        {"whole", 120, false},
    };
    for (const LongCase& c : longs) {
        log_.clear();
        EXPECT_EQ(rc::GetLong(c.key), c.expected) << c.key;
        // Searches for the key inside double quotes, so that only a message naming exactly this
        // key is counted.
        EXPECT_EQ(LogLinesContaining(std::string("\"") + c.key + "\""), c.logged ? 1 : 0) << c.key;
    }
    log_.clear();
    EXPECT_FALSE(rc::GetBoolean("isOffline"));
    EXPECT_FALSE(rc::GetBoolean("skipAdOnMainPlayBtn"));
    // Both reads return false, which is also their default, so the two log lines are what proves
    // that the values 1 and null were rejected.
    EXPECT_EQ(LogLinesContaining("is not a boolean"), 2);
    log_.clear();
    // A number is not converted to text: the read gives an empty string and a log line.
    EXPECT_EQ(rc::GetString("whole"), "");
    EXPECT_EQ(LogLinesContaining("is not a string"), 1);
}

TEST_F(RemoteConfigTest, IntegerValuesCoverTheFull64BitRange) {
    tr::services::Configure(BaseSettings());
    // Sent as raw text so that the digits arrive exactly as written. The largest value, 2^63 - 1,
    // would be rounded up to 2^63 if it passed through a double, so this fails if integers are
    // ever read that way.
    server_.SetRawDocument(R"({"max": 9223372036854775807, "min": -9223372036854775808, "neg": -5})");
    ASSERT_FALSE(Fetch().faulted);
    ASSERT_TRUE(Activate());
    EXPECT_EQ(rc::GetLong("max"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(rc::GetLong("min"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(rc::GetLong("neg"), -5);
    EXPECT_DOUBLE_EQ(rc::GetDouble("neg"), -5.0);
    EXPECT_TRUE(log_.empty());
}

TEST_F(RemoteConfigTest, LiveUpdateChangesAutoAdBrakeInterval) {
    tr::services::Configure(BaseSettings());
    SetGameDefaults();
    server_.SetDocument({{"autoAdBrakeInterval", 90}, {"miniAdBreakInterval", 4}});
    ASSERT_FALSE(Fetch().faulted);
    ASSERT_TRUE(Activate());

    // Like the game: on an error-free update, activate and then read the values.
    std::vector<ConfigUpdate> updates;
    // No document in this test uses -1, so any other value means that the activation's completion
    // has run.
    std::int64_t applied = -1;
    rc::AddConfigUpdateListener([&](const ConfigUpdate& u) {
        updates.push_back(u);
        if (u.hasError) return;
        // The value is read inside the completion, because the new document is not yet in force
        // when ActivateAsync returns.
        rc::ActivateAsync([&](const TaskResult&, bool) { applied = rc::GetLong("autoAdBrakeInterval"); });
    });
    // Wait until the poll is held by the server, so the change arrives as a live update.
    ASSERT_TRUE(PumpUntil([&] { return server_.heldPolls() == 1; }));
    EXPECT_EQ(rc::GetLong("autoAdBrakeInterval"), 90);

    server_.SetDocument({{"autoAdBrakeInterval", 120}, {"miniAdBreakInterval", 4}});
    ASSERT_TRUE(PumpUntil([&] { return applied != -1; }));
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_FALSE(updates[0].hasError);
    // miniAdBreakInterval was sent again with the same 4, so it is not reported. Only keys whose
    // value differs are listed.
    EXPECT_EQ(updates[0].updatedKeys, std::vector<std::string>{"autoAdBrakeInterval"});
    EXPECT_EQ(applied, 120);
    EXPECT_EQ(rc::GetLong("autoAdBrakeInterval"), 120);
    EXPECT_EQ(server_.fetchCount(), 1) << "the update carried the document";

    // Listening goes on: a second change arrives too.
    server_.SetDocument({{"autoAdBrakeInterval", 45}});
    ASSERT_TRUE(PumpUntil([&] { return applied == 45; }));
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[1].updatedKeys, (std::vector<std::string>{"autoAdBrakeInterval", "miniAdBreakInterval"}));
}

TEST_F(RemoteConfigTest, PollErrorsReachTheListenerWithTheErrorFlagAndPollingRecovers) {
    tr::services::Configure(BaseSettings());
    server_.SetDocument({{"autoAdBrakeInterval", 90}});
    ASSERT_FALSE(Fetch().faulted);
    ASSERT_TRUE(Activate());

    // Set after the good fetch and before a listener exists, so both failures fall on polls. Each
    // failed poll is expected to give one error update.
    server_.FailNext(2, 503);
    std::vector<ConfigUpdate> updates;
    rc::AddConfigUpdateListener([&](const ConfigUpdate& u) { updates.push_back(u); });
    ASSERT_TRUE(PumpUntil([&] { return updates.size() == 2; }));
    for (const ConfigUpdate& u : updates) {
        EXPECT_TRUE(u.hasError);
        EXPECT_TRUE(u.updatedKeys.empty());
        EXPECT_NE(u.error.find("503"), std::string::npos) << u.error;
    }
    // A held poll shows that polling resumed by itself after the errors. Only then is the document
    // changed, so that the third update is an ordinary one.
    ASSERT_TRUE(PumpUntil([&] { return server_.heldPolls() == 1; }));
    server_.SetDocument({{"autoAdBrakeInterval", 120}});
    ASSERT_TRUE(PumpUntil([&] { return updates.size() == 3; }));
    EXPECT_FALSE(updates[2].hasError);
    EXPECT_EQ(updates[2].updatedKeys, std::vector<std::string>{"autoAdBrakeInterval"});
    // The error updates changed nothing.
    EXPECT_EQ(rc::GetLong("autoAdBrakeInterval"), 90);
    // The update only staged the document: the value was still 90 just above, and this activation
    // brings in 120.
    EXPECT_TRUE(Activate());
    EXPECT_EQ(rc::GetLong("autoAdBrakeInterval"), 120);
}

TEST_F(RemoteConfigTest, RemovedListenerHearsNothingMore) {
    tr::services::Configure(BaseSettings());
    ASSERT_FALSE(Fetch().faulted);
    int first = 0, second = 0;
    rc::ListenerId a = rc::AddConfigUpdateListener([&](const ConfigUpdate&) { ++first; });
    rc::ListenerId b = rc::AddConfigUpdateListener([&](const ConfigUpdate&) { ++second; });
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    // The removal happens while a poll is already held, so the poll has to go on for the remaining
    // listener while the removed one stays silent.
    ASSERT_TRUE(PumpUntil([&] { return server_.heldPolls() == 1; }));
    rc::RemoveConfigUpdateListener(a);
    server_.SetDocument({{"k", 1}});
    // Waiting for the second listener proves that the update was delivered, which gives the zero
    // count of the first one its meaning.
    ASSERT_TRUE(PumpUntil([&] { return second == 1; }));
    EXPECT_EQ(first, 0);
}

// Documents a hostile or broken server may send: each fails the fetch (or
// the live update) with a clear error and leaves the values as they were.
TEST_F(RemoteConfigTest, HostileDocumentsFailWithAClearErrorAndChangeNothing) {
    struct Case {
        const char* name;
        std::string body;
        const char* error;
    };
    // The document object itself counts as a level, so eight arrays inside it make nine, one more
    // than allowed. In the overflow message, column 25 is where the number starts: the brace, the
    // 21 characters of the quoted key, the colon and the space fill the first 24.
    const Case cases[] = {
        // ~300 KB, under the size cap; copying or comparing it would overflow the stack.
        {"object nested 150000 deep", [] {
             std::string s;
             for (int i = 0; i < 150000; ++i) s += "{\"a\":";
             s += "1";
             s.append(150000, '}');
             return s;
         }(), "remote configuration is not valid JSON (nested deeper than 8 levels)"},
        {"value nested 9 deep", R"({"autoAdBrakeInterval": [[[[[[[[1]]]]]]]]})",
         "remote configuration is not valid JSON (nested deeper than 8 levels)"},
        {"number beyond a double", R"({"autoAdBrakeInterval": 1e400})",
         "remote configuration is not valid JSON (1:25: number overflow parsing '1e400')"},
        {"not an object", "[1, 2]", "remote configuration is not a JSON object"},
    };
    tr::services::Configure(BaseSettings());
    SetGameDefaults();
    // A known good value is activated once, before the loop. Every case has to leave this 120 in
    // place, so the cases need no reset between them.
    server_.SetDocument({{"autoAdBrakeInterval", 120}});
    ASSERT_FALSE(Fetch().faulted);
    ASSERT_TRUE(Activate());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.SetRawDocument(c.body);
        const TaskResult r = Fetch();
        EXPECT_TRUE(r.faulted);
        // The full text is compared, so a change in the wording of these messages, including those
        // from the JSON library, has to be made here as well.
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(rc::Info().lastError, c.error);
        EXPECT_FALSE(Activate());
        EXPECT_EQ(rc::GetLong("autoAdBrakeInterval"), 120);
    }
    // A value nested a few levels is fine.
    server_.SetRawDocument(R"({"autoAdBrakeInterval": 45, "layout": {"a": [[1, 2], {"b": [3]}]}})");
    // The deepest point is the array around 3: the document, "layout", "a", the object holding "b"
    // and that array make five levels, within the limit of eight.
    ASSERT_FALSE(Fetch().faulted);
    EXPECT_TRUE(Activate());
    EXPECT_EQ(rc::GetLong("autoAdBrakeInterval"), 45);
}

TEST_F(RemoteConfigTest, ALiveUpdateNestedTooDeepReachesTheListenerAsAnError) {
    tr::services::Configure(BaseSettings());
    server_.SetDocument({{"autoAdBrakeInterval", 90}});
    ASSERT_FALSE(Fetch().faulted);
    ASSERT_TRUE(Activate());
    std::vector<ConfigUpdate> updates;
    rc::AddConfigUpdateListener([&](const ConfigUpdate& u) { updates.push_back(u); });
    // With the poll held, the bad document arrives through the live update path and not through a
    // fetch.
    ASSERT_TRUE(PumpUntil([&] { return server_.heldPolls() == 1; }));
    std::string deep;
    for (int i = 0; i < 150000; ++i) deep += "[";
    deep.append(150000, ']');
    // Joined as text, so the test never has to build a JSON value of this depth itself.
    server_.SetRawDocument(R"({"autoAdBrakeInterval": )" + deep + "}");
    // Waits for at least one update rather than exactly one, since polling goes on and may report
    // the same bad document again.
    ASSERT_TRUE(PumpUntil([&] { return !updates.empty(); }));
    EXPECT_TRUE(updates[0].hasError);
    EXPECT_EQ(updates[0].error, "remote configuration is not valid JSON (nested deeper than 8 levels)");
    EXPECT_FALSE(Activate());
    EXPECT_EQ(rc::GetLong("autoAdBrakeInterval"), 90);
}

TEST_F(RemoteConfigTest, AFlatDocumentNearTheSizeCapIsRead) {
    tr::services::Configure(BaseSettings());
    nlohmann::json big = nlohmann::json::object();
    // Makes the document wide instead of deep: 30,000 of the entries take 17 characters each, as
    // in "key12345":12345 with its comma, and the whole comes to about 658,000 characters. The
    // nesting limit must not be triggered by size alone.
    for (int i = 0; i < 40000; ++i) big["key" + std::to_string(i)] = i;
    big["autoAdBrakeInterval"] = 77;
    server_.SetDocument(big);
    ASSERT_FALSE(Fetch().faulted);
    ASSERT_TRUE(Activate());
    EXPECT_EQ(rc::GetLong("autoAdBrakeInterval"), 77);
}

TEST_F(RemoteConfigTest, ResetDropsPendingCompletions) {
    tr::services::Configure(BaseSettings());
    server_.DelayFetches(true);
    bool called = false;
    rc::FetchAsync(0s, [&](const TaskResult&) { called = true; });
    // Reset is called while the server is still holding back its answer, so the fetch cannot have
    // finished.
    tr::services::Reset();
    server_.DelayFetches(false);
    // Waits until no web request is pending, so that a late answer has had its chance to arrive.
    // The extra Pump would then run a completion that had wrongly survived.
    ASSERT_TRUE(PumpUntil([] { return tr::web::PendingCount() == 0; }));
    tr::services::Pump();
    EXPECT_FALSE(called);
    EXPECT_EQ(rc::LastFetchStatus(), FetchStatus::NoFetchYet);
}

TEST_F(RemoteConfigTest, ReconfiguringCancelsAFetchInFlight) {
    tr::services::Configure(BaseSettings());
    server_.DelayFetches(true);
    std::optional<TaskResult> result;
    const tr::services::Task task = rc::FetchAsync(0s, [&](const TaskResult& r) { result = r; });
    // Configuring again cancels the fetch, but its completion still waits for the next Pump.
    // Unlike Reset, it does not drop the completion.
    tr::services::Configure(BaseSettings());
    EXPECT_FALSE(task.isCompleted());
    tr::services::Pump();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(task.isCompleted());
    EXPECT_TRUE(task.isFaulted());
    // This tells a cancelled fetch from a failed one: both are faulted, but a failed fetch is also
    // completed.
    EXPECT_FALSE(result->completed);
    EXPECT_TRUE(result->faulted);
    EXPECT_EQ(rc::LastFetchStatus(), FetchStatus::Failure);
    // Lets the held request go, so the server does not keep it for the rest of its wait.
    server_.DelayFetches(false);
}

// A response still being parsed when the services are configured again or
// reset: the call returns at once (the parse finishes on its own thread) and
// the old document never lands, whenever the parse ends.
TEST_F(RemoteConfigTest, RestartingDoesNotWaitForAParseInFlightAndDropsItsResult) {
    struct Case {
        const char* name;
        bool reset; // Reset then Configure, else Configure again
    };
    for (const Case& c : {Case{"configure again", false}, Case{"reset", true}}) {
        SCOPED_TRACE(c.name);
        tr::services::Configure(BaseSettings());
        SetGameDefaults();
        server_.SetDocument({{"autoAdBrakeInterval", 120}});

        std::promise<void> open;
        std::shared_future<void> gate = open.get_future().share();
        // Shared ownership, because the hook runs on the parse thread and may still use these
        // flags after a failed assertion has ended the test.
        auto entered = std::make_shared<std::atomic<bool>>(false);
        auto gaveUp = std::make_shared<std::atomic<bool>>(false);
        // The hook holds the parse at a known point. It first signals that the parse has begun and
        // then blocks until the test opens the gate.
        tr::services::detail::SetParseHookForTesting([gate, entered, gaveUp] {
            *entered = true;
            // Long enough for any machine; a caller that waits for the parse
            // gets back only after this runs out.
            if (gate.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) *gaveUp = true;
        });
        std::optional<TaskResult> result;
        rc::FetchAsync(0s, [&](const TaskResult& r) { result = r; });
        // Only when the parse thread is inside the hook does the restart below really meet a parse
        // in flight.
        ASSERT_TRUE(PumpUntil([&] { return entered->load(); }));
        // Removes the hook for later parses; the one already inside it stays blocked at the gate.
        tr::services::detail::SetParseHookForTesting({});

        if (c.reset) tr::services::Reset();
        tr::services::Configure(BaseSettings());
        EXPECT_FALSE(gaveUp->load()) << "the call waited for the parse";
        // The old parse is still running after the restart, which shows directly that the call did
        // not wait for it.
        EXPECT_EQ(tr::services::detail::ParsesInFlight(), 1u);

        // Lets the old parse finish only now, after the new configuration is in place, so its
        // result arrives as late as possible.
        open.set_value();
        ASSERT_TRUE(PumpUntil([] { return tr::services::detail::ParsesInFlight() == 0; }));
        // Once the parse has ended, a few more pumps would deliver a result that had wrongly been
        // kept.
        for (int i = 0; i < 5; ++i) tr::services::Pump();
        if (c.reset) {
            EXPECT_FALSE(result.has_value()) << "a reset drops the fetch's completion";
            EXPECT_EQ(rc::LastFetchStatus(), FetchStatus::NoFetchYet);
        } else {
            ASSERT_TRUE(result.has_value());
            EXPECT_TRUE(result->faulted);
            EXPECT_EQ(result->error, "cancelled");
            EXPECT_EQ(rc::LastFetchStatus(), FetchStatus::Failure);
        }
        EXPECT_FALSE(Activate()) << "nothing was fetched";
        // Rules out only the value of the old document, whichever default is in force: in the
        // reset case the defaults are not registered again.
        EXPECT_NE(rc::GetLong("autoAdBrakeInterval"), 120);
        // Gives the next case a fresh start, without the configuration or state of this one.
        tr::services::Reset();
    }
}

} // namespace

/*
 * Exercises the analytics event path: a logged event goes to a local file with one JSON object per
 * line and, when an upload address is configured, also into a queue that is posted in batches. A
 * test usually configures the services, logs events, and then compares the log file, the queue
 * count, the captured messages and the requests recorded by the loopback server. Uploads move
 * forward through Pump, so tests that need a network result loop in PumpUntil. The upload settings
 * have to be passed to Configure before the events are logged, because that is what decides
 * whether they are queued.
 */
#include "services/services_fixture.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <fstream>

namespace {

namespace analytics = tr::services::analytics;
using nlohmann::json;

class AnalyticsTest : public tr::test::ServicesTest {
protected:
    // Parses without exceptions, so a broken line becomes a test failure that shows the line
    // instead of ending the test. The discarded value is still added, which keeps the size equal
    // to the number of lines. If the file does not exist, getline fails at once and the result is
    // empty.
    std::vector<json> LogFileLines() {
        std::vector<json> lines;
        std::ifstream in(analytics::EventLogPath());
        std::string line;
        while (std::getline(in, line)) {
            json j = json::parse(line, nullptr, false);
            EXPECT_FALSE(j.is_discarded()) << line;
            lines.push_back(j);
        }
        return lines;
    }

    // "YYYY-MM-DDTHH:MM:SS.mmmZ"
    static bool IsIsoUtcMillis(const std::string& t) {
        // In the shape, 'd' stands for one digit and every other character must match exactly, 24
        // characters in all. Only the form is checked: month 99 would pass, while a time without
        // milliseconds fails on its length.
        const std::string shape = "dddd-dd-ddTdd:dd:dd.dddZ";
        if (t.size() != shape.size()) return false;
        for (std::size_t i = 0; i < t.size(); ++i) {
            // The cast is needed because isdigit has undefined behaviour for negative values,
            // which a plain char above 127 can be.
            if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(t[i])) : t[i] != shape[i]) return false;
        }
        return true;
    }

    // Uses at(), which throws if an entry has no "event" key, so a malformed upload fails the test
    // rather than giving an empty name.
    static std::vector<std::string> EventNames(const json& array) {
        std::vector<std::string> names;
        for (const auto& e : array) names.push_back(e.at("event").get<std::string>());
        return names;
    }

    // The interval of one hour never runs out during a test, so only a full batch or an explicit
    // flush can start an upload. Tests that want the timer to fire override it.
    tr::services::Settings UploadSettings(std::size_t batch) {
        auto s = BaseSettings();
        s.analyticsUploadUrl = server_.uploadUrl();
        s.uploadBatchSize = batch;
        s.uploadIntervalSeconds = 3600;
        return s;
    }
};

TEST_F(AnalyticsTest, EachEventIsOneJsonLineWithATime) {
    tr::services::Configure(BaseSettings());
    EXPECT_EQ(analytics::EventLogPath(), dataFolder_ / "analytics_events.jsonl");
    analytics::LogEvent("most_played_vehicle_03");
    analytics::LogEvent("level_complete");
    // The quotes and the line break must be escaped in the JSON. A raw line break would split this
    // event over two lines and upset the count of four below.
    analytics::LogEvent("most_selected_location_Old \"Mill\"\n");
    analytics::LogEvent(std::string("bad_utf8_\xff\xfe"));

    const auto lines = LogFileLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].at("event"), "most_played_vehicle_03");
    EXPECT_EQ(lines[1].at("event"), "level_complete");
    EXPECT_EQ(lines[2].at("event"), "most_selected_location_Old \"Mill\"\n");
    // rfind with position 0 is a prefix test. What the two invalid bytes turn into is left open;
    // the event only has to arrive as a parsable line.
    EXPECT_EQ(lines[3].at("event").get<std::string>().rfind("bad_utf8_", 0), 0u);
    for (const auto& l : lines) {
        EXPECT_EQ(l.size(), 2u);
        EXPECT_TRUE(IsIsoUtcMillis(l.at("time").get<std::string>())) << l.dump();
    }
    // Without an upload address nothing is queued.
    EXPECT_EQ(analytics::QueuedEventCount(), 0u);
}

TEST_F(AnalyticsTest, NothingIsLoggedWhenCollectionIsOffOrTheNameIsEmpty) {
    tr::services::Configure(BaseSettings());
    EXPECT_TRUE(analytics::IsAnalyticsCollectionEnabled());
    analytics::SetAnalyticsCollectionEnabled(false);
    analytics::LogEvent("level_failed");
    EXPECT_FALSE(std::filesystem::exists(analytics::EventLogPath()));
    // Collection is switched on again before the empty name is logged, so the name is the only
    // reason left for refusing the event.
    analytics::SetAnalyticsCollectionEnabled(true);
    analytics::LogEvent("");
    EXPECT_EQ(LogLinesContaining("empty name"), 1);
    EXPECT_FALSE(std::filesystem::exists(analytics::EventLogPath()));
    analytics::LogEvent("level_failed");
    EXPECT_EQ(LogFileLines().size(), 1u);
}

TEST_F(AnalyticsTest, UnwritableLogIsReportedAndUploadStillQueues) {
    auto s = UploadSettings(10);
    // The data folder is a file, so the log cannot be created inside it.
    std::filesystem::create_directories(dataFolder_.parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete before
    // Configure sees the path.
    std::ofstream(dataFolder_.string()) << "not a folder";
    tr::services::Configure(s);
    analytics::LogEvent("level_complete");
    EXPECT_EQ(LogLinesContaining("could not write the event log"), 1);
    EXPECT_EQ(analytics::QueuedEventCount(), 1u);
    std::filesystem::remove(dataFolder_);
}

TEST_F(AnalyticsTest, FullBatchIsPostedAsAJsonArray) {
    tr::services::Configure(UploadSettings(3));
    analytics::LogEvent("a");
    analytics::LogEvent("b");
    // Several pumps give an upload that starts too early the chance to show itself.
    for (int i = 0; i < 5; ++i) tr::services::Pump();
    EXPECT_TRUE(server_.uploads().empty()) << "a partial batch waits";
    analytics::LogEvent("c");
    ASSERT_TRUE(PumpUntil([&] { return analytics::QueuedEventCount() == 0; }));
    const auto uploads = server_.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(server_.uploadContentTypes()[0], "application/json");
    const json batch = json::parse(uploads[0]);
    ASSERT_TRUE(batch.is_array());
    EXPECT_EQ(EventNames(batch), (std::vector<std::string>{"a", "b", "c"}));
    // The upload carries the same objects as the local log.
    const auto lines = LogFileLines();
    ASSERT_EQ(lines.size(), 3u);
    // JSON objects are compared by value, so the order of keys and the spacing in the two texts do
    // not matter.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(batch[i], lines[i]);
}

TEST_F(AnalyticsTest, PartialBatchGoesAfterTheIntervalOrOnFlush) {
    auto s = UploadSettings(10);
    // With a zero interval a single event is due at once, although the batch of 10 is far from
    // full.
    s.uploadIntervalSeconds = 0;
    tr::services::Configure(s);
    analytics::LogEvent("a");
    ASSERT_TRUE(PumpUntil([&] { return analytics::QueuedEventCount() == 0; }));
    EXPECT_EQ(server_.uploads().size(), 1u);

    // Going back to the one-hour interval makes the flush the only thing that can send "b". The
    // server still holds the earlier upload, so the new one is at index 1.
    tr::services::Configure(UploadSettings(10));
    analytics::LogEvent("b");
    analytics::FlushUploads();
    ASSERT_TRUE(PumpUntil([&] { return server_.uploads().size() == 2; }));
    EXPECT_EQ(EventNames(json::parse(server_.uploads()[1])), std::vector<std::string>{"b"});
}

TEST_F(AnalyticsTest, FailedUploadIsRetriedUntilItSucceeds) {
    tr::services::Configure(UploadSettings(2));
    server_.FailUploads(2);
    analytics::LogEvent("a");
    analytics::LogEvent("b");
    ASSERT_TRUE(PumpUntil([&] { return analytics::QueuedEventCount() == 0; }));
    const auto uploads = server_.uploads();
    // Two failures and one success make three requests, each carrying the same two events, and one
    // "retrying" line for each failure.
    ASSERT_EQ(uploads.size(), 3u);
    for (const auto& u : uploads) EXPECT_EQ(EventNames(json::parse(u)), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(LogLinesContaining("retrying"), 2);
}

TEST_F(AnalyticsTest, EventsLoggedDuringAnUploadGoInTheNextBatch) {
    tr::services::Configure(UploadSettings(2));
    server_.FailUploads(1);
    analytics::LogEvent("a");
    analytics::LogEvent("b");
    tr::services::Pump(); // first batch on the wire
    analytics::LogEvent("c");
    analytics::LogEvent("d");
    ASSERT_TRUE(PumpUntil([&] { return analytics::QueuedEventCount() == 0; }));
    const auto uploads = server_.uploads();
    // The first request, with a and b, fails while c and d join the queue. The retry must repeat
    // exactly a and b, even though four events are waiting by then, and c and d follow in a third
    // request.
    ASSERT_EQ(uploads.size(), 3u);
    EXPECT_EQ(EventNames(json::parse(uploads[0])), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(EventNames(json::parse(uploads[1])), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(EventNames(json::parse(uploads[2])), (std::vector<std::string>{"c", "d"}));
}

TEST_F(AnalyticsTest, RefusedBatchIsDroppedNotRetried) {
    tr::services::Configure(UploadSettings(1));
    server_.SetUploadStatus(400);
    analytics::LogEvent("a");
    ASSERT_TRUE(PumpUntil([&] { return analytics::QueuedEventCount() == 0; }));
    // Extra pumps after the queue is empty would bring out an unwanted retry. A 400 is final,
    // unlike the 503 used in the retry tests.
    for (int i = 0; i < 10; ++i) tr::services::Pump();
    EXPECT_EQ(server_.uploads().size(), 1u);
    EXPECT_EQ(LogLinesContaining("refused"), 1);
}

TEST_F(AnalyticsTest, QueueIsBoundedAndKeepsTheNewestEvents) {
    auto s = UploadSettings(10);
    // The limit is below the batch size of 10, so the queue can never fill a batch and the flush
    // is needed. Of five events, e4 pushes out e1 and e5 pushes out e2, which gives the two "queue
    // full" lines.
    s.maxQueuedEvents = 3;
    tr::services::Configure(s);
    for (const char* e : {"e1", "e2", "e3", "e4", "e5"}) analytics::LogEvent(e);
    EXPECT_EQ(analytics::QueuedEventCount(), 3u);
    EXPECT_EQ(LogLinesContaining("queue full"), 2);
    EXPECT_EQ(LogFileLines().size(), 5u) << "the local log keeps everything";
    analytics::FlushUploads();
    ASSERT_TRUE(PumpUntil([&] { return analytics::QueuedEventCount() == 0; }));
    ASSERT_EQ(server_.uploads().size(), 1u);
    EXPECT_EQ(EventNames(json::parse(server_.uploads()[0])), (std::vector<std::string>{"e3", "e4", "e5"}));
}

TEST_F(AnalyticsTest, UploadAddressOtherThanHttpKeepsEventsLocal) {
    // With a batch size of 1 an accepted address would queue and send the event straight away. The
    // refusal is logged by Configure, before any event exists.
    auto s = UploadSettings(1);
    s.analyticsUploadUrl = "file:///tmp/events";
    tr::services::Configure(s);
    EXPECT_EQ(LogLinesContaining("analytics upload address"), 1);
    analytics::LogEvent("level_complete");
    EXPECT_EQ(analytics::QueuedEventCount(), 0u);
    EXPECT_EQ(LogFileLines().size(), 1u);
}

TEST_F(AnalyticsTest, UnconfiguredServicesLogNothing) {
    // Configure is not called here, so there is no data folder to write to and the log path stays
    // empty.
    analytics::LogEvent("level_complete");
    EXPECT_TRUE(analytics::EventLogPath().empty());
    EXPECT_EQ(analytics::QueuedEventCount(), 0u);
}

} // namespace

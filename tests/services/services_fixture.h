/*
 * Gives each services test a clean start: services reset, an empty data folder, log lines captured
 * and a local config server to talk to. Tests take BaseSettings, adjust and apply them, then use
 * the helpers, which start an asynchronous call and pump until its completion has run.
 */
#pragma once

#include "platform/services.h"
#include "platform/web.h"

#include "services/config_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tr::test {

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        tr::services::Reset();
        // The sink holds this fixture's address, so TearDown has to replace it before the fixture
        // dies. The view is copied into a string because it need not outlive the call.
        tr::services::SetLogSink([this](std::string_view line) { log_.emplace_back(line); });
        dataFolder_ = std::filesystem::path(::testing::TempDir()) /
                      ("tr_services_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dataFolder_);
    }

    void TearDown() override {
        // The services stop before the web layer, and both before the server they talk to. The
        // sink is cleared after them, so lines logged on the way down still have a place to go.
        tr::services::Reset();
        tr::web::Shutdown();
        server_.Stop();
        tr::services::SetLogSink({});
        std::filesystem::remove_all(dataFolder_);
    }

    tr::services::Settings BaseSettings() const {
        tr::services::Settings s;
        s.remoteConfigUrl = server_.configUrl();
        s.dataFolder = dataFolder_;
        // Waits are short and retries take hundredths of a second, so a failing path repeats
        // within one pumped wait.
        s.fetchTimeoutSeconds = 5;
        s.realtimeWaitSeconds = 5;
        s.realtimeMinIntervalSeconds = 0.01;
        s.realtimeRetrySeconds = 0.02;
        s.uploadRetrySeconds = 0.02;
        return s;
    }

    template <typename Done>
    bool PumpUntil(Done done) {
        // The qualified name is required: inside the class a plain PumpUntil finds this member,
        // not the free function.
        return tr::test::PumpUntil([] { tr::services::Pump(); }, done);
    }

    // Runs one fetch and returns its result.
    tr::services::TaskResult Fetch(std::chrono::seconds cache = std::chrono::seconds(0)) {
        std::optional<tr::services::TaskResult> result;
        const tr::services::Task task =
            tr::services::remote_config::FetchAsync(cache, [&](const tr::services::TaskResult& r) { result = r; });
        EXPECT_FALSE(task.isCompleted()) << "completions run only inside Pump";
        EXPECT_TRUE(PumpUntil([&] { return result.has_value(); }));
        // The task reads the same outcome as the completion.
        EXPECT_TRUE(task.isCompleted());
        // A timed-out wait leaves result empty and EXPECT carries on, hence the guards here and
        // below.
        EXPECT_EQ(task.isFaulted(), result && result->faulted);
        EXPECT_EQ(task.result().error, result ? result->error : "");
        return result.value_or(tr::services::TaskResult{false, true, "no completion"});
    }

    // Runs one activation and returns whether it changed anything.
    bool Activate() {
        // Empty means no completion yet, which a plain bool could not tell from "nothing changed".
        std::optional<bool> changed;
        tr::services::remote_config::ActivateAsync(
            [&](const tr::services::TaskResult&, bool c) { changed = c; });
        EXPECT_TRUE(PumpUntil([&] { return changed.has_value(); }));
        return changed.value_or(false);
    }

    int LogLinesContaining(std::string_view text) const {
        // Counts lines, not occurrences: a line holding the text twice adds one.
        return static_cast<int>(std::count_if(log_.begin(), log_.end(), [&](const std::string& l) {
            return l.find(text) != std::string::npos;
        }));
    }

    ConfigServer server_;
    std::vector<std::string> log_;
    std::filesystem::path dataFolder_;
};

} // namespace tr::test

#pragma once
// A data root on disk, the channel commands behind the real dispatcher with their events recorded,
// and HTTPS stand-ins for the three platforms' picture lookups.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/service_urls.h"
#include "live_monitor/commands.h"
#include "live_monitor/live_monitor_state.h"
#include "support/command_expect.h"
#include "support/command_harness.h"
#include "support/polling.h"
#include "support/stub_server.h"
#include "support/temp_dir.h"
#include "support/test_tls.h"

namespace qv::live_monitor {

class LiveMonitorTest : public ::testing::Test {
  protected:
    LiveMonitorTest() : LiveMonitorTest(live_monitor_commands()) {}
    // The channel commands beside other rows (the monitor's tests add the recording commands).
    explicit LiveMonitorTest(std::vector<CommandDef> rows) : harness(std::move(rows)) {
        const std::string overrides = R"({"twitch-gql":")" + gql.base_url() + R"(","youtube-web":")" +
                                      youtube.base_url() + R"(","kick-api":")" + kick.base_url() + R"("})";
        apply_service_url_overrides(overrides.c_str());
        harness.states.emplace<LiveMonitorState>().load();
    }

    std::filesystem::path root() const { return home / "data" / "QuorVantoSoftware"; }
    std::filesystem::path store_path() const { return root() / "live_monitor.json"; }
    std::string store_text() const { return testing::read_test_file(store_path()); }
    LiveMonitorState& monitor() { return harness.states.get<LiveMonitorState>(); }
    std::vector<MonitoredChannel> channels() { return monitor().channel_copies(); }

    Json call(const std::string& name, Json payload = Json::object()) {
        return qv::testing::expect_answer(harness, name, std::move(payload));
    }
    std::string refusal(const std::string& name, Json payload) {
        return qv::testing::expect_refusal(harness, name, std::move(payload));
    }

    // Adds a channel and waits until its picture lookup has been announced, so no lookup outlives the
    // test and every event of the add is counted.
    Json add(const std::string& platform, const std::string& input, Json extra = Json::object()) {
        Json payload = {{"platform", platform},
                        {"input", input},
                        {"recordChat", false},
                        {"clipCommands", true},
                        {"markCommands", true}};
        for (auto& [key, value] : extra.items()) payload[key] = value;
        const auto events_before = changed_events().size();
        Json added = call("add_monitored_channel", payload);
        if (added.is_object()) {
            EXPECT_TRUE(testing::wait_until([&] { return changed_events().size() >= events_before + 2; }));
        }
        return added;
    }

    // Every "live-monitor://changed" payload so far, in order (the harness's queue is drained).
    std::vector<Json> changed_events() {
        for (auto& [name, payload] : harness.take_events()) {
            EXPECT_EQ(name, kLiveMonitorChangedEvent);
            m_changed.push_back(std::move(payload));
        }
        return m_changed;
    }

    testing::TempDir home;
    testing::ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    testing::TrustedTestCa trust;
    testing::StubServer gql{trust.server_identity()};
    testing::StubServer youtube{trust.server_identity()};
    testing::StubServer kick{trust.server_identity()};
    testing::CommandHarness harness{live_monitor_commands()};

  private:
    std::vector<Json> m_changed;
};

}  // namespace qv::live_monitor

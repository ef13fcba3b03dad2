#pragma once
// The live monitor running for real on a stepped task clock, beside the channel and recording commands
// behind the real dispatcher: a stand-in yt-dlp in the tools folder answers each channel address from a
// table and, asked to record ("-o -"), copies a loopback live stream to its standard output.
#include <sys/mount.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>

#include "activity/activity_state.h"
#include "library/folders.h"
#include "library/library_state.h"
#include "library/operations.h"
#include "live_monitor/live_monitor_fixture.h"
#include "live_monitor/monitor_loop.h"
#include "recording/mod.h"
#include "runtime/task.h"
#include "support/manual_clock.h"
#include "support/media_clips.h"

namespace qv::live_monitor {

namespace fs = std::filesystem;

// Each probe appends its address to "probed" and leaves its arguments in "probe_args"; "answers" holds
// one "address answer" line per channel.
constexpr const char* kYtdlpStandIn = R"sh(#!/bin/sh
dir=$(dirname "$0")
for a; do last=$a; done
for a; do
  if [ "$a" = "-o" ]; then
    exec /usr/bin/ffmpeg -hide_banner -loglevel error -nostdin -i "$(cat "$dir/live_source")" -c copy -f mpegts -
  fi
done
printf '%s\n' "$last" >> "$dir/probed"
printf '%s\n' "$@" > "$dir/probe_args"
answer=$(awk -v u="$last" '$1 == u { print $2 }' "$dir/answers")
case "$answer" in
  live) exit 0 ;;
  chatty) head -c 1048576 /dev/zero; head -c 1048576 /dev/zero >&2; exit 0 ;;
  hang) echo $$ > "$dir/hang.pid"; sleep 600; exit 0 ;;
  gate) : > "$dir/gate.entered"; while [ ! -e "$dir/gate.open" ]; do sleep 0.05; done; exit 1 ;;
  *) exit 1 ;;
esac
)sh";

// 5 March 2025, 09:07 local time.
inline std::chrono::system_clock::time_point evening_show_start() {
    std::tm local{};
    local.tm_year = 2025 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = 9;
    local.tm_min = 7;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

class MonitorTest : public LiveMonitorTest {
  protected:
    MonitorTest() : LiveMonitorTest(command_rows()) {
        harness.states.emplace<LibraryState>();
        harness.states.emplace<FoldersState>();
        harness.states.emplace<ActivityState>();
        schedule.clock = &clock;
        schedule.probe_limit = std::chrono::seconds(3);
        schedule.wall_clock = [this] { return std::chrono::system_clock::time_point(wall_now.load()); };
        wall_now = evening_show_start().time_since_epoch();
    }
    ~MonitorTest() override {
        if (m_monitor.joinable()) {
            m_monitor.request_stop();
            m_monitor.join();
        }
        // Recordings still running are stopped and waited for; their tasks' last steps settle after.
        if (!m_recorded) return;
        library::kill_all_recordings(library());
        testing::wait_until([&] { return processing_recordings().empty(); }, std::chrono::seconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }

    static std::vector<CommandDef> command_rows() {
        auto rows = live_monitor_commands();
        for (auto& row : recording::recording_commands()) rows.push_back(std::move(row));
        return rows;
    }

    fs::path tools() const { return root() / "tools"; }
    fs::path content() const { return root() / "content"; }
    LibraryState& library() { return harness.states.get<LibraryState>(); }

    // ffmpeg and the stand-in yt-dlp; every address answers "offline" until told otherwise.
    void install_tools() {
        testing::link_system_ffmpeg(tools());
        testing::write_test_file(tools() / "yt-dlp", kYtdlpStandIn);
        fs::permissions(tools() / "yt-dlp", fs::perms(0755));
        testing::write_test_file(tools() / "answers", "");
    }
    void answer(const std::string& url, const std::string& word) {
        m_answers[url] = word;
        std::string table;
        for (const auto& [address, reply] : m_answers) table += address + " " + reply + "\n";
        testing::write_test_file(tools() / "answers.new", table);
        fs::rename(tools() / "answers.new", tools() / "answers");
    }
    void record_from(const std::string& live_url) {
        testing::write_test_file(tools() / "live_source", live_url);
        m_recorded = true;
    }
    std::vector<std::string> probed() {
        std::vector<std::string> lines;
        std::ifstream in(tools() / "probed");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // A Twitch channel whose picture is fresh, so no lookup runs unless a test wants one.
    MonitoredChannel channel(const std::string& id, const std::string& handle, bool enabled = true) {
        MonitoredChannel made;
        made.id = id;
        made.platform = ChannelPlatform::Twitch;
        made.handle = handle;
        made.url = channel_page_url(ChannelPlatform::Twitch, handle);
        made.label = handle;
        made.enabled = enabled;
        made.avatar_checked_at = now_seconds();
        return made;
    }
    void set_channels(std::vector<MonitoredChannel> list) {
        std::lock_guard lock(monitor().channels->mutex);
        monitor().channels->channels = std::move(list);
    }
    MonitoredChannel listed(const std::string& id) {
        for (auto& listed_channel : channels())
            if (listed_channel.id == id) return listed_channel;
        ADD_FAILURE() << "channel " << id << " not listed";
        return {};
    }
    std::int64_t now_seconds() const {
        return std::chrono::duration_cast<std::chrono::seconds>(wall_now.load()).count();
    }

    // Runs the next pass of the monitor (started on first use) and returns once it has ended: the wait
    // after it has begun.
    void run_pass() {
        if (!m_monitor.joinable())
            m_monitor = runtime::LongTask(
                [this](std::stop_token stop) { run_live_monitor(harness.states, stop, schedule); });
        clock.release();
        clock.wait_for_sleeps(++m_passes + 1);
    }

    // Events by name, in order, from the start of the test.
    std::vector<Json> events(const std::string& name) {
        for (auto& event : harness.take_events()) m_events.push_back(std::move(event));
        std::vector<Json> named;
        for (const auto& [event, payload] : m_events)
            if (event == name) named.push_back(payload);
        return named;
    }
    std::vector<Json> progress() { return events(kLiveMonitorProgressEvent); }
    Json progress_of(const char* just_checked, const char* next_up) {
        return Json{{"justChecked", just_checked ? Json(just_checked) : Json(nullptr)},
                    {"nextUp", next_up ? Json(next_up) : Json(nullptr)},
                    {"secondsUntilNext", 60}};
    }

    std::vector<library::LibraryItem> processing_recordings() {
        std::vector<library::LibraryItem> found;
        for (auto& item : library().snapshot_items())
            if (item.type == library::ItemType::Recording && item.status == library::ItemStatus::Processing)
                found.push_back(std::move(item));
        return found;
    }
    std::vector<library::LibraryItem> recordings() {
        std::vector<library::LibraryItem> found;
        for (auto& item : library().snapshot_items())
            if (item.type == library::ItemType::Recording) found.push_back(std::move(item));
        return found;
    }
    std::optional<library::LibraryItem> item(const std::string& id) {
        return library::find_library_item(library(), id);
    }

    testing::ManualClock clock{testing::ManualClock::Mode::Stepped};
    std::atomic<std::chrono::system_clock::duration> wall_now{};
    MonitorSchedule schedule;

  private:
    runtime::LongTask m_monitor;
    std::size_t m_passes = 0;
    bool m_recorded = false;
    std::map<std::string, std::string> m_answers;
    std::vector<std::pair<std::string, Json>> m_events;
};

}  // namespace qv::live_monitor

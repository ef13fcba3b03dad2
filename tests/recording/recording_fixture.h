/*
 * Lets recording tests start and stop recordings by command and then watch the outcome in the
 * shared states: items, process ids, activity entries and emitted events. A recording goes on
 * after its start command has returned, so tests poll with the waiting helpers instead of
 * expecting a result at once. The tools have to be installed before a recording is started.
 * Teardown stops what still runs while the temporary root is in place.
 */
#pragma once
// A throwaway data root with Debian's ffmpeg (and yt-dlp, or a stand-in) in the tools folder and the
// recording commands behind the real dispatcher.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "activity/activity_state.h"
#include "library/folders.h"
#include "library/library_state.h"
#include "library/operations.h"
#include "recording/live_source.h"
#include "recording/mod.h"
#include "support/command_harness.h"
#include "support/media_clips.h"
#include "support/temp_dir.h"

namespace qv::recording {

namespace fs = std::filesystem;

class RecordingTest : public ::testing::Test {
  protected:
    RecordingTest() {
        harness.states.emplace<LibraryState>();
        harness.states.emplace<FoldersState>();
        harness.states.emplace<ActivityState>();
    }
    // This body runs before the members are destroyed, so background work still finds the states,
    // the environment variable and the directory while it winds down.
    ~RecordingTest() override {
        // Recordings still running at the end of a test are stopped and waited for.
        library::kill_all_recordings(library());
        wait_until([&] { return processing_recordings() == 0; }, std::chrono::seconds(20));
        // The watchers and the tasks' last steps end within a pass once their items are final.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }

    // This method shares its name with the namespace library. Name lookup before :: ignores
    // functions, so library::find_library_item still means the namespace.
    LibraryState& library() { return harness.states.get<LibraryState>(); }
    ActivityState& activity() { return harness.states.get<ActivityState>(); }
    fs::path data_root() const { return home / "data" / "QuorVantoSoftware"; }
    fs::path content() const { return data_root() / "content"; }
    fs::path tools() const { return data_root() / "tools"; }

    // ffmpeg, and yt-dlp as the given script or else Debian's through the wrapper.
    void install_tools(const char* ytdlp = nullptr) {
        qv::testing::link_system_ffmpeg(tools());
        if (ytdlp)
            install_ytdlp(ytdlp);
        else
            qv::testing::install_ytdlp_wrapper(tools());
    }
    void install_ytdlp(const char* script) {
        qv::testing::write_test_file(tools() / "yt-dlp", script);
        ::chmod((tools() / "yt-dlp").c_str(), 0755);
    }

    // The url and title are set last and replace entries of the same name in extra.
    Result<Json> start(const std::string& url, const std::string& title, Json extra = Json::object()) {
        extra["url"] = url;
        extra["title"] = title;
        return harness.call("start_recording", std::move(extra));
    }
    Result<Json> stop(const std::string& id) { return harness.call("stop_recording", {{"id", id}}); }

    std::optional<library::LibraryItem> item(const std::string& id) {
        return library::find_library_item(library(), id);
    }
    // An unknown id reads as Queued and not as an error, so wait_for_end returns true at once for
    // an item that does not exist. Check item() as well where that matters.
    library::ItemStatus status(const std::string& id) {
        auto found = item(id);
        return found ? found->status : library::ItemStatus::Queued;
    }
    int processing_recordings() {
        int count = 0;
        for (const auto& it : library().snapshot_items())
            if (it.type == library::ItemType::Recording && it.status == library::ItemStatus::Processing)
                ++count;
        return count;
    }
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // limit of 0. After that it is tried about every 50 ms.
    bool wait_until(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    bool wait_for_end(const std::string& id, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        return wait_until([&] { return status(id) != library::ItemStatus::Processing; }, limit);
    }
    // The list is copied under the mutex that guards the table, so the caller holds no lock. An id
    // without a job gives an empty list, and a listed process may have ended by the time it is
    // looked at.
    std::vector<pid_t> pids(const std::string& id) {
        std::lock_guard lock(library().job_handles_mutex);
        auto found = library().job_handles.find(id);
        return found == library().job_handles.end() ? std::vector<pid_t>{} : found->second.pids;
    }
    std::optional<activity::ActivityEvent> activity_event(const std::string& id) {
        std::lock_guard lock(activity().events_mutex);
        for (const auto& event : activity().events)
            if (event.ref_item_id == id) return event;
        return std::nullopt;
    }
    std::vector<Json> events_named(const std::string& name) {
        std::vector<Json> out;
        for (auto& [event, payload] : harness.take_events())
            if (event == name) out.push_back(payload);
        return out;
    }

    // Order counts: the harness is built after the environment variable points into the directory,
    // and is destroyed before either is undone.
    qv::testing::TempDir home;
    qv::testing::ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    qv::testing::CommandHarness harness{recording_commands()};
};

}  // namespace qv::recording

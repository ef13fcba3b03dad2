#pragma once
// Library tests that run jobs: the activity log registered beside the library states, a tools folder
// in the data root (Debian's ffmpeg linked in, a do-nothing deno, and either Debian's yt-dlp behind a
// wrapper or a stand-in script), the job dispatcher running on a thread of its own, and waits that
// poll the recorded events and the list.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "activity/activity_state.h"
#include "library/dispatcher.h"
#include "library/library_fixture.h"
#include "process/spawn.h"
#include "runtime/task.h"
#include "support/media_clips.h"
#include "support/polling.h"

namespace qv::library {

namespace fs = std::filesystem;

using qv::testing::wait_until;

// True once the process is gone or only a zombie waiting for its reaper.
inline bool process_gone(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    std::string stat = qv::testing::read_test_file("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

class JobTest : public LibraryTest {
  protected:
    qv::testing::ScopedEnv home_env{"HOME", (home / "home").string()};
    qv::testing::ScopedEnv cache_env{"XDG_CACHE_HOME", (home / "cache").string()};
    ActivityState& activity = states.emplace<ActivityState>();
    DispatcherOptions options;

    JobTest() {
        fs::create_directories(tools());
        fs::create_directories(content());
        qv::testing::link_system_ffmpeg(tools());
        install_tool("deno", "#!/bin/sh\nexit 0\n");
    }

    ~JobTest() override { stop_dispatcher(); }

    fs::path tools() const { return data_root() / "tools"; }
    fs::path work() const { return home / "work"; }

    void install_tool(const std::string& name, const std::string& script) const {
        const fs::path file = tools() / name;
        fs::remove(file);
        qv::testing::write_test_file(file, script);
        fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    }

    // Debian's yt-dlp, without the options it does not know. With a gate, it waits for that file first.
    void install_debian_ytdlp(const std::optional<fs::path>& gate = std::nullopt) const {
        std::string script = "#!/bin/sh\n";
        if (gate) script += "while [ ! -e '" + gate->string() + "' ]; do sleep 0.05; done\n";
        script +=
            "n=$#; i=0\n"
            "while [ $i -lt $n ]; do\n"
            "  a=$1; shift; i=$((i+1))\n"
            "  if [ \"$a\" = --js-runtimes ]; then shift; i=$((i+1)); continue; fi\n"
            "  set -- \"$@\" \"$a\"\n"
            "done\n"
            "exec /usr/bin/yt-dlp --no-cache-dir \"$@\"\n";
        install_tool("yt-dlp", script);
    }

    void write_cookies() const {
        qv::testing::write_test_file(
            data_root() / "auth" / "cookies.txt",
            "# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\tabc\n");
    }

    // A short test pattern with a tone, made by ffmpeg.
    fs::path make_clip(const std::string& name, double seconds = 2) const {
        fs::create_directories(work());
        return qv::testing::make_test_clip(
            work() / name, {.seconds = seconds, .output_options = {"-movflags", "+faststart"}});
    }

    void start_dispatcher() {
        dispatcher =
            runtime::LongTask([this](std::stop_token stop) { run_dispatcher(states, stop, options); });
    }
    void stop_dispatcher() {
        dispatcher.request_stop();
        library.wake.notify();
        dispatcher.join();
    }

    std::optional<LibraryItem> item(const std::string& id) const {
        for (auto& item : library.snapshot_items())
            if (item.id == id) return item;
        return std::nullopt;
    }
    bool item_settled(const std::string& id) const {
        auto found = item(id);
        return found && found->status != ItemStatus::Queued && found->status != ItemStatus::Processing;
    }
    bool job_idle() {
        std::lock_guard lock(library.running_mutex);
        return !library.running.item_id;
    }
    std::optional<pid_t> running_child() {
        std::lock_guard lock(library.running_mutex);
        return library.running.child_pid;
    }

    // The statuses "library://changed" showed for the item, in order, repeats folded.
    std::vector<std::string> statuses_announced(const std::string& id) {
        std::vector<std::string> seen;
        for (const auto& event : events_named("library://changed"))
            for (const auto& entry : event.payload)
                if (entry.at("id") == id) {
                    const std::string status = entry.at("status");
                    if (seen.empty() || seen.back() != status) seen.push_back(status);
                }
        return seen;
    }

    std::optional<activity::ActivityEvent> activity_of(const std::string& id) {
        std::lock_guard lock(activity.events_mutex);
        for (const auto& event : activity.events)
            if (event.ref_item_id == id) return event;
        return std::nullopt;
    }

    // A queued download item with its empty job folder, as start_download leaves it.
    LibraryItem queued_download(const std::string& id, const std::string& folder, const std::string& url) {
        fs::create_directories(content() / folder);
        LibraryItem queued =
            make_item(id, folder, folder + "/" + folder + ".mp4", ItemType::Download, ItemStatus::Queued);
        queued.source_url = url;
        return queued;
    }

  private:
    runtime::LongTask dispatcher;
};

}  // namespace qv::library

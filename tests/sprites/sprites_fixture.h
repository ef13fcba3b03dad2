#pragma once
// Sprite tests run on a data root of their own with the library, its folders and the sprite queue
// registered as the program registers them, Debian's ffmpeg in the tools folder, the sprite commands
// behind the real dispatcher, and clips made once per test binary.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "library/folders.h"
#include "library/library_state.h"
#include "runtime/task.h"
#include "sprites/commands.h"
#include "sprites/sprites_state.h"
#include "support/command_harness.h"
#include "support/media_clips.h"
#include "support/temp_dir.h"

namespace qv::sprites {

namespace fs = std::filesystem;

// A folder for media shared by every test of the binary. A death test's child, which ends through
// exit(), leaves it to the process that made it.
struct SharedMediaDir {
    qv::testing::TempDir* folder = new qv::testing::TempDir;
    pid_t owner = ::getpid();
    ~SharedMediaDir() {
        if (::getpid() == owner) delete folder;
    }
    fs::path operator/(const fs::path& name) const { return folder->path() / name; }
};

// Clips shared by every test of the binary, made on first use.
struct SharedClips {
    fs::path long_clip;   // 600 s, a key frame every 2 s
    fs::path short_clip;  // 30 s, a single key frame

    static const SharedClips& get() {
        static SharedMediaDir folder;
        static SharedClips clips = [] {
            SharedClips made;
            made.long_clip = qv::testing::make_test_clip(folder / "long.mp4", clip_spec(600, 10));
            made.short_clip = qv::testing::make_test_clip(folder / "short.mp4", clip_spec(30, 1000));
            return made;
        }();
        return clips;
    }

    // Tiny frames at 5 per second, so 600 s encode in about a second.
    static qv::testing::ClipSpec clip_spec(double seconds, int gop) {
        return {.seconds = seconds,
                .width = 64,
                .height = 36,
                .rate = 5,
                .audio = false,
                .video_codec = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g",
                                std::to_string(gop), "-sc_threshold", "0"}};
    }
};

class SpritesTest : public ::testing::Test {
  protected:
    qv::testing::TempDir home;
    qv::testing::ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    qv::testing::ScopedEnv home_env{"HOME", (home / "home").string()};
    qv::testing::CommandHarness harness{sprites_commands()};
    ManagedStates& states = harness.states;
    LibraryState& library = states.emplace<LibraryState>();
    FoldersState& folders = states.emplace<FoldersState>();
    SpritesState& queue = states.emplace<SpritesState>();

    SpritesTest() {
        fs::create_directories(content());
        qv::testing::link_system_ffmpeg(tools());
    }
    ~SpritesTest() override { stop_worker(); }

    fs::path data_root() const { return home / "data" / "QuorVantoSoftware"; }
    fs::path content() const { return data_root() / "content"; }
    fs::path tools() const { return data_root() / "tools"; }
    fs::path count_file() const { return home / "ffmpeg-runs"; }

    // A library item whose file is a copy of `clip` at "{folder}/{folder}.mp4".
    void add_item(const std::string& id, const std::string& folder, const fs::path& clip,
                  std::optional<double> duration, library::ItemStatus status = library::ItemStatus::Complete,
                  library::ItemType type = library::ItemType::Download) {
        fs::create_directories(content() / folder);
        fs::copy_file(clip, content() / folder / (folder + ".mp4"), fs::copy_options::overwrite_existing);
        library::LibraryItem item;
        item.id = id;
        item.title = folder;
        item.file_name = folder + "/" + folder + ".mp4";
        item.type = type;
        item.status = status;
        item.date = "2026-01-02T03:04:05+00:00";
        item.duration_seconds = duration;
        auto locked = library.lock_items();
        locked.list().insert(locked.list().begin(), std::move(item));
        ASSERT_TRUE(locked.save());
    }

    void set_duration(const std::string& id, double duration) {
        auto locked = library.lock_items();
        for (auto& item : locked.list())
            if (item.id == id) item.duration_seconds = duration;
        ASSERT_TRUE(locked.save());
    }

    // The tools folder's ffmpeg replaced by a script (which may call Debian's with "$@").
    void install_ffmpeg(const std::string& script) const {
        fs::remove(tools() / "ffmpeg");
        qv::testing::write_test_file(tools() / "ffmpeg", "#!/bin/sh\n" + script);
        fs::permissions(tools() / "ffmpeg", fs::perms(0755));
    }
    // Debian's ffmpeg behind a script that counts its runs.
    void install_counting_ffmpeg() const {
        install_ffmpeg("echo run >> '" + count_file().string() + "'\nexec /usr/bin/ffmpeg \"$@\"\n");
    }
    int ffmpeg_runs() const {
        if (!fs::exists(count_file())) return 0;
        const std::string text = qv::testing::read_test_file(count_file());
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

    fs::path sprites_of(const std::string& folder) const { return content() / folder / "sprites"; }

    bool build(const std::string& id) { return build_sprite_sheets(states, id, queue.limits); }

    void start_worker() {
        worker = runtime::LongTask([this](std::stop_token stop) { run_sprite_worker(states, stop); });
    }
    void stop_worker() {
        worker.request_stop();
        worker.join();
    }

    // The "sprites://ready" payloads so far, oldest first (other events are dropped).
    std::vector<Json> ready_events() {
        for (auto& [name, payload] : harness.take_events()) {
            if (name == "sprites://ready")
                ready.push_back(payload);
            else
                other_events.push_back(name);
        }
        return ready;
    }
    bool wait_for_ready(std::size_t count, std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (ready_events().size() < count) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    std::vector<Json> ready;
    std::vector<std::string> other_events;
    runtime::LongTask worker;
};

}  // namespace qv::sprites

// Live strips of a running recording: real HLS segments written by ffmpeg (2 s each, a key frame every
// 2 s), playlists written here without the end tag, Debian's ffmpeg in the tools folder.
#include "sprites/live_strips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <regex>
#include <set>

#include "process/kill.h"
#include "records/clock.h"
#include "sprites/sprite_child.h"
#include "sprites/sprite_index.h"
#include "sprites_fixture.h"
#include "support/manual_clock.h"
#include "support/read_only_folder.h"
#include "support/stub_server.h"

namespace qv::sprites {
namespace {

// Enough for the longest playlist used here: 103 s needs 51 whole segments and one of 1 s.
constexpr int kSegments = 52;  // 104 s

// Pads to five digits to match the `seg%05d.ts` pattern given to ffmpeg: 7 becomes `seg00007.ts`.
// The min() keeps the unsigned subtraction from wrapping round for numbers of more than five
// digits.
std::string segment_name(int number) {
    std::string digits = std::to_string(number);
    return "seg" + std::string(5 - std::min<std::size_t>(digits.size(), 5), '0') + digits + ".ts";
}

// to_chars writes a point whatever the locale, as a playlist needs: 2.0 becomes `2.000000`.
std::string decimal(double value) {
    char text[64];
    auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6).ptr;
    return std::string(text, end);
}

// Segments shared by every test of the binary, made on first use.
const fs::path& shared_segments() {
    // Declared before `made`, whose initializer writes into this folder. Both are function
    // statics, so ffmpeg runs once, at the first call.
    static SharedMediaDir shared;
    static const fs::path made = [] {
        const fs::path folder = shared / "";
        // At 5 frames a second, a key frame every 10 frames falls every 2 s. The equal minimum
        // distance and the disabled scene detection keep extra key frames out, so segments can be
        // cut at exactly 2 s. A list size of 0 keeps the full list of segments.
        qv::testing::run_system_ffmpeg({"-hide_banner",
                                        "-loglevel",
                                        "error",
                                        "-y",
                                        "-f",
                                        "lavfi",
                                        "-i",
                                        "testsrc=size=64x36:rate=5",
                                        "-t",
                                        std::to_string(kSegments * 2),
                                        "-c:v",
                                        "libx264",
                                        "-preset",
                                        "ultrafast",
                                        "-pix_fmt",
                                        "yuv420p",
                                        "-g",
                                        "10",
                                        "-keyint_min",
                                        "10",
                                        "-sc_threshold",
                                        "0",
                                        "-f",
                                        "hls",
                                        "-hls_time",
                                        "2",
                                        "-hls_list_size",
                                        "0",
                                        "-hls_segment_filename",
                                        (folder / "seg%05d.ts").string(),
                                        (folder / "made.m3u8").string()});
        return folder;
    }();
    return made;
}

// A playlist whose EXTINF lines add up to `seconds`: whole 2-s segments, then the rest.
std::string playlist_of(double seconds, bool ended = false) {
    std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n";
    int segment = 0;
    // 4.9 s gives lines of 2, 2 and 0.9 s. The small bound stops the loop when rounding leaves a
    // tiny remainder, which would otherwise add a segment of no length.
    for (double left = seconds; left > 1e-9; left -= 2, ++segment)
        text += "#EXTINF:" + decimal(std::min(left, 2.0)) + ",\n" + segment_name(segment) + "\n";
    if (ended) text += "#EXT-X-ENDLIST\n";
    return text;
}

// A missing folder reads as empty, and subfolders are listed by name like files. Sorting is needed
// because a directory iterator promises no order.
std::vector<std::string> entries_of(const fs::path& folder) {
    std::vector<std::string> names;
    if (fs::exists(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Sets up a running recording in the fixture's library: segments and playlist in `live`, strips in
// the sprites folder and, on request, an index from an earlier build. Tests either call
// build_live, which skips the queue, or go through the queue and its worker.
class LiveStripsTest : public SpritesTest {
  protected:
    fs::path live() const { return content() / "Rec" / "live"; }
    fs::path strips() const { return sprites_of("Rec"); }
    fs::path args_log() const { return home / "ffmpeg-args"; }

    // The recording "rec" with `seconds` listed in its playlist, still running.
    void add_recording(double seconds, const std::string& file_name = "Rec/live/playlist.m3u8") {
        fs::create_directories(live());
        // The segments are copied in full whatever `seconds` says, so the playlist alone decides
        // how much counts as recorded.
        for (int i = 0; i < kSegments; ++i) {
            const std::string name = segment_name(i);
            fs::copy_file(shared_segments() / name, live() / name, fs::copy_options::overwrite_existing);
        }
        write_playlist(seconds);
        library::LibraryItem item;
        item.id = "rec";
        item.title = "Rec";
        item.file_name = file_name;
        item.type = library::ItemType::Recording;
        item.status = library::ItemStatus::Processing;
        item.date = "2026-01-02T03:04:05+00:00";
        // The lock is held from the insertion until the list is saved, so a worker cannot see the
        // item half added.
        auto locked = library.lock_items();
        locked.list().insert(locked.list().begin(), std::move(item));
        ASSERT_TRUE(locked.save());
    }
    void write_playlist(double seconds, bool ended = false) const {
        qv::testing::write_test_file(live() / "playlist.m3u8", playlist_of(seconds, ended));
    }
    void finish_recording(double seconds) {
        // The playlist gets its end tag before the item turns Complete, so whoever sees the new
        // status finds a closed playlist.
        write_playlist(seconds, true);
        auto locked = library.lock_items();
        for (auto& item : locked.list())
            if (item.id == "rec") {
                item.status = library::ItemStatus::Complete;
                item.duration_seconds = seconds;
            }
        ASSERT_TRUE(locked.save());
    }

    // An index of earlier strips (stand-in files) as a previous build would have left it.
    void seed_index(std::uint64_t count, std::size_t strip_files, double interval = kLiveInterval,
                    std::uint32_t cols = kLiveCols) {
        fs::create_directories(strips());
        // `count` is frames, not strips: with 10 columns, 12 frames mean one full strip and a
        // second with two frames, at 5 s each a duration of 60 s. The caller has to pass a fitting
        // number of files.
        SpriteIndex index;
        index.interval = interval;
        index.count = count;
        index.cols = cols;
        index.rows = 1;
        index.mode = SpriteMode::Keyframe;
        index.live = true;
        index.duration = static_cast<double>(count) * interval;
        for (std::size_t i = 0; i < strip_files; ++i) {
            // 1000 is far below a present-day time in milliseconds, so a strip rendered during the
            // test cannot get the same name.
            index.files.push_back(live_strip_name(i, 1000));
            // No image on purpose: the text tells an untouched strip from a rendered one.
            qv::testing::write_test_file(strips() / index.files.back(), "old strip");
        }
        ASSERT_TRUE(write_sprite_index(strips(), index));
    }

    // Debian's ffmpeg behind a script that writes each run's arguments on a line.
    void install_logging_ffmpeg() const {
        // `$*` joins the arguments into one log line, while `$@` hands them on to ffmpeg
        // unchanged.
        install_ffmpeg("echo \"$*\" >> '" + args_log().string() + "'\nexec /usr/bin/ffmpeg \"$@\"\n");
    }
    std::vector<std::string> logged_runs() const {
        std::vector<std::string> runs;
        // No log file means that the script was never run.
        if (!fs::exists(args_log())) return runs;
        for (auto line : lines_of(qv::testing::read_test_file(args_log()))) runs.emplace_back(line);
        return runs;
    }

    Result<void> build_live() {
        // Resolved anew on each call, so a playlist or status changed by the test is taken into
        // account.
        auto source = resolve_sprite_source(states, "rec");
        if (!source) return error("sem fonte");
        EXPECT_TRUE(source->live);
        return build_live_strips(states, *source, queue.limits, {});
    }

    // Names the closed playlist copies that a build puts beside the segments; they must be gone
    // after success and failure alike.
    std::vector<std::string> snapshots_left() const {
        std::vector<std::string> left;
        for (const auto& name : entries_of(live()))
            if (name.starts_with("clip-")) left.push_back(name);
        return left;
    }

    void expect_strip_size(const std::string& name) const {
        const Json report = qv::testing::ffprobe_report(strips() / name);
        ASSERT_FALSE(report.is_null()) << name;
        // Ten tiles of 320 by 180 in one row. The width is the same when fewer tiles are filled,
        // as with the three frames of a 12 s recording.
        EXPECT_EQ(report["streams"][0]["width"], 3200);
        EXPECT_EQ(report["streams"][0]["height"], 180);
    }
};

// The first group is the strip's number, the second its time stamp.
const std::regex kStripName(R"(l(\d{5})-(\d+)\.jpg)");

TEST_F(LiveStripsTest, LessThanFiveSecondsIsTooShortAndWritesNothing) {
    install_counting_ffmpeg();
    // Just under the 5 s that one frame interval takes. Both routes, the direct call and the
    // queue's build, must stop before starting ffmpeg or creating the strips folder.
    add_recording(4.9);
    EXPECT_EQ(build_live().error_text(), "gravação ainda muito curta");
    EXPECT_FALSE(build("rec"));
    EXPECT_FALSE(fs::exists(strips()));
    EXPECT_EQ(ffmpeg_runs(), 0);
    EXPECT_TRUE(snapshots_left().empty());
}

TEST_F(LiveStripsTest, TheFirstBuildMakesOneStripFromTheStart) {
    install_logging_ffmpeg();
    add_recording(12);
    // Read before the build, so the stamp in the new strip's name cannot be smaller.
    const auto before = records::now_epoch_ms();
    // The second build_live() is evaluated only when the assertion fails, so a passing test still
    // logs exactly one run.
    ASSERT_TRUE(build_live()) << build_live().error_text();

    const auto runs = logged_runs();
    ASSERT_EQ(runs.size(), 1u);
    // The closed copy, by its absolute path, read from local files only.
    const std::regex input(" -ss 0\\.000 -protocol_whitelist file -i (/\\S+/live/clip-[0-9a-f-]+\\.m3u8) ");
    EXPECT_TRUE(std::regex_search(runs[0], input)) << runs[0];
    EXPECT_NE(runs[0].find("-skip_frame nokey -allowed_extensions ALL"), std::string::npos);

    auto index = read_sprite_index(strips());
    ASSERT_TRUE(index);
    ASSERT_EQ(index->files.size(), 1u);
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(index->files[0], parts, kStripName)) << index->files[0];
    EXPECT_EQ(parts[1], "00000");
    EXPECT_GE(std::stoll(parts[2]), before);
    expect_strip_size(index->files[0]);
    // Frames at 0, 5 and 10 s. The duration of 15 s is the 12 s rounded up to a multiple of the
    // interval.
    EXPECT_EQ(index->count, 3u);
    EXPECT_EQ(index->duration, 15.0);
    EXPECT_EQ(index->interval, 5.0);
    EXPECT_EQ(index->cols, 10u);
    EXPECT_EQ(index->rows, 1u);
    EXPECT_EQ(index->mode, SpriteMode::Keyframe);
    EXPECT_FALSE(index->source_mtime_ms);
    EXPECT_TRUE(index->live);
    // The file is read raw because the parsed index cannot tell a null member from a missing one.
    const Json stored = Json::parse(qv::testing::read_test_file(strips() / "index.json"));
    EXPECT_TRUE(stored.contains("sourceMtimeMs") && stored["sourceMtimeMs"].is_null());
    // Also shows that the working folder `tmp` has been removed.
    EXPECT_EQ(entries_of(strips()), (std::vector<std::string>{"index.json", index->files[0]}));
    EXPECT_TRUE(snapshots_left().empty());
}

TEST_F(LiveStripsTest, ALaterBuildKeepsTheCompleteStripsAndRendersOnlyTheRest) {
    install_logging_ffmpeg();
    add_recording(70);
    // The 12 frames fill one strip of 10 and begin a second. The full one is kept and covers ten
    // intervals, so rendering starts again at 10 x 5 = 50 s and replaces the second strip.
    seed_index(12, 2);

    // Every index seen on disk during the build names files that exist. A file missing after the
    // index was read may have been replaced since, so it counts only if the index on disk still
    // names it.
    const auto still_named_and_missing = [&](const std::string& file) {
        const auto again = read_sprite_index(strips());
        return again && std::ranges::find(again->files, file) != again->files.end() &&
               !fs::exists(strips() / file);
    };
    std::atomic<bool> done = false;
    std::atomic<int> checks = 0;
    // Touched only by the watcher until it is joined, so it needs no lock.
    std::vector<std::string> broken;
    std::thread watcher([&] {
        while (!done) {
            if (auto seen = read_sprite_index(strips()))
                for (const auto& file : seen->files)
                    if (!fs::exists(strips() / file) && still_named_and_missing(file)) broken.push_back(file);
            ++checks;
        }
    });
    auto built = build_live();
    // The watcher is stopped and joined before the first assertion, because an early return with a
    // joinable thread would end the whole program.
    done = true;
    watcher.join();
    ASSERT_TRUE(built) << built.error_text();
    // front() is reached only on failure, when the list has an entry.
    EXPECT_TRUE(broken.empty()) << broken.front();
    EXPECT_GT(checks, 0);

    const auto runs = logged_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NE(runs[0].find(" -ss 50.000 "), std::string::npos) << runs[0];
    auto index = read_sprite_index(strips());
    ASSERT_TRUE(index);
    ASSERT_EQ(index->files.size(), 2u);
    EXPECT_EQ(index->files[0], "l00000-1000.jpg");
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(index->files[1], parts, kStripName));
    EXPECT_EQ(parts[1], "00001");
    // The second strip is rendered under a new name, so an index read earlier never points at a
    // file whose picture has changed.
    EXPECT_NE(parts[2], "1000");
    expect_strip_size(index->files[1]);
    EXPECT_EQ(index->count, 14u);  // 10 kept, then 50, 55, 60 and 65 s
    EXPECT_EQ(index->duration, 70.0);
    // The old second strip is gone, the kept one untouched.
    EXPECT_EQ(entries_of(strips()),
              (std::vector<std::string>{"index.json", index->files[0], index->files[1]}));
    EXPECT_EQ(qv::testing::read_test_file(strips() / "l00000-1000.jpg"), "old strip");
}

TEST_F(LiveStripsTest, LessThanFiveNewSecondsChangesNothing) {
    install_counting_ffmpeg();
    add_recording(103);
    // 25 frames make two full strips, so a build would go on from 2 x 10 x 5 = 100 s. The playlist
    // ends at 103 s, and the 3 s left are too short for a frame.
    seed_index(25, 3);
    const std::string before = qv::testing::read_test_file(strips() / "index.json");
    EXPECT_TRUE(build_live());
    EXPECT_TRUE(build("rec"));
    EXPECT_EQ(ffmpeg_runs(), 0);
    EXPECT_EQ(qv::testing::read_test_file(strips() / "index.json"), before);
    // The index and the three seeded strips.
    EXPECT_EQ(entries_of(strips()).size(), 4u);
    EXPECT_TRUE(snapshots_left().empty());
}

TEST_F(LiveStripsTest, AnIndexOfAnotherGeometryIsRenderedAgain) {
    struct Case {
        double interval;
        std::uint32_t cols;
    };
    for (const Case& wrong : {Case{4.0, 10}, Case{5.0, 5}}) {
        SCOPED_TRACE("cols " + std::to_string(wrong.cols));
        // Each case starts afresh: without clearing the folder, the log and the library, the
        // second case would find the first one's strips and log line and add a second item `rec`.
        fs::remove_all(content() / "Rec");
        fs::remove(args_log());
        {
            auto locked = library.lock_items();
            locked.list().clear();
            ASSERT_TRUE(locked.save());
        }
        install_logging_ffmpeg();
        add_recording(12);
        // With matching geometry these 12 frames would leave one strip to keep. A start at 0 and a
        // new first strip show that the old ones were not used.
        seed_index(12, 2, wrong.interval, wrong.cols);
        ASSERT_TRUE(build_live());
        ASSERT_EQ(logged_runs().size(), 1u);
        EXPECT_NE(logged_runs()[0].find(" -ss 0.000 "), std::string::npos);
        auto index = read_sprite_index(strips());
        ASSERT_TRUE(index);
        ASSERT_EQ(index->files.size(), 1u);
        EXPECT_TRUE(index->files[0].starts_with("l00000-"));
        EXPECT_NE(index->files[0], "l00000-1000.jpg");
        EXPECT_EQ(index->count, 3u);
        EXPECT_EQ(entries_of(strips()), (std::vector<std::string>{"index.json", index->files[0]}));
    }
}

TEST_F(LiveStripsTest, AFailedStripRunKeepsTheOldStripsAndDropsTheSnapshot) {
    // Only runs with `-ss`, the strip runs, fail; other uses of ffmpeg reach the real program. Of
    // the two lines on standard error, the last one, trimmed, becomes the error text.
    install_ffmpeg(
        "case \"$*\" in *\" -ss \"*) echo 'primeira' >&2; echo ' Falha simulada ' >&2; exit 1;; esac\n"
        "exec /usr/bin/ffmpeg \"$@\"\n");
    add_recording(70);
    seed_index(12, 2);
    const std::string before = qv::testing::read_test_file(strips() / "index.json");
    EXPECT_EQ(build_live().error_text(), "Falha simulada");
    // The index and both old strips stay, including the second, which a successful build would
    // have replaced.
    EXPECT_EQ(qv::testing::read_test_file(strips() / "index.json"), before);
    EXPECT_TRUE(fs::exists(strips() / "l00000-1000.jpg"));
    EXPECT_TRUE(fs::exists(strips() / "l00001-1000.jpg"));
    EXPECT_TRUE(snapshots_left().empty());

    // Nothing on standard error: the fallback text.
    install_ffmpeg("case \"$*\" in *\" -ss \"*) exit 3;; esac\nexec /usr/bin/ffmpeg \"$@\"\n");
    EXPECT_EQ(build_live().error_text(), "ffmpeg falhou");
    EXPECT_EQ(qv::testing::read_test_file(strips() / "index.json"), before);
}

TEST_F(LiveStripsTest, TheStripRunIsKilledAtTheWindowsCloseLikeTheSheetRun) {
    // exec puts sleep in the shell's place, so the kill hits the waiting process itself and not
    // just a shell around it.
    install_ffmpeg("case \"$*\" in *\" -ss \"*) exec sleep 60;; esac\nexec /usr/bin/ffmpeg \"$@\"\n");
    add_recording(70);
    seed_index(12, 2);
    const std::string before = qv::testing::read_test_file(strips() / "index.json");
    std::thread closer([&] {
        // Looks for the child every 10 ms for about 30 s at most, so the thread ends even if no
        // child ever appears.
        for (int i = 0; i < 3000; ++i) {
            {
                // Released at the end of the inner block, before the pause, so the build can get
                // the lock to register its child.
                std::lock_guard lock(library.sprite_child_mutex);
                if (library.sprite_child) {
                    process::kill_child_process(*library.sprite_child);
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const auto started = std::chrono::steady_clock::now();
    auto built = build_live();
    // Joined ahead of the checks, and by then the kill has been sent or given up.
    closer.join();
    EXPECT_FALSE(built);
    // Well below the 60 s of the sleep, so the run ended by the kill and not by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(qv::testing::read_test_file(strips() / "index.json"), before);
    EXPECT_TRUE(snapshots_left().empty());
    std::lock_guard lock(library.sprite_child_mutex);
    // The slot must be empty again, or a later close would act on a process that has already
    // ended.
    EXPECT_FALSE(library.sprite_child);
}

TEST_F(LiveStripsTest, ARunWithoutAFrameLineCountsOnlyTheKeptStrips) {
    // Discards standard output, where ffmpeg's frame count is read from, but the picture is still
    // written. So two files are listed while the count stays at the 10 frames of the kept strip.
    install_ffmpeg("exec /usr/bin/ffmpeg \"$@\" > /dev/null\n");
    add_recording(70);
    seed_index(12, 2);
    ASSERT_TRUE(build_live());
    auto index = read_sprite_index(strips());
    ASSERT_TRUE(index);
    EXPECT_EQ(index->files.size(), 2u);
    EXPECT_EQ(index->count, 10u);
    // The duration follows the playlist and not the count, as 10 frames would give 50 s.
    EXPECT_EQ(index->duration, 70.0);
}

TEST_F(LiveStripsTest, AFailedSnapshotGivesItsText) {
    add_recording(12);
    // EXPECT_EXIT runs the build in a child process and matches its standard error against the
    // pattern. The disk is shared, so what the child leaves behind can be checked here.
    EXPECT_EXIT(qv::testing::run_with_read_only_folder(live(), [&] { return build_live().error_text(); }),
                ::testing::ExitedWithCode(0), "^Erro ao gravar snapshot da playlist: ");
    // The working folder is made before the snapshot is written, so it remains, empty, when that
    // write fails.
    EXPECT_EQ(entries_of(strips()), std::vector<std::string>{"tmp"});
    EXPECT_TRUE(entries_of(strips() / "tmp").empty());
}

TEST_F(LiveStripsTest, APlaylistNamingAWebSegmentMakesNoRequest) {
    qv::testing::StubServer server;
    // The server offers a real segment, so that a request, if one were made, would succeed and be
    // counted.
    server.on("GET", "/seg00005.ts",
              qv::testing::StubResponse::text(
                  200, qv::testing::read_test_file(shared_segments() / "seg00005.ts"), "video/mp2t"));
    add_recording(12);
    std::string text = playlist_of(12);
    const std::string local = "seg00005.ts\n";
    // 12 s list the segments 0 to 5, so the name is certain to be found, as the last one.
    text.replace(text.find(local), local.size(), server.url("/seg00005.ts") + "\n");
    qv::testing::write_test_file(live() / "playlist.m3u8", text);
    (void)build_live();
    // Whether the build succeeds does not matter here; what counts is that no connection was
    // opened.
    EXPECT_EQ(server.connection_count(), 0u);
    EXPECT_TRUE(snapshots_left().empty());
}

TEST_F(LiveStripsTest, ARecordingWhoseFileIsNotAPlaylistHasNoSource) {
    install_counting_ffmpeg();
    // The item is still running, but its file is a segment and not the playlist, so there is
    // nothing to build from and the answer is not even marked live.
    add_recording(12, "Rec/live/seg00000.ts");
    EXPECT_FALSE(resolve_sprite_source(states, "rec"));
    EXPECT_FALSE(build("rec"));
    EXPECT_EQ(harness.call("get_item_sprites", {{"id", "rec"}}).value(),
              Json::parse(R"({"available":false,"generating":false,"index":null,"live":false})"));
    EXPECT_EQ(ffmpeg_runs(), 0);
}

TEST_F(LiveStripsTest, TheRunningRecordingIsServedItsStripsThenStaticSheetsOnceFinished) {
    qv::testing::ManualClock clock;
    // Set before the worker starts, so hold times are measured on the manual clock from the first
    // build on.
    queue.clock = &clock;
    add_recording(12);
    // Asking for the sprites is what queues the build. No index exists yet, and nothing can finish
    // before the worker is started two lines down.
    const Json first = harness.call("get_item_sprites", {{"id", "rec"}}).value();
    EXPECT_EQ(first, Json::parse(R"({"available":true,"generating":true,"index":null,"live":true})"));
    start_worker();
    ASSERT_TRUE(wait_for_ready(1));
    EXPECT_EQ(ready[0], (Json{{"id", "rec"}, {"ok", true}}));

    const Json strips_so_far = harness.call("get_item_sprites", {{"id", "rec"}}).value();
    EXPECT_EQ(strips_so_far["available"], true);
    // True although strips were just delivered: this second request is queued and waits out the
    // gap.
    EXPECT_EQ(strips_so_far["generating"], true);
    EXPECT_EQ(strips_so_far["live"], true);
    EXPECT_EQ(strips_so_far["index"]["live"], true);
    EXPECT_EQ(strips_so_far["index"]["count"], 3);
    ASSERT_EQ(strips_so_far["index"]["files"].size(), 1u);
    // The answer gives full paths, whereas the index on disk holds bare file names.
    const std::string strip = strips_so_far["index"]["files"][0].get<std::string>();
    EXPECT_TRUE(strip.starts_with((strips() / "l00000-").string())) << strip;

    // Asked again at once, the item waits out its 5 s instead of being built again.
    EXPECT_EQ(queue.next_release(), clock.now() + SpritesState::kLiveGap);
    // Done while the item is still held, so the next build finds a finished recording and makes
    // static sheets.
    finish_recording(12);
    (void)clock.sleep_for({}, SpritesState::kLiveGap);
    // Wakes the worker to look at the queue again with the clock moved on.
    queue.wakeup.notify();
    ASSERT_TRUE(wait_for_ready(2));
    EXPECT_EQ(ready[1], (Json{{"id", "rec"}, {"ok", true}}));

    const Json finished = harness.call("get_item_sprites", {{"id", "rec"}}).value();
    EXPECT_EQ(finished["live"], false);
    EXPECT_EQ(finished["generating"], false);
    EXPECT_EQ(finished["index"]["live"], false);
    // Static sheets have 5 columns where strips have 10, and other file names.
    EXPECT_EQ(finished["index"]["cols"], 5);
    EXPECT_EQ(finished["index"]["files"], Json::array({(strips() / "s001.jpg").string()}));
    // The live strip is removed once the sheets have taken its place.
    EXPECT_FALSE(fs::exists(strip));
}

TEST(SpriteQueueHold, ALiveItemWaitsFiveSecondsWhileOthersAreBuilt) {
    // Works on the queue's state alone, without a worker; the manual clock makes the 5 s exact.
    SpritesState state;
    qv::testing::ManualClock clock;
    state.clock = &clock;
    const auto pass = [&](std::chrono::milliseconds time) { (void)clock.sleep_for({}, time); };
    ASSERT_TRUE(state.enqueue("live", false));
    EXPECT_EQ(state.take_next(), "live");
    // The second argument marks a live build, and this starts the 5 s hold.
    state.finish("live", true);
    EXPECT_FALSE(state.next_release());  // held, but nobody asks

    EXPECT_TRUE(state.enqueue("live", false));  // the request is kept, not dropped
    // False because the item is already waiting; a repeated request adds no second entry.
    EXPECT_FALSE(state.enqueue("live", false));
    EXPECT_TRUE(state.enqueue("other", true));
    // A held item does not block the queue: `other` was asked for later but goes first.
    EXPECT_EQ(state.take_next(), "other");
    state.finish("other");
    EXPECT_FALSE(state.take_next());
    EXPECT_EQ(state.next_release(), clock.now() + std::chrono::seconds(5));

    // The hold ends at exactly 5000 ms: at 4999 nothing is handed out, one more millisecond
    // releases the item.
    pass(std::chrono::milliseconds(4999));
    EXPECT_FALSE(state.take_next());
    pass(std::chrono::milliseconds(1));
    EXPECT_EQ(state.take_next(), "live");
    state.finish("live");  // a static build holds nothing
    EXPECT_TRUE(state.enqueue("live", false));
    EXPECT_EQ(state.take_next(), "live");
}

TEST(LiveStripRules, KeepPruneCollectAndTheRunCommand) {
    SpriteIndex index;
    index.live = true;
    index.interval = 5.0;
    index.cols = 10;
    index.rows = 1;
    index.files = {"l00000-7.jpg", "l00001-7.jpg", "l00002-7.jpg"};
    EXPECT_TRUE(is_usable_live_index(index));
    // Each change spoils a single property of a good index, so each of the four is shown to be
    // required.
    for (auto change : std::vector<std::function<void(SpriteIndex&)>>{
             [](SpriteIndex& i) { i.live = false; }, [](SpriteIndex& i) { i.interval = 4.0; },
             [](SpriteIndex& i) { i.cols = 5; }, [](SpriteIndex& i) { i.rows = 5; }}) {
        SpriteIndex other = index;
        change(other);
        EXPECT_FALSE(is_usable_live_index(other));
    }
    // Keeps the given number of strips from the front; asking for 9 of 3 gives the three there
    // are, and no index gives none.
    EXPECT_EQ(keep_live_strips(index, 2), (std::vector<std::string>{"l00000-7.jpg", "l00001-7.jpg"}));
    EXPECT_EQ(keep_live_strips(index, 9), index.files);
    EXPECT_TRUE(keep_live_strips(index, 0).empty());
    EXPECT_TRUE(keep_live_strips(std::nullopt, 3).empty());
    EXPECT_EQ(live_strip_name(3, 1765000000123), "l00003-1765000000123.jpg");
    // Five digits are a minimum width; a longer number is not cut.
    EXPECT_EQ(live_strip_name(123456, 1), "l123456-1.jpg");

    qv::testing::TempDir folder;
    for (const char* name : {"b.jpg", "a.jpg", "index.json", "s001.jpg", "c.png"})
        qv::testing::write_test_file(folder / name, "x");
    fs::create_directory(folder / "tmp");
    // Only `.jpg` names are collected, in sorted order, whatever the rest of the name looks like.
    EXPECT_EQ(collect_strip_names(folder.path()).value(),
              (std::vector<std::string>{"a.jpg", "b.jpg", "s001.jpg"}));
    // Deletes the `.jpg` files not named in the list, static sheets such as `s001.jpg` included,
    // and leaves other files and folders alone.
    prune_live_strips(folder.path(), {"b.jpg"});
    EXPECT_EQ(entries_of(folder.path()), (std::vector<std::string>{"b.jpg", "c.png", "index.json", "tmp"}));
    // Pruning a missing folder passes quietly, whereas collecting from one gives an error.
    prune_live_strips(folder / "missing", {});
    EXPECT_TRUE(collect_strip_names(folder / "missing").error_text().starts_with("Erro ao ler miniaturas: "));

    const auto command =
        strip_run_command("/t/ffmpeg", "/t", "/r/live/clip-1.m3u8", 100, "/d/100%/sprites/tmp");
    const auto& args = command.args;
    // Gives the word's position, or the number of arguments when it is absent. The lookups of the
    // argument after a word therefore count on that word being there.
    const auto at = [&](std::string_view word) {
        return std::find(args.begin(), args.end(), word) - args.begin();
    };
    // ffmpeg reads the output path as a pattern, so a percent sign in the folder name is doubled
    // to stand for itself, while the one in `s%05d` stays a counter.
    EXPECT_EQ(args.back(), "/d/100%%/sprites/tmp/s%05d.jpg");
    EXPECT_EQ(args[at("-ss") + 1], "100.000");
    EXPECT_EQ(args[at("-protocol_whitelist") + 1], "file");
    // ffmpeg applies input options to the next `-i`, so the whitelist has to stand in front of it.
    EXPECT_EQ(at("-protocol_whitelist") + 2, at("-i"));
    EXPECT_EQ(args[at("-i") + 1], "/r/live/clip-1.m3u8");
    EXPECT_EQ(args[at("-vf") + 1], sprite_tile_filter(5.0, 10, 1, true));
    // A position equal to the number of arguments means that the option is not used.
    EXPECT_EQ(at("-readrate"), static_cast<std::ptrdiff_t>(args.size()));
}

}  // namespace
}  // namespace qv::sprites

/*
 * Runs the extract_live_clip command against real media and checks what the finished job leaves
 * behind: the clip's streams, its library item, its activity entry, its chat file and the events
 * sent. A test first registers a source, then calls the command, which answers with the clip's id
 * while the cut goes on in a job thread. wait_done polls the activity until that job has ended,
 * and the results are read after it. One test skips the command and calls cut_live_clip itself to
 * look at the bounds and the recorded ffmpeg command line.
 */
#include "live_clip/mod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "activity/activity_state.h"
#include "activity/running_details.h"
#include "base/decimal.h"
#include "library/folders.h"
#include "library/library_state.h"
#include "library/naming.h"
#include "library/operations.h"
#include "live_clip/clip_media.h"
#include "records/parse.h"
#include "support/command_harness.h"
#include "support/media_clips.h"
#include "support/polling.h"
#include "support/temp_dir.h"

namespace qv::live_clip {
namespace {

namespace fs = std::filesystem;
using library::ItemStatus;
using library::ItemType;
using qv::testing::ClipMedia;
using qv::testing::wait_until;

class LiveClipTest : public ::testing::Test {
  protected:
    // The members are built before this body, so XDG_DATA_HOME already points into the temporary
    // home when the states are created.
    LiveClipTest() {
        harness.states.emplace<LibraryState>();
        harness.states.emplace<FoldersState>();
        harness.states.emplace<ActivityState>();
        qv::testing::link_system_ffmpeg(tools());
        fs::create_directories(content());
    }
    ~LiveClipTest() override {
        // The jobs have no handle: their threads are waited for before the states go.
        wait_until([] { return running_live_clip_jobs() == 0; }, std::chrono::seconds(180));
    }

    // Starts from the same home/data that data_home puts into XDG_DATA_HOME; the two have to
    // change together.
    fs::path data_root() const { return home / "data" / "QuorVantoSoftware"; }
    fs::path content() const { return data_root() / "content"; }
    fs::path tools() const { return data_root() / "tools"; }
    LibraryState& library() { return harness.states.get<LibraryState>(); }
    ActivityState& activity() { return harness.states.get<ActivityState>(); }

    // Registers the item only and creates no file, which lets a test describe a source that is
    // missing on disk. The ASSERT leaves just this helper, so the calling test goes on after a
    // failure here.
    void add_source(const std::string& id, const std::string& file_name, ItemType type, ItemStatus status,
                    std::vector<std::string> chat_channels = {}) {
        library::LibraryItem item;
        item.id = id;
        item.title = id;
        item.file_name = file_name;
        item.type = type;
        item.status = status;
        item.date = library::now_rfc3339();
        item.chat_channels = std::move(chat_channels);
        ASSERT_TRUE(library::add_library_item(library(), std::move(item)));
    }
    // A complete download whose file is a copy of `media`, with chat records at t = 0, 1, … `chat_until`.
    void add_finished(const std::string& id, const fs::path& media, int chat_until = -1) {
        fs::create_directories(content() / id);
        fs::copy_file(media, content() / id / (id + ".mp4"));
        write_chat(content() / id, chat_until);
        add_source(id, id + "/" + id + ".mp4", ItemType::Download, ItemStatus::Complete);
    }
    // Each message repeats its source second ("oi 8" is written at t = 8), so a record can be
    // recognised after the clip has shifted its time. An `until` of 60 gives 61 records; -1 writes
    // no file at all.
    static void write_chat(const fs::path& folder, int until) {
        std::string lines;
        for (int t = 0; t <= until; ++t)
            lines += dump_compact(Json{{"t", t}, {"m", "oi " + std::to_string(t)}}) + "\n";
        if (until >= 0) qv::testing::write_test_file(folder / "chat.jsonl", lines);
    }

    static Json payload(const std::string& id, const std::string& title, double start, double end) {
        return {{"recordingId", id}, {"title", title}, {"startSeconds", start}, {"endSeconds", end}};
    }
    Result<Json> extract(Json args) {
        return harness.call("extract_live_clip", {{"payload", std::move(args)}});
    }
    // A refusal is recorded as a test failure and gives an empty id; tests that expect a refusal
    // call extract instead.
    std::string extract_ok(Json args) {
        auto answer = extract(std::move(args));
        EXPECT_TRUE(answer) << answer.error_text();
        return answer && answer->is_string() ? answer->get<std::string>() : std::string();
    }

    // Gives the item as it is at this call. A value taken before wait_done keeps the earlier
    // state, so look it up again afterwards.
    std::optional<library::LibraryItem> item(const std::string& id) {
        return library::find_library_item(library(), id);
    }
    std::optional<activity::ActivityEvent> activity_event(const std::string& id) {
        // Job threads change the list while tests poll it, so the event is copied out under the
        // lock.
        std::lock_guard lock(activity().events_mutex);
        for (const auto& event : activity().events)
            if (event.ref_item_id == id) return event;
        return std::nullopt;
    }
    std::size_t activity_count() {
        std::lock_guard lock(activity().events_mutex);
        return activity().events.size();
    }
    // Success and error both end the wait, so the caller still has to check the status. An id
    // without an event counts as not done and is polled until the 180 s run out, which returns
    // false.
    bool wait_done(const std::string& id) {
        return wait_until(
            [&] {
                auto event = activity_event(id);
                return event && event->status != activity::ActivityStatus::Running;
            },
            std::chrono::seconds(180));
    }

    // ffprobe reports durations and start times as text. Text that does not parse becomes -1, far
    // from any duration expected here.
    static double number(const Json& text) { return parse_decimal(text.get<std::string>()).value_or(-1); }
    // The pointer leads into `report`, which must outlive it. Null means that the file has no
    // stream of this type, which is what the silent clip is checked for.
    static const Json* stream_of(const Json& report, const char* type) {
        for (const auto& stream : report.at("streams"))
            if (stream.at("codec_type") == type) return &stream;
        return nullptr;
    }
    // The scan steps from newline to newline, so every record, the last one too, must end with
    // one. An empty file gives no records.
    static std::vector<Json> chat_of(const fs::path& folder) {
        std::vector<Json> records;
        std::string text = qv::testing::read_test_file(folder / "chat.jsonl");
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            records.push_back(*records::parse_json(text.substr(at, end - at)));
            at = end + 1;
        }
        return records;
    }
    static double chat_time_of(const std::vector<Json>& records, const std::string& message) {
        for (const auto& record : records)
            if (record.at("m") == message) return record.at("t").get<double>();
        // A missing message gets a time so far off that the comparisons in these tests fail on it.
        return 1e9;
    }

    // The order of these members matters: the variable is built from `home`, and the harness is
    // destroyed first, while folder and environment are still in place.
    qv::testing::TempDir home;
    qv::testing::ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    qv::testing::CommandHarness harness{live_clip_commands()};
};

TEST_F(LiveClipTest, BadInputIsRefusedInOrderAndLeavesNothingBehind) {
    qv::testing::write_running_playlist(content() / "Live" / "live", 1);
    add_source("rec", "Live/live/playlist.m3u8", ItemType::Recording, ItemStatus::Processing);
    add_source("queued", "Q/Q.mp4", ItemType::Download, ItemStatus::Queued);
    add_source("gone", "Gone/Gone.mp4", ItemType::Download, ItemStatus::Complete);
    const auto before = library().snapshot_items();
    // Drops the events raised so far, so that the check for an empty list below sees only what the
    // refused calls send.
    harness.take_events();

    Json no_id = payload("rec", "T", 0, 10);
    no_id.erase("recordingId");
    struct Case {
        Json payload;
        std::string answer;
    };
    // Several cases break more than one rule, and the answer shows which is checked first. The
    // blank title also ends before it starts (10 to 5), yet the title is reported; the queued item
    // has no file either, yet its state is reported. 10 to 10.4 is 0.4 s, just under the minimum,
    // and "rec " shows that ids are not trimmed.
    const Case cases[] = {
        {payload("rec", "  \t", 10, 5), "Título vazio"},
        {payload("rec", "T", 10, 10.4), "Duração mínima de 0,5s"},
        {payload("rec ", "T", 0, 10), "Gravação não encontrada"},
        {payload("queued", "T", 0, 10), "O item alvo ainda não está pronto"},
        {payload("gone", "T", 0, 10), "Fonte da gravação não encontrada"},
        {no_id, "invalid args `payload` for command `extract_live_clip`: missing field `recordingId`"},
    };
    for (const auto& c : cases) {
        auto answer = extract(c.payload);
        ASSERT_FALSE(answer) << c.payload.dump();
        EXPECT_EQ(answer.error_text(), c.answer) << c.payload.dump();
    }
    // Only the recording's own folder and the library file may be there. A refusal that had
    // already made a folder for the clip "T" would show up here.
    std::set<std::string> folders;
    for (const auto& entry : fs::directory_iterator(content()))
        folders.insert(entry.path().filename().string());
    EXPECT_EQ(folders, (std::set<std::string>{"Live", "library.json"}));
    EXPECT_EQ(library().snapshot_items(), before);
    EXPECT_EQ(activity_count(), 0u);
    EXPECT_TRUE(harness.take_events().empty());

    // Half a second is enough; a recording still being written is a valid source.
    const std::string id = extract_ok(payload("rec", "T", 10, 10.5));
    // One loop of the piece is 4 s, so 10 to 10.5 lies past what is recorded; the job is still
    // expected to finish with a clip.
    ASSERT_TRUE(wait_done(id));
    EXPECT_EQ(item(id)->status, ItemStatus::Complete);
}

TEST_F(LiveClipTest, AClipOfARunningRecordingCarriesItsChat) {
    const fs::path live = content() / "Live" / "live";
    qv::testing::write_running_playlist(live, 10);  // 40 s recorded so far
    // The chat runs to 60 s, beyond the 40 s of video first written, so there are records on both
    // sides of the clip.
    write_chat(content() / "Live", 60);
    add_source("rec", "Live/live/playlist.m3u8", ItemType::Recording, ItemStatus::Processing, {"canal"});
    // Has to stay alive in a variable: ffmpeg appends to the playlist until this handle is dropped
    // at the end of the test.
    process::RunningChild recorder = qv::testing::keep_recording(live);
    harness.take_events();

    const std::string id = extract_ok(payload("rec", " Lance ", 8, 32));
    ASSERT_FALSE(id.empty());
    // Read before wait_done on purpose: the item and its running activity must exist as soon as
    // the command has answered. The blanks around the title are gone from the title, the folder
    // and the file name.
    auto created = item(id);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->title, "Lance");
    EXPECT_EQ(created->type, ItemType::Download);
    EXPECT_EQ(created->file_name, "Lance/Lance.mp4");
    EXPECT_EQ(created->chat_channels, std::vector<std::string>{"canal"});
    EXPECT_FALSE(created->source_url);
    auto opened = activity_event(id);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->kind, activity::ActivityKind::Extract);
    EXPECT_EQ(opened->title, "Lance");

    ASSERT_TRUE(wait_done(id));
    EXPECT_EQ(activity_event(id)->status, activity::ActivityStatus::Success);
    EXPECT_TRUE(activity_event(id)->has_details);
    auto done = item(id);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->status, ItemStatus::Complete);
    const fs::path clip = content() / "Lance" / "Lance.mp4";
    const Json report = qv::testing::ffprobe_report(clip);
    ASSERT_TRUE(stream_of(report, "video") && stream_of(report, "audio")) << report.dump();
    EXPECT_EQ(stream_of(report, "video")->at("codec_name"), "h264");
    EXPECT_EQ(stream_of(report, "audio")->at("codec_name"), "aac");
    const double seconds = number(report.at("format").at("duration"));
    // 32 - 8 = 24 s were asked for; a stream copy can only begin at a key frame, so the length is
    // not exact.
    EXPECT_NEAR(seconds, 24.0, 3.0);
    EXPECT_EQ(done->thumbnail_file, "Lance/Lance.jpg");
    EXPECT_TRUE(fs::exists(content() / "Lance" / "Lance.jpg"));
    ASSERT_TRUE(done->duration_seconds);
    // Compared with the probed length of the file, not with the 24 s asked for.
    EXPECT_NEAR(*done->duration_seconds, seconds, 0.1);
    EXPECT_EQ(done->width, 1280u);
    EXPECT_EQ(done->height, 720u);
    EXPECT_FALSE(done->cut_start);

    // The recording goes on untouched: no snapshot left, no end line.
    for (const auto& entry : fs::directory_iterator(live))
        EXPECT_FALSE(entry.path().filename().string().starts_with("clip-")) << entry.path();
    EXPECT_EQ(qv::testing::read_test_file(live / "playlist.m3u8").find("#EXT-X-ENDLIST"), std::string::npos);

    // Every record lies within three minutes of the clip; times count from the clip's start.
    const auto chat = chat_of(content() / "Lance");
    // The clip covers 8 to 32 s, so "oi 0" lies 8 s before its start and "oi 60" 28 s after its
    // end. Both are inside the three minutes, and all 61 records stay.
    EXPECT_EQ(chat.size(), 61u);
    EXPECT_NEAR(chat_time_of(chat, "oi 8"), 0.0, 0.5);
    // One shift applies to all records, so their distance stays exactly 60 s wherever the clip
    // really began; hence the tiny tolerance here and the half second above.
    EXPECT_NEAR(chat_time_of(chat, "oi 0") - chat_time_of(chat, "oi 60"), -60.0, 1e-9);

    // Progress rises and ends at 100 with "00:00", after the announcement of the complete item.
    const auto events = harness.take_events();
    // Each entry keeps its index in the event list, so it can be compared with the place of the
    // "complete" announcement.
    std::vector<std::pair<std::size_t, Json>> progress;
    std::optional<std::size_t> complete_at;
    for (std::size_t k = 0; k < events.size(); ++k) {
        const auto& [name, body] = events[k];
        if (name == "library://progress" && body.at("id") == id) progress.emplace_back(k, body);
        // The body is a list of items. value_or keeps the index of the first event that shows the
        // clip as complete, even if later ones repeat it.
        if (name == "library://changed")
            for (const auto& entry : body)
                if (entry.at("id") == id && entry.at("status") == "complete")
                    complete_at = complete_at.value_or(k);
        EXPECT_NE(name, "library://error");
    }
    ASSERT_GE(progress.size(), 2u);
    for (std::size_t k = 1; k < progress.size(); ++k)
        EXPECT_GE(progress[k].second.at("progress").get<double>(),
                  progress[k - 1].second.at("progress").get<double>());
    EXPECT_EQ(progress.back().second, (Json{{"id", id}, {"progress", 100.0}, {"eta", "00:00"}}));
    ASSERT_TRUE(complete_at);
    EXPECT_LT(*complete_at, progress.back().first);
}

TEST_F(LiveClipTest, FinishedFilesAreNormalisedToH264AtTheirLargestSize) {
    struct Case {
        const char* id;
        fs::path media;
        std::uint32_t width, height;
        bool audio;
    };
    // The third source opens at 1280x720 and grows to 1920x1080 after 2 s; the larger size is
    // expected.
    const Case cases[] = {
        {"hevc", ClipMedia::hevc_with_audio(), 320, 240, true},
        {"silent", ClipMedia::hevc_silent(), 320, 240, false},
        {"sizes", ClipMedia::size_change(), 1920, 1080, true},
    };
    std::vector<std::string> ids;
    // All three jobs are started before the first is waited for, so they can overlap. The end of
    // 100 s lies far past these 4 to 6 s files, which asks for everything they hold.
    for (const auto& c : cases) {
        add_finished(c.id, c.media);
        ids.push_back(extract_ok(payload(c.id, std::string("Clip ") + c.id, 0, 100)));
    }
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const Case& c = cases[k];
        ASSERT_TRUE(wait_done(ids[k])) << c.id;
        EXPECT_EQ(activity_event(ids[k])->status, activity::ActivityStatus::Success)
            << c.id << " " << activity_event(ids[k])->reason.value_or("");
        const std::string name = std::string("Clip ") + c.id;
        const fs::path folder = content() / name;
        const Json report = qv::testing::ffprobe_report(folder / (name + ".mp4"));
        const Json* video = stream_of(report, "video");
        ASSERT_TRUE(video) << c.id;
        EXPECT_EQ(video->at("codec_name"), "h264") << c.id;
        EXPECT_EQ(video->at("width"), c.width) << c.id;
        EXPECT_EQ(video->at("height"), c.height) << c.id;
        // Checks both directions: sound is kept where the source has it, and none is added to the
        // silent clip.
        EXPECT_EQ(stream_of(report, "audio") != nullptr, c.audio) << c.id;
        EXPECT_EQ(item(ids[k])->width, c.width) << c.id;
        // Nothing of the corrective passes is left.
        for (const char* extension : {".exact.mp4", ".head.mp4", ".norm.mp4"})
            EXPECT_FALSE(fs::exists(folder / (name + extension))) << c.id;
    }
}

TEST_F(LiveClipTest, WithoutFfprobeTheInputReportAndAFrameProbeServe) {
    // Only the tools folder of the test home loses ffprobe; ffmpeg stays there for the job.
    fs::remove(tools() / "ffprobe");
    // This source makes the missing tool matter: its header gives 1280x720, so the 1920x1080
    // expected below has to come from the frames themselves.
    add_finished("sizes", ClipMedia::size_change());
    const std::string id = extract_ok(payload("sizes", "Sem ffprobe", 0, 100));
    ASSERT_TRUE(wait_done(id));
    ASSERT_EQ(item(id)->status, ItemStatus::Complete) << activity_event(id)->reason.value_or("");
    const Json report = qv::testing::ffprobe_report(content() / "Sem ffprobe" / "Sem ffprobe.mp4");
    ASSERT_TRUE(stream_of(report, "video"));
    EXPECT_EQ(stream_of(report, "video")->at("width"), 1920);
    EXPECT_EQ(item(id)->height, 1080u);
    EXPECT_EQ(item(id)->thumbnail_file, "Sem ffprobe/Sem ffprobe.jpg");
}

TEST_F(LiveClipTest, VideoThatStartsLateMovesTheChatWithIt) {
    add_finished("late", ClipMedia::late_video(), 6);
    const std::string id = extract_ok(payload("late", "Atrasado", 0, 6));
    ASSERT_TRUE(wait_done(id));
    ASSERT_EQ(item(id)->status, ItemStatus::Complete) << activity_event(id)->reason.value_or("");
    const Json report = qv::testing::ffprobe_report(content() / "Atrasado" / "Atrasado.mp4");
    ASSERT_TRUE(stream_of(report, "video") && stream_of(report, "audio"));
    // Both streams must start together, so the 1.2 s of sound before the first picture may not
    // remain in front of it.
    EXPECT_NEAR(number(stream_of(report, "video")->at("start_time")),
                number(stream_of(report, "audio")->at("start_time")), 0.15);
    // The clip begins with the picture, 1.2 s into the source.
    const auto chat = chat_of(content() / "Atrasado");
    // 5 - 1.2 = 3.8 s. What was said before the picture is kept with a negative time: 0 - 1.2 =
    // -1.2 s.
    EXPECT_NEAR(chat_time_of(chat, "oi 5"), 3.8, 0.1);
    EXPECT_NEAR(chat_time_of(chat, "oi 0"), -1.2, 0.1);
}

TEST_F(LiveClipTest, AStreamCopyFarLongerThanAskedIsCutExactly) {
    add_finished("sparse", ClipMedia::sparse_keys(), 24);
    // Key frames at 0, 8 and 16 s: a copy of 13–18 would begin at 8.
    const std::string id = extract_ok(payload("sparse", "Exato", 13, 18));
    ASSERT_TRUE(wait_done(id));
    ASSERT_EQ(item(id)->status, ItemStatus::Complete) << activity_event(id)->reason.value_or("");
    const Json report = qv::testing::ffprobe_report(content() / "Exato" / "Exato.mp4");
    // 18 - 13 = 5 s. A copy from the key frame at 8 s would last about 10 s and fail this check.
    EXPECT_NEAR(number(report.at("format").at("duration")), 5.0, 0.3);
    EXPECT_EQ(stream_of(report, "video")->at("codec_name"), "h264");
    const auto chat = chat_of(content() / "Exato");
    // An exact cut begins at 13 s itself, so the record at t = 13 moves to exactly 0 and needs no
    // tolerance.
    EXPECT_EQ(chat_time_of(chat, "oi 13"), 0.0);
}

TEST_F(LiveClipTest, TheFirstPassIsRecordedForTheActivity) {
    add_finished("src", ClipMedia::small_mp4());
    const fs::path folder = content() / "Direct";
    fs::create_directories(folder);
    // Built by hand because no command runs here, so "direct" has no library item of its own. The
    // target of 3 s is deliberately longer than the 1 s between start and end.
    LiveClipJob job{.states = &harness.states,
                    .target_duration = 3.0,
                    .clip_id = "direct",
                    .folder = folder,
                    .name = "Direct",
                    .output = folder / "Direct.mp4",
                    .ffmpeg = tools() / "ffmpeg",
                    .tools_dir = tools(),
                    .recording_id = "src",
                    .start = 0,
                    .end = 1,
                    .duration = 1,
                    .source = content() / "src" / "src.mp4"};
    auto cut = cut_live_clip(job, job.source);
    ASSERT_TRUE(cut) << cut.error_text();
    // The last 3 s of the 5.8 available, from the key frame before them.
    EXPECT_NEAR(cut->actual_end, 5.8, 0.1);
    // 5.8 - 3.0 = 2.8 s, and the source has a key frame every second, so the copy begins at the
    // one at 2 s.
    EXPECT_NEAR(cut->actual_start, 2.0, 0.1);
    // The cut files its command line and output under the job's clip_id.
    auto details = activity::take_activity_details(activity(), "direct");
    ASSERT_TRUE(details && details->command);
    // The seek is matched only up to "2." because its decimals depend on the measured end of the
    // source.
    EXPECT_NE(details->command->find("-progress pipe:1 -fflags +genpts -ss 2."), std::string::npos)
        << *details->command;
    // The length is the target_duration with three decimals, not the job's duration of 1.
    // make_zero shifts the copied timestamps so that the clip starts at 0.
    EXPECT_NE(details->command->find(" -t 3.000 -c copy -avoid_negative_ts make_zero"), std::string::npos)
        << *details->command;
    EXPECT_TRUE(details->output);
}

TEST_F(LiveClipTest, ThreeClipsWithOneTitleAtOnceGetTheirOwnFoldersAndTitles) {
    add_finished("src", ClipMedia::small_mp4());
    // Sized before the threads start: each one writes its own element through a reference, so the
    // vector must not grow. The ids are read after the joins.
    std::vector<std::string> ids(3);
    std::vector<std::thread> callers;
    for (auto& id : ids) callers.emplace_back([&] { id = extract_ok(payload("src", "T", 1, 4)); });
    for (auto& caller : callers) caller.join();
    // Sets, because it is not fixed which of the three calls gets the plain title and which a
    // number.
    std::set<std::string> files;
    std::set<std::string> titles;
    for (const auto& id : ids) {
        ASSERT_TRUE(wait_done(id));
        auto done = item(id);
        EXPECT_EQ(done->status, ItemStatus::Complete);
        files.insert(done->file_name.value_or(""));
        titles.insert(done->title);
        EXPECT_TRUE(fs::exists(content() / *done->file_name));
    }
    EXPECT_EQ(files, (std::set<std::string>{"T/T.mp4", "T (2)/T (2).mp4", "T (3)/T (3).mp4"}));
    EXPECT_EQ(titles, (std::set<std::string>{"T", "T (2)", "T (3)"}));
}

TEST_F(LiveClipTest, AClipBeyondWhatIsRecordedFailsQuietly) {
    const fs::path live = content() / "Short" / "live";
    fs::create_directories(live);
    // The shared piece lasts 4 s, too long for this case, so a recording of 0.4 s is made here,
    // shorter than the half second a clip needs at least. omit_endlist leaves it looking like one
    // that still runs.
    qv::testing::run_test_ffmpeg({"-f",
                                  "lavfi",
                                  "-i",
                                  "testsrc=size=320x240:rate=25:duration=0.4",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "sine=duration=0.4",
                                  "-c:v",
                                  "libx264",
                                  "-preset",
                                  "ultrafast",
                                  "-c:a",
                                  "aac",
                                  "-f",
                                  "hls",
                                  "-hls_flags",
                                  "omit_endlist",
                                  "-hls_segment_filename",
                                  (live / "seg%05d.ts").string(),
                                  (live / "playlist.m3u8").string()});
    add_source("rec", "Short/live/playlist.m3u8", ItemType::Recording, ItemStatus::Processing);
    harness.take_events();

    const std::string id = extract_ok(payload("rec", "Curto", 0, 10));
    ASSERT_TRUE(wait_done(id));
    auto event = activity_event(id);
    EXPECT_EQ(event->status, activity::ActivityStatus::Error);
    // The reason is stored with the activity, where the user can still find it, and the item is
    // marked as failed too.
    EXPECT_EQ(event->reason, kBeyondRecordedText);
    EXPECT_EQ(item(id)->status, ItemStatus::Error);
    // The folder made for the clip must be gone again after the failure, and no snapshot may stay
    // beside the recording.
    EXPECT_FALSE(fs::exists(content() / "Curto"));
    for (const auto& entry : fs::directory_iterator(live))
        EXPECT_FALSE(entry.path().filename().string().starts_with("clip-")) << entry.path();
    for (const auto& [name, body] : harness.take_events()) EXPECT_NE(name, "library://error") << body.dump();
}

}  // namespace
}  // namespace qv::live_clip

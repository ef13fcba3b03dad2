/*
 * Tests imports of local videos in two parts: the plan as plain functions (whether a cut is
 * needed, the expected length, ffmpeg arguments, progress lines), then imports that run the real
 * ffmpeg. An import goes through prepare_upload, which checks the source and registers the item,
 * its folder, its activity entry and a stop signal, and then run_upload_job, which copies the
 * streams or re-encodes. UploadTest gives each test a data root of its own and gathers the emitted
 * events. Tests that need ffmpeg must call link_tools before the job runs. Results are read from
 * the item, the activity entry, the events and the files.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <thread>

#include "activity/activity_state.h"
#include "library/folders.h"
#include "library/library_state.h"
#include "settings/app_config.h"
#include "shell/events.h"
#include "shell/states.h"
#include "support/media_clips.h"
#include "support/temp_dir.h"
#include "upload/mod.h"
#include "upload/runner.h"

namespace qv::upload {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using library::ItemStatus;
using library::LibraryItem;

// ---- the plan: which pass, how long, which arguments ----

TEST(UploadPlan, ACutIsOnlyRequestedWhenItRemovesSomething) {
    struct Case {
        std::optional<double> duration;
        std::optional<std::string> start, end;
        bool requested;
    };
    // A start of 0.05 s still counts as the beginning, while 0.06 s is a cut. A length of 0 is
    // treated like an unknown one: there is nothing to compare the times with, so the mere
    // presence of a start or end requests the cut, even a start of 0.
    const Case cases[] = {
        {600, std::nullopt, std::nullopt, false},
        {600, "0", "600", false},  // the whole file
        {600, "0", "599", false},  // ends within the last 1.05 s
        {600, "0.05", std::nullopt, false},
        {600, "0.06", std::nullopt, true},
        {600, "1:30", "2:00", true},
        {600, std::nullopt, "abc", false},  // an end that does not parse counts as the end
        {600, "abc", std::nullopt, false},
        {std::nullopt, "0", std::nullopt, true},  // unknown length: any cut re-encodes
        {0, std::nullopt, "5", true},
        {std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cut_requested(c.duration, c.start, c.end), c.requested)
            << c.start.value_or("-") << " " << c.end.value_or("-");
}

TEST(UploadPlan, ExpectedLengthFollowsTheCut) {
    struct Case {
        std::optional<double> duration;
        std::optional<std::string> start, end;
        std::optional<double> seconds;
    };
    const std::optional<double> none;
    // A valid pair gives end minus start: 2:00 less 1:30 is 120 - 90 = 30. A reversed pair falls
    // back to the full 600. A start past the end of the file gives 0, never a negative length: 60
    // - 100 becomes 0. A time that does not parse is ignored, so x to 45 gives 45. With no end and
    // no known length there is no estimate.
    const Case cases[] = {
        {600, std::nullopt, std::nullopt, 600},
        {600, std::nullopt, "90", 90},
        {600, std::nullopt, "x", 600},
        {600, "100", std::nullopt, 500},
        {60, "100", std::nullopt, 0},
        {none, "100", std::nullopt, none},
        {600, "1:30", "2:00", 30},
        {600, "2:00", "1:30", 600},
        {600, "x", "45", 45},
        {600, "x", "y", 600},
        {none, "x", "y", none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expected_upload_seconds(c.duration, c.start, c.end), c.seconds)
            << c.start.value_or("-") << " " << c.end.value_or("-");
}

TEST(UploadPlan, PassArgumentsKeepTheCutAheadOfTheInput) {
    // The copy pass applies the aac_adtstoasc filter to the audio, which accepts AAC only. Other
    // audio makes this pass fail, and the import then re-encodes.
    EXPECT_EQ(copy_pass_args("/v/a.mkv", "/c/A/A.mp4"),
              (Args{"-y", "-hide_banner", "-loglevel", "info", "-progress", "pipe:1", "-i", "/v/a.mkv", "-c",
                    "copy", "-bsf:a", "aac_adtstoasc", "-movflags", "+faststart", "/c/A/A.mp4"}));
    // The thread limit 4 has to reach three options: coding, simple filters and complex filter
    // graphs. The 2 becomes the read rate.
    const ReencodeSettings limited{4, "2", tools::EncoderKind::Cpu};
    const Args cut = reencode_pass_args("/v/a.mkv", "/c/A/A.mp4", "1:30", "2:00", limited);
    // Both -ss and -to stand before -i, which makes them input options: ffmpeg seeks in the source
    // and both times are positions in it. After -i they would apply to the output.
    const Args head{"-y",
                    "-hide_banner",
                    "-loglevel",
                    "info",
                    "-progress",
                    "pipe:1",
                    "-threads",
                    "4",
                    "-filter_threads",
                    "4",
                    "-filter_complex_threads",
                    "4",
                    "-readrate",
                    "2",
                    "-ss",
                    "1:30",
                    "-to",
                    "2:00",
                    "-i",
                    "/v/a.mkv"};
    // Stops the test before the iterator arithmetic below could run past the end of a shorter
    // list.
    ASSERT_GT(cut.size(), head.size());
    EXPECT_EQ(Args(cut.begin(), cut.begin() + static_cast<long>(head.size())), head);
    EXPECT_EQ(Args(cut.end() - 7, cut.end()),
              (Args{"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "/c/A/A.mp4"}));
    EXPECT_NE(std::find(cut.begin(), cut.end(), "23"), cut.end()) << "imports encode at quality 23";

    // Default settings add no thread or rate options. The six common arguments fill indexes 0 to
    // 5, so -to must be at index 6, with no -ss because no start was given.
    const Args whole = reencode_pass_args("/v/a.mkv", "/o.mp4", std::nullopt, "9", ReencodeSettings{});
    EXPECT_EQ(Args(whole.begin() + 6, whole.begin() + 10), (Args{"-to", "9", "-i", "/v/a.mkv"}));
}

TEST(UploadPlan, ProgressLines) {
    struct Case {
        const char* line;
        double expected, elapsed;
        std::optional<float> progress;
        std::optional<std::string> eta;
    };
    // The value is in microseconds: 5000000 is 5 s of 10, so 50 %, and 2 s of work so far leave
    // another 2 s. Twice the expected length is capped at 100 %. Zero, negative, non-numeric and
    // overflowing values give no point, and so does any other key, out_time_ms included.
    const Case cases[] = {
        {"out_time_us=5000000", 10, 2, 50.0f, "00:02"},
        {"out_time_us= +5000000 ", 10, 2, 50.0f, "00:02"},
        {"out_time_us=20000000", 10, 2, 100.0f, "00:00"},
        {"out_time_us=5000", 10, 1, 0.05f, std::nullopt},  // fraction 0.0005: no eta yet
        {"out_time_us=N/A", 10, 1, std::nullopt, std::nullopt},
        {"out_time_us=0", 10, 1, std::nullopt, std::nullopt},
        {"out_time_us=-5", 10, 1, std::nullopt, std::nullopt},
        {"out_time_us=99999999999999999999", 10, 1, std::nullopt, std::nullopt},
        {"out_time_ms=5000000", 10, 1, std::nullopt, std::nullopt},
        {"progress=continue", 10, 1, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto point = upload_progress_from_line(c.line, c.expected, c.elapsed);
        ASSERT_EQ(point.has_value(), c.progress.has_value()) << c.line;
        // A line without progress has nothing more to compare, and reading point would be invalid.
        if (!point) continue;
        EXPECT_FLOAT_EQ(point->progress, *c.progress) << c.line;
        EXPECT_EQ(point->eta, c.eta) << c.line;
    }
    // Hours appear from 3600 s on and are not padded, while minutes and seconds keep two digits:
    // 36061 s is 10 h, 1 min and 1 s.
    EXPECT_EQ(eta_text(3599), "59:59");
    EXPECT_EQ(eta_text(3600), "1:00:00");
    EXPECT_EQ(eta_text(0), "00:00");
    EXPECT_EQ(eta_text(36000 + 61), "10:01:01");
}

// ---- imports with the real ffmpeg on a data root of their own ----

struct Recorded {
    std::string name;
    Json payload;
};

// Member order matters here. The data root variable is set before the states are built, and the
// three references point into states, so they must come after it. Destruction runs in reverse, so
// the states go before the variable and the temporary folders.
class UploadTest : public ::testing::Test {
  protected:
    qv::testing::TempDir home;
    qv::testing::ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    qv::testing::TempDir sources;
    ManagedStates states;
    LibraryState& library = states.emplace<LibraryState>();
    FoldersState& folders = states.emplace<FoldersState>();
    ActivityState& activity = states.emplace<ActivityState>();

    // The sink writes to events through this. The destructor body restores the previous sink
    // before any member is destroyed, so no later event can reach a dead fixture.
    UploadTest() {
        previous_sink = set_event_sink([this](std::string name, Json payload) {
            std::lock_guard lock(events_mutex);
            events.push_back({std::move(name), std::move(payload)});
        });
    }
    ~UploadTest() override { set_event_sink(std::move(previous_sink)); }

    fs::path data_root() const { return home / "data" / "QuorVantoSoftware"; }
    fs::path content() const { return data_root() / "content"; }
    // Puts ffmpeg into the data root's tools folder, where imports look for it. A test that leaves
    // this out sees the missing-dependency error; clip works either way.
    void link_tools() const { qv::testing::link_system_ffmpeg(data_root() / "tools"); }

    // The size is forced to 160x120 whatever the given spec says, and the checks on an item's
    // width and height rely on that.
    fs::path clip(const std::string& name, qv::testing::ClipSpec spec = {}) {
        spec.width = 160;
        spec.height = 120;
        return qv::testing::make_test_clip(sources / name, spec);
    }

    // An unknown id is recorded as a failure and gives an empty item, so the test carries on and
    // its later checks fail as well.
    LibraryItem item(const std::string& id) const {
        for (const auto& item : library.snapshot_items())
            if (item.id == id) return item;
        ADD_FAILURE() << "no item " << id;
        return {};
    }

    // Returns a copy made under the activity lock, so it can be polled while an import thread
    // updates the entry.
    activity::ActivityEvent event_of(const std::string& id) {
        std::lock_guard lock(activity.events_mutex);
        for (const auto& event : activity.events)
            if (event.ref_item_id == id) return event;
        ADD_FAILURE() << "no activity for " << id;
        return {};
    }

    // Copies the matches out, so callers can inspect them without holding the lock that the sink
    // needs.
    std::vector<Recorded> events_named(std::string_view name) {
        std::lock_guard lock(events_mutex);
        std::vector<Recorded> out;
        for (const auto& event : events)
            if (event.name == name) out.push_back(event);
        return out;
    }

    // prepare_upload and the task, run here; the job's answer and the item's id.
    std::pair<UploadOutcome, std::string> import(StartUploadArgs args) {
        auto job = prepare_upload(states, args);
        EXPECT_TRUE(job) << job.error_text();
        if (!job) return {};
        std::string id = job->item_id;
        return {run_upload_job(std::move(job).value()), id};
    }

    std::mutex events_mutex;
    std::vector<Recorded> events;

  private:
    EventSink previous_sink;
};

// ffprobe reports the duration as a string, hence the conversion. The answer is -1 when there is
// no report, which no duration check accepts.
double format_duration(const fs::path& file) {
    Json report = qv::testing::ffprobe_report(file);
    if (!report.is_object()) return -1;
    return std::stod(report["format"]["duration"].get<std::string>());
}

std::string audio_codec(const fs::path& file) {
    Json report = qv::testing::ffprobe_report(file);
    for (const auto& stream : report["streams"])
        if (stream["codec_type"] == "audio") return stream["codec_name"];
    return {};
}

TEST_F(UploadTest, APlainImportIsAStreamCopyWithProgressThumbnailAndSize) {
    link_tools();
    const fs::path source = clip("Passeio de bicicleta.mp4", {.seconds = 4});
    // Spaces around the path are trimmed, and an empty title is replaced by the file name without
    // its extension. That title then names the folder, the video and the thumbnail.
    auto [outcome, id] = import({.source_path = "  " + source.string() + " ", .title = ""});
    EXPECT_EQ(outcome.kind, UploadOutcome::Kind::Done);
    // On success the text tells which pass produced the file: remux for the stream copy, reencode
    // with a reason in brackets otherwise.
    EXPECT_EQ(outcome.text, "remux");

    const LibraryItem done = item(id);
    EXPECT_EQ(done.title, "Passeio de bicicleta");
    EXPECT_EQ(done.type, library::ItemType::Upload);
    EXPECT_EQ(done.status, ItemStatus::Complete);
    EXPECT_EQ(done.file_name, "Passeio de bicicleta/Passeio de bicicleta.mp4");
    EXPECT_EQ(done.thumbnail_file, "Passeio de bicicleta/Passeio de bicicleta.jpg");
    ASSERT_TRUE(done.duration_seconds);
    EXPECT_NEAR(*done.duration_seconds, 4.0, 0.1);
    EXPECT_EQ(done.width, 160u);
    EXPECT_EQ(done.height, 120u);
    EXPECT_EQ(done.automation, std::nullopt);
    EXPECT_TRUE(fs::is_regular_file(content() / *done.file_name));
    EXPECT_TRUE(fs::is_regular_file(content() / *done.thumbnail_file));
    EXPECT_EQ(audio_codec(content() / *done.file_name), "aac");

    const auto progress = events_named("library://progress");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().payload["id"], id);
    EXPECT_GT(progress.back().payload["progress"].get<double>(), 50.0);

    const auto event = event_of(id);
    EXPECT_EQ(event.kind, activity::ActivityKind::Upload);
    EXPECT_EQ(event.status, activity::ActivityStatus::Success);
    EXPECT_TRUE(events_named("library://error").empty());
    // Both maps are shared with whatever stops an import, so they are read under their mutex.
    std::lock_guard lock(library.import_children_mutex);
    EXPECT_FALSE(library.import_stops.contains(id)) << "the running entry goes with the last pass";
    EXPECT_FALSE(library.import_children.contains(id));
}

TEST_F(UploadTest, ACutReencodesJustThatStretch) {
    link_tools();
    const fs::path source = clip("longo.mp4", {.seconds = 20});
    // The times are stored trimmed. From 0:05 to 0:10 leaves 5 s of the 20, and this is checked
    // twice: in the file itself and in the length saved on the item.
    auto [outcome, id] = import({.source_path = source.string(),
                                 .title = "Trecho",
                                 .cut_start = " 0:05 ",
                                 .cut_end = "0:10",
                                 .automation_id = "auto-1"});
    EXPECT_EQ(outcome.kind, UploadOutcome::Kind::Done) << outcome.text;
    EXPECT_EQ(outcome.text, "reencode (corte pedido)");
    const LibraryItem done = item(id);
    EXPECT_EQ(done.cut_start, "0:05");
    EXPECT_EQ(done.cut_end, "0:10");
    ASSERT_TRUE(done.automation);
    // The id given with the import lands in the end field, while extract stays unset.
    EXPECT_EQ(done.automation->end, "auto-1");
    EXPECT_EQ(done.automation->extract, std::nullopt);
    EXPECT_NEAR(format_duration(content() / "Trecho/Trecho.mp4"), 5.0, 0.1);
    ASSERT_TRUE(done.duration_seconds);
    EXPECT_NEAR(*done.duration_seconds, 5.0, 0.1);
}

TEST_F(UploadTest, AudioTheCopyCannotTakeFallsBackToAReencode) {
    link_tools();
    // PCM audio fits in the mkv source, but the AAC-only filter of the copy pass rejects it. The
    // import must recover by itself and produce AAC.
    const fs::path source = clip("pcm.mkv", {.seconds = 2, .audio_codec = {"-c:a", "pcm_s16le"}});
    auto [outcome, id] = import({.source_path = source.string(), .title = "PCM"});
    EXPECT_EQ(outcome.kind, UploadOutcome::Kind::Done) << outcome.text;
    // Just the fixed start is compared, because the reason for the refusal follows it.
    EXPECT_TRUE(outcome.text.starts_with("reencode (remux recusou a fonte: ")) << outcome.text;
    EXPECT_EQ(item(id).status, ItemStatus::Complete);
    EXPECT_EQ(audio_codec(content() / "PCM/PCM.mp4"), "aac");
    EXPECT_NEAR(format_duration(content() / "PCM/PCM.mp4"), 2.0, 0.1);
}

// The runs of an ffmpeg that notes each one: a copy takes its figures from the source's report, a cut
// and a re-encode have their output probed, once.
TEST_F(UploadTest, EachImportProbesOneReport) {
    link_tools();
    const fs::path runs = sources / "runs.log";
    const fs::path ffmpeg = data_root() / "tools" / "ffmpeg";
    // Whatever link_tools put there has to go first: writing through a link would change the file
    // it leads to.
    fs::remove(ffmpeg);
    // Each call appends one line with its arguments, so counting lines counts runs. With exec the
    // real ffmpeg takes over the script's process, so its pid, output and exit status stay what
    // the importer expects.
    qv::testing::write_test_file(ffmpeg, "#!/bin/sh\necho \"$*\" >> '" + runs.string() + "'\nexec " +
                                             qv::testing::kSystemFfmpeg + " \"$@\"\n");
    fs::permissions(ffmpeg, fs::perms::owner_all);
    const fs::path plain = clip("plain.mp4", {.seconds = 3});
    const fs::path pcm = clip("pcm.mkv", {.seconds = 2, .audio_codec = {"-c:a", "pcm_s16le"}});
    struct Case {
        fs::path source;
        std::optional<std::string> cut_start;
        std::size_t runs;  // the source's report, the passes, the output's report, the thumbnail
        double seconds;
    };
    // The second case starts 1 s into a 3 s clip, hence 2 s. The last one pays for two passes,
    // since the refused copy is counted too.
    const Case cases[] = {
        {plain, std::nullopt, 3, 3},  // report, copy, thumbnail
        {plain, "1", 4, 2},           // report, re-encode, report, thumbnail
        {pcm, std::nullopt, 5, 2},    // report, refused copy, re-encode, report, thumbnail
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.filename().string() + " " + c.cut_start.value_or("-"));
        // The log is emptied for each case, as the script would otherwise add to the earlier
        // count. The shared title does no harm: repeated imports get numbered folders, and the
        // item is looked up by id.
        fs::remove(runs);
        auto [outcome, id] =
            import({.source_path = c.source.string(), .title = "Contado", .cut_start = c.cut_start});
        EXPECT_EQ(outcome.kind, UploadOutcome::Kind::Done) << outcome.text;
        const std::string log = qv::testing::read_test_file(runs);
        EXPECT_EQ(static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')), c.runs) << log;
        const LibraryItem done = item(id);
        ASSERT_TRUE(done.duration_seconds);
        EXPECT_NEAR(*done.duration_seconds, c.seconds, 0.1);
        EXPECT_EQ(done.width, 160u);
        EXPECT_EQ(done.height, 120u);
        EXPECT_TRUE(done.thumbnail_file);
    }
}

TEST_F(UploadTest, StoppingKillsFfmpegAndRemovesTheFolder) {
    link_tools();
    // Reading at twice real time, 40 s of video keep ffmpeg busy for 20 s at least.
    ASSERT_TRUE(settings::update_app_config(
        [](settings::AppConfig& c) { c.performance.speed_limit = settings::SpeedLimit::Times2; }));
    const fs::path source = clip("parar.mp4", {.seconds = 40});
    // The cut forces a re-encode. That is needed here because the copy pass has no -readrate, so
    // the speed limit would not slow it and it could finish before the stop.
    auto job = prepare_upload(states, {.source_path = source.string(), .title = "Parar", .cut_start = "1"});
    ASSERT_TRUE(job) << job.error_text();
    const std::string id = job->item_id;
    std::optional<UploadOutcome> outcome;
    // The job is moved into the thread, and the lambda is mutable so that it can be moved on into
    // the run. The thread writes outcome, so it may be read only after join.
    std::thread task(
        [&, job = std::move(job).value()]() mutable { outcome = run_upload_job(std::move(job)); });

    pid_t ffmpeg = 0;
    // Waits up to 3000 x 20 ms, a minute, for the first process id to be registered. The inner
    // block releases the mutex before each sleep, so the job can get in to add its entry.
    for (int i = 0; i < 3000 && ffmpeg == 0; ++i) {
        {
            std::lock_guard lock(library.import_children_mutex);
            auto found = library.import_children.find(id);
            if (found != library.import_children.end() && !found->second.empty())
                ffmpeg = found->second.front();
        }
        if (ffmpeg == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(ffmpeg, 0) << "ffmpeg never started";
    // What cancel_download does: take the stop signal out of the map, then fire it.
    std::stop_source stop;
    {
        std::lock_guard lock(library.import_children_mutex);
        stop = library.import_stops.at(id);
        library.import_stops.erase(id);
    }
    // Fired after the lock is released: request_stop runs registered callbacks on this thread, and
    // one that took the same mutex would deadlock.
    stop.request_stop();
    task.join();

    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, UploadOutcome::Kind::Cancelled);
    // Signal 0 sends nothing and just looks the process up. ESRCH means that ffmpeg has ended and
    // was also reaped, as a zombie would still be found.
    EXPECT_EQ(::kill(ffmpeg, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_FALSE(fs::exists(content() / "Parar"));
    EXPECT_EQ(event_of(id).status, activity::ActivityStatus::Cancelled);
    EXPECT_EQ(item(id).status, ItemStatus::Processing) << "the command that stopped it settles the item";
    EXPECT_TRUE(events_named("library://error").empty());
}

TEST_F(UploadTest, WithoutFfmpegTheImportFailsAndKeepsTheFolder) {
    // Without link_tools the preparation still succeeds; the job is what fails. So the item and
    // folder exist, the item turns to Error and no video is written.
    const fs::path source = clip("sem.mp4");
    auto [outcome, id] = import({.source_path = source.string(), .title = "Sem ffmpeg"});
    const std::string missing =
        "Dependência 'ffmpeg' não encontrada. Abra Configurações → Sistema para instalar.";
    EXPECT_EQ(outcome.kind, UploadOutcome::Kind::Failed);
    EXPECT_EQ(outcome.text, missing);
    EXPECT_EQ(item(id).status, ItemStatus::Error);
    EXPECT_TRUE(fs::is_directory(content() / "Sem ffmpeg"));
    EXPECT_FALSE(fs::exists(content() / "Sem ffmpeg/Sem ffmpeg.mp4"));
    const auto errors = events_named("library://error");
    // One failure must give exactly one error event, with the same reason as the outcome and the
    // activity entry.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].payload, (Json{{"id", id}, {"title", "Sem ffmpeg"}, {"reason", missing}}));
    EXPECT_EQ(event_of(id).status, activity::ActivityStatus::Error);
    EXPECT_EQ(event_of(id).reason, missing);
}

TEST_F(UploadTest, BadSourcesAreRefusedBeforeAnythingIsMade) {
    const fs::path fifo = sources / "fila";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        const char* text;
    };
    // Blank paths count as not found. The folder, the pipe and /dev/null do exist but are not
    // regular files, so they get the other message. The concat text is looked up as a plain file
    // name and does not exist.
    const Case cases[] = {
        {(sources / "nada.mp4").string(), kSourceNotFound},
        {"", kSourceNotFound},
        {"   ", kSourceNotFound},
        {sources.path().string(), kSourceNotAFile},
        {fifo.string(), kSourceNotAFile},
        {"/dev/null", kSourceNotAFile},
        {"concat:/dev/null|/dev/zero", kSourceNotFound},
    };
    for (const auto& c : cases) {
        auto job = prepare_upload(states, {.source_path = c.path, .title = "x"});
        ASSERT_FALSE(job) << c.path;
        EXPECT_EQ(job.error_text(), c.text) << c.path;
    }
    // The check comes before any side effect, so a refusal leaves neither an item nor a folder.
    EXPECT_TRUE(library.snapshot_items().empty());
    EXPECT_FALSE(fs::exists(content() / "x"));
}

// ffmpeg runs in the tools folder and would take "concat:…" for its concat protocol; the import hands
// it the absolute path of the very file that was checked.
TEST_F(UploadTest, AProtocolLikeNameIsReadAsAFile) {
    link_tools();
    clip("concat:clip.mp4", {.seconds = 2});
    const fs::path before = fs::current_path();
    // The relative name resolves only from the sources folder. The working directory belongs to
    // the whole process, so it is put back as soon as the import returns, before any check.
    fs::current_path(sources.path());
    auto [outcome, id] = import({.source_path = "concat:clip.mp4", .title = "Protocolo"});
    fs::current_path(before);
    EXPECT_EQ(outcome.kind, UploadOutcome::Kind::Done) << outcome.text;
    EXPECT_EQ(outcome.text, "remux");
    EXPECT_NEAR(format_duration(content() / "Protocolo/Protocolo.mp4"), 2.0, 0.1);
}

// The command answers at once with the id; the import runs on a thread of its own.
TEST_F(UploadTest, TheCommandAnswersTheIdAndImportsBesideIt) {
    link_tools();
    const fs::path source = clip("comando.mp4", {.seconds = 2});
    const auto rows = upload_commands();
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].name, "start_upload");
    CommandContext context{states, "main"};
    // A null cutStart counts as not given, which the check for an unset cut_start at the end
    // confirms.
    Invocation call{"start_upload",
                    Json{{"sourcePath", source.string()}, {"title", "Comando"}, {"cutStart", nullptr}},
                    "main", Reply()};
    auto answer = rows[0].run(context, call);
    ASSERT_TRUE(answer) << answer.error_text();
    ASSERT_TRUE(answer->is_string());
    const std::string id = *answer;
    // The item is in the library as soon as the command has answered, whether or not the import
    // has finished.
    EXPECT_EQ(library.snapshot_items().front().id, id);
    // Polls for up to 6000 x 20 ms, two minutes, until the activity entry leaves Running. The item
    // is read after that, so the job has to settle it no later than the entry.
    for (int i = 0; i < 6000 && event_of(id).status == activity::ActivityStatus::Running; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(event_of(id).status, activity::ActivityStatus::Success);
    EXPECT_EQ(item(id).status, ItemStatus::Complete);
    EXPECT_EQ(item(id).cut_start, std::nullopt);

    // Leaves out the required path. The error names both the argument and the command, and its
    // wording is compared in full.
    Invocation missing{"start_upload", Json{{"title", "x"}}, "main", Reply()};
    EXPECT_EQ(
        rows[0].run(context, missing).error_text(),
        "invalid args `sourcePath` for command `start_upload`: command start_upload missing required key "
        "sourcePath");
}

TEST_F(UploadTest, TitlesAndFoldersOfRepeatedImportsAreNumbered) {
    const fs::path source = clip("clip.final.mkv");
    // The blank title becomes clip.final, since just the last extension is dropped from
    // clip.final.mkv. The second import asks for that same name and gets (2) on the title, the
    // folder and the file.
    auto first = prepare_upload(states, {.source_path = source.string(), .title = " "});
    auto second = prepare_upload(states, {.source_path = source.string(), .title = "clip.final"});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(item(first->item_id).title, "clip.final");
    EXPECT_EQ(item(second->item_id).title, "clip.final (2)");
    EXPECT_EQ(first->folder, "clip.final");
    EXPECT_EQ(second->folder, "clip.final (2)");
    EXPECT_EQ(item(second->item_id).file_name, "clip.final (2)/clip.final (2).mp4");
    // Neither job is run, so this is the state that preparation alone leaves: item Processing,
    // activity Running, folder made, and a stop signal already registered for a cancel that comes
    // early.
    EXPECT_EQ(item(second->item_id).status, ItemStatus::Processing);
    EXPECT_TRUE(fs::is_directory(content() / "clip.final (2)"));
    EXPECT_EQ(library.snapshot_items().front().id, second->item_id) << "new items come first";
    EXPECT_EQ(event_of(second->item_id).status, activity::ActivityStatus::Running);
    std::lock_guard lock(library.import_children_mutex);
    EXPECT_TRUE(library.import_stops.contains(first->item_id));
}

}  // namespace
}  // namespace qv::upload

// Edits queued with "start_editor" (or put into the library as they are stored) and rendered by the
// real job dispatcher with Debian's ffmpeg on small lavfi sources; cancels kill real children. Caption
// and chat pictures are made by ffmpeg and attached with the real attach commands.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "activity/running_details.h"
#include "base/decimal.h"
#include "editor/commands.h"
#include "editor/runner.h"
#include "library/job_fixture.h"
#include "library/operations.h"
#include "shell/dispatcher.h"
#include "support/base64_text.h"
#include "support/filter_graphs.h"
#include "support/process_groups.h"
#include "tools/ffmpeg_error.h"

namespace qv::editor {
namespace {

namespace fs = std::filesystem;
using library::ItemStatus;
using library::ItemType;
using qv::testing::wait_until;
using qv::testing::write_test_file;

using qv::testing::frame_pixel_at;
using qv::testing::group_alive;
using qv::testing::Rgb;
using qv::testing::run_system_ffmpeg;

// Gives ffmpeg's error text on failure and nothing on success, which is why callers write
// ASSERT_FALSE(make_file(...)). The parent folder is made first because ffmpeg does not create
// missing folders for its output.
std::optional<std::string> make_file(const std::vector<std::string>& args, const fs::path& file) {
    fs::create_directories(file.parent_path());
    return qv::testing::make_media_file(args, file);
}

// Quadrants (red, green / blue, yellow) with a tone unless silent.
void make_source(const fs::path& file, int width, int height, double seconds, bool audio = true,
                 const std::string& pix_fmt = "yuv420p") {
    // The description is one lavfi graph. The picture part ends in the label [out0], and the tone
    // is added as a second chain ending in [out1], so a single -i gives a file with both a video
    // and an audio stream.
    std::string description = qv::testing::quadrant_source(width, height, seconds, 25);
    if (audio) description += ";sine=f=440:sample_rate=48000:d=" + fixed_decimals(seconds, 3) + "[out1]";
    const auto failure =
        make_file({"-f", "lavfi", "-i", description, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                   pix_fmt, "-c:a", "aac", "-movflags", "+faststart"},
                  file);
    // A fatal assertion returns from this helper alone, not from the test that called it, and
    // gtest allows it here because the function returns void.
    ASSERT_FALSE(failure) << *failure;
}

// A region in fractions of the source frame, with y counted from the top: cell(0.5, 0.5, 0.5, 0.5)
// is the bottom right quarter, the yellow one of make_source.
Json cell(double x, double y, double w, double h) {
    return {{"x", x}, {"y", y}, {"width", w}, {"height", h}};
}

// One scene of an edit as the command receives it. The times are seconds of the source, so a gap
// between two scenes is cut out of the result.
Json keyframe(double start, double end, Json rows) {
    return {{"startSeconds", start}, {"endSeconds", end}, {"rows", std::move(rows)}};
}

Json whole_frame(double start, double end) {
    return keyframe(start, end, Json::array({{{"regions", Json::array({cell(0, 0, 1, 1)})}}}));
}

// Runs edits through the real dispatcher on its own thread while the test thread watches events,
// files and library items. The usual order in a test is to make sources, queue an edit with
// start_edit or queue_stored, wait in settled, and then look at what is left.
class RenderJobTest : public library::JobTest {
  protected:
    Dispatcher commands{states, editor_commands()};
    // Guards `details`, which the job's runner fills and the test thread reads.
    std::mutex details_mutex;
    std::map<std::string, activity::RunningDetails> details;  // what each job left in its running details
    // Pictures still to come are waited for briefly here; set before the edit is queued.
    OverlayWaits waits{.limit = std::chrono::milliseconds(1500), .poll = std::chrono::milliseconds(50)};

    // The runner is replaced before start_dispatcher, so no job can begin with another one. The
    // lambda captures `this`, so `waits` is read when the job runs and not when the fixture is
    // built; that is how a test can still change it in its first lines.
    RenderJobTest() {
        // The real render; its running details copied before the dispatcher seals them.
        library::edit_job_runners().editor = [this](const EditorJob& job, library::JobContext& context) {
            auto outcome = run_editor_render(context.states, context.item_id, context.folder_path,
                                             context.folder_name, job, context.cancel, waits);
            // Both mutexes are taken in one scoped_lock, which avoids a deadlock with code that
            // locks them in another order. The entry may be missing, and then nothing is recorded
            // for the item.
            std::scoped_lock lock(activity.details_mutex, details_mutex);
            auto found = activity.running_details.find(context.item_id);
            if (found != activity.running_details.end()) details[context.item_id] = found->second;
            return outcome;
        };
        start_dispatcher();
    }
    ~RenderJobTest() override {
        // The dispatcher has to stop first: a job still running would use the runner, and through
        // its captured `this` the members that are about to be destroyed.
        stop_dispatcher();
        library::edit_job_runners().editor = nullptr;
    }

    Result<Json> call(const std::string& name, Json payload) {
        // Turns the asynchronous reply into a plain return value. The reply writes into the local
        // promise by reference, which holds because future.get() keeps this function from
        // returning until the answer is set. A command must answer once, since a second set_value
        // would throw.
        std::promise<Result<Json>> answered;
        auto future = answered.get_future();
        Invocation invocation{name, std::move(payload), "main",
                              Reply([&](Result<Json> r) { answered.set_value(std::move(r)); })};
        EXPECT_TRUE(commands.handle_invoke(std::move(invocation)));
        return future.get();
    }

    std::string start_edit(Json args) {
        // The command answers with the new item's id. When it answers with an error the failure is
        // recorded and an empty id comes back, so the test carries on to its next assertion.
        auto answer = call("start_editor", std::move(args));
        EXPECT_TRUE(answer) << answer.error_text();
        return answer ? answer->get<std::string>() : std::string();
    }

    // An edit item put straight into the library, as "library.json" may hold it.
    std::string queue_stored(const std::string& folder, const EditorJob& job,
                             ItemStatus status = ItemStatus::Queued) {
        fs::create_directories(content() / folder);
        // The id and the file name both come from the folder: "Esta" gives the item "edit-Esta"
        // and the output "Esta/Esta.mp4". A folder name should therefore be used once per test,
        // and a test can name the item without keeping the returned id.
        auto item =
            make_item("edit-" + folder, folder, folder + "/" + folder + ".mp4", ItemType::Edit, status);
        item.editor_job = job;
        EXPECT_TRUE(library::add_library_item(library, item));
        // The dispatcher may be asleep with an empty queue; without this call the new item could
        // go unnoticed.
        library.wake.notify();
        return item.id;
    }

    library::LibraryItem settled(const std::string& id) {
        // Waits for the item to settle and for the job to be idle as well, so that checks on files
        // and running details do not race the end of the job. After 180 s the failure is recorded
        // and the item is returned as it stands, or a default one if it is gone.
        EXPECT_TRUE(wait_until([&] { return item_settled(id) && job_idle(); }, std::chrono::seconds(180)));
        return item(id).value_or(library::LibraryItem{});
    }

    std::optional<std::string> error_reason(const std::string& id) {
        // The reason comes from the first error event of this item. No event gives nullopt, which
        // tests also use to show that a render raised no error.
        for (const auto& event : events_named("library://error"))
            if (event.payload.at("id") == id) return event.payload.at("reason").get<std::string>();
        return std::nullopt;
    }

    activity::RunningDetails details_of(const std::string& id) {
        std::lock_guard lock(details_mutex);
        // Returns a copy made under the lock. An id that left no details gets an empty entry
        // through operator[], so callers see unset fields and not an exception.
        return details[id];
    }

    std::string stage_file(const fs::path& from, const std::string& scope, const std::string& ext) {
        // Sends the file's bytes through the real staging command and returns the path it answers
        // with. Tests put that path in an audio's ephemeral path and later check whether the job
        // removed the file.
        auto answer = call("stage_editor_file",
                           {{"scope", scope},
                            {"ext", ext},
                            {"base64Data", qv::testing::to_base64(qv::testing::read_test_file(from))}});
        EXPECT_TRUE(answer) << answer.error_text();
        return answer ? answer->get<std::string>() : std::string();
    }

    // An ffmpeg whose render pass writes an empty output, then waits in a child of its group for the
    // kill (after `progress` lines, when given); everything else goes to Debian's ffmpeg.
    void install_stalling_ffmpeg(const std::string& progress) {
        // The first loop leaves `last` holding the final argument, the output path, so there is a
        // file for the cancel to remove. The -progress argument is what tells the render pass from
        // other ffmpeg calls. `progress` becomes a printf format inside single quotes: its
        // backslash-n pairs turn into line breaks, and it must hold no quote or percent sign.
        install_tool("ffmpeg",
                     "#!/bin/sh\n"
                     "for a; do last=$a; done\n"
                     "for a; do if [ \"$a\" = -progress ]; then\n"
                     "  : > \"$last\"\n"
                     "  printf '" +
                         progress +
                         "'\n"
                         "  sleep 1000 &\n"
                         "  wait\n"
                         "  exit 1\n"
                         "fi; done\n"
                         "exec /usr/bin/ffmpeg \"$@\"\n");
    }

    void cancel_running() {
        // Asks the running job to stop through its own stop source, under the mutex that guards
        // it. The caller must first have seen the job running, or the assertion fails for want of
        // something to cancel.
        std::lock_guard lock(library.running_mutex);
        ASSERT_TRUE(library.running.cancel);
        library.running.cancel->request_stop();
    }
};

TEST_F(RenderJobTest, ScenesAFadeAnAssetAndAToneBecomeThePortraitVideo) {
    make_source(content() / "src" / "quad.mp4", 1280, 720, 10);
    ASSERT_FALSE(make_file({"-f", "lavfi", "-i", "color=c=0xff00ff:s=64x32", "-frames:v", "1"},
                           data_root() / "assets" / "mark.png"));
    ASSERT_FALSE(make_file({"-f", "lavfi", "-i", "sine=f=1000:sample_rate=48000:d=3"},
                           data_root() / "audios" / "tone.wav"));

    // 0–4 s: red | green over the blue quadrant, the yellow quadrant floating at the bottom right.
    Json floating = cell(0.5, 0.5, 0.5, 0.5);
    // A detached region leaves the row layout and goes to its own place in the output. On
    // 1080x1920 these fractions give x 540 to 972 and y 1440 to 1824, over the lower row, which
    // the blue cell then fills alone.
    floating["detached"] = true;
    floating["outX"] = 0.5;
    floating["outY"] = 0.75;
    floating["outWidth"] = 0.4;
    floating["outHeight"] = 0.2;
    Json first =
        keyframe(0, 4,
                 Json::array({{{"regions", Json::array({cell(0, 0, 0.5, 0.5), cell(0.5, 0, 0.5, 0.5)})}},
                              {{"regions", Json::array({cell(0, 0.5, 0.5, 0.5), floating})}}}));
    first["sceneTransition"] = {{"kind", "fade"}, {"duration", 1}};
    // 5–9 s: the whole frame zoomed onto the blue quadrant.
    Json zoomed = cell(0, 0, 1, 1);
    // Scale 2 leaves half the width and half the height in view. Around the point (0.25, 0.75)
    // that is 0 to 0.5 across and 0.5 to 1 down, which is just the blue quadrant.
    zoomed["zoom"] = {
        {"keys", Json::array({{{"t", 0}, {"scale", 2}, {"x", 0.25}, {"y", 0.75}, {"ease", "linear"}}})}};
    const Json second = keyframe(5, 9, Json::array({{{"regions", Json::array({zoomed})}}}));

    // The asset's times are seconds of the output. The source second between the scenes is
    // dropped, so output second 4.8 shows source second 5.8; the asset must still be visible
    // there, although by source time it would have ended at 5.
    const std::string id = start_edit(
        {{"title", "Retrato"},
         {"sourceRel", "src/quad.mp4"},
         {"keyframes", Json::array({first, second})},
         {"assets", Json::array({{{"file", "mark.png"},
                                  {"kind", "image"},
                                  {"startSeconds", 2},
                                  {"endSeconds", 5},
                                  {"x", 0.05},
                                  {"y", 0.55},
                                  {"width", 0.4},
                                  {"height", 0.15},
                                  {"objectFit", "fill"}}})},
         {"audios",
          Json::array({{{"file", "tone.wav"}, {"startSeconds", 1}, {"endSeconds", 4}, {"volume", 0.8}}})}});
    const auto done = settled(id);
    ASSERT_EQ(done.status, ItemStatus::Complete) << error_reason(id).value_or("");
    EXPECT_EQ(statuses_announced(id), (std::vector<std::string>{"queued", "processing", "complete"}));

    const fs::path output = content() / done.file_name.value_or("none");
    const Json report = qv::testing::ffprobe_report(output);
    ASSERT_TRUE(report.is_object());
    std::map<std::string, Json> streams;
    // Keyed by stream type so that the checks do not depend on the order in which the file stores
    // its streams.
    for (const auto& stream : report.at("streams")) streams[stream.at("codec_type")] = stream;
    ASSERT_EQ(streams.count("video"), 1u);
    EXPECT_EQ(streams["video"].at("codec_name"), "h264");
    EXPECT_EQ(streams["video"].at("pix_fmt"), "yuv420p");
    EXPECT_EQ(streams["video"].at("width"), 1080);
    EXPECT_EQ(streams["video"].at("height"), 1920);
    ASSERT_EQ(streams.count("audio"), 1u);
    EXPECT_EQ(streams["audio"].at("codec_name"), "aac");
    const double video_seconds = *parse_decimal(streams["video"].at("duration").get<std::string>());
    // Two scenes of 4 s give 8 s: the one-second fade takes nothing off the length, as it would if
    // the scenes were overlapped into 7 s.
    EXPECT_NEAR(video_seconds, 8.0, 0.04);
    ASSERT_TRUE(done.duration_seconds);
    EXPECT_NEAR(*done.duration_seconds, 8.0, 0.05);
    EXPECT_EQ(done.width, 1080u);
    EXPECT_EQ(done.height, 1920u);
    ASSERT_TRUE(done.thumbnail_file);
    const Json thumb = qv::testing::ffprobe_report(content() / *done.thumbnail_file);
    // The thumbnail is landscape although the video is portrait.
    EXPECT_EQ(thumb.at("streams").at(0).at("width"), 1920);
    EXPECT_EQ(thumb.at("streams").at(0).at("height"), 1080);

    // Sampled at 1 s, before the asset starts and well before the fade. The colour limits of 200
    // and 60 leave room for the losses of 4:2:0 and H.264.
    const Rgb red = frame_pixel_at(output, 1, 4, 3);
    const Rgb green = frame_pixel_at(output, 1, 12, 3);
    const Rgb blue = frame_pixel_at(output, 1, 4, 12);
    const Rgb yellow = frame_pixel_at(output, 1, 13, 13);
    EXPECT_TRUE(red.r > 200 && red.g < 60 && red.b < 60);
    EXPECT_TRUE(green.g > 200 && green.r < 60 && green.b < 60);
    EXPECT_TRUE(blue.b > 200 && blue.r < 60 && blue.g < 60);
    EXPECT_TRUE(yellow.r > 200 && yellow.g > 200 && yellow.b < 60);
    // The asset only between 2 and 5 s.
    for (double t : {1.5, 3.0, 4.8, 5.5}) {
        // The mark is magenta and lies over blue, so the blue channel is high either way and red
        // is what tells them apart. The four times take one point before the window, two inside it
        // and one after it.
        const Rgb mark = frame_pixel_at(output, t, 4, 10);
        const bool shown = t > 2 && t < 5;
        EXPECT_EQ(mark.r > 200 && mark.b > 200, shown)
            << t << ": " << mark.r << "," << mark.g << "," << mark.b;
    }
    // The fade: red into the zoomed blue at 4.0 s, all blue after it.
    const Rgb blend = frame_pixel_at(output, 4.0, 4, 3);
    EXPECT_TRUE(blend.r > 60 && blend.b > 60) << blend.r << "," << blend.g << "," << blend.b;
    const Rgb after = frame_pixel_at(output, 6.5, 4, 3);
    EXPECT_TRUE(after.b > 200 && after.r < 60) << after.r << "," << after.g << "," << after.b;

    // Progress may repeat a value but must not go back. `last_eta` is overwritten at each event,
    // so it ends as the one sent with the final 100, with a null counted as no estimate.
    std::vector<float> progress;
    std::optional<std::string> last_eta;
    for (const auto& event : events_named("library://progress"))
        if (event.payload.at("id") == id) {
            progress.push_back(event.payload.at("progress").get<float>());
            last_eta = event.payload.at("eta").is_null()
                           ? std::nullopt
                           : std::optional(event.payload.at("eta").get<std::string>());
        }
    ASSERT_FALSE(progress.empty());
    for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
    EXPECT_EQ(progress.back(), 100.0f);
    EXPECT_EQ(last_eta, "00:00");

    const auto seen = details_of(id);
    // This is the copy taken by the runner at the end of the render, with the size and length of
    // the result and the ffmpeg command that was run.
    EXPECT_EQ(seen.output, "1080x1920, 8.0s");
    ASSERT_TRUE(seen.command);
    EXPECT_NE(seen.command->find("-filter_complex"), std::string::npos);
    const auto event = activity_of(id);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->status, activity::ActivityStatus::Success);
}

TEST_F(RenderJobTest, CancelKillsTheGroupAndRemovesWhatTheJobMade) {
    struct Case {
        const char* what;
        std::string progress;
        std::string line;
    };
    // The closing log line follows from the last progress seen: 2500000 microseconds are 2.5 s,
    // and of a 10 s output that is 25.0%. With no progress line there is nothing to work out, so
    // another sentence is expected.
    const Case cases[] = {
        {"mid-pass", "out_time_us=2500000\\nprogress=continue\\n",
         "[quorvanto] cancelado com 25.0% feito (2.5s de 10.0s de saída)"},
        {"before any progress", "", "[quorvanto] cancelado antes de o primeiro quadro sair"},
    };
    int n = 0;
    for (const auto& c : cases) {
        install_stalling_ffmpeg(c.progress);
        // A source under ".editor_compiled" is removed together with the job, so each round needs
        // a new one. The staged audio track below is temporary in the same way and is staged again
        // too.
        const std::string compiled = ".editor_compiled/src" + std::to_string(n) + ".mp4";
        make_source(content() / compiled, 160, 90, 10, false);
        ASSERT_FALSE(make_file({"-f", "lavfi", "-i", "sine=d=1"}, home / "t.wav"));
        const std::string track = stage_file(home / "t.wav", "audio", "wav");
        const std::string id = start_edit(
            {{"title", "Cancelada " + std::to_string(++n)},
             {"sourceRel", compiled},
             {"keyframes", Json::array({whole_frame(0, 10)})},
             {"audios",
              Json::array(
                  {{{"file", "x.wav"}, {"startSeconds", 0}, {"endSeconds", 1}, {"ephemeralPath", track}}})}});
        // Without progress lines a live child is the one sign that the job has started. With them
        // the test must wait for the event: a cancel before the job has read the line would give
        // the wording of the other case.
        if (c.progress.empty()) {
            ASSERT_TRUE(wait_until([&] { return running_child().has_value(); })) << c.what;
        } else {
            ASSERT_TRUE(wait_until([&] {
                for (const auto& event : events_named("library://progress"))
                    if (event.payload.at("id") == id) return true;
                return false;
            })) << c.what;
        }
        // Read before the cancel, because afterwards the job has no running child to ask for.
        const pid_t pid = running_child().value_or(0);
        cancel_running();
        const auto done = settled(id);
        EXPECT_EQ(done.status, ItemStatus::Cancelled) << c.what;
        EXPECT_FALSE(fs::exists(content() / done.file_name.value_or("none"))) << c.what;
        EXPECT_FALSE(fs::exists(track)) << c.what;
        EXPECT_FALSE(fs::exists(content() / compiled)) << c.what;
        EXPECT_TRUE(library::process_gone(pid)) << c.what;
        // The waiting child of its group is killed too.
        EXPECT_TRUE(wait_until([&] { return !group_alive(pid); }, std::chrono::seconds(10))) << c.what;
        const auto log = details_of(id).log.value_or("");
        // The line must stand by itself at the very end: the leading line break shows that it was
        // not glued to ffmpeg's last output.
        EXPECT_TRUE(log.ends_with("\n" + c.line + "\n")) << c.what << ": " << log;
        EXPECT_EQ(activity_of(id)->status, activity::ActivityStatus::Cancelled) << c.what;
    }
}

TEST_F(RenderJobTest, BadInputEndsWithItsTextAndTouchesNothingOfTheUser) {
    make_source(content() / "src" / "clip.mp4", 160, 90, 2);
    write_test_file(content() / "src" / "empty.mp4", "");
    ASSERT_FALSE(make_file({"-f", "lavfi", "-i", "sine=d=1"}, home / "t.wav"));
    const std::string track = stage_file(home / "t.wav", "audio", "wav");
    // Kept to compare after every case: a failed edit must leave the user's own source byte for
    // byte as it was.
    const std::string source_bytes = qv::testing::read_test_file(content() / "src" / "clip.mp4");

    // A job that would render. Each case copies it and spoils one thing, so the reason reported
    // can come from that change alone.
    EditorJob plain;
    plain.source_rel = "src/clip.mp4";
    EditorKeyframe scene;
    scene.start_seconds = 0;
    scene.end_seconds = 1;
    EditorRegion region;
    region.width = 1;
    region.height = 1;
    scene.rows = {EditorRow{.weight = 1, .regions = {region}}};
    plain.keyframes = {scene};
    plain.audios = {EditorAudio{.file = "t.wav",
                                .start_seconds = 0,
                                .end_seconds = 1,
                                .volume = 1,
                                .ranges = {},
                                .ephemeral_path = track}};

    // Must stay equal to what the script of the last case prints, since the expected reason is
    // worked out from this text with the same classifier.
    const std::string failing_log =
        "[in#0 @ 0x1] Error opening input files: Invalid data\nConversion failed!\n";
    // `change` spoils the job and `tools` spoils the installed programs; an empty `tools` is
    // skipped. `staged_kept` tells whether the staged track should outlive the error.
    struct Case {
        const char* folder;
        std::function<void(EditorJob&)> change;
        std::function<void()> tools;
        std::string reason;
        bool staged_kept = true;
    };
    // The cases share one staged track, so their order matters. Jobs turned down before the render
    // pass keep the track, while "Falha" fails in the pass itself and loses it. It has to come
    // last, or the cases after it would find the track gone.
    const Case cases[] = {
        {"SemCenas", [](EditorJob& job) { job.keyframes.clear(); }, {}, "Editor sem keyframes"},
        {"SemFonte",
         [](EditorJob& job) { job.source_rel = "Nada/nada.mp4"; },
         {},
         "Fonte do editor não encontrada: Nada/nada.mp4"},
        {"FonteVazia",
         [](EditorJob& job) { job.source_rel = "src/empty.mp4"; },
         {},
         "Não foi possível determinar a duração da fonte"},
        {"Depois",
         [](EditorJob& job) {
             // The source lasts 2 s, so a scene from 5 to 8 s has no part inside it and no clip is
             // left to render.
             job.keyframes[0].start_seconds = 5;
             job.keyframes[0].end_seconds = 8;
         },
         {},
         "Nenhum clipe renderizável"},
        {"SemFfmpeg", [](EditorJob&) {}, [&] { fs::remove(tools() / "ffmpeg"); },
         "Dependência 'ffmpeg' não encontrada. Abra Configurações → Sistema para instalar."},
        {"Falha", [](EditorJob&) {},
         [&] {
             install_tool("ffmpeg", "#!/bin/sh\nfor a; do if [ \"$a\" = -progress ]; then printf '" +
                                        std::string("[in#0 @ 0x1] Error opening input files: Invalid data\\n"
                                                    "Conversion failed!\\n") +
                                        "' >&2; exit 1; fi; done\nexec /usr/bin/ffmpeg \"$@\"\n");
         },
         tools::classify_ffmpeg_error(failing_log), false},
    };
    for (const auto& c : cases) {
        if (c.tools) c.tools();
        EditorJob job = plain;
        c.change(job);
        // Stored directly, so that the bad job reaches the renderer whatever the start command
        // might say about it.
        const std::string id = queue_stored(c.folder, job);
        const auto done = settled(id);
        EXPECT_EQ(done.status, ItemStatus::Error) << c.folder;
        EXPECT_EQ(error_reason(id), c.reason) << c.folder;
        EXPECT_FALSE(fs::exists(content() / c.folder / (std::string(c.folder) + ".mp4"))) << c.folder;
        EXPECT_EQ(fs::exists(track), c.staged_kept) << c.folder;
        EXPECT_EQ(qv::testing::read_test_file(content() / "src" / "clip.mp4"), source_bytes) << c.folder;
        // Both names are cleared before the links are made again, whether the case replaced
        // ffmpeg, removed it or left it alone. Removing a file that is not there is no error for
        // fs::remove.
        fs::remove(tools() / "ffmpeg");
        fs::remove(tools() / "ffprobe");
        qv::testing::link_system_ffmpeg(tools());
    }
}

TEST_F(RenderJobTest, OddSilentSourcesAndStillOverlaysRenderWhole) {
    // 321 × 181 cannot be 4:2:0; the source is 4:4:4 and has no sound.
    std::string odd = qv::testing::quadrant_source(322, 182, 3, 25);
    odd.insert(odd.size() - std::string_view("[out0]").size(), ",crop=321:181:0:0");
    fs::create_directories(content() / "src");
    ASSERT_FALSE(make_file(
        {"-f", "lavfi", "-i", odd, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv444p"},
        content() / "src" / "odd.mp4"));
    // lt() gives 1 or 0, so alpha is 255 for X and Y below 16 and 0 elsewhere: a white square over
    // the top left quarter of each side of a 64 × 64 picture, clear around it.
    ASSERT_FALSE(
        make_file({"-f", "lavfi", "-i",
                   "color=c=black:s=64x64,format=rgba,geq=r=255:g=255:b=255:a='255*lt(X,16)*lt(Y,16)'",
                   "-frames:v", "1"},
                  data_root() / "overlays" / "corner.png"));
    // Three cells across a width of 320 do not come out even, at about 106.67 pixels each, so this
    // row also covers sizes that have to be rounded.
    Json scene = keyframe(0, 2,
                          Json::array({{{"regions", Json::array({cell(0, 0, 0.5, 0.5), cell(0.5, 0, 0.5, 0.5),
                                                                 cell(0, 0.5, 0.5, 0.5)})}},
                                       {{"regions", Json::array({cell(0, 0.5, 1, 0.5)})}}}));
    scene["overlay"] = {{"file", "corner.png"}, {"kind", "image"}};
    const std::string id = start_edit({{"title", "Original"},
                                       {"sourceRel", "src/odd.mp4"},
                                       {"keyframes", Json::array({scene})},
                                       {"preserveOriginal", true}});
    const auto done = settled(id);
    ASSERT_EQ(done.status, ItemStatus::Complete) << error_reason(id).value_or("");
    // The edit keeps the source's size but needs even sides for 4:2:0, so 321 × 181 becomes 320 ×
    // 180.
    EXPECT_EQ(done.width, 320u);
    EXPECT_EQ(done.height, 180u);
    const Json report = qv::testing::ffprobe_report(content() / done.file_name.value_or("none"));
    std::map<std::string, Json> streams;
    for (const auto& stream : report.at("streams")) streams[stream.at("codec_type")] = stream;
    ASSERT_EQ(streams.count("audio"), 1u);  // silence
    ASSERT_EQ(streams.count("video"), 1u);
    // The still overlay lasts the whole scene.
    EXPECT_NEAR(*parse_decimal(streams["video"].at("duration").get<std::string>()), 2.0, 0.08);
    const Rgb corner = frame_pixel_at(content() / done.file_name.value_or("none"), 1.5, 0, 0);
    EXPECT_TRUE(corner.r > 200 && corner.g > 200 && corner.b > 200);
}

TEST_F(RenderJobTest, FilesAnotherWaitingEditNamesStay) {
    make_source(content() / ".editor_compiled" / "shared.mp4", 160, 90, 2);
    ASSERT_FALSE(make_file({"-f", "lavfi", "-i", "sine=d=1"}, home / "t.wav"));
    const std::string track = stage_file(home / "t.wav", "audio", "wav");

    // Both inputs are temporary ones that a job normally removes at its end: a source under
    // ".editor_compiled" and a staged track.
    EditorJob job;
    job.source_rel = ".editor_compiled/shared.mp4";
    EditorKeyframe scene;
    scene.end_seconds = 1;
    EditorRegion region;
    region.width = 1;
    region.height = 1;
    scene.rows = {EditorRow{.weight = 1, .regions = {region}}};
    job.keyframes = {scene};
    job.audios = {EditorAudio{.file = "t.wav",
                              .start_seconds = 0,
                              .end_seconds = 1,
                              .volume = 1,
                              .ranges = {},
                              .ephemeral_path = track}};
    // Another edit, processing elsewhere, still needs both files.
    queue_stored("Outra", job, ItemStatus::Processing);
    const std::string id = queue_stored("Esta", job);
    ASSERT_EQ(settled(id).status, ItemStatus::Complete) << error_reason(id).value_or("");
    EXPECT_TRUE(fs::exists(track));
    EXPECT_TRUE(fs::exists(content() / ".editor_compiled" / "shared.mp4"));

    // Once nobody else waits, the next render of them removes them.
    ASSERT_TRUE(library::update_library_item(
        library, "edit-Outra", [](library::LibraryItem& item) { item.status = ItemStatus::Error; }));
    const std::string again = queue_stored("Mais", job);
    ASSERT_EQ(settled(again).status, ItemStatus::Complete);
    EXPECT_FALSE(fs::exists(track));
    EXPECT_FALSE(fs::exists(content() / ".editor_compiled" / "shared.mp4"));
}

// A 180 × 320 portrait edit of the whole source, kept at its own size.
EditorJob portrait_job(const std::string& source_rel, double seconds) {
    EditorJob job;
    job.source_rel = source_rel;
    job.preserve_original = true;
    EditorKeyframe scene;
    scene.end_seconds = seconds;
    EditorRegion region;
    region.width = 1;
    region.height = 1;
    scene.rows = {EditorRow{.weight = 1, .regions = {region}}};
    job.keyframes = {scene};
    return job;
}

std::vector<std::string> folder_entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no fixed order, so they are sorted to compare with a
    // literal list.
    std::sort(names.begin(), names.end());
    return names;
}

bool white(const Rgb& c) {
    return c.r > 200 && c.g > 200 && c.b > 200;
}

// The alpha is 255 where Y is above 239, rows 240 to 319: an opaque white bar over the lowest
// quarter of a 320-row frame, clear above it.
constexpr const char* kCaptionBar =
    "color=c=black:s=180x320,format=rgba,geq=r=255:g=255:b=255:a='255*gt(Y,239)'";
// Fully transparent. The braces are a placeholder that picture() replaces with the size wanted.
constexpr const char* kClear = "color=c=black:s={},format=rgba,geq=r=0:g=0:b=0:a=0";

// Edits with caption or chat pictures are rendered in two passes: the first makes the video and
// ends at 70% progress, the second lays the pictures over it into cap_out.mp4. Pictures can be
// there before the job starts (hold, attach, release), or come while it runs, when the job waits
// for them as long as `waits` allows.
class OverlayRenderTest : public RenderJobTest {
  protected:
    // A picture made by ffmpeg from a lavfi description, in base64.
    std::string picture(std::string description, const std::string& size = "180x320") {
        // A description without braces, such as kCaptionBar, carries its own size and ignores
        // `size`.
        if (auto at = description.find("{}"); at != std::string::npos) description.replace(at, 2, size);
        const fs::path file = home / "picture.png";
        // The same file name serves each call. Removing the old file means that a failed ffmpeg
        // run cannot pass off the previous picture as the new one.
        fs::remove(file);
        EXPECT_FALSE(make_file({"-f", "lavfi", "-i", description, "-frames:v", "1"}, file));
        return qv::testing::to_base64(qv::testing::read_test_file(file));
    }

    Json caption(const std::string& base64, double start, double end) {
        return {{"base64", base64}, {"start", start}, {"end", end}};
    }

    void attach_captions(const std::string& id, Json frames) {
        // The blank picture goes along with the captions for the stretches in which none is shown.
        auto answer = call("attach_editor_captions",
                           {{"id", id}, {"frames", std::move(frames)}, {"blank", picture(kClear)}});
        ASSERT_TRUE(answer) << answer.error_text();
    }

    // A chat box's picture from a lavfi description, staged at the box's 158x186 pixels; its path.
    std::string staged(const std::string& description) {
        auto answer =
            call("stage_editor_file",
                 {{"scope", "asset"}, {"ext", "png"}, {"base64Data", picture(description, "158x186")}});
        EXPECT_TRUE(answer) << answer.error_text();
        return answer ? answer->get<std::string>() : std::string();
    }

    // A chat box over the lower part of the frame for the first 3 s, showing `frames`.
    static Json chat_box(const std::string& blank, Json frames) {
        // On the 180 × 320 frame the width is 0.88 × 180 = 158.4 and the height 0.58 × 320 =
        // 185.6, hence the 158x186 of staged(). Frame times are given in seconds, and any time in
        // the box without a frame falls to the blank picture.
        return {{"x", 0.06},         {"y", 0.34},       {"width", 0.88},      {"height", 0.58},
                {"startSeconds", 0}, {"endSeconds", 3}, {"blankPath", blank}, {"frames", std::move(frames)}};
    }

    // A 3 s portrait clip of a fine checkerboard at `source`, where a blur shows as lost contrast.
    std::optional<std::string> make_checker(const fs::path& source, bool with_sound) {
        // Squares of 2 × 2 pixels alternate between 0 and 255, with neutral chroma. The low -crf
        // keeps these hard edges through the encoding; a coarser one would lower the contrast
        // before any blur does.
        std::vector<std::string> args = {
            "-f", "lavfi", "-i",
            "nullsrc=s=180x320:r=25:d=3,geq=lum='255*mod(floor(X/2)+floor(Y/2),2)':cb=128:cr=128"};
        if (with_sound) args.insert(args.end(), {"-f", "lavfi", "-i", "sine=d=3"});
        args.insert(args.end(),
                    {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "10", "-pix_fmt", "yuv420p"});
        if (with_sound) args.insert(args.end(), {"-c:a", "aac", "-shortest"});
        return make_file(args, source);
    }

    // Stored as processing, so the dispatcher leaves it until `release`.
    std::string hold(const std::string& folder, const EditorJob& job) {
        return queue_stored(folder, job, ItemStatus::Processing);
    }
    void release(const std::string& id) {
        // To be called after the attachments: once the item is queued the dispatcher may start it
        // at once. The notify is needed because a change of status alone does not wake the
        // dispatcher here.
        ASSERT_TRUE(library::update_library_item(
            library, id, [](library::LibraryItem& item) { item.status = ItemStatus::Queued; }));
        library.wake.notify();
    }

    std::vector<std::pair<float, std::optional<std::string>>> progress_of(const std::string& id) {
        std::vector<std::pair<float, std::optional<std::string>>> seen;
        for (const auto& event : events_named("library://progress"))
            if (event.payload.at("id") == id)
                seen.emplace_back(event.payload.at("progress").get<float>(),
                                  event.payload.at("eta").is_null()
                                      ? std::nullopt
                                      : std::optional(event.payload.at("eta").get<std::string>()));
        return seen;
    }

    bool first_pass_done(const std::string& id) {
        // The end of the first pass is told by the pair and not by the number alone, since 70 with
        // an estimate still running would not mean that the pass is over. The exact comparison
        // works because 70 has an exact float value.
        for (const auto& [progress, eta] : progress_of(id))
            if (progress == 70.0f && eta == "00:00") return true;
        return false;
    }
};

TEST_F(OverlayRenderTest, CaptionsAttachedBeforeTheStartShowOnlyInTheirWindows) {
    make_source(content() / "src" / "p.mp4", 180, 320, 10);
    const std::string id = hold("Antes", portrait_job("src/p.mp4", 10));
    const std::string bar = picture(kCaptionBar);
    // Two windows with a gap give five stretches: before, first caption, between, second caption
    // and after. The times sampled below take one point in each.
    attach_captions(id, Json::array({caption(bar, 1.2, 3), caption(bar, 4, 8)}));
    release(id);
    const auto done = settled(id);
    ASSERT_EQ(done.status, ItemStatus::Complete) << error_reason(id).value_or("");
    const fs::path output = content() / "Antes" / "Antes.mp4";
    for (double t : {0.6, 2.0, 3.5, 6.0, 9.0}) {
        const bool shown = (t > 1.2 && t < 3) || (t > 4 && t < 8);
        // Where no caption is shown the lower left must be the source's blue quadrant, which also
        // proves that the blank picture is clear and not black.
        const Rgb bottom = frame_pixel_at(output, t, 4, 14);
        EXPECT_EQ(white(bottom), shown) << t;
        if (!shown) {
            EXPECT_TRUE(bottom.b > 200 && bottom.r < 60) << t;
        }
        EXPECT_TRUE(frame_pixel_at(output, t, 4, 3).r > 200) << t;  // the first pass above the bar
    }
    // Just the video and its thumbnail remain: the pictures, their lists and the second pass's own
    // output file are cleaned away after a success.
    EXPECT_EQ(folder_entries(content() / "Antes"), (std::vector<std::string>{"Antes.jpg", "Antes.mp4"}));
    EXPECT_NEAR(done.duration_seconds.value_or(0), 10, 0.1);
}

TEST_F(OverlayRenderTest, CaptionsAttachedDuringTheFirstPassAreWaitedFor) {
    // The fixture's 1.5 s would be tight here, as the pictures are sent while the job runs. It is
    // set before start_edit, because the job takes the value when it runs.
    waits.limit = std::chrono::seconds(120);
    make_source(content() / "src" / "p.mp4", 180, 320, 4);
    const std::string bar = picture(kCaptionBar);
    // A caption recipe without frames tells the job that captions are still to come, so it waits
    // after its first pass and does not finish.
    const std::string id = start_edit({{"title", "Durante"},
                                       {"sourceRel", "src/p.mp4"},
                                       {"keyframes", Json::array({whole_frame(0, 4)})},
                                       {"preserveOriginal", true},
                                       {"captionRecipe", {{"style", "x"}}}});
    // The second condition covers a first pass so short that its child comes and goes between two
    // looks.
    ASSERT_TRUE(wait_until([&] { return running_child().has_value() || first_pass_done(id); }));
    attach_captions(id, Json::array({caption(bar, 0, 4)}));
    const auto done = settled(id);
    ASSERT_EQ(done.status, ItemStatus::Complete) << error_reason(id).value_or("");
    EXPECT_TRUE(white(frame_pixel_at(content() / done.file_name.value_or("none"), 2, 4, 14)));

    const auto progress = progress_of(id);
    // Finds the event that closes the first pass. Up to there progress stays within 70, and over
    // both passes it never falls, so the second pass continues from the share of the first and
    // does not start again at zero.
    const auto share = std::find(progress.begin(), progress.end(),
                                 std::pair<float, std::optional<std::string>>(70.0f, "00:00"));
    ASSERT_NE(share, progress.end());
    for (auto at = progress.begin(); at != progress.end(); ++at) {
        if (at != progress.begin()) {
            EXPECT_GE(at->first, (at - 1)->first);
        }
        if (at < share) {
            EXPECT_LE(at->first, 70.0f);
        }
    }
    EXPECT_GT(progress.back().first, 95.0f);
}

TEST_F(OverlayRenderTest, CaptionsThatNeverComeLeaveTheEditWithoutThem) {
    make_source(content() / "src" / "p.mp4", 180, 320, 2);
    const std::string id = start_edit({{"title", "Sem"},
                                       {"sourceRel", "src/p.mp4"},
                                       {"keyframes", Json::array({whole_frame(0, 2)})},
                                       {"preserveOriginal", true},
                                       {"captionRecipe", {{"style", "x"}}}});
    const auto done = settled(id);
    ASSERT_EQ(done.status, ItemStatus::Complete) << error_reason(id).value_or("");
    // Captions that do not arrive within the limit are no error: the edit is complete with the
    // first pass as its result.
    EXPECT_FALSE(error_reason(id));
    const fs::path output = content() / done.file_name.value_or("none");
    const std::string bytes = qv::testing::read_test_file(output);
    EXPECT_FALSE(white(frame_pixel_at(output, 1, 4, 14)));
    // Too late: nothing reads it any more.
    attach_captions(id, Json::array({caption(picture(kCaptionBar), 0, 2)}));
    // A short pause gives a late reaction time to show. The bytes are then compared, so even a
    // rewrite of the same picture content would be noticed if it changed the file.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(qv::testing::read_test_file(output), bytes);
    EXPECT_EQ(item(id)->status, ItemStatus::Complete);
}

TEST_F(OverlayRenderTest, ACancelWhileWaitingEndsTheEditAtOnce) {
    // Far longer than the 180 s that settled() allows, so a job that ignored the cancel and sat
    // out its wait would fail the test.
    waits.limit = std::chrono::seconds(600);
    make_source(content() / "src" / "p.mp4", 180, 320, 2);
    const std::string id = start_edit({{"title", "Parada"},
                                       {"sourceRel", "src/p.mp4"},
                                       {"keyframes", Json::array({whole_frame(0, 2)})},
                                       {"preserveOriginal", true},
                                       {"chatPending", true}});
    // Waiting for the first pass to be over puts the cancel into the wait for pictures, where no
    // ffmpeg is there to be killed.
    ASSERT_TRUE(wait_until([&] { return first_pass_done(id); }));
    cancel_running();
    const auto done = settled(id);
    EXPECT_EQ(done.status, ItemStatus::Cancelled);
    // The first pass had already made a whole video; a cancelled edit must not leave it behind.
    EXPECT_FALSE(fs::exists(content() / done.file_name.value_or("none")));
    EXPECT_FALSE(fs::exists(content() / "Parada" / "cap_out.mp4"));
}

TEST_F(OverlayRenderTest, AFailedSecondPassKeepsThePicturesAndRemovesTheVideos) {
    make_source(content() / "src" / "p.mp4", 180, 320, 2);
    const std::string id = hold("Falha", portrait_job("src/p.mp4", 2));
    attach_captions(id, Json::array({caption(picture(kCaptionBar), 0, 1)}));
    const std::string log = "[in#0 @ 0x1] Error opening input files: Invalid data\nConversion failed!\n";
    // The script fails on the argument cap_out.mp4, so the first pass goes through to the system's
    // ffmpeg and the second one breaks. It leaves an empty output first, to show that the job
    // removes it.
    install_tool("ffmpeg",
                 "#!/bin/sh\nfor a; do if [ \"$a\" = cap_out.mp4 ]; then : > cap_out.mp4; printf '"
                 "[in#0 @ 0x1] Error opening input files: Invalid data\\nConversion failed!\\n' >&2; exit 1; "
                 "fi; done\nexec /usr/bin/ffmpeg \"$@\"\n");
    release(id);
    const auto done = settled(id);
    EXPECT_EQ(done.status, ItemStatus::Error);
    // The prefix tells an error of the picture pass from one of the first render; the rest is the
    // same classification as there.
    EXPECT_EQ(error_reason(id), "Legenda/chat: " + tools::classify_ffmpeg_error(log));
    const fs::path folder = content() / "Falha";
    EXPECT_FALSE(fs::exists(folder / "Falha.mp4"));
    EXPECT_FALSE(fs::exists(folder / "cap_out.mp4"));
    // After a failure the attached pictures and the lists made for them stay in the folder, unlike
    // after a success.
    for (const char* kept : {"cap_0000.png", "cap_blank.png", "captions.json", "frames.txt"})
        EXPECT_TRUE(fs::exists(folder / kept)) << kept;
}

TEST_F(OverlayRenderTest, AChatBoxShowsEachFrameInItsSecond) {
    make_source(content() / "src" / "p.mp4", 180, 320, 3);
    const std::string id = hold("Chat", portrait_job("src/p.mp4", 3));
    const std::string red = staged("color=c=red:s={},format=rgba");
    // ffmpeg's "lime" is full green, 00ff00. Its "green" is half as bright and would not pass the
    // limit of 200.
    const std::string green = staged("color=c=lime:s={},format=rgba");
    const std::string blank = staged(kClear);
    // The box lasts 3 s but its frames end at 2 s. In the last second the blank picture is shown,
    // so the yellow quadrant of the first pass comes through.
    Json box = chat_box(blank, Json::array({{{"path", red}, {"start", 0}, {"end", 1}},
                                            {{"path", green}, {"start", 1}, {"end", 2}}}));
    auto attached = call("attach_editor_chat", {{"id", id}, {"boxes", Json::array({box})}});
    ASSERT_TRUE(attached) << attached.error_text();
    release(id);
    const auto done = settled(id);
    ASSERT_EQ(done.status, ItemStatus::Complete) << error_reason(id).value_or("");
    const fs::path output = content() / "Chat" / "Chat.mp4";
    const Rgb first = frame_pixel_at(output, 0.5, 8, 9);
    const Rgb second = frame_pixel_at(output, 1.5, 8, 9);
    const Rgb after = frame_pixel_at(output, 2.5, 8, 9);
    EXPECT_TRUE(first.r > 200 && first.g < 60) << first.r << "," << first.g << "," << first.b;
    EXPECT_TRUE(second.g > 200 && second.r < 60) << second.r << "," << second.g << "," << second.b;
    EXPECT_TRUE(after.r > 200 && after.g > 200 && after.b < 60)
        << after.r << "," << after.g << "," << after.b;
    // Outside the box the first pass stays.
    EXPECT_TRUE(frame_pixel_at(output, 0.5, 4, 1).r > 200);
    EXPECT_EQ(folder_entries(content() / "Chat"), (std::vector<std::string>{"Chat.jpg", "Chat.mp4"}));
}

TEST_F(OverlayRenderTest, NamesThatLeaveTheFolderAreLeftOut) {
    make_source(content() / "src" / "p.mp4", 180, 320, 2);
    EditorJob job = portrait_job("src/p.mp4", 2);
    const fs::path folder = content() / "Nomes";
    fs::create_directories(folder);
    // A caption picture beside the job folder: shown or removed only if a name could leave the folder.
    ASSERT_FALSE(make_file({"-f", "lavfi", "-i", kCaptionBar, "-frames:v", "1"}, content() / "outside.png"));
    fs::copy_file(content() / "outside.png", folder / "cap_0000.png");
    // Filled in by hand because this picture is written straight into the job folder, while
    // picture() would return it as base64.
    std::string clear = kClear;
    clear.replace(clear.find("{}"), 2, "180x320");
    ASSERT_FALSE(make_file({"-f", "lavfi", "-i", clear, "-frames:v", "1"}, folder / "cap_blank.png"));
    // The first name climbs out of the folder. The second closes its quote and goes on with a line
    // of its own, which in a concat list would name another file. The third is a plain name, and
    // its window from 1 to 2 s is the one in which a caption must appear.
    job.caption_frames = {
        {"../outside.png", 0, 1}, {"x'\nfile '../outside.png", 0, 1}, {"cap_0000.png", 1, 2}};
    const std::string id = queue_stored("Nomes", job);
    const auto done = settled(id);
    ASSERT_EQ(done.status, ItemStatus::Complete) << error_reason(id).value_or("");
    EXPECT_TRUE(fs::exists(content() / "outside.png"));
    EXPECT_FALSE(white(frame_pixel_at(folder / "Nomes.mp4", 0.5, 4, 14)));
    EXPECT_TRUE(white(frame_pixel_at(folder / "Nomes.mp4", 1.5, 4, 14)));
    EXPECT_EQ(folder_entries(folder), (std::vector<std::string>{"Nomes.jpg", "Nomes.mp4"}));
}

TEST_F(OverlayRenderTest, ACancelDuringTheSecondPassKillsItAndRemovesItsVideo) {
    make_source(content() / "src" / "p.mp4", 180, 320, 2);
    const std::string id = hold("Segunda", portrait_job("src/p.mp4", 2));
    attach_captions(id, Json::array({caption(picture(kCaptionBar), 0, 1)}));
    // The name is matched and written without a folder, since the second pass runs with the job
    // folder as its working directory. The script then reports 1 s done and hangs in a child until
    // it is killed.
    install_tool("ffmpeg",
                 "#!/bin/sh\nfor a; do if [ \"$a\" = cap_out.mp4 ]; then : > cap_out.mp4; "
                 "printf 'out_time_us=1000000\\nprogress=continue\\n'; sleep 1000 & wait; exit 1; "
                 "fi; done\nexec /usr/bin/ffmpeg \"$@\"\n");
    release(id);
    const fs::path folder = content() / "Segunda";
    // Both conditions are needed: the file shows that the second pass has begun, and the child
    // that there is a process to kill.
    ASSERT_TRUE(
        wait_until([&] { return fs::exists(folder / "cap_out.mp4") && running_child().has_value(); }));
    const pid_t pid = running_child().value_or(0);
    cancel_running();
    const auto done = settled(id);
    EXPECT_EQ(done.status, ItemStatus::Cancelled);
    EXPECT_TRUE(library::process_gone(pid));
    EXPECT_TRUE(wait_until([&] { return !group_alive(pid); }, std::chrono::seconds(10)));
    EXPECT_FALSE(fs::exists(folder / "cap_out.mp4"));
    EXPECT_FALSE(fs::exists(folder / "Segunda.mp4"));
    // As after a failed second pass, the attached pictures outlive the cancel.
    EXPECT_TRUE(fs::exists(folder / "cap_0000.png"));
}

// The grey levels of a crop (w:h:x:y) of the frame at `seconds`: their variance.
double crop_variance(const fs::path& video, double seconds, const std::string& crop = "100:100:40:150") {
    // The output is raw grey, one byte per pixel, so a 100:100 crop gives 10000 bytes and their
    // count serves as the number of samples. Without output the result is -1, which no real
    // variance can be.
    const std::string raw = run_system_ffmpeg(
        {"-hide_banner", "-loglevel", "error", "-ss", fixed_decimals(seconds, 3), "-i", video.string(),
         "-frames:v", "1", "-vf", "crop=" + crop + ",format=gray", "-f", "rawvideo", "pipe:1"});
    if (raw.empty()) return -1;
    double sum = 0, squares = 0;
    // Read as unsigned char, because a plain char may be signed and would turn levels above 127
    // negative.
    for (unsigned char c : raw) {
        sum += c;
        squares += static_cast<double>(c) * c;
    }
    const double n = static_cast<double>(raw.size());
    // The mean of the squares less the square of the mean. Half 0 and half 255 gives 32512.5 -
    // 16256.25 = 16256.25, while one flat grey gives 0; a blur moves the checkerboard from the
    // first towards the second.
    return squares / n - (sum / n) * (sum / n);
}

TEST_F(OverlayRenderTest, ABlurredBoxSoftensWhatIsBehindAndAFadeInStartsClear) {
    const fs::path source = content() / "src" / "checker.mp4";
    ASSERT_FALSE(make_checker(source, true));
    // With a clear frame the box draws nothing of its own, so lost contrast can come from the blur
    // alone. The white mask covers the whole box and so lets the blur act everywhere in it.
    const auto box = [&](double blur, bool mask, const std::string& frame, std::optional<Json> transition) {
        Json record =
            chat_box(staged(kClear), Json::array({{{"path", staged(frame)}, {"start", 0}, {"end", 3}}}));
        record["blur"] = blur;
        if (mask) record["maskPath"] = staged("color=c=white:s={},format=rgba");
        if (transition) record["transition"] = *transition;
        return record;
    };
    struct Case {
        const char* folder;
        Json box;
    };
    const Case cases[] = {
        {"Desfoque", box(0.5, true, kClear, std::nullopt)},
        {"Entrada", box(0, false, "color=c=red:s={},format=rgba",
                        Json{{"inKind", "fade"}, {"inDuration", 1.5}, {"outKind", "none"}})},
    };
    std::map<std::string, fs::path> outputs;
    for (const auto& c : cases) {
        const std::string id = hold(c.folder, portrait_job("src/checker.mp4", 3));
        auto attached = call("attach_editor_chat", {{"id", id}, {"boxes", Json::array({c.box})}});
        ASSERT_TRUE(attached) << attached.error_text();
        release(id);
        const auto done = settled(id);
        ASSERT_EQ(done.status, ItemStatus::Complete) << c.folder << ": " << error_reason(id).value_or("");
        outputs[c.folder] = content() / c.folder / (std::string(c.folder) + ".mp4");
    }
    // The default crop covers 40 to 140 across and 150 to 250 down, well inside the box, so no
    // sharp pixels from outside mix in. The floor of 1000 makes sure that the source had contrast
    // to lose.
    const double before = crop_variance(source, 1);
    const double behind = crop_variance(outputs["Desfoque"], 1);
    EXPECT_GT(before, 1000);
    EXPECT_LT(behind, before / 2) << behind << " vs " << before;

    // At 0 s the 1.5 s fade has just begun, so the box must not yet be full red; by 2.5 s it is
    // over and the red stands at full strength.
    const Rgb start = frame_pixel_at(outputs["Entrada"], 0.0, 8, 9);
    const Rgb later = frame_pixel_at(outputs["Entrada"], 2.5, 8, 9);
    EXPECT_FALSE(start.r > 200 && start.g < 60 && start.b < 60)
        << start.r << "," << start.g << "," << start.b;
    EXPECT_TRUE(later.r > 200 && later.g < 60 && later.b < 60) << later.r << "," << later.g << "," << later.b;
}

TEST_F(OverlayRenderTest, TheBlurBehindTheMessagesFollowsTheirBubbles) {
    const fs::path source = content() / "src" / "checker.mp4";
    ASSERT_FALSE(make_checker(source, false));
    // The box spans 10..168 × 108..294: a bubble over its top half first, then one over its bottom half.
    const std::string top = staged(
        "color=c=black:s={},format=rgba,geq=r='255*lt(Y,93)':g='255*lt(Y,93)':"
        "b='255*lt(Y,93)':a=255");
    const std::string bottom = staged(
        "color=c=black:s={},format=rgba,geq=r='255*gte(Y,93)':g='255*gte(Y,93)':"
        "b='255*gte(Y,93)':a=255");
    Json box = chat_box(staged(kClear), Json::array({{{"path", staged(kClear)}, {"start", 0}, {"end", 3}}}));
    box["msgBlur"] = 0.5;
    // The windows meet at 1.5 s and leave the first half second without a mask, which gives a time
    // at which nothing may be blurred.
    box["msgMasks"] = Json::array(
        {{{"path", top}, {"start", 0.5}, {"end", 1.5}}, {{"path", bottom}, {"start", 1.5}, {"end", 3}}});
    const std::string id = hold("Bolhas", portrait_job("src/checker.mp4", 3));
    auto attached = call("attach_editor_chat", {{"id", id}, {"boxes", Json::array({box})}});
    ASSERT_TRUE(attached) << attached.error_text();
    // Fatal, because the next line indexes into the boxes.
    ASSERT_EQ(item(id)->editor_job->chat_boxes.size(), 1u);
    EXPECT_EQ(item(id)->editor_job->chat_boxes[0].msg_masks.size(), 2u);
    release(id);
    const auto done = settled(id);
    ASSERT_EQ(done.status, ItemStatus::Complete) << error_reason(id).value_or("");
    const fs::path output = content() / "Bolhas" / "Bolhas.mp4";
    // The box's halves meet at row 108 + 93 = 201. The upper crop takes rows 125 to 184 and the
    // lower one 225 to 284, so each stays clear of that edge and of the box's border.
    const std::string upper = "100:60:40:125";
    const std::string lower = "100:60:40:225";
    const double sharp = crop_variance(source, 1, upper);
    ASSERT_GT(sharp, 1000);
    struct Case {
        double seconds;
        bool upper_blurred, lower_blurred;
    };
    const Case cases[] = {{0.2, false, false}, {1, true, false}, {2.2, false, true}};
    for (const auto& c : cases) {
        const double up = crop_variance(output, c.seconds, upper);
        const double down = crop_variance(output, c.seconds, lower);
        // One reference serves both crops, as the checkerboard is the same all over the frame.
        // Below half of its variance counts as blurred, and the comparison runs both ways: a half
        // without a bubble must stay sharp.
        EXPECT_EQ(up < sharp / 2, c.upper_blurred) << c.seconds << " s: " << up << " vs " << sharp;
        EXPECT_EQ(down < sharp / 2, c.lower_blurred) << c.seconds << " s: " << down << " vs " << sharp;
    }
    EXPECT_EQ(folder_entries(content() / "Bolhas"), (std::vector<std::string>{"Bolhas.jpg", "Bolhas.mp4"}));
}

}  // namespace
}  // namespace qv::editor

// Merges queued with "start_merge" and run by the real job dispatcher with Debian's ffmpeg on short
// coloured lavfi clips; editor sources compiled with "compile_editor_source".
#include <gtest/gtest.h>

#include <future>

#include "base/decimal.h"
#include "editor/commands.h"
#include "library/job_fixture.h"
#include "merge/commands.h"
#include "merge/runner.h"
#include "recording/chat/chat_file.h"
#include "shell/dispatcher.h"

namespace qv::merge {
namespace {

namespace fs = std::filesystem;
using library::ItemStatus;
using library::ItemType;
using qv::testing::wait_until;

using qv::testing::frame_pixel_at;
using qv::testing::Rgb;
using qv::testing::run_system_ffmpeg;

// A solid colour clip, with a tone unless `silent`.
void make_colour_clip(const fs::path& file, const std::string& colour, double seconds, int width, int height,
                      int rate, bool silent = false) {
    const std::string length = fixed_decimals(seconds, 3);
    std::vector<std::string> args{"-y",
                                  "-hide_banner",
                                  "-loglevel",
                                  "error",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "color=c=" + colour + ":s=" + std::to_string(width) + "x" +
                                      std::to_string(height) + ":r=" + std::to_string(rate) + ":d=" + length};
    // ffmpeg applies options to the file named next, so both inputs are listed before the codec
    // options. The tone gets the clip's own length, and -shortest ends the file with the shorter
    // stream.
    if (!silent) args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:duration=" + length});
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    if (!silent) args.insert(args.end(), {"-c:a", "aac"});
    args.insert(args.end(), {"-shortest", file.string()});
    // ffmpeg does not create the folder of its output.
    fs::create_directories(file.parent_path());
    run_system_ffmpeg(std::move(args));
}

// Real clips stand behind the items, so a test sends a command, lets the dispatcher run the job
// and then measures the output. The sources differ in size, rate and audio, so merging them also
// exercises the fitting to the first piece.
class MergeJobTest : public library::JobTest {
  protected:
    Dispatcher commands{states, [] {
                            auto rows = merge_commands();
                            for (auto& row : editor::editor_commands()) rows.push_back(std::move(row));
                            return rows;
                        }()};

    MergeJobTest() {
        // The runner table outlives the fixture, so the entry is set before the dispatcher starts
        // and cleared again in the destructor.
        library::edit_job_runners().merge = run_merge_job;
        make_colour_clip(content() / "Red" / "Red.mp4", "red", 10, 320, 180, 30);
        make_colour_clip(content() / "Blue" / "Blue.mp4", "blue", 8, 480, 270, 25);
        make_colour_clip(content() / "Mute" / "Mute.mp4", "green", 10, 320, 180, 30, true);
        auto red = make_item("red", "Red", "Red/Red.mp4");
        red.chat_channels = {"a", "b"};
        auto blue = make_item("blue", "Blue", "Blue/Blue.mp4");
        blue.chat_channels = {"b", "c"};
        {
            // The lock on the items lasts for this block and is released before the dispatcher
            // starts.
            auto locked = library.lock_items();
            locked.list() = {red, blue, make_item("mute", "Mute", "Mute/Mute.mp4")};
            EXPECT_TRUE(locked.save());
        }
        start_dispatcher();
    }
    ~MergeJobTest() override {
        // The dispatcher stops first, so that no job is started through the runner pointer once it
        // is null.
        stop_dispatcher();
        library::edit_job_runners().merge = nullptr;
    }

    Result<Json> call(const std::string& name, Json payload) {
        // The reply captures this local promise by reference. That holds because get() keeps the
        // frame alive until the answer is set, from whichever thread it comes. Without an answer
        // the call would block, and a second one would make set_value throw.
        std::promise<Result<Json>> answered;
        auto future = answered.get_future();
        Invocation invocation{name, std::move(payload), "main",
                              Reply([&](Result<Json> r) { answered.set_value(std::move(r)); })};
        EXPECT_TRUE(commands.handle_invoke(std::move(invocation)));
        return future.get();
    }

    std::string merge(Json segments, Json target = nullptr, std::string title = "Junção") {
        auto answer =
            call("start_merge", {{"title", title}, {"segments", segments}, {"mergeTarget", target}});
        EXPECT_TRUE(answer) << answer.error_text();
        return answer ? answer->get<std::string>() : std::string();
    }

    library::LibraryItem settled(const std::string& id) {
        // Waiting for the item's end state and for an idle job slot lets a test check files and
        // processes afterwards. An item that is gone comes back as a default one, so the status
        // checks fail instead of an exception being thrown.
        EXPECT_TRUE(wait_until([&] { return item_settled(id) && job_idle(); }, std::chrono::seconds(120)));
        return item(id).value_or(library::LibraryItem{});
    }

    fs::path output_of(const library::LibraryItem& done) {
        return content() / done.file_name.value_or("none");
    }

    std::vector<float> progress_of(const std::string& id) {
        std::vector<float> seen;
        // Jobs share this event name, so the events are filtered by item id; their order is kept
        // for the monotonic check.
        for (const auto& event : events_named("library://progress"))
            if (event.payload.at("id") == id) seen.push_back(event.payload.at("progress").get<float>());
        return seen;
    }
};

// An empty list fails, so a job that reports nothing cannot pass. Equal neighbours are allowed, a
// step back is not.
void expect_monotonic_within_100(const std::vector<float>& values) {
    EXPECT_FALSE(values.empty());
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_LE(values[i], 100.0f);
        if (i > 0) {
            EXPECT_GE(values[i], values[i - 1]);
        }
    }
}

TEST_F(MergeJobTest, RedAndBlueWithAFadeBecomeOneItem) {
    const std::string id = merge(Json::array(
        {{{"sourceRel", "Red/Red.mp4"}, {"transitionToNext", {{"kind", "fade"}, {"duration", 1}}}},
         {{"sourceRel", "Blue/Blue.mp4"}}}));
    const auto done = settled(id);
    ASSERT_EQ(done.status, ItemStatus::Complete);
    EXPECT_EQ(done.type, ItemType::Edit);
    // The channels of both sources are joined in order, with "b" kept once. The length below is 10
    // + 8 - 1 = 17, and the size is that of Red, the first piece.
    EXPECT_EQ(done.chat_channels, (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_TRUE(done.duration_seconds);
    EXPECT_NEAR(*done.duration_seconds, 17.0, 0.05);
    EXPECT_EQ(done.width, 320u);
    EXPECT_EQ(done.height, 180u);

    const fs::path output = output_of(done);
    const Json report = qv::testing::ffprobe_report(output);
    std::vector<std::string> codecs;
    for (const auto& stream : report.at("streams")) codecs.push_back(stream.at("codec_name"));
    EXPECT_EQ(codecs, (std::vector<std::string>{"h264", "aac"}));

    // The fade covers 9 to 10 s, so the samples lie half a second before it, in its middle and
    // half a second after it. The wide limits of 60 and 200 leave room for lossy encoding.
    const Rgb red = frame_pixel_at(output, 8.5, 8, 8);
    const Rgb mix = frame_pixel_at(output, 9.5, 8, 8);
    const Rgb blue = frame_pixel_at(output, 10.5, 8, 8);
    EXPECT_GT(red.r, 200);
    EXPECT_LT(red.b, 60);
    EXPECT_GT(mix.r, 60);
    EXPECT_GT(mix.b, 60);
    EXPECT_LT(blue.r, 60);
    EXPECT_GT(blue.b, 200);
    expect_monotonic_within_100(progress_of(id));
}

TEST_F(MergeJobTest, SpeedHalvesAPieceAndAPortraitTargetLetterboxesIt) {
    // Mute has no audio track, so this also runs the path for a source without sound. Its 10 s at
    // speed 2 give 5 s.
    const std::string id = merge(Json::array({{{"sourceRel", "Mute/Mute.mp4"}, {"speed", 2}}}),
                                 Json::array({1080, 1920}), "Retrato");
    const auto done = settled(id);
    ASSERT_EQ(done.status, ItemStatus::Complete);
    ASSERT_TRUE(done.duration_seconds);
    EXPECT_NEAR(*done.duration_seconds, 5.0, 0.1);
    EXPECT_EQ(done.width, 1080u);
    EXPECT_EQ(done.height, 1920u);
    const fs::path output = output_of(done);
    // 16 × 16 samples: the picture fills rows 7 and 8 of 16; the top and bottom rows are bars.
    const Rgb top = frame_pixel_at(output, 2, 8, 0);
    // At full width the picture is 1080 x 180 / 320 = 607.5 high, about the middle third of 1920,
    // so row 8 falls inside it and rows 0 and 15 outside.
    const Rgb middle = frame_pixel_at(output, 2, 8, 8);
    const Rgb bottom = frame_pixel_at(output, 2, 8, 15);
    EXPECT_LT(top.r + top.g + top.b, 40);
    EXPECT_LT(bottom.r + bottom.g + bottom.b, 40);
    EXPECT_GT(middle.g, 80);
    // A portrait result gets the landscape, blurred thumbnail.
    ASSERT_TRUE(done.thumbnail_file);
    const Json thumb = qv::testing::ffprobe_report(content() / *done.thumbnail_file);
    EXPECT_EQ(thumb.at("streams").at(0).at("width"), 1920);
    EXPECT_EQ(thumb.at("streams").at(0).at("height"), 1080);
}

TEST_F(MergeJobTest, ChatOfTheSourcesMovesOntoTheMergedTimeline) {
    // The chat is written before the merge is queued, because the dispatcher is already running
    // and may take the job at once.
    ASSERT_TRUE(recording::chat::append_chat_file(
        states, "red", {Json{{"t", 2}, {"m", "r2"}}, Json{{"t", 9}, {"m", "r9"}}}));
    ASSERT_TRUE(recording::chat::append_chat_file(states, "blue", {Json{{"t", 1}, {"m", "b1"}}}));
    const std::string id =
        merge(Json::array({{{"sourceRel", "Red/Red.mp4"}, {"start", "0:01"}, {"end", "0:09"}, {"speed", 2}},
                           {{"sourceRel", "Blue/Blue.mp4"}}}));
    ASSERT_EQ(settled(id).status, ItemStatus::Complete);
    const auto chat = recording::chat::read_chat_file(states, id);
    ASSERT_EQ(chat.size(), 2u);  // 9 is where the red piece ends: the blue piece's time
    // r2 moves to (2 - 1) / 2 = 0.5. The red piece lasts (9 - 1) / 2 = 4 s, so b1 moves to 4 + 1 =
    // 5. The other fields of a record are kept.
    EXPECT_EQ(chat[0], (Json{{"m", "r2"}, {"t", 0.5}}));
    EXPECT_EQ(chat[1], (Json{{"m", "b1"}, {"t", 5.0}}));
}

TEST_F(MergeJobTest, ACancelledMergeLeavesNothingRunning) {
    make_colour_clip(content() / "Long" / "Long.mp4", "white", 20, 320, 180, 30);
    // Speed 0.1 stretches 20 s to 200 s of 1920x1080, which gives the cancel time to arrive while
    // ffmpeg is still encoding.
    const std::string id = merge(Json::array({{{"sourceRel", "Long/Long.mp4"}, {"speed", 0.1}}}),
                                 Json::array({1920, 1080}), "Longo");
    ASSERT_TRUE(wait_until([&] { return running_child().has_value(); }, std::chrono::seconds(60)));
    const pid_t pid = *running_child();
    {
        // The mutex guards the running job's state. The block releases it before settled() waits,
        // so the wait does not hold up code that needs it.
        std::lock_guard lock(library.running_mutex);
        ASSERT_TRUE(library.running.cancel);
        library.running.cancel->request_stop();
    }
    const auto done = settled(id);
    EXPECT_EQ(done.status, ItemStatus::Cancelled);
    EXPECT_FALSE(fs::exists(output_of(done)));
    EXPECT_TRUE(library::process_gone(pid));
    // Signal 0 sends nothing and just tests for existence, and a negative pid names a whole
    // process group.
    EXPECT_NE(::kill(-pid, 0), 0);  // no process of its group is left
}

TEST_F(MergeJobTest, BadRequestsLeaveNoItem) {
    struct Case {
        Json args;
        std::string text;
    };
    const Json red = {{"sourceRel", "Red/Red.mp4"}};
    // The first case has both a blank title and an empty list, so its text shows that the title is
    // checked first. Clips are counted from 1 in the messages. A speed that prints as 0.000000
    // would become a division by zero in setpts, so it is refused before a job exists.
    const Case cases[] = {
        {{{"title", "  "}, {"segments", Json::array()}, {"mergeTarget", nullptr}}, "Título vazio"},
        {{{"title", "M"}, {"segments", Json::array()}, {"mergeTarget", nullptr}},
         "Nenhum clipe selecionado para unificar"},
        {{{"title", "M"}, {"segments", {red, {{"sourceRel", "Nada/Nada.mp4"}}}}, {"mergeTarget", nullptr}},
         "Fonte do clipe 2 não encontrada: Nada/Nada.mp4"},
        {{{"title", "M"}, {"segments", {{{"sourceRel", "/etc/passwd"}}}}, {"mergeTarget", nullptr}},
         "Caminho fora da biblioteca: /etc/passwd"},
        {{{"title", "M"},
          {"segments", {{{"sourceRel", "Red/Red.mp4"}, {"speed", 1e-9}}}},
          {"mergeTarget", nullptr}},
         "Velocidade do clipe 1 é pequena demais"},
        // Just below 5e-7 as a double: written with six decimals it is still 0.000000.
        {{{"title", "M"},
          {"segments", {{{"sourceRel", "Red/Red.mp4"}, {"speed", 5e-7}}}},
          {"mergeTarget", nullptr}},
         "Velocidade do clipe 1 é pequena demais"},
    };
    for (const auto& c : cases) {
        auto answer = call("start_merge", c.args);
        ASSERT_FALSE(answer) << c.text;
        EXPECT_EQ(answer.error_text(), c.text);
    }
    auto unknown =
        call("start_merge",
             {{"title", "M"},
              {"segments",
               {{{"sourceRel", "Red/Red.mp4"}, {"transitionToNext", {{"kind", "spin"}, {"duration", 1}}}}}},
              {"mergeTarget", nullptr}});
    ASSERT_FALSE(unknown);
    EXPECT_NE(unknown.error_text().find("unknown variant"), std::string::npos) << unknown.error_text();
    // The three items are those of the fixture. A refusal has to come before an item is stored or
    // a folder made.
    EXPECT_EQ(library.snapshot_items().size(), 3u);
    EXPECT_FALSE(fs::exists(content() / "M"));
}

TEST_F(MergeJobTest, MergeFoldersAreNeverShared) {
    // A folder on disk takes the name even though no item uses it. Without ":" and "?" the title
    // comes to the same name, so " (2)" is added to folder and file alike.
    fs::create_directories(content() / "Meu vídeo");
    // With the dispatcher stopped the item stays Queued and its name can be read before a job
    // runs. The destructor stops it again, so stop_dispatcher has to bear a second call.
    stop_dispatcher();
    const std::string id = merge(Json::array({{{"sourceRel", "Red/Red.mp4"}}}), nullptr, "Meu: vídeo?");
    const auto queued = item(id);
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->file_name, "Meu vídeo (2)/Meu vídeo (2).mp4");
    EXPECT_EQ(queued->status, ItemStatus::Queued);
}

TEST_F(MergeJobTest, CompilesSegmentsIntoAnEditorSource) {
    EXPECT_EQ(call("compile_editor_source", {{"segments", Json::array()}}).error_text(), "Timeline vazia");
    EXPECT_FALSE(fs::exists(content() / ".editor_compiled"));

    // The cuts give (5 - 1) / 2 = 2 s, then 4 s from the start of Blue, then 10 - 8 = 2 s. The
    // first boundary is a plain cut and the second a dissolve, so both kinds of join meet in one
    // graph.
    const Json segments =
        Json::array({{{"sourceRel", "Red/Red.mp4"}, {"start", "1"}, {"end", "0:05"}, {"speed", 2}},
                     {{"sourceRel", "Blue/Blue.mp4"},
                      {"end", "4"},
                      {"transitionToNext", {{"kind", "dissolve"}, {"duration", 0.5}}}},
                     {{"sourceRel", "Red/Red.mp4"}, {"start", "8"}}});
    auto answer = call("compile_editor_source", {{"segments", segments}});
    ASSERT_TRUE(answer) << answer.error_text();
    const std::string rel = answer->at("rel");
    EXPECT_TRUE(rel.starts_with(".editor_compiled/") && rel.ends_with(".mp4")) << rel;
    // The name takes 36 characters and ".mp4" the last 4.
    EXPECT_EQ(rel.size(), std::string(".editor_compiled/").size() + 36 + 4);
    EXPECT_TRUE(fs::exists(content() / rel));
    // 2 + 4 + 2 seconds, less the 0.5 s dissolve.
    EXPECT_NEAR(answer->at("durationSeconds").get<double>(), 7.5, 0.1);
    EXPECT_EQ(answer->at("width"), 320);
    EXPECT_EQ(answer->at("height"), 180);
    std::vector<std::string> keys;
    for (const auto& [key, value] : answer->items()) keys.push_back(key);
    EXPECT_EQ(keys.size(), 4u);

    std::vector<float> progress;
    // The payload is a bare number, unlike the library's progress events, which carry an item id;
    // a compile adds no item to the library.
    for (const auto& event : events_named("editor-compile://progress")) {
        ASSERT_TRUE(event.payload.is_number()) << event.payload.dump();
        progress.push_back(event.payload.get<float>());
    }
    expect_monotonic_within_100(progress);
    EXPECT_EQ(library.snapshot_items().size(), 3u);
}

TEST_F(MergeJobTest, AnFfmpegThatWritesNothingIsAFailure) {
    // The loop leaves the last argument, the output path, in a variable; the script then puts an
    // empty file there and exits 0. The exit code alone would look like success, so failure has to
    // be seen from the output itself. The fixture's clips were made before this script is
    // installed.
    install_tool("ffmpeg", "#!/bin/sh\nfor a; do last=$a; done\n: > \"$last\" 2>/dev/null\nexit 0\n");
    auto compiled =
        call("compile_editor_source", {{"segments", Json::array({{{"sourceRel", "Red/Red.mp4"}}})}});
    EXPECT_EQ(compiled.error_text(), "ffmpeg terminou sem produzir saída");
    EXPECT_TRUE(fs::is_empty(content() / ".editor_compiled")) << "the empty compile is removed";
    const std::string id = merge(Json::array({{{"sourceRel", "Red/Red.mp4"}}}));
    const auto done = settled(id);
    EXPECT_EQ(done.status, ItemStatus::Error);
    // The empty output must not stay behind under the item's name.
    EXPECT_FALSE(fs::exists(output_of(done)));
}

}  // namespace
}  // namespace qv::merge

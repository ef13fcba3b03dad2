// The first render pass's argument vector: every row of it in its order, the input numbers the graph
// is told, the labels it maps, and the small rules around it (frame size, cancel line, temporaries).
#include <gtest/gtest.h>

#include <regex>

#include "editor/filter_graph.h"
#include "editor/runner.h"
#include "editor/staging.h"
#include "support/temp_dir.h"

namespace qv::editor {
namespace {

namespace fs = std::filesystem;
using qv::testing::write_test_file;

// Fills the frame and is not detached, so it takes its picture from the scene's source and needs
// no input of its own.
EditorRegion whole() {
    EditorRegion region;
    region.width = 1;
    region.height = 1;
    return region;
}

// Gives each test a data directory of its own. The members' order matters: the directory exists
// before the variable points into it, and the variable is put back before the directory is
// removed.
class FirstPassCommandTest : public ::testing::Test {
  protected:
    qv::testing::TempDir home;
    qv::testing::ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    // Has to be the folder that the tested code derives from XDG_DATA_HOME, or staged layers would
    // not be recognised as such.
    fs::path data_root() const { return home / "data" / "QuorVantoSoftware"; }
    fs::path staging() const { return data_root() / "editor_temp"; }
    // Creates the file before returning its path. The content is no real media, which is enough
    // because these tests read the command and do not run it.
    std::string file(const fs::path& path) const {
        write_test_file(path, "bytes");
        return path.string();
    }
};

// Fills in each kind of input the pass knows, so that one comparison fixes both the order of the
// rows and the numbers that follow from it. A new row in the middle shifts the later numbers, and
// the graph must be told.
TEST_F(FirstPassCommandTest, EveryRowInItsOrder) {
    const std::string source = file(home / "src.mp4");
    const std::string gif_overlay = file(data_root() / "overlays" / "o.gif");
    const std::string still_overlay = file(data_root() / "overlays" / "o.png");
    const std::string asset_png = file(data_root() / "assets" / "a.png");
    const std::string asset_gif = file(data_root() / "assets" / "b.gif");
    const std::string tone = file(data_root() / "audios" / "t.wav");
    const std::string region_mask = file(staging() / "asset-rmask.png");
    const std::string region_border = file(staging() / "asset-rborder.png");
    const std::string asset_mask = file(staging() / "asset-amask.png");
    const std::string asset_border = file(staging() / "asset-aborder.png");
    const std::string region_video = file(staging() / "asset-video.mp4");
    const std::string output = (home / "out" / "Corte.mp4").string();

    FirstPassRequest request;
    request.source = source;
    RenderScene first;
    first.start_seconds = 1;
    first.end_seconds = 4;
    // The post-roll lengthens what is read of the source: the first scene is opened from 1 to 4.5
    // s.
    first.post_roll = 0.5;
    first.scene_transition = merge::SceneTransition{.kind = merge::SceneTransitionKind::Fade, .duration = 1};
    first.overlay = RenderOverlay{.path = gif_overlay, .kind = OverlayKind::Gif};
    EditorRegion floating = whole();
    floating.detached = true;
    floating.out_width = 0.5;
    floating.out_height = 0.5;
    floating.out_mask_path = region_mask;
    floating.out_border_path = region_border;
    EditorRegion plain_floating = floating;
    // A mask outside the staging folder, at a path where no file was written, gets no input. The
    // region stays detached and holds an empty entry in the table.
    plain_floating.out_mask_path = (home / "not-staged.png").string();
    plain_floating.out_border_path.reset();
    first.rows = {EditorRow{.weight = 1, .regions = {whole(), floating, plain_floating}}};

    RenderScene second;
    second.start_seconds = 6;
    second.end_seconds = 9;
    // The pre-roll moves the start back, so the second scene is opened from 5.5 s.
    second.pre_roll = 0.5;
    second.overlay = RenderOverlay{.path = still_overlay, .kind = OverlayKind::Image};
    EditorRegion own_video = whole();
    own_video.video_ephemeral_path = region_video;
    // The region's own video starts at 2 s and runs for the scene's 9 − 6 = 3 s; the pre-roll is
    // not added.
    own_video.video_start = 2;
    second.rows = {EditorRow{.weight = 1, .regions = {own_video}}};
    request.scenes = {first, second};

    RenderAsset picture;
    picture.path = asset_png;
    picture.kind = AssetKind::Image;
    picture.end_seconds = 3;
    picture.width = 0.2;
    picture.height = 0.2;
    picture.mask_path = asset_mask;
    picture.border_path = asset_border;
    // Copied from the still, then stripped of its layers, so the second asset differs in kind and
    // has an empty layer entry.
    RenderAsset moving = picture;
    moving.path = asset_gif;
    moving.kind = AssetKind::Gif;
    moving.mask_path.reset();
    moving.border_path.reset();
    request.assets = {picture, moving};
    request.audios = {
        RenderAudio{.path = tone, .start_seconds = 0, .end_seconds = 2, .volume = 1, .ranges = {}}};
    request.width = 1080;
    request.height = 1920;
    // The two scenes last 3 s each; the pre-roll and post-roll do not count toward the output.
    request.total_seconds = 6;
    request.threads = 2;
    request.readrate = "4";
    request.output = output;

    const FirstPassCommand command = build_first_pass_command(request);
    // The graph is taken from the command itself, so the expected vector can fix its place without
    // spelling it out. Its content is compared further down.
    const auto graph_at = std::find(command.args.begin(), command.args.end(), "-filter_complex");
    ASSERT_NE(graph_at, command.args.end());
    const std::string graph = *(graph_at + 1);

    // One line per row of the table, with the input numbers the rows give.
    // clang-format off
    const std::vector<std::string> expected{
        "-y", "-hide_banner", "-loglevel", "info", "-nostats", "-progress", "pipe:1",
        "-threads", "2", "-filter_threads", "2", "-filter_complex_threads", "2",
        "-readrate", "4", "-ss", "1.000", "-to", "4.500", "-i", source,     // 0
        "-readrate", "4", "-ss", "5.500", "-to", "9.000", "-i", source,     // 1
        "-stream_loop", "-1", "-i", gif_overlay,                            // 2
        "-loop", "1", "-i", still_overlay,                                  // 3
        "-loop", "1", "-i", asset_png,                                      // 4
        "-stream_loop", "-1", "-i", asset_gif,                              // 5
        "-i", tone,                                                         // 6
        "-loop", "1", "-i", region_mask,                                    // 7
        "-loop", "1", "-i", region_border,                                  // 8
        "-loop", "1", "-i", asset_mask,                                     // 9
        "-loop", "1", "-i", asset_border,                                   // 10
        "-ss", "2.000", "-t", "3.000", "-i", region_video,                  // 11
        "-filter_complex", graph,
        "-map", "[voutF]", "-map", "[aoutF]",
        "-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-pix_fmt", "yuv420p",
        "-t", "6.000",
        "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", output};
    // clang-format on
    EXPECT_EQ(command.args, expected);

    // The numbers are positions among the -i arguments, counted from 0: two sources, two overlays,
    // two assets, one audio, then the layers of the regions and of the assets.
    EditorGraphInputs inputs;
    inputs.overlay_inputs = {2u, 3u};
    // The first number is enough here: the assets follow one another without gaps, so the second
    // one is input 5.
    inputs.first_asset_input = 4;
    inputs.first_audio_input = 6;
    // One list for each scene, one entry for each detached region. The attached region of the
    // first scene is not counted, and the second scene has an empty list.
    inputs.detached_inputs = {{LayerInputs{.mask = 7u, .border = 8u}, LayerInputs{}}, {}};
    inputs.asset_inputs = {LayerInputs{.mask = 9u, .border = 10u}, LayerInputs{}};
    EXPECT_EQ(command.inputs, inputs);
    // A region's own video has its number in the command's copy of the scenes, not in the table of
    // inputs.
    ASSERT_EQ(command.scenes[1].rows[0].regions[0].video_input, 11u);
    // Rebuilt from the command's scenes and not the request's, because just the former carry input
    // 11.
    EXPECT_EQ(graph, build_editor_filter_graph(command.scenes, inputs, request.assets, request.audios, {},
                                               1.0f, 1080, 1920));

    // Every input the graph reads is one of the command's inputs, and every input file exists.
    const auto inputs_given = static_cast<int>(std::count(command.args.begin(), command.args.end(), "-i"));
    // Matches references such as [3:v] or [6:a] and captures the number; labels made inside the
    // graph do not fit the pattern.
    const std::regex reference(R"(\[(\d+):[va]\])");
    int references = 0;
    for (std::sregex_iterator it(graph.begin(), graph.end(), reference), end; it != end; ++it, ++references)
        EXPECT_LT(std::stoi((*it)[1]), inputs_given) << (*it)[0];
    // Guards the loop above, which would pass without checking anything if the pattern stopped
    // matching.
    EXPECT_GT(references, 0);
    // Stops one short of the end so that the argument after an -i can be read.
    for (std::size_t i = 0; i + 1 < command.args.size(); ++i) {
        if (command.args[i] == "-i") {
            EXPECT_TRUE(fs::exists(command.args[i + 1])) << command.args[i + 1];
        }
    }
}

// The plain case: the source is opened once for each of the three scenes, and the optional
// settings left unset must add no arguments.
TEST_F(FirstPassCommandTest, PlainScenesMapTheJoinedProgrammeAndTheirLength) {
    FirstPassRequest request;
    request.source = home / "src.mp4";
    for (double start : {0.0, 3.0, 7.5}) {
        RenderScene scene;
        scene.start_seconds = start;
        scene.end_seconds = start + 1.25;
        scene.rows = {EditorRow{.weight = 1, .regions = {whole()}}};
        request.scenes.push_back(scene);
    }
    // Three scenes of 1.25 s.
    request.total_seconds = 3.75;
    request.output = home / "o.mp4";
    const auto args = build_first_pass_command(request).args;
    EXPECT_EQ(std::count(args.begin(), args.end(), "-i"), 3);
    EXPECT_EQ(std::count(args.begin(), args.end(), "-readrate"), 0);
    EXPECT_EQ(std::count(args.begin(), args.end(), "-threads"), 0);
    const auto map = std::find(args.begin(), args.end(), "-map");
    ASSERT_NE(map, args.end());
    // These are the labels of the joined scenes. The other test maps [voutF] and [aoutF], which
    // appear when a later stage has worked on the picture or the sound.
    EXPECT_EQ(*(map + 1), "[outv]");
    EXPECT_EQ(*(map + 3), "[outa]");
    // Searched from the first -map on, since a -t placed before an input would limit that input
    // and not the output.
    const auto t = std::find(map, args.end(), "-t");
    ASSERT_NE(t, args.end());
    EXPECT_EQ(*(t + 1), "3.750");

    // A master volume of 1.002 changes the sound; 1.0 does not.
    request.master_volume = 1.002f;
    const auto louder = build_first_pass_command(request);
    EXPECT_EQ(louder.audio_label, "[aoutF]");
    // Changing the volume moves the sound to a new label and leaves the picture on its old one.
    EXPECT_EQ(louder.video_label, "[outv]");
}

// The VAAPI encoder takes frames in GPU memory, so the graph has to end by converting to nv12 and
// uploading. The label to map stays [outv], and the picture before the upload takes the name
// [outv_pre].
TEST_F(FirstPassCommandTest, VaapiUploadsBeforeTheMappedLabel) {
    FirstPassRequest request;
    request.source = home / "src.mp4";
    RenderScene scene;
    scene.end_seconds = 2;
    scene.rows = {EditorRow{.weight = 1, .regions = {whole()}}};
    request.scenes = {scene};
    request.total_seconds = 2;
    request.encoder = tools::EncoderKind::Vaapi;
    const auto args = build_first_pass_command(request).args;
    const auto graph = std::find(args.begin(), args.end(), "-filter_complex");
    ASSERT_NE(graph, args.end());
    EXPECT_TRUE((graph + 1)->ends_with("[outv_pre]format=nv12,hwupload[outv]")) << *(graph + 1);
}

TEST(RenderOutputSize, OriginalSizesAreRoundedDownToEven) {
    struct Case {
        bool preserve;
        std::optional<std::uint32_t> w, h;
        OutputSize expected;
    };
    // Without the preserve flag the size is 1080 × 1920 whatever the source is, and the same holds
    // when the source's size is unknown. Otherwise 321 × 181 becomes 320 × 180, because yuv420p
    // stores colour at half the width and height.
    const Case cases[] = {
        {false, 1280u, 720u, {1080, 1920}},
        {true, 1280u, 720u, {1280, 720}},
        {true, 321u, 181u, {320, 180}},
        {true, std::nullopt, std::nullopt, {1080, 1920}},
    };
    for (const auto& c : cases) EXPECT_EQ(render_output_size(c.preserve, c.w, c.h), c.expected);
}

TEST(RenderCancelLine, TellsHowFarTheOutputGot) {
    EXPECT_EQ(cancel_log_line(12.5, 50), "[quorvanto] cancelado com 25.0% feito (12.5s de 50.0s de saída)");
    // 80 s of 50 s would be 160%; the percentage stops at 100 while the seconds are shown as they
    // came.
    EXPECT_EQ(cancel_log_line(80, 50), "[quorvanto] cancelado com 100.0% feito (80.0s de 50.0s de saída)");
    EXPECT_EQ(cancel_log_line(std::nullopt, 50), "[quorvanto] cancelado antes de o primeiro quadro sair");
    // A total of 0 has no percentage, so it takes the same line as an output that had not begun.
    EXPECT_EQ(cancel_log_line(3, 0), "[quorvanto] cancelado antes de o primeiro quadro sair");
}

// A file goes if it is staged and not in the keep set. Three files cover the outcomes: one staged,
// one staged but kept, and one outside the staging folder that the job names all the same.
TEST_F(FirstPassCommandTest, TemporariesAreOnlyOurOwnFilesNoOneElseNeeds) {
    const fs::path content = data_root() / "content";
    const std::string layer = file(staging() / "asset-layer.png");
    const std::string shared = file(staging() / "audio-shared.wav");
    const std::string outside = file(home / "mine.png");
    file(content / ".editor_compiled" / "src.mp4");
    file(content / "library.json");

    EditorJob job;
    job.source_rel = ".editor_compiled/src.mp4";
    job.assets = {EditorAsset{}, EditorAsset{}};
    job.assets[0].ephemeral_path = layer;
    job.assets[1].ephemeral_path = outside;
    job.audios = {EditorAudio{}};
    job.audios[0].ephemeral_path = shared;
    // The set holds canonical paths, so a symbolic link in the temporary directory's path does not
    // make the same file look different.
    const std::set<fs::path> keep{fs::weakly_canonical(shared)};
    remove_render_temporaries(job, content, keep);
    EXPECT_FALSE(fs::exists(layer));
    EXPECT_TRUE(fs::exists(shared));
    EXPECT_TRUE(fs::exists(outside));
    // The compiled source is found through its path relative to the content folder and goes with
    // the job's other temporaries.
    EXPECT_FALSE(fs::exists(content / ".editor_compiled" / "src.mp4"));

    EditorJob climbing;
    // The first path begins with the compiled folder but climbs out of it to library.json; the
    // second merely shares the beginning of the folder's name. Comparing the text of the path
    // would let the first through, and a bare prefix the second.
    for (auto rel : {".editor_compiled/../library.json", ".editor_compiledx/../library.json"}) {
        climbing.source_rel = rel;
        remove_render_temporaries(climbing, content, {});
        EXPECT_TRUE(fs::exists(content / "library.json")) << rel;
    }
}

}  // namespace
}  // namespace qv::editor

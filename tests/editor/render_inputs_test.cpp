// The render's inputs from a stored job: scene cuts and join overlaps, clamped layers and tracks, and
// which files a job may name, on a throwaway data root; region videos probed by Debian's ffmpeg.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/render.h"
#include "editor/staging.h"
#include "support/media_clips.h"
#include "support/temp_dir.h"

namespace qv::editor {
namespace {

namespace fs = std::filesystem;
using qv::testing::write_test_file;

// Builds a keyframe with one row holding one region of width and height 1. A fade given here
// belongs to the join between this scene and the one after it, so it only has an effect when
// another scene follows in the job.
EditorKeyframe scene(double start, double end, std::optional<double> fade = std::nullopt) {
    EditorKeyframe keyframe;
    keyframe.start_seconds = start;
    keyframe.end_seconds = end;
    EditorRegion whole;
    whole.width = 1;
    whole.height = 1;
    keyframe.rows = {EditorRow{.weight = 1, .regions = {whole}}};
    if (fade)
        keyframe.scene_transition =
            merge::SceneTransition{.kind = merge::SceneTransitionKind::Fade, .duration = *fade};
    return keyframe;
}

// The source path is just a label here: no test creates that file, and the source's length reaches
// the code under test as a separate number through cut().
EditorJob job_of(std::vector<EditorKeyframe> keyframes) {
    EditorJob job;
    job.source_rel = "src/clip.mp4";
    job.keyframes = std::move(keyframes);
    return job;
}

class RenderInputsTest : public ::testing::Test {
  protected:
    // Must stay above data_home, whose initializer builds its path from home; members are
    // initialised in the order they are declared.
    qv::testing::TempDir home;
    qv::testing::ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    fs::path data_root() const { return home / "data" / "QuorVantoSoftware"; }
    fs::path staging() const { return data_root() / "editor_temp"; }

    // Returns the full path as a string, the form in which a job carries its ephemeral paths. One
    // byte is enough for tests that only need the file to exist.
    std::string staged(const std::string& name, std::string_view bytes = "x") const {
        write_test_file(staging() / name, bytes);
        return (staging() / name).string();
    }
    // Asks for render_folders() on each call, while the fixture's XDG_DATA_HOME is in force. The
    // probe is left default-constructed except in the region video test, the only one here whose
    // scenes name videos.
    RenderCut cut(const EditorJob& job, double source, const SoundProbe& probe = {}) const {
        return build_render_scenes(job, source, render_folders(), probe);
    }
};

TEST_F(RenderInputsTest, ScenesAreClampedToTheSourceAndShortOnesSkipped) {
    struct Case {
        const char* what;
        double start, end;
        std::optional<std::pair<double, double>> kept;
    };
    // All cases run against a 30 s source. The first two bracket the shortest scene that counts: 5
    // ms goes, 20 ms stays. The others are cut to 0..30, so -3..2 becomes 0..2 with a total of 2,
    // while 31..35 has nothing left inside the source.
    const Case cases[] = {
        {"5 ms long", 10, 10.005, std::nullopt},          {"20 ms long", 10, 10.02, std::pair{10.0, 10.02}},
        {"past the end", 25, 40, std::pair{25.0, 30.0}},  {"starting past the end", 31, 35, std::nullopt},
        {"before the start", -3, 2, std::pair{0.0, 2.0}},
    };
    for (const auto& c : cases) {
        const RenderCut result = cut(job_of({scene(c.start, c.end)}), 30);
        if (!c.kept) {
            EXPECT_TRUE(result.scenes.empty()) << c.what;
            continue;
        }
        // An ASSERT, since the lines below index scenes[0] and must not run on an empty vector.
        ASSERT_EQ(result.scenes.size(), 1u) << c.what;
        EXPECT_DOUBLE_EQ(result.scenes[0].start_seconds, c.kept->first) << c.what;
        EXPECT_DOUBLE_EQ(result.scenes[0].end_seconds, c.kept->second) << c.what;
        EXPECT_DOUBLE_EQ(result.total, c.kept->second - c.kept->first) << c.what;
    }
}

TEST_F(RenderInputsTest, JoinsBorrowSourceAroundTheirScenes) {
    struct Case {
        const char* what;
        double first_end;  // the first scene is [first_end − 5, first_end], the second [first_end + 2, +7]
        double source;
        std::optional<double> duration;  // of the kept join
    };
    // Each case asks for a 2 s fade, which needs 1 s of spare source on both sides of the cut.
    // With the first scene ending at 10 in a 10.3 s source only 0.3 s is left, and the fade
    // shrinks evenly to twice that, 0.6 s. With 0.01 s left it would last 0.02 s, and the join is
    // dropped.
    const Case cases[] = {
        {"ample source", 10, 30, 2.0},
        {"0.3 s left after the first scene", 10, 10.3, 0.6},
        {"0.01 s left after the first scene", 10, 10.01, std::nullopt},
    };
    for (const auto& c : cases) {
        // The second scene is cut to the source as well; keep it long enough to count.
        const double second_start = std::min(c.first_end + 2, c.source - 5);
        // For a 10.3 s source the second scene runs 5.3..10.3 and overlaps the first one's 5..10.
        // That is allowed: scenes are independent cuts of the source, and both still last 5 s.
        auto job = job_of({scene(c.first_end - 5, c.first_end, 2.0), scene(second_start, second_start + 5)});
        const RenderCut result = cut(job, c.source);
        ASSERT_EQ(result.scenes.size(), 2u) << c.what;
        const auto& first = result.scenes[0];
        const auto& second = result.scenes[1];
        // A dropped join must take its rolls with it, or the scenes would carry extra source that
        // no overlap eats.
        if (!c.duration) {
            EXPECT_FALSE(first.scene_transition) << c.what;
            EXPECT_EQ(first.post_roll, 0) << c.what;
            EXPECT_EQ(second.pre_roll, 0) << c.what;
        } else {
            ASSERT_TRUE(first.scene_transition) << c.what;
            EXPECT_NEAR(first.scene_transition->duration, *c.duration, 1e-9) << c.what;
            EXPECT_NEAR(first.post_roll, *c.duration / 2, 1e-9) << c.what;
            EXPECT_NEAR(second.pre_roll, *c.duration / 2, 1e-9) << c.what;
        }
        // The rolls are eaten by the overlap: T is the scenes' own lengths.
        EXPECT_NEAR(result.total, 10, 1e-9) << c.what;
    }
    // The fade sits on the last scene, which has no follower to join, so it is discarded and does
    // not move to the join before it.
    const RenderCut last = cut(job_of({scene(0, 4), scene(5, 9, 1.0)}), 30);
    EXPECT_FALSE(last.scenes[1].scene_transition);
    EXPECT_FALSE(last.scenes[0].scene_transition);
}

TEST_F(RenderInputsTest, AssetsAreClampedAndTheirFilesChecked) {
    write_test_file(data_root() / "assets" / "logo.png", "png");
    const std::string mask = staged("asset-mask.png");
    EditorAsset base;
    base.file = "logo.png";
    base.kind = AssetKind::Image;
    base.start_seconds = -1;
    base.end_seconds = 50;
    base.width = 0.5;
    base.height = 0.5;

    // Nearly every value set below lies outside its range, so one layer shows all the limits at
    // once. Values are pulled to the nearest limit; the layer itself is kept.
    EditorAsset clamped = base;
    clamped.opacity = 3;
    clamped.crop_left = 1;
    clamped.radius_tl = 0.8;
    clamped.rotation_deg = 720;
    clamped.shadow_opacity = -1;
    clamped.mask_ephemeral_path = mask;
    clamped.border_ephemeral_path = (home / "elsewhere.png").string();
    // The transition is present but does nothing in either direction, which must come out the same
    // as having none.
    clamped.transition = RegionTransition{};
    clamped.transition->in_kind = TransitionKind::None;
    clamped.transition->out_kind = TransitionKind::None;
    // The border file really exists, so its absence from the layer can only come from where it
    // lies.
    write_test_file(home / "elsewhere.png", "png");

    const std::vector<EditorAsset> assets{clamped};
    // The last argument is the output's length: the layer's -1..50 becomes 0..20.
    const auto layers = build_render_assets(assets, render_folders().assets, 20);
    ASSERT_EQ(layers.size(), 1u);
    const RenderAsset& layer = layers[0];
    EXPECT_EQ(layer.path, (data_root() / "assets" / "logo.png").string());
    EXPECT_EQ(layer.start_seconds, 0);
    EXPECT_EQ(layer.end_seconds, 20);
    EXPECT_EQ(layer.opacity, 1);
    EXPECT_EQ(layer.crop_left, 0.99);
    EXPECT_EQ(layer.radius_tl, 0.5);
    EXPECT_EQ(layer.rotation_deg, 360);
    EXPECT_EQ(layer.shadow_opacity, 0);
    // The test never sets the fit or the border colour, so these two are defaults.
    EXPECT_EQ(layer.object_fit, "contain");
    EXPECT_EQ(layer.border_color, "#000000");
    EXPECT_EQ(layer.mask_path, mask);
    EXPECT_FALSE(layer.border_path);  // not one of our staged files
    EXPECT_FALSE(layer.transition);   // none in and none out
}

TEST_F(RenderInputsTest, OnlyPlainNamesAndOurOwnStagedFilesCount) {
    write_test_file(data_root() / "assets" / "logo.png", "png");
    // This file and outside.png exist so that the climbing and linked paths below lead to real
    // files; they are refused for their form or place, not because nothing is there.
    write_test_file(data_root() / "library.png", "png");
    write_test_file(home / "outside.png", "png");
    // Needed before the link is made, because create_symlink does not create missing parent
    // folders and nothing has been staged yet.
    fs::create_directories(staging());
    fs::create_symlink(home / "outside.png", staging() / "asset-link.png");
    fs::create_directories(staging() / "sub");
    write_test_file(staging() / "sub" / "asset-deep.png", "png");

    struct Case {
        const char* what;
        std::string file;
        std::optional<std::string> ephemeral;
        bool kept;
    };
    // A staged path takes the place of the saved name: "x" names no file, yet that case is kept.
    // The reverse holds too: when the staged path is refused, the layer goes, although logo.png
    // exists and could have served as a fallback.
    const Case cases[] = {
        {"a saved name", "logo.png", std::nullopt, true},
        {"a climbing name", "../library.png", std::nullopt, false},
        {"an absolute name", (data_root() / "assets" / "logo.png").string(), std::nullopt, false},
        {"a missing name", "nada.png", std::nullopt, false},
        {"a staged file", "x", staged("asset-ok.png"), true},
        {"a staged path that climbs out", "logo.png", (staging() / ".." / "library.png").string(), false},
        {"a link in the staging folder", "logo.png", (staging() / "asset-link.png").string(), false},
        {"a file below the staging folder", "logo.png", (staging() / "sub" / "asset-deep.png").string(),
         false},
        {"a relative staged path", "logo.png", "editor_temp/asset-ok.png", false},
    };
    for (const auto& c : cases) {
        EditorAsset asset;
        asset.file = c.file;
        asset.ephemeral_path = c.ephemeral;
        // 0..1 fits well inside the 5 s output, so only the file decides whether the layer is
        // kept.
        asset.start_seconds = 0;
        asset.end_seconds = 1;
        const std::vector<EditorAsset> one{asset};
        EXPECT_EQ(build_render_assets(one, render_folders().assets, 5).size(), c.kept ? 1u : 0u) << c.what;

        EditorAudio audio;
        audio.file = c.file;
        audio.ephemeral_path = c.ephemeral;
        audio.start_seconds = 0;
        audio.end_seconds = 1;
        // Puts a logo.png in the audio folder as well, so the same table of names can be run
        // through both builders with the same expected results.
        write_test_file(data_root() / "audios" / "logo.png", "sound");
        const std::vector<EditorAudio> track{audio};
        EXPECT_EQ(build_render_audios(track, render_folders().audios, 5).size(), c.kept ? 1u : 0u) << c.what;
    }
}

TEST_F(RenderInputsTest, TrackRangesCountFromTheTrackAndStayOnIt) {
    write_test_file(data_root() / "audios" / "tone.wav", "wav");
    EditorAudio audio;
    audio.file = "tone.wav";
    audio.start_seconds = 20;
    audio.end_seconds = 25;
    audio.volume = -2;
    // Range times are relative to the track. With the track starting at 20, 2..5 becomes 22..25 in
    // the output and its volume of 3 is limited to 1. The second range would be 50..60, past the
    // track's end at 25, so it is dropped.
    audio.ranges = {{.start_seconds = 2, .end_seconds = 5, .volume = 3},
                    {.start_seconds = 30, .end_seconds = 40, .volume = 0.5}};
    EditorAudio gone;
    gone.ephemeral_path = staged("audio-gone.wav");
    gone.start_seconds = 0;
    gone.end_seconds = 3;
    // Leaves a path that is well placed in the staging folder but has no file behind it.
    fs::remove(*gone.ephemeral_path);

    // The missing track comes first, so finding the tone at index 0 shows that a skipped track
    // leaves no empty slot.
    const std::vector<EditorAudio> audios{gone, audio};
    const auto tracks = build_render_audios(audios, render_folders().audios, 60);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].volume, 0);
    ASSERT_EQ(tracks[0].ranges.size(), 1u);
    EXPECT_EQ(tracks[0].ranges[0], (RenderAudioRange{.start_seconds = 22, .end_seconds = 25, .volume = 1}));

    // An added track is cut at T; a track left shorter than 0.01 s goes.
    EXPECT_EQ(build_render_audios(audios, render_folders().audios, 22)[0].end_seconds, 22);
    // The tone is left with 20..20.005, only 0.005 s. The other track would fit here, but its file
    // is gone.
    EXPECT_TRUE(build_render_audios(audios, render_folders().audios, 20.005).empty());
}

TEST_F(RenderInputsTest, MasterRangesStayWithinTheOutput) {
    const std::vector<EditorAudioRange> ranges{{.start_seconds = -1, .end_seconds = 2, .volume = 0.5},
                                               {.start_seconds = 7, .end_seconds = 12, .volume = 2},
                                               {.start_seconds = 7.995, .end_seconds = 9, .volume = 1}};
    // Master ranges are already in output time, so nothing is added to them. In an 8 s output
    // 7..12 is cut to 7..8 with volume 1, and 7.995..9 is left with 0.005 s and dropped.
    EXPECT_EQ(master_audio_ranges(ranges, 8),
              (std::vector<RenderAudioRange>{{.start_seconds = 0, .end_seconds = 2, .volume = 0.5},
                                             {.start_seconds = 7, .end_seconds = 8, .volume = 1}}));
}

TEST_F(RenderInputsTest, RegionVideosAreFoundProbedAndCut) {
    // Must come before the cut below, whose sound probe runs ffmpeg on the saved clips.
    qv::testing::link_system_ffmpeg(data_root() / "tools");
    const fs::path videos = data_root() / "region-videos";
    fs::create_directories(videos);
    qv::testing::make_test_clip(videos / "loud.mp4", {.seconds = 1, .width = 64, .height = 36});
    // Differs from loud.mp4 only in lacking a sound track, so the two results can differ only by
    // what the probe finds.
    qv::testing::make_test_clip(videos / "quiet.mp4",
                                {.seconds = 1, .width = 64, .height = 36, .audio = false});
    // A single byte and no real video: the region must keep it all the same.
    const std::string staged_video = staged("asset-video.mp4");

    EditorKeyframe keyframe = scene(2, 6);
    EditorRegion region = keyframe.rows[0].regions[0];
    std::vector<EditorRegion> regions;
    for (auto file : {"loud.mp4", "quiet.mp4", "nada.mp4", "../loud.mp4"}) {
        region.video_file = file;
        regions.push_back(region);
    }
    // Clears the name left over from the loop, so the next two regions carry nothing but an
    // ephemeral path.
    region.video_file.reset();
    region.video_ephemeral_path = staged_video;
    regions.push_back(region);
    region.video_ephemeral_path = (videos / "loud.mp4").string();  // only a staged path counts here
    regions.push_back(region);
    keyframe.rows[0].regions = regions;

    const RenderCut result = cut(job_of({keyframe}), 10, ffmpeg_sound_probe());
    ASSERT_EQ(result.scenes.size(), 1u);
    const auto& seen = result.scenes[0].rows[0].regions;
    // A saved name is resolved to its full path in the same field that carries staged paths, so
    // later steps read one field for both kinds.
    EXPECT_EQ(seen[0].video_ephemeral_path, (videos / "loud.mp4").string());
    EXPECT_TRUE(seen[0].video_has_audio);
    EXPECT_EQ(seen[1].video_ephemeral_path, (videos / "quiet.mp4").string());
    EXPECT_FALSE(seen[1].video_has_audio);
    // A refused video leaves its region in place without one. The row keeps its six regions and
    // these indexes match the order of pushing.
    EXPECT_FALSE(seen[2].video_ephemeral_path);
    EXPECT_FALSE(seen[3].video_ephemeral_path);
    EXPECT_EQ(seen[4].video_ephemeral_path, staged_video);
    EXPECT_FALSE(seen[4].video_has_audio);  // a staged video is rendered without its sound
    EXPECT_FALSE(seen[5].video_ephemeral_path);

    struct Case {
        std::optional<double> start, end;
        RegionVideoCut expected;
    };
    // The scene lasts 4 s, which is the length when no end is given and the upper limit otherwise.
    // A start of -2 becomes 0 before the length is taken, giving 1.5 and not 3.5. From 1 to 1.01
    // is 0.01 s, raised to the minimum of 0.05.
    const Case cases[] = {
        {std::nullopt, std::nullopt, {.start = 0, .length = 4}},
        {-2, 1.5, {.start = 0, .length = 1.5}},
        {1, 0.5, {.start = 1, .length = 4}},  // an end before the start counts as absent
        {1, 20, {.start = 1, .length = 4}},   // never longer than the scene
        {1, 1.01, {.start = 1, .length = 0.05}},
    };
    for (const auto& c : cases) {
        EditorRegion cut_region;
        cut_region.video_start = c.start;
        cut_region.video_end = c.end;
        const RegionVideoCut got = region_video_cut(cut_region, result.scenes[0]);
        EXPECT_NEAR(got.start, c.expected.start, 1e-9);
        EXPECT_NEAR(got.length, c.expected.length, 1e-9);
    }
}

TEST_F(RenderInputsTest, OverlaysAreSavedNamesThatExist) {
    write_test_file(data_root() / "overlays" / "frame.png", "png");
    std::vector<EditorKeyframe> keyframes;
    // One name that exists, one that does not, and one that climbs out of the overlays folder.
    for (auto file : {"frame.png", "nada.png", "../frame.png"}) {
        EditorKeyframe keyframe = scene(0, 2);
        keyframe.overlay = EditorOverlay{.file = file, .kind = OverlayKind::Image};
        keyframes.push_back(keyframe);
    }
    const RenderCut result = cut(job_of(keyframes), 10);
    // All three scenes survive: a bad overlay costs a scene its overlay only.
    ASSERT_EQ(result.scenes.size(), 3u);
    ASSERT_TRUE(result.scenes[0].overlay);
    EXPECT_EQ(result.scenes[0].overlay->path, (data_root() / "overlays" / "frame.png").string());
    EXPECT_FALSE(result.scenes[1].overlay);
    EXPECT_FALSE(result.scenes[2].overlay);
}

}  // namespace
}  // namespace qv::editor

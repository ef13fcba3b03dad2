// Generated regions, hostile and ordinary: every filter text holds only numbers, labels and a fixed
// list of words, and a sample of ordinary ones runs in ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "editor/filter_graph.h"
#include "editor/filter_mask.h"
#include "editor/filter_region.h"
#include "editor/filter_transition.h"
#include "support/filter_graphs.h"

namespace qv::editor {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// All random choices come from one seeded stream in call order, so a failing case comes back on
// the next run. A draw added or moved anywhere changes the values after it, and with them the
// sample the tests see.
class Generator {
  public:
    explicit Generator(unsigned seed, bool hostile) : m_random(seed), m_hostile(hostile) {}

    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_random) < p; }
    // Both ends are included, so callers that pick from a list pass its size less one.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    double uniform(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(m_random);
    }

    // An ordinary value in [low, high], or, when hostile, now and then one that no screen offers.
    double number(double low, double high) {
        // Besides the values that are not finite or are huge, the list holds quieter ones: a
        // negative zero, a number that nearly vanishes with few decimals, and 7, which is finite
        // but above many of the ranges asked for here.
        static constexpr double kOdd[] = {kNaN, kInf, -kInf, 1e300, -1e300, -0.5, -0.0, 0.0002, 7};
        // When not hostile, chance is not called, so the two modes use up the random stream
        // differently even with the same seed.
        if (m_hostile && chance(0.3)) return kOdd[between(0, static_cast<int>(std::size(kOdd)) - 1)];
        return uniform(low, high);
    }

    template <class Enum>
    Enum pick(std::initializer_list<Enum> values) {
        // An initializer_list has no index operator, so the pick goes through its begin pointer.
        // The list must not be empty.
        return values.begin()[between(0, static_cast<int>(values.size()) - 1)];
    }

    RegionTransition transition() {
        using K = TransitionKind;
        using E = TransitionEasing;
        using D = TransitionDirection;
        RegionTransition t;
        t.in_kind = pick({K::None, K::Fade, K::Zoom, K::FadeZoom, K::Slide, K::FadeSlide});
        t.out_kind = pick({K::None, K::Fade, K::Zoom, K::FadeZoom, K::Slide, K::FadeSlide});
        // The two lengths are drawn apart from each other and can together be longer than the
        // region is shown. In the ffmpeg test the region lasts only 1 second, so entry and exit
        // often overlap.
        t.in_duration = number(0.1, 3);
        t.out_duration = number(0.1, 3);
        t.in_easing = pick({E::Linear, E::Out, E::InOut});
        t.out_easing = pick({E::Linear, E::Out, E::InOut});
        t.in_zoom = number(1, 3);
        t.out_zoom = number(1, 3);
        t.in_direction = pick({D::Left, D::Right, D::Up, D::Down});
        t.out_direction = pick({D::Left, D::Right, D::Up, D::Down});
        return t;
    }

    RegionZoom zoom(double duration) {
        RegionZoom zoom;
        // No keys is a valid outcome. The times are not sorted afterwards, so the chain builder
        // also gets keys out of order.
        const int count = between(0, 5);
        for (int i = 0; i < count; ++i) {
            // Braced initialisers are evaluated from left to right, so the draws keep a fixed
            // order, which plain function arguments would not guarantee.
            zoom.keys.push_back(ZoomKey{.t = number(0, duration),
                                        .scale = number(1, 6),
                                        .x = number(0, 1),
                                        .y = number(0, 1),
                                        .ease = pick({ZoomEase::Linear, ZoomEase::In, ZoomEase::Out,
                                                      ZoomEase::InOut, ZoomEase::Hold}),
                                        .blur = number(0, 1)});
        }
        return zoom;
    }

    EditorRegion region(double duration) {
        EditorRegion r;
        // Ordinary values keep the cut inside the source, since an offset of at most 0.5 and a
        // size of at most 0.5 add up to no more than 1.
        r.x = number(0, 0.5);
        r.y = number(0, 0.5);
        r.width = number(0.2, 0.5);
        r.height = number(0.2, 0.5);
        // Many effects are switched on by chance and are otherwise 0 or unset, so chains with and
        // without each of these steps turn up, and in many combinations.
        r.blur = chance(0.3) ? number(0, 1) : 0;
        r.crop_blur = chance(0.3) ? number(0, 1) : 0;
        r.flip_x = chance(0.3);
        r.flip_y = chance(0.3);
        if (chance(0.7)) r.object_fit = pick({ObjectFit::Cover, ObjectFit::Contain, ObjectFit::Fill});
        r.detached = chance(0.3);
        r.out_border_width = chance(0.3) ? number(0, 10) : 0;
        r.out_border_color = static_cast<std::uint32_t>(between(0, 0xffffff));
        // Only the top, right and left get values of their own, so region_side_borders also meets
        // regions with a mix of shared and separate sides.
        if (chance(0.3)) r.out_border_width_top = number(0, 10);
        if (chance(0.3)) r.out_border_color_right = static_cast<std::uint32_t>(between(0, 0xffffff));
        if (chance(0.3)) r.out_border_width_left = number(0, 10);
        if (chance(0.5))
            r.grade = RegionGrade{.brightness = number(0, 4),
                                  .contrast = number(0, 4),
                                  .saturation = number(0, 4),
                                  .hue = number(-180, 180),
                                  .sepia = number(0, 1),
                                  .invert = number(0, 1)};
        if (chance(0.6)) r.transition = transition();
        if (chance(0.6)) r.zoom = zoom(duration);
        return r;
    }

    // Returns a filter text to append to a chain, or nothing in seven of ten calls. An ordinary
    // radius is at most half the shorter side, so two corners cannot overlap: at 96 × 40 the limit
    // is 20.
    std::string corner_mask(std::int64_t w, std::int64_t h) {
        if (!chance(0.3)) return {};
        const double m = static_cast<double>(std::min(w, h)) * 0.5;
        const CornerRadii radii{.top_left = number(0, m),
                                .top_right = number(0, m),
                                .bottom_right = number(0, m),
                                .bottom_left = number(0, m)};
        std::optional<std::uint32_t> colour;
        if (chance(0.5)) colour = static_cast<std::uint32_t>(between(0, 0xffffff));
        // Colour and width are drawn separately, so a colour without a width and a width without a
        // colour both come up.
        return rounded_mask_filter(w, h, radii, colour, between(0, 6));
    }

  private:
    std::mt19937 m_random;
    bool m_hostile;
};

// The label is kept beside the chain because ffmpeg has to be told which output to read.
struct Built {
    std::string label;
    std::string chain;
};

// Makes one region and its chain. The label comes from the index, so many chains can stand in one
// graph without a name clash.
Built build(Generator& generate, int index, double duration, bool hostile_sizes) {
    const auto region = generate.region(duration);
    // Ordinary sizes are even and run from 16 to 96 pixels, small enough for ffmpeg to run
    // quickly. The hostile case of 2 is the smallest even size, where borders and corners have no
    // room left.
    const std::int64_t w = hostile_sizes && generate.chance(0.1) ? 2 : 2 * generate.between(8, 48);
    const std::int64_t h = hostile_sizes && generate.chance(0.1) ? 2 : 2 * generate.between(8, 48);
    const std::string label = "c" + std::to_string(index);
    const bool own_video = generate.chance(0.2);
    // Only floating regions get a corner mask, and they are also the ones built as transparent, so
    // the alpha it cuts is kept.
    const std::string extra = region.detached ? generate.corner_mask(w, h) : "";
    const std::string chain = build_region_filter_chain(region, {.input = 0,
                                                                 .w = w,
                                                                 .h = h,
                                                                 .transparent = region.detached,
                                                                 .video_duration = own_video ? duration : 0,
                                                                 .duration = duration,
                                                                 .label = label,
                                                                 .extra = extra,
                                                                 .borders = region_side_borders(region),
                                                                 .own_video = own_video,
                                                                 .animated = generate.chance(0.3)});
    return {label, chain};
}

// Covers the region chain and the expression helpers behind it. Values that are not finite or out
// of range must come out as plain numbers, since a nan or inf in the text would be a word outside
// the list.
TEST(FilterTextProperty, HostileRegionsStillGiveOnlyNumbersLabelsAndFixedWords) {
    Generator generate(35, true);
    const auto& words = testing::editor_filter_words();
    for (int i = 0; i < 1500; ++i) {
        // One duration in ten may itself be odd, so the time arithmetic is tested as well as the
        // region's fields.
        const double duration = generate.chance(0.1) ? generate.number(0, 1) : generate.uniform(0.05, 5);
        const auto built = build(generate, i, duration, true);
        ASSERT_TRUE(built.chain.starts_with("[0:v]")) << built.chain;
        ASSERT_TRUE(built.chain.ends_with("[" + built.label + "];")) << built.chain;
        const auto foreign = testing::foreign_filter_piece(built.chain, words);
        // The piece is read only when the assertion fails, and that is just when the optional
        // holds one.
        ASSERT_FALSE(foreign) << "\"" << *foreign << "\" in " << built.chain;

        // the shared expression texts on their own, with odd times as well
        const auto transition = generate.transition();
        const double start = generate.number(0, 10);
        const double life = generate.number(0.05, 10);
        const auto zoom = transition_zoom_factor(transition, start, life);
        const auto slide = transition_slide_offsets(transition, start, life);
        std::string texts = transition_fade_filters(transition, generate.chance(0.5), start, life);
        // The end is start plus life, so an infinite or huge start makes both ends odd at once.
        const auto [x, y] = asset_overlay_positions(transition, start, start + life, 40, 30, -7, 12, 3);
        // Zoom and slide are optional results. A transition without a slide passes nothing on,
        // which also covers the form of the position without a slide.
        texts +=
            x + y +
            overlay_position_expr(5, 9, zoom, slide ? std::optional<std::string>(slide->y) : std::nullopt);
        EXPECT_FALSE(testing::foreign_filter_piece(texts, words)) << texts;
    }
}

// Ordinary values must give text that ffmpeg accepts and runs, which the word list alone cannot
// show. Sixteen chains go into one graph, so ffmpeg starts only once when all is well.
TEST(FilterTextProperty, OrdinaryRegionsRunInFfmpeg) {
    Generator generate(3535, false);
    std::vector<Built> sample;
    std::string graph;
    std::vector<std::string> labels;
    for (int i = 0; i < 16; ++i) {
        sample.push_back(build(generate, i, 1, false));
        graph += sample.back().chain;
        labels.push_back(sample.back().label);
    }
    // the sample reaches every kind of piece the chain can hold
    for (const char* piece : {"eval=frame,crop=w=", ",pad=", ",fade=", "geq=", "tmix=", "_bg]",
                              "drawbox=", "colorchannelmixer=", "lutrgb=", "gblur=", "flip", "tpad="}) {
        EXPECT_NE(graph.find(piece), std::string::npos) << piece;
    }
    const std::vector<std::string> inputs{testing::quadrant_source(320, 180, 1, 5)};
    const auto failure = testing::filter_graph_failure(inputs, graph, labels);
    // The slower part below runs only after a failure.
    if (!failure) return;
    // name the chain that fails on its own
    for (const auto& built : sample) {
        const auto alone = testing::filter_graph_failure(inputs, built.chain, {built.label});
        EXPECT_FALSE(alone) << built.chain << "\n" << alone.value_or("");
    }
    // The test fails even if each chain runs on its own, so a fault that shows only in the joint
    // graph is still reported.
    FAIL() << *failure;
}

// Texts a user or a file system can put into a job: none of them may reach the graph.
const std::vector<std::string>& hostile_texts() {
    // The texts mix quotes, separators, line breaks and whole filter pieces. Two are near to valid
    // values: one begins like a colour and one is a fit name with a line break.
    // WholeGraphsHoldNoTextOfTheJob looks for each as a whole, so an entry must not be something
    // the builder writes itself.
    static const std::vector<std::string> texts{
        "a'b\"c.png",          "[0:v]copy[outv];", "x;y,z=1\nnull", "]];[[",
        "title\r\nwith'quote", "#ff0000'; drop",   "cover\n",       "\\:;,[]'"};
    return texts;
}

// Adds the words of the whole graph to a copy of the shared list, so the region test keeps its
// narrower one. A filter or option that the builder newly writes has to be added here, or the
// graph test reports it as foreign.
testing::FilterWords graph_words() {
    testing::FilterWords words = testing::editor_filter_words();
    for (const char* word : {"copy",
                             "hstack",
                             "vstack",
                             "inputs",
                             "concat",
                             "n",
                             "v",
                             "xfade",
                             "transition",
                             "offset",
                             "acrossfade",
                             "c1",
                             "c2",
                             "tri",
                             "null",
                             "anull",
                             "yuva420p",
                             "shortest",
                             "alphaextract",
                             "blend",
                             "all_mode",
                             "multiply",
                             "alphamerge",
                             "gray",
                             "rotate",
                             "c",
                             "none",
                             "rotw",
                             "roth",
                             "aa",
                             "atrim",
                             "asetpts",
                             "adelay",
                             "volume",
                             "amix",
                             "dropout_transition",
                             "normalize",
                             "first",
                             "anullsrc",
                             "cl",
                             "stereo",
                             "fadeblack",
                             "fadewhite",
                             "dissolve",
                             "wipeleft",
                             "wiperight",
                             "slideleft",
                             "slideright",
                             "circleopen",
                             "zoomin",
                             "pixelize",
                             "smoothleft"}) {
        words.emplace(word);
    }
    return words;
}

// Holds what build_editor_filter_graph takes, apart from the frame size. The lists in inputs go by
// position, so they must be filled in step with the scenes and assets.
struct GeneratedJob {
    std::vector<RenderScene> scenes;
    EditorGraphInputs inputs;
    std::vector<RenderAsset> assets;
    std::vector<RenderAudio> audios;
    std::vector<RenderAudioRange> master;
    float master_volume = 1;
};

// Builds a job the way ffmpeg inputs are numbered: scene sources first, then overlays, region
// videos and layer pictures as they come, then the assets with their pictures, and the audio files
// last. One counter hands out the numbers, so no two uses share one.
GeneratedJob generate_job(Generator& generate) {
    const auto& texts = hostile_texts();
    const auto text = [&] {
        return texts[static_cast<std::size_t>(generate.between(0, static_cast<int>(texts.size()) - 1))];
    };
    GeneratedJob job;
    const int scene_count = generate.between(1, 4);
    // Scene i reads input i, so the next free number is the scene count.
    std::uint32_t next_input = static_cast<std::uint32_t>(scene_count);
    for (int i = 0; i < scene_count; ++i) {
        RenderScene scene;
        scene.start_seconds = generate.number(0, 10);
        scene.end_seconds = scene.start_seconds + generate.number(0.05, 5);
        scene.pre_roll = generate.chance(0.3) ? generate.number(0, 1) : 0;
        scene.post_roll = generate.chance(0.3) ? generate.number(0, 1) : 0;
        scene.source_has_audio = generate.chance(0.8);
        if (generate.chance(0.4)) {
            // The cast relies on the kinds having the values 0 to 11. A kind added to the enum is
            // not drawn until this bound is raised, and its name must then be in graph_words.
            scene.scene_transition = merge::SceneTransition{
                .kind = static_cast<merge::SceneTransitionKind>(generate.between(0, 11)),
                .duration = generate.number(0, 3)};
        }
        if (generate.chance(0.3)) scene.overlay = RenderOverlay{.path = text(), .kind = OverlayKind::Video};
        // An entry is added for each scene, empty or not, so that the index stays the scene's
        // number. It is drawn apart from the overlay, so an overlay without an input and an input
        // without an overlay both occur.
        job.inputs.overlay_inputs.push_back(generate.chance(0.3) ? std::optional(next_input++)
                                                                 : std::nullopt);
        // Collects the pictures of the scene's floating regions in reading order, row by row and
        // cell by cell.
        std::vector<LayerInputs> detached;
        const int rows = generate.between(1, 3);
        for (int p = 0; p < rows; ++p) {
            EditorRow row{.weight = generate.number(0, 3), .regions = {}};
            const int cells = generate.between(1, 3);
            for (int k = 0; k < cells; ++k) {
                EditorRegion region = generate.region(scene.end_seconds - scene.start_seconds);
                if (p == 0 && k == 0) region.detached = false;  // the start command keeps one laid out
                // Rows and cells can have a weight of 0 or an odd one, which tests how the pixels
                // are shared out.
                region.weight = generate.number(0, 3);
                region.out_x = generate.number(-1, 2);
                region.out_y = generate.number(-1, 2);
                region.out_width = generate.number(0, 1);
                region.out_height = generate.number(0, 1);
                region.out_border_radius = generate.chance(0.5) ? generate.number(0, 1) : 0;
                region.out_radius_tr = generate.chance(0.3) ? generate.number(0, 0.5) : 0;
                if (generate.chance(0.4))
                    region.out_shadow_color = static_cast<std::uint32_t>(generate.between(0, 0xffffff));
                region.out_shadow_blur = generate.number(0, 20);
                region.out_shadow_offset_x = generate.number(-20, 20);
                region.out_shadow_opacity = generate.number(0, 1);
                // The paths are job text that must not show up in the graph; the files are named
                // there only by input number.
                region.out_mask_path = text();
                region.out_border_path = text();
                region.video_file = text();
                if (generate.chance(0.3)) {
                    region.video_ephemeral_path = text();
                    region.video_input = next_input++;
                    region.video_has_audio = generate.chance(0.7);
                    if (generate.chance(0.5)) region.video_volume = static_cast<float>(generate.number(0, 2));
                    region.video_start = generate.number(0, 5);
                    // The end is drawn apart from the start, so a range can also end before it
                    // begins.
                    region.video_audio_ranges = {{.start_seconds = generate.number(0, 5),
                                                  .end_seconds = generate.number(0, 8),
                                                  .volume = static_cast<float>(generate.number(0, 2))}};
                }
                if (region.detached) {
                    // Added even when it has neither mask nor border. Skipping it would shift the
                    // pictures of later floating regions to the wrong one.
                    LayerInputs extra;
                    if (generate.chance(0.4)) extra.mask = next_input++;
                    if (generate.chance(0.4)) extra.border = next_input++;
                    detached.push_back(extra);
                }
                row.regions.push_back(std::move(region));
            }
            scene.rows.push_back(std::move(row));
        }
        job.inputs.detached_inputs.push_back(std::move(detached));
        job.scenes.push_back(std::move(scene));
    }
    // The assets take one unbroken block, from this number on. The counter is moved past the block
    // before the loop, so masks and borders get numbers behind it and do not fall between two
    // assets.
    job.inputs.first_asset_input = next_input;
    const int asset_count = generate.between(0, 4);
    next_input += static_cast<std::uint32_t>(asset_count);
    for (int a = 0; a < asset_count; ++a) {
        RenderAsset asset;
        asset.path = text();
        asset.kind = generate.pick({AssetKind::Image, AssetKind::Gif, AssetKind::Shape, AssetKind::Text});
        // Half of the assets get a job text as their fit and the rest one of two known names, so
        // the fallback and the known ways are both used.
        asset.object_fit = generate.chance(0.5) ? text() : generate.chance(0.5) ? "cover" : "fill";
        asset.border_color = text();
        if (generate.chance(0.5)) asset.shadow_color = text();
        asset.mask_path = text();
        asset.border_path = text();
        if (generate.chance(0.4)) asset.transition = generate.transition();
        asset.start_seconds = generate.number(0, 10);
        asset.end_seconds = asset.start_seconds + generate.number(0.01, 5);
        asset.x = generate.number(-0.5, 1);
        asset.y = generate.number(-0.5, 1);
        asset.width = generate.number(0, 1);
        asset.height = generate.number(0, 1);
        asset.rotation_deg = generate.chance(0.3) ? generate.number(-360, 360) : 0;
        asset.opacity = generate.number(0, 1);
        // Ordinary crops stop at 0.99, which leaves at least a hundredth of the picture.
        asset.crop_left = generate.chance(0.3) ? generate.number(0, 0.99) : 0;
        asset.crop_bottom = generate.chance(0.3) ? generate.number(0, 0.99) : 0;
        asset.border_width = generate.number(0, 10);
        asset.radius_bl = generate.number(0, 0.5);
        asset.shadow_blur = generate.number(0, 20);
        asset.shadow_offset_y = generate.number(-20, 20);
        asset.shadow_opacity = generate.number(0, 1);
        asset.shape_blur = generate.number(0, 1);
        asset.flip_x = generate.chance(0.3);
        LayerInputs extra;
        if (generate.chance(0.4)) extra.mask = next_input++;
        if (generate.chance(0.4)) extra.border = next_input++;
        job.inputs.asset_inputs.push_back(extra);
        job.assets.push_back(std::move(asset));
    }
    // Audio files come after everything else, so the counter has its final value here and is not
    // moved on.
    job.inputs.first_audio_input = next_input;
    const int audio_count = generate.between(0, 3);
    for (int k = 0; k < audio_count; ++k) {
        // Kept in a variable because the end is counted from it; an odd start therefore makes the
        // end odd as well.
        const double start = generate.number(0, 10);
        job.audios.push_back({.path = text(),
                              .start_seconds = start,
                              .end_seconds = start + generate.number(0.01, 5),
                              .volume = static_cast<float>(generate.number(0, 2)),
                              .ranges = {{.start_seconds = generate.number(0, 5),
                                          .end_seconds = generate.number(5, 10),
                                          .volume = static_cast<float>(generate.number(0, 1))}}});
    }
    if (generate.chance(0.5)) {
        job.master.push_back({.start_seconds = generate.number(0, 5),
                              .end_seconds = generate.number(5, 10),
                              .volume = static_cast<float>(generate.number(0, 1))});
    }
    // Half of the jobs keep the volume at exactly 1. Together with no tracks and no ranges, this
    // can reach graphs that have no mixing stage.
    job.master_volume = generate.chance(0.5) ? 1.0f : static_cast<float>(generate.number(0, 2));
    return job;
}

// Runs whole hostile jobs through the builder. Three checks work together: no complete job text,
// no character the graph has no use for, and no word outside the list, which also finds a mere
// fragment of a text.
TEST(FilterTextProperty, WholeGraphsHoldNoTextOfTheJob) {
    Generator generate(36, true);
    const auto words = graph_words();
    for (int i = 0; i < 300; ++i) {
        const auto job = generate_job(generate);
        const std::string graph = build_editor_filter_graph(job.scenes, job.inputs, job.assets, job.audios,
                                                            job.master, job.master_volume, 1080, 1920);
        // A separator at either end would mean an empty chain, as when an optional stage adds its
        // semicolon but no filter.
        ASSERT_FALSE(graph.starts_with(";") || graph.ends_with(";")) << graph;
        for (const auto& text : hostile_texts()) ASSERT_EQ(graph.find(text), std::string::npos) << text;
        // The single quote is not in this list, because the builder puts its own expressions
        // between single quotes.
        for (const char c : {'"', '\n', '\r'}) ASSERT_EQ(graph.find(c), std::string::npos) << graph;
        const auto foreign = testing::foreign_filter_piece(graph, words);
        ASSERT_FALSE(foreign) << "\"" << *foreign << "\" in " << graph;
        // The labels come from the job alone and must exist in the text as pads, whichever
        // optional stages this job has.
        const auto labels =
            editor_graph_labels(job.scenes, job.assets, job.audios, job.master, job.master_volume);
        ASSERT_TRUE(graph.find("[" + labels.video + "]") != std::string::npos) << graph;
        ASSERT_TRUE(graph.find("[" + labels.audio + "]") != std::string::npos) << graph;
    }
}

}  // namespace
}  // namespace qv::editor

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

#include "editor/filter_mask.h"
#include "editor/filter_region.h"
#include "editor/filter_transition.h"
#include "support/filter_graphs.h"

namespace qv::editor {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class Generator {
  public:
    explicit Generator(unsigned seed, bool hostile) : m_random(seed), m_hostile(hostile) {}

    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_random) < p; }
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    double uniform(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(m_random);
    }

    // An ordinary value in [low, high], or, when hostile, now and then one that no screen offers.
    double number(double low, double high) {
        static constexpr double kOdd[] = {kNaN, kInf, -kInf, 1e300, -1e300, -0.5, -0.0, 0.0002, 7};
        if (m_hostile && chance(0.3)) return kOdd[between(0, static_cast<int>(std::size(kOdd)) - 1)];
        return uniform(low, high);
    }

    template <class Enum>
    Enum pick(std::initializer_list<Enum> values) {
        return values.begin()[between(0, static_cast<int>(values.size()) - 1)];
    }

    RegionTransition transition() {
        using K = TransitionKind;
        using E = TransitionEasing;
        using D = TransitionDirection;
        RegionTransition t;
        t.in_kind = pick({K::None, K::Fade, K::Zoom, K::FadeZoom, K::Slide, K::FadeSlide});
        t.out_kind = pick({K::None, K::Fade, K::Zoom, K::FadeZoom, K::Slide, K::FadeSlide});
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
        const int count = between(0, 5);
        for (int i = 0; i < count; ++i) {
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
        r.x = number(0, 0.5);
        r.y = number(0, 0.5);
        r.width = number(0.2, 0.5);
        r.height = number(0.2, 0.5);
        r.blur = chance(0.3) ? number(0, 1) : 0;
        r.crop_blur = chance(0.3) ? number(0, 1) : 0;
        r.flip_x = chance(0.3);
        r.flip_y = chance(0.3);
        if (chance(0.7)) r.object_fit = pick({ObjectFit::Cover, ObjectFit::Contain, ObjectFit::Fill});
        r.detached = chance(0.3);
        r.out_border_width = chance(0.3) ? number(0, 10) : 0;
        r.out_border_color = static_cast<std::uint32_t>(between(0, 0xffffff));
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

    std::string corner_mask(std::int64_t w, std::int64_t h) {
        if (!chance(0.3)) return {};
        const double m = static_cast<double>(std::min(w, h)) * 0.5;
        const CornerRadii radii{.top_left = number(0, m),
                                .top_right = number(0, m),
                                .bottom_right = number(0, m),
                                .bottom_left = number(0, m)};
        std::optional<std::uint32_t> colour;
        if (chance(0.5)) colour = static_cast<std::uint32_t>(between(0, 0xffffff));
        return rounded_mask_filter(w, h, radii, colour, between(0, 6));
    }

  private:
    std::mt19937 m_random;
    bool m_hostile;
};

struct Built {
    std::string label;
    std::string chain;
};

Built build(Generator& generate, int index, double duration, bool hostile_sizes) {
    const auto region = generate.region(duration);
    const std::int64_t w = hostile_sizes && generate.chance(0.1) ? 2 : 2 * generate.between(8, 48);
    const std::int64_t h = hostile_sizes && generate.chance(0.1) ? 2 : 2 * generate.between(8, 48);
    const std::string label = "c" + std::to_string(index);
    const bool own_video = generate.chance(0.2);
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

TEST(FilterTextProperty, HostileRegionsStillGiveOnlyNumbersLabelsAndFixedWords) {
    Generator generate(35, true);
    const auto& words = testing::editor_filter_words();
    for (int i = 0; i < 1500; ++i) {
        const double duration = generate.chance(0.1) ? generate.number(0, 1) : generate.uniform(0.05, 5);
        const auto built = build(generate, i, duration, true);
        ASSERT_TRUE(built.chain.starts_with("[0:v]")) << built.chain;
        ASSERT_TRUE(built.chain.ends_with("[" + built.label + "];")) << built.chain;
        const auto foreign = testing::foreign_filter_piece(built.chain, words);
        ASSERT_FALSE(foreign) << "\"" << *foreign << "\" in " << built.chain;

        // the shared expression texts on their own, with odd times as well
        const auto transition = generate.transition();
        const double start = generate.number(0, 10);
        const double life = generate.number(0.05, 10);
        const auto zoom = transition_zoom_factor(transition, start, life);
        const auto slide = transition_slide_offsets(transition, start, life);
        std::string texts = transition_fade_filters(transition, generate.chance(0.5), start, life);
        const auto [x, y] = asset_overlay_positions(transition, start, start + life, 40, 30, -7, 12, 3);
        texts +=
            x + y +
            overlay_position_expr(5, 9, zoom, slide ? std::optional<std::string>(slide->y) : std::nullopt);
        EXPECT_FALSE(testing::foreign_filter_piece(texts, words)) << texts;
    }
}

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
    if (!failure) return;
    // name the chain that fails on its own
    for (const auto& built : sample) {
        const auto alone = testing::filter_graph_failure(inputs, built.chain, {built.label});
        EXPECT_FALSE(alone) << built.chain << "\n" << alone.value_or("");
    }
    FAIL() << *failure;
}

}  // namespace
}  // namespace qv::editor

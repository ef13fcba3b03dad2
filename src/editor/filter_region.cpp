/*
 * Builds the filter chain that turns one video input into the finished picture of a region at a
 * given pixel size. The picture is cropped (fixed or following a zoom track), fitted to the cell,
 * colour graded, blurred, flipped and moved by its transition, in that order. Most helpers return
 * filters that begin with a comma, or an empty string when they have nothing to do, so the final
 * template can place them side by side. Motion blur stands apart: it forms statements of its own
 * after the chain and takes over the output label.
 */
#include "editor/filter_region.h"

#include <cmath>
#include <utility>
#include <vector>

#include "editor/filter_text.h"
#include "editor/filter_transition.h"
#include "editor/filter_zoom.h"

namespace qv::editor {

namespace {

// Gaussian blur below this sigma changes nothing visible.
constexpr double kLeastSigma = 0.05;
// ffmpeg's colour mixer takes coefficients only within ±2.
constexpr double kMixerLimit = 2.0;
// Samples of a zoom track's time line when looking for the window it shows.
constexpr int kWindowSamples = 256;

std::string fixed(double value, int decimals) {
    return fixed_text(value, decimals);
}

std::string integer(std::int64_t value) {
    return integer_text(value);
}

// Not the opposite of noticeable: both are false for NaN, so neither may be replaced by negating
// the other.
bool near(double value, double neutral) {
    return std::fabs(value - neutral) < 0.001;
}

bool noticeable(double value, double neutral) {
    return std::fabs(value - neutral) >= 0.001;  // false for NaN
}

// Region values are shares of the source picture. Halving, truncating and doubling keeps the size
// even: 0.3333 of 1920 is 639.9, which becomes 638.
std::string fixed_crop(const EditorRegion& region) {
    return fill_template(
        "crop=trunc(iw*{0}/2)*2:trunc(ih*{1}/2)*2:trunc(iw*{2})/2*2:trunc(ih*{3})/2*2",
        {fixed(region.width, 6), fixed(region.height, 6), fixed(region.x, 6), fixed(region.y, 6)});
}

// The crop that follows the zoom track: a fixed cut of the window the track ever shows, scaled per
// frame by the scale track, then a moving cut of the view at the track's centre.
std::optional<std::string> zoom_crop(const EditorRegion& region, std::int64_t w, std::int64_t h,
                                     double duration) {
    // Each nullopt makes build_region_filter_chain fall back to fixed_crop.
    if (!zoom_track_active(region)) return std::nullopt;
    const auto keys = clean_zoom_keys(region.zoom->keys, duration);
    // The region's width and height are divisors further down, so zero, negative and NaN values
    // have to leave here.
    if (keys.empty() || !(region.width > 0) || !(region.height > 0)) return std::nullopt;
    ZoomWindowBounds bounds;
    // Samples the track at 257 evenly spaced times, both ends included. The keys are visited as
    // well, since an extreme at a key could fall between two samples.
    for (int m = 0; m <= kWindowSamples; ++m)
        track_zoom_window(keys, region, duration * m / kWindowSamples, bounds);
    for (const auto& key : keys) track_zoom_window(keys, region, key.t, bounds);
    // A margin of 0.004 on each side covers movement between the samples, held within the source
    // picture.
    const double x0 = clamp_value(bounds.left - 0.004, 0, 1);
    const double y0 = clamp_value(bounds.top - 0.004, 0, 1);
    const double window_width = clamp_value(bounds.right + 0.004, 0, 1) - x0;
    const double window_height = clamp_value(bounds.bottom + 0.004, 0, 1) - y0;
    if (!(window_width > 0) || !(window_height > 0)) return std::nullopt;
    const std::string scale = zoom_track_text(keys, ZoomField::Scale);
    const std::string centre_x = zoom_track_text(keys, ZoomField::X);
    const std::string centre_y = zoom_track_text(keys, ZoomField::Y);
    // crop works out its width and height once, from the first frame, when the picture is already
    // enlarged by this scale. Dividing the view by it cancels that, so the view keeps its pixel
    // size while the picture grows behind it.
    const double first_scale = max_of(zoom_track_value(keys, ZoomField::Scale, 0), 1);
    // Makes the view at least 1.5 times the output size, so the whole-pixel steps of the moving
    // crop become finer. With w = 1080, a window of 0.8 and a region width of 0.5 the base is 1080
    // × 1.5 × 0.8 ÷ 0.5 = 2592, of which the view takes 0.5 ÷ 0.8, or 1620.
    const double least_width = static_cast<double>(w) * 1.5 * window_width / region.width;
    const double least_height = static_cast<double>(h) * 1.5 * window_height / region.height;
    // The height demand is converted to a width through the aspect ratio, so one number covers
    // both, and a source that is already larger is not shrunk.
    const std::string base_width =
        fill_template("max(iw,max({0},{1}*iw/ih))", {fixed(least_width, 1), fixed(least_height, 1)});
    const double view_width = region.width / (window_width * first_scale);
    const double view_height = region.height / (first_scale * window_height);
    // yuv444p lets the crop move by single pixels, which subsampled colour would not. For x, the
    // centre times the scale, less half the view and the window's left edge, is turned into pixels
    // by ow ÷ region width. With region and window 1, centre 0.5, scale 2 and ow 1620 this gives
    // 1620 × (1 - 0.5) = 810, the middle of a 3240 wide picture. clip keeps the view inside the
    // picture when the centre nears an edge.
    return fill_template(
        "crop=trunc(iw*{0}/2)*2:trunc(ih*{1}/2)*2:trunc(iw*{2})/2*2:trunc(ih*{3})/"
        "2*2,format=yuv444p|yuva444p,"
        "scale=w='{4}*({5})':h='{4}*({5})*ih/iw':eval=frame,"
        "crop=w='trunc(iw*{6}/2)*2':h='trunc(ih*{7}/2)*2':"
        "x='clip(ow*(({8})*({5})-{9}-{10}*({5}))/{11},0,ow*({0}*({5})-{11})/{11})':"
        "y='clip(oh*(({12})*({5})-{13}-{14}*({5}))/{15},0,oh*({1}*({5})-{15})/{15})'",
        {fixed(window_width, 6), fixed(window_height, 6), fixed(x0, 6), fixed(y0, 6), base_width, scale,
         fixed(view_width, 8), fixed(view_height, 8), centre_x, fixed(region.width * 0.5, 6), fixed(x0, 6),
         fixed(region.width, 6), centre_y, fixed(region.height * 0.5, 6), fixed(y0, 6),
         fixed(region.height, 6)});
}

std::string channel_gain(double gain) {
    return fill_template(",colorchannelmixer=rr={0}:gg={0}:bb={0}", {fixed(gain, 5)});
}

// Each row adds up to 1, so greys stay as they are at any factor. A factor of 1 gives the
// identity, 0 gives the same weighted grey in all three channels.
ColourMatrix saturation_matrix(double s) {
    return {0.213 + 0.787 * s, 0.715 - 0.715 * s, 0.072 - 0.072 * s,  //
            0.213 - 0.213 * s, 0.715 + 0.285 * s, 0.072 - 0.072 * s,  //
            0.213 - 0.213 * s, 0.715 - 0.715 * s, 0.072 + 0.928 * s};
}

// Written as a negated <= so that a NaN coefficient is rejected too.
bool mixer_accepts(const ColourMatrix& m) {
    for (double coefficient : m)
        if (!(std::fabs(coefficient) <= kMixerLimit)) return false;
    return true;
}

std::string lut_on_every_channel(const std::string& expression) {
    return fill_template(",lutrgb=r='{0}':g='{0}':b='{0}'", {expression});
}

// Brightness, saturation and their splits: two stages of √v give v, since scaling twice multiplies
// and saturation matrices compose by multiplying their factors (luma is kept by both).
std::string brightness_filters(double p) {
    if (!noticeable(p, 1)) return {};
    // grade_filters caps the factor at 4, so its root never exceeds the mixer's 2. A brightness of
    // 3 becomes two gains of 1.732.
    if (p <= kMixerLimit) return channel_gain(p);
    const std::string half = channel_gain(std::sqrt(p));
    return half + half;
}

std::string saturation_filters(double s) {
    if (!noticeable(s, 1)) return {};
    // A saturation of 2.5 needs 0.072 + 0.928 × 2.5 = 2.392 for blue, above the limit, so it is
    // written as two matrices with factor 1.581. At the cap of 4 the root is 2 and the largest
    // coefficient 1.928, which still fits.
    if (mixer_accepts(saturation_matrix(s))) return colour_matrix_filter(saturation_matrix(s));
    const std::string half = colour_matrix_filter(saturation_matrix(std::sqrt(s)));
    return half + half;
}

std::string hue_filter(double hue) {
    if (!noticeable(hue, 0)) return {};
    // The angle is in degrees and converted to radians here. At 0 the cosine terms form the
    // identity and the sine terms vanish.
    const double c = std::cos(hue * 0.017453292519943295);
    const double s = std::sin(hue * 0.017453292519943295);
    return colour_matrix_filter({0.213 + 0.787 * c - 0.213 * s, 0.715 - 0.715 * c - 0.715 * s,
                                 0.072 - 0.072 * c + 0.928 * s,  //
                                 0.213 - 0.213 * c + 0.143 * s, 0.715 + 0.285 * c + 0.14 * s,
                                 0.072 - 0.072 * c - 0.283 * s,  //
                                 0.213 - 0.213 * c - 0.787 * s, 0.715 - 0.715 * c + 0.715 * s,
                                 0.072 + 0.928 * c + 0.072 * s});
}

std::string sepia_filter(double sepia) {
    const double a = clamp_value(sepia, 0, 1);
    if (!(a >= 0.001)) return {};
    // Each coefficient slides from the full sepia matrix at d = 0 to the identity at d = 1: the
    // first is 0.393 at full strength, 0.6965 at half and 1 at none.
    const double d = 1 - a;
    return colour_matrix_filter({0.393 + 0.607 * d, 0.769 - 0.769 * d, 0.189 - 0.189 * d,  //
                                 0.349 - 0.349 * d, 0.686 + 0.314 * d, 0.168 - 0.168 * d,  //
                                 0.272 - 0.272 * d, 0.534 - 0.534 * d, 0.131 + 0.869 * d});
}

std::string blur_filter(double blur) {
    if (!(blur > 0) || !std::isfinite(blur)) return {};
    // The strength counts up to 1, which means sigma 150. A strength of 0.02 gives 3, while 0.0003
    // gives 0.045 and is dropped.
    const double sigma = min_of(blur, 1) * 150;
    if (!(sigma >= kLeastSigma)) return {};
    return fill_template(",gblur=sigma={0}", {fixed(sigma, 3)});
}

std::string flip_filters(const EditorRegion& region) {
    std::string text;
    if (region.flip_x) text += ",hflip";
    if (region.flip_y) text += ",vflip";
    return text;
}

// Zoom, then slide, then (for a region in the layout) fade; detached regions fade where they are
// placed.
std::string transition_filters(const EditorRegion& region, std::int64_t w, std::int64_t h, double duration) {
    if (!region.transition) return {};
    const auto& transition = *region.transition;
    std::string text;
    // Scales the picture by the factor for each frame and cuts the centre back to w × h. The max
    // keeps the scaled picture from becoming smaller than the cut, which crop would refuse.
    if (const auto zoom = transition_zoom_factor(transition, 0, duration))
        text += fill_template(
            ",scale=w='max({0},ceil({0}*({1})))':h='max({2},ceil({2}*({1})))':eval=frame,crop={0}:{2}",
            {integer(w), *zoom, integer(h)});
    // A slide is a still picture on a larger canvas with a moving window over it. The canvas gets
    // an empty picture-sized area on the side the picture moves away from. With w = 1080, moving
    // right by 0.25, the window starts at 1080 - 270 = 810 and shows 270 empty columns on the
    // left.
    if (const auto slide = transition_slide_offsets(transition, 0, duration)) {
        const std::int64_t pad_width = w + (slide->right ? w : 0) + (slide->left ? w : 0);
        const std::int64_t pad_height = h + (slide->down ? h : 0) + (slide->up ? h : 0);
        const std::int64_t pad_x = slide->right ? w : 0;
        const std::int64_t pad_y = slide->down ? h : 0;
        // The empty area is transparent for a detached region, so what lies below shows through,
        // and black in the grid. The alpha format has to come before pad for that.
        text += fill_template(
            "{0},pad={1}:{2}:{3}:{4}:color={5},crop={6}:{7}:x='{3}-({8})*{6}':y='{4}-({9})*{7}'",
            {region.detached ? ",format=rgba" : "", integer(pad_width), integer(pad_height), integer(pad_x),
             integer(pad_y), region.detached ? "0x00000000" : "black", integer(w), integer(h), slide->x,
             slide->y});
    }
    if (!region.detached) text += transition_fade_filters(transition, false, 0, duration);
    return text;
}

std::string side_border_boxes(const std::optional<SideBorders>& borders) {
    if (!borders) return {};
    std::string text;
    const auto box = [&text](const SideBorders::Side& side, std::string_view pattern) {
        // The boxes overlap in the corners, where the later one wins: left is drawn last and
        // covers the ends of top and bottom.
        if (side.width >= 1) text += fill_template(pattern, {integer(side.width), hex6_text(side.colour)});
    };
    box(borders->top, ",drawbox=x=0:y=0:w=iw:h={0}:t=fill:color=0x{1}");
    box(borders->right, ",drawbox=x=iw-{0}:y=0:w={0}:h=ih:t=fill:color=0x{1}");
    box(borders->bottom, ",drawbox=x=0:y=ih-{0}:w=iw:h={0}:t=fill:color=0x{1}");
    box(borders->left, ",drawbox=x=0:y=0:w={0}:h=ih:t=fill:color=0x{1}");
    return text;
}

// Fast zoom moves blended with their neighbouring frames (tmix), one statement per frame count,
// each shown only during its moves. Empty when no move asks for blur.
std::string motion_blur_statements(const EditorRegion& region, double duration, std::string_view label) {
    if (!zoom_track_active(region)) return {};
    const auto keys = clean_zoom_keys(region.zoom->keys, duration);
    struct Group {
        std::int64_t frames = 0;
        std::vector<std::pair<double, double>> moves;
    };
    std::vector<Group> groups;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const double seconds = keys[i].t - keys[i - 1].t;
        // The blur of a key applies to the move that ends at that key, so the first key's value is
        // not used.
        const double blur = keys[i].blur;
        if (!(seconds > 0.001) || !(blur > 0) || !std::isfinite(blur)) continue;
        // Strength 1 blends 7 frames and 0.5 blends 4. A strength of 0.05 rounds to a single
        // frame, which is no blur, and the move is skipped.
        const std::int64_t frames = round_to_integer(min_of(blur, 1) * 6 + 1);
        if (frames < 2) continue;
        // Looked up afresh for each move, because emplace_back may relocate the groups and leave
        // an older pointer dangling.
        Group* group = nullptr;
        for (auto& existing : groups)
            if (existing.frames == frames) group = &existing;
        if (!group) group = &groups.emplace_back(Group{.frames = frames, .moves = {}});
        group->moves.emplace_back(keys[i - 1].t, keys[i].t);
    }
    const std::string base = std::string(label) + "zb";
    std::string text;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // The groups form a chain from {label}zb to {label}: with two groups the first writes
        // {label}zb1 and the second the final label. The region chain has to write to {label}zb
        // for this to connect.
        const std::string from = g == 0 ? base : base + std::to_string(g);
        const std::string to = g + 1 == groups.size() ? std::string(label) : base + std::to_string(g + 1);
        std::string enable;
        // The sum works as an "or": any non-zero value switches the overlay on, and two moves that
        // share a key time add up to 2 there without harm.
        for (const auto& [start, end] : groups[g].moves) {
            if (!enable.empty()) enable += "+";
            enable += fill_template("between(t,{0},{1})", {fixed(start, 4), fixed(end, 4)});
        }
        text += fill_template(
            "[{0}]split[{0}a][{0}b];[{0}b]tmix=frames={1}[{0}c];[{0}a][{0}c]overlay=0:0:format=auto:"
            "enable='{2}'[{3}];",
            {from, integer(groups[g].frames), enable, to});
    }
    return text;
}

}  // namespace

// A side without its own width or colour takes the region's common one, and negative widths count
// as 0. With a common width of 4 and a top width of 0, only the other three sides are drawn.
std::optional<SideBorders> region_side_borders(const EditorRegion& region) {
    const auto side = [&region](const std::optional<double>& width,
                                const std::optional<std::uint32_t>& colour) {
        const std::int64_t pixels = round_to_integer(width.value_or(region.out_border_width));
        return SideBorders::Side{.width = pixels > 0 ? pixels : 0,
                                 .colour = colour.value_or(region.out_border_color)};
    };
    SideBorders borders{.top = side(region.out_border_width_top, region.out_border_color_top),
                        .right = side(region.out_border_width_right, region.out_border_color_right),
                        .bottom = side(region.out_border_width_bottom, region.out_border_color_bottom),
                        .left = side(region.out_border_width_left, region.out_border_color_left)};
    if (borders.top.width == 0 && borders.right.width == 0 && borders.bottom.width == 0 &&
        borders.left.width == 0)
        return std::nullopt;
    return borders;
}

std::string fit_filter(std::optional<ObjectFit> fit, std::int64_t w, std::int64_t h, bool transparent) {
    // Without a setting the picture covers the cell.
    switch (fit.value_or(ObjectFit::Cover)) {
        case ObjectFit::Cover:
            break;
        case ObjectFit::Contain:
            // The bars beside the fitted picture are transparent or black; transparent ones need
            // the alpha format set before pad.
            return fill_template(
                "{0},scale={1}:{2}:force_original_aspect_ratio=decrease,pad={1}:{2}:(ow-iw)/2:(oh-ih)/"
                "2:color={3}",
                {transparent ? ",format=rgba" : "", integer(w), integer(h),
                 transparent ? "0x00000000" : "black"});
        case ObjectFit::Fill:
            return fill_template(",scale={0}:{1}", {integer(w), integer(h)});
    }
    // Cover enlarges until both sides reach the cell and cuts the overhang evenly: 1920 × 1080
    // into 1080 × 1920 is scaled to a width of about 3413, of which the middle 1080 remain.
    return fill_template(",scale={0}:{1}:force_original_aspect_ratio=increase,crop={0}:{1}",
                         {integer(w), integer(h)});
}

std::string colour_matrix_filter(const ColourMatrix& m) {
    return fill_template(",colorchannelmixer=rr={0}:rg={1}:rb={2}:gr={3}:gg={4}:gb={5}:br={6}:bg={7}:bb={8}",
                         {fixed(m[0], 5), fixed(m[1], 5), fixed(m[2], 5), fixed(m[3], 5), fixed(m[4], 5),
                          fixed(m[5], 5), fixed(m[6], 5), fixed(m[7], 5), fixed(m[8], 5)});
}

// The steps run in a fixed order, which is part of the look: values are clipped between steps, so
// swapping two of them changes the picture.
std::string grade_filters(const RegionGrade& grade) {
    if (near(grade.brightness, 1) && near(grade.contrast, 1) && near(grade.saturation, 1) &&
        near(grade.hue, 0) && near(grade.sepia, 0) && near(grade.invert, 0))
        return {};
    std::string text = brightness_filters(clamp_value(grade.brightness, 0, 4));
    const double contrast = clamp_value(grade.contrast, 0, 4);
    // Turns around mid-grey, which stays put: at contrast 2 and a maximum of 255 the shift is
    // -127.5, so 127.5 stays and 200 becomes 272.5, clipped to 255.
    if (noticeable(contrast, 1))
        text += lut_on_every_channel(fill_template("clip(val*{0}+({1})*maxval,0,maxval)",
                                                   {fixed(contrast, 5), fixed((1 - contrast) * 0.5, 5)}));
    text += saturation_filters(clamp_value(grade.saturation, 0, 4));
    text += hue_filter(grade.hue);
    text += sepia_filter(grade.sepia);
    const double invert = clamp_value(grade.invert, 0, 1);
    // Blends between the picture and its negative: 1 gives maxval - val, while 0.5 cancels the
    // picture and leaves flat mid-grey.
    if (invert >= 0.001)
        text += lut_on_every_channel(fill_template("clip(val*({0})+{1}*maxval,0,maxval)",
                                                   {fixed(1 - 2 * invert, 5), fixed(invert, 5)}));
    return text;
}

std::string build_region_filter_chain(const EditorRegion& region, const RegionChainArgs& args) {
    const std::string transition = transition_filters(region, args.w, args.h, args.duration);
    const bool zooming = zoom_track_active(region);
    // Transition and zoom expressions count time from 0, so the chain has to restart its clock
    // before they run.
    const std::string timing = !transition.empty() || args.animated || zooming ? "setpts=PTS-STARTPTS," : "";
    // Brings a region's own video to exactly the scene's length: black is appended for the full
    // duration, then everything beyond it is cut. For a 5 s scene a 3 s video grows to 8 s and is
    // cut to 5; a 10 s video is just cut.
    const std::string trim =
        args.own_video && args.video_duration > 0
            ? fill_template(
                  "setpts=PTS-STARTPTS,tpad=stop_duration={0}:color=black,trim=duration={0},setpts=PTS-"
                  "STARTPTS,",
                  {fixed(args.video_duration, 3)})
            : "";
    const std::string crop = zoom_crop(region, args.w, args.h, args.duration).value_or(fixed_crop(region));
    const std::string fit = fit_filter(region.object_fit, args.w, args.h, args.transparent);
    const std::string grade = region.grade ? grade_filters(*region.grade) : "";
    const std::string blur = blur_filter(region.blur);
    const std::string flips = flip_filters(region);
    const std::string borders = side_border_boxes(args.borders);
    const std::string motion_blur = motion_blur_statements(region, args.duration, args.label);
    // With motion blur the chain writes to an intermediate label, and the blur statements deliver
    // the final one.
    const std::string output = motion_blur.empty() ? std::string(args.label) : std::string(args.label) + "zb";
    const std::string input = integer(args.input);

    const double fill_sigma = min_of(region.crop_blur, 1) * 150;
    // Fills the space around the fitted picture with a blurred, covering copy of itself. The input
    // is read twice, which ffmpeg allows for input streams but not for filter labels, and both
    // copies get the same timing and trim so overlay pairs equal frames. The front copy is fitted
    // with transparent bars, or they would hide the blurred one.
    if (region.crop_blur > 0 && std::isfinite(region.crop_blur) && fill_sigma >= kLeastSigma) {
        return fill_template(
            "[{0}:v]{1}{2}{3},scale={4}:{5}:force_original_aspect_ratio=increase,crop={4}:{5}{6},gblur=sigma="
            "{7},"
            "setsar=1[{8}];[{0}:v]{1}{2}{3}{9}{6}{10}{11},setsar=1[{12}];[{8}][{12}]overlay=0:0{13}{14}{15}[{"
            "16}];{17}",
            {input, timing, trim, crop, integer(args.w), integer(args.h), grade, fixed(fill_sigma, 3),
             output + "_bg", fit_filter(region.object_fit, args.w, args.h, true), blur, flips, output + "_fg",
             transition, args.extra, borders, output, motion_blur});
    }
    // The extra filters come after the transition, so a corner cut stays fixed at the region's
    // edge while the picture slides or zooms beneath it.
    if (!args.extra.empty())
        return fill_template("[{0}:v]{1}{2}{3}{4}{5}{6}{7}{8}{9}[{10}];{11}",
                             {input, timing, trim, crop, fit, grade, blur, flips, transition, args.extra,
                              output, motion_blur});
    // setsar=1 gives the pictures square pixels, since concat refuses inputs whose aspect ratios
    // differ. The borders are drawn last, so fades and slides leave them in place.
    return fill_template(
        "[{0}:v]{1}{2}{3}{4}{5}{6}{7}{8},setsar=1{9}[{10}];{11}",
        {input, timing, trim, crop, fit, grade, blur, flips, transition, borders, output, motion_blur});
}

}  // namespace qv::editor

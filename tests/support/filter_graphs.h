#pragma once
// Filter texts checked for tests: the words they may hold, and real runs of a graph through Debian's
// ffmpeg on lavfi sources with the mapped video decoded to RGBA frames.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qv::testing {

using FilterWords = std::set<std::string, std::less<>>;

// Filter, option and expression words the editor's region chains and masks use.
const FilterWords& editor_filter_words();

// The first piece of `text` that is not a number (digits with an optional fraction, 0x…, NaN, inf),
// a label of letters, digits, '_' and ':' in brackets, one of `words`, or one of the punctuation
// characters of filter texts; none when the whole text is made of those.
std::optional<std::string> foreign_filter_piece(std::string_view text, const FilterWords& words);

// lavfi descriptions of test pictures at `rate` frames a second.
// Four solid quadrants: red top left, green top right, blue bottom left, yellow bottom right.
std::string quadrant_source(int width, int height, double seconds, int rate = 10);
// The same with a black band of `band` pixels along every edge.
std::string framed_quadrant_source(int width, int height, double seconds, int band, int rate = 10);
// One colour, "0xRRGGBB".
std::string solid_source(std::string_view colour, int width, int height, double seconds, int rate = 10);

struct Rgba {
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 255;
};

struct RgbaFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;

    Rgba at(int x, int y) const;
};

struct GraphRun {
    bool ok = false;
    std::string log;  // ffmpeg's messages when it failed
    std::vector<RgbaFrame> frames;
};

// Runs `graph` (a trailing ";" is dropped) over the lavfi `inputs` (input 0, 1, …) and decodes the
// video of `label`, width × height, to RGBA (at most `frame_limit` frames, 0 = all).
GraphRun run_filter_graph(const std::vector<std::string>& inputs, std::string graph, std::string_view label,
                          int width, int height, int frame_limit = 0);

// Runs `graph` with every one of `labels` mapped to a null output; the log when ffmpeg fails.
std::optional<std::string> filter_graph_failure(const std::vector<std::string>& inputs, std::string graph,
                                                const std::vector<std::string>& labels);

// One ffmpeg run writing `file` from `args` (inputs and options); ffmpeg's messages when it fails.
std::optional<std::string> make_media_file(const std::vector<std::string>& args,
                                           const std::filesystem::path& file);

// Inputs as ffmpeg argument groups: {"-f", "lavfi", "-i", description} or {"-loop", "1", "-i", file}.
using InputArgs = std::vector<std::string>;
InputArgs lavfi_input(std::string description);

struct ProgrammeRun {
    bool ok = false;
    std::string log;
    std::vector<RgbaFrame> frames;
    std::vector<float> samples;  // mono
    int sample_rate = 8000;
};

// Runs a whole graph and decodes both of its ends: the video of `video_label` to RGBA frames of
// width × height and the sound of `audio_label` to mono samples, written beside `scratch`.
ProgrammeRun run_programme(const std::vector<InputArgs>& inputs, std::string graph,
                           std::string_view video_label, std::string_view audio_label, int width, int height,
                           const std::filesystem::path& scratch);

// Root mean square of the samples in [from, to) seconds.
double rms_between(const ProgrammeRun& run, double from, double to);

// |seen − expected| ≤ tolerance on each of red, green and blue.
bool colour_near(const Rgba& seen, const Rgba& expected, int tolerance);
std::string describe(const Rgba& colour);

}  // namespace qv::testing

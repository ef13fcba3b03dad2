/*
 * Builds small test pictures, runs filter graphs on them with the system ffmpeg and measures what
 * comes out. Source descriptions go in as lavfi inputs, the graph goes through -filter_complex,
 * and raw RGBA bytes come back over stdout to be cut into frames. Every run passes through
 * run_ffmpeg, which gathers output and log and lets the exit status decide success. Apart from
 * that, a scanner checks a graph's text against a vocabulary without running it, and small helpers
 * compare pixels and sound levels.
 */
#include "support/filter_graphs.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "process/spawn.h"
#include "support/media_clips.h"

namespace qv::testing {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The underscore counts as a letter, so an option such as force_original_aspect_ratio is read as
// one word.
bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_label_character(char c) {
    return is_letter(c) || is_digit(c) || c == ':';
}

// Fixed notation with three decimals, whatever the locale: 1.5 gives 1.500.
std::string seconds_text(double seconds) {
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 3);
    return std::string(buffer, written.ptr);
}

std::string colour_block(std::string_view colour, int width, int height, double seconds, int rate) {
    return "color=c=" + std::string(colour) + ":s=" + std::to_string(width) + "x" + std::to_string(height) +
           ":r=" + std::to_string(rate) + ":d=" + seconds_text(seconds);
}

// Only separators at the end go: a;b;; becomes a;b, so no empty last chain reaches ffmpeg.
std::string strip_trailing_separator(std::string graph) {
    while (!graph.empty() && graph.back() == ';') graph.pop_back();
    return graph;
}

// The order of the inputs sets their numbers in the graph: the first is read as [0:v], the second
// as [1:v].
std::vector<std::string> ffmpeg_head(const std::vector<std::string>& inputs, std::string graph) {
    std::vector<std::string> args{"-hide_banner", "-loglevel", "error", "-nostdin"};
    for (const auto& input : inputs) {
        args.insert(args.end(), {"-f", "lavfi", "-i", input});
    }
    args.insert(args.end(), {"-filter_complex", strip_trailing_separator(std::move(graph))});
    return args;
}

struct Ran {
    bool ok = false;
    std::string out;
    std::string log;
};

Ran run_ffmpeg(std::vector<std::string> args) {
    Ran ran;
    process::SpawnOptions run{.program = kSystemFfmpeg, .args = std::move(args)};
    run.stdout_sink = process::OutputSink::bytes([&ran](std::string_view bytes) { ran.out.append(bytes); });
    run.stderr_sink = process::OutputSink::bytes([&ran](std::string_view bytes) { ran.log.append(bytes); });
    run.time_limit = std::chrono::seconds(120);
    auto ended = process::run_child(std::move(run));
    if (!ended) {
        ran.log += ended.error_text();
        return ran;
    }
    ran.ok = ended->success();
    return ran;
}

}  // namespace

// One flat set, built on first use: a word is accepted wherever it stands, whether as a filter, an
// option or a value.
const FilterWords& editor_filter_words() {
    static const FilterWords words{
        // filters
        "crop", "scale", "setsar", "pad", "format", "setpts", "tpad", "trim", "colorchannelmixer", "lutrgb",
        "gblur", "hflip", "vflip", "fade", "drawbox", "split", "tmix", "overlay", "geq",
        // options and their fixed values
        "w", "h", "x", "y", "force_original_aspect_ratio", "increase", "decrease", "color", "black", "eval",
        "frame", "stop_duration", "duration", "rr", "rg", "rb", "gr", "gg", "gb", "br", "bg", "bb", "r", "g",
        "b", "a", "sigma", "t", "in", "out", "st", "d", "alpha", "fill", "frames", "enable", "auto", "rgba",
        "yuv444p", "yuva444p",
        // expression names
        "iw", "ih", "ow", "oh", "trunc", "max", "ceil", "clip", "pow", "gte", "lte", "lt", "gt", "if",
        "between", "PTS", "STARTPTS", "val", "maxval", "X", "Y"};
    return words;
}

// Reads from left to right and returns the first piece outside the vocabulary, or nothing when all
// of it is known. Each branch either moves forward or returns, so the loop ends.
std::optional<std::string> foreign_filter_piece(std::string_view text, const FilterWords& words) {
    constexpr std::string_view punctuation = ",;:='()*+-/\\|";
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '[') {
            const std::size_t close = text.find(']', at);
            if (close == std::string_view::npos || close == at + 1) return std::string(text.substr(at, 16));
            for (std::size_t i = at + 1; i < close; ++i)
                if (!is_label_character(text[i])) return std::string(text.substr(at, close + 1 - at));
            at = close + 1;
        } else if (is_digit(c)) {
            if (text.substr(at, 2) == "0x") {
                at += 2;
                while (at < text.size() && is_hex_digit(text[at])) ++at;
            } else {
                while (at < text.size() && is_digit(text[at])) ++at;
                // A dot belongs to the number only with a digit after it: 1.500 is taken whole,
                // while 1. stops at the dot and is reported below.
                if (at + 1 < text.size() && text[at] == '.' && is_digit(text[at + 1])) {
                    ++at;
                    while (at < text.size() && is_digit(text[at])) ++at;
                }
            }
            // Text glued to a number is foreign: 10px returns px and 1.2.3 returns .3.
            if (at < text.size() && (is_letter(text[at]) || text[at] == '.'))
                return std::string(text.substr(at, 16));
        } else if (is_letter(c)) {
            const std::size_t start = at;
            while (at < text.size() && (is_letter(text[at]) || is_digit(text[at]))) ++at;
            const std::string_view word = text.substr(start, at - start);
            if (word != "NaN" && word != "inf" && !words.contains(word)) return std::string(word);
        } else if (punctuation.find(c) != std::string_view::npos) {
            ++at;
        } else {
            // Spaces, double quotes and a stray closing bracket end here, as does a dot with no
            // digit before it.
            return std::string(1, c);
        }
    }
    return std::nullopt;
}

// Red and green stand on top, blue and yellow below. Halves are rounded down: width 65 gives two
// blocks of 32 and a picture 64 wide.
std::string quadrant_source(int width, int height, double seconds, int rate) {
    const int w = width / 2;
    const int h = height / 2;
    return colour_block("0xff0000", w, h, seconds, rate) + "[a];" +
           colour_block("0x00ff00", w, h, seconds, rate) + "[b];" +
           colour_block("0x0000ff", w, h, seconds, rate) + "[c];" +
           colour_block("0xffff00", w, h, seconds, rate) +
           "[d];[a][b]hstack[t];[c][d]hstack[u];[t][u]vstack[out0]";
}

std::string framed_quadrant_source(int width, int height, double seconds, int band, int rate) {
    std::string source = quadrant_source(width, height, seconds, rate);
    // Goes in just before the final [out0], so quadrant_source has to keep ending with that label;
    // the box then follows vstack in the same chain.
    source.insert(source.size() - std::string_view("[out0]").size(),
                  ",drawbox=x=0:y=0:w=iw:h=ih:color=black:t=" + std::to_string(band));
    return source;
}

std::string solid_source(std::string_view colour, int width, int height, double seconds, int rate) {
    return colour_block(colour, width, height, seconds, rate);
}

// Four bytes a pixel, row by row: in a frame 10 wide, x 3 and y 2 start at (2 * 10 + 3) * 4 = 92.
// A negative coordinate wraps in the unsigned sum, but the check aborts before a byte is read.
Rgba RgbaFrame::at(int x, int y) const {
    const std::size_t at =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    if (x < 0 || y < 0 || x >= width || y >= height || at + 3 >= bytes.size()) std::abort();
    return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
}

// Raw video has no header, so width and height must be those of the labelled output; they alone
// decide where one frame ends.
GraphRun run_filter_graph(const std::vector<std::string>& inputs, std::string graph, std::string_view label,
                          int width, int height, int frame_limit) {
    auto args = ffmpeg_head(inputs, std::move(graph));
    // passthrough keeps ffmpeg from repeating or dropping frames to hold a steady rate, so the
    // count is the graph's own.
    args.insert(args.end(), {"-map", "[" + std::string(label) + "]", "-fps_mode", "passthrough"});
    if (frame_limit > 0) args.insert(args.end(), {"-frames:v", std::to_string(frame_limit)});
    args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", "rgba", "pipe:1"});
    Ran ran = run_ffmpeg(std::move(args));
    GraphRun run{.ok = ran.ok, .log = std::move(ran.log), .frames = {}};
    const std::size_t frame_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (!run.ok || frame_bytes == 0) return run;
    // A remainder shows a wrong size: 2x2 frames take 16 bytes, so 40 bytes are two frames and 8
    // left over, and the run counts as failed.
    if (ran.out.size() % frame_bytes != 0) {
        run.ok = false;
        run.log += "output is not a whole number of " + std::to_string(width) + "x" + std::to_string(height) +
                   " frames: " + std::to_string(ran.out.size()) + " bytes";
        return run;
    }
    for (std::size_t at = 0; at < ran.out.size(); at += frame_bytes) {
        RgbaFrame frame{.width = width, .height = height, .bytes = {}};
        frame.bytes.assign(ran.out.begin() + static_cast<std::ptrdiff_t>(at),
                           ran.out.begin() + static_cast<std::ptrdiff_t>(at + frame_bytes));
        run.frames.push_back(std::move(frame));
    }
    return run;
}

// Runs the whole graph into the null muxer, so errors that appear only while frames flow are
// caught too. The labels have to cover the graph's labelled outputs, as ffmpeg refuses one left
// unconnected.
std::optional<std::string> filter_graph_failure(const std::vector<std::string>& inputs, std::string graph,
                                                const std::vector<std::string>& labels) {
    auto args = ffmpeg_head(inputs, std::move(graph));
    for (const auto& label : labels) args.insert(args.end(), {"-map", "[" + label + "]"});
    args.insert(args.end(), {"-f", "null", "-"});
    Ran ran = run_ffmpeg(std::move(args));
    if (ran.ok) return std::nullopt;
    return ran.log.empty() ? std::string("ffmpeg failed without a message") : ran.log;
}

// The file goes last because ffmpeg applies output options to the output that follows them. An
// existing file is overwritten.
std::optional<std::string> make_media_file(const std::vector<std::string>& args,
                                           const std::filesystem::path& file) {
    std::vector<std::string> all{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(file.string());
    Ran ran = run_ffmpeg(std::move(all));
    if (ran.ok) return std::nullopt;
    return ran.log.empty() ? std::string("ffmpeg failed without a message") : ran.log;
}

InputArgs lavfi_input(std::string description) {
    return {"-f", "lavfi", "-i", std::move(description)};
}

// One ffmpeg run writes both outputs: frames over stdout, and sound through a file because stdout
// is taken.
ProgrammeRun run_programme(const std::vector<InputArgs>& inputs, std::string graph,
                           std::string_view video_label, std::string_view audio_label, int width, int height,
                           const std::filesystem::path& scratch) {
    std::vector<std::string> args{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    for (const auto& input : inputs) args.insert(args.end(), input.begin(), input.end());
    args.insert(args.end(), {"-filter_complex", strip_trailing_separator(std::move(graph))});
    // The name is fixed, so runs at the same time need separate scratch folders.
    const auto sound = (scratch / "programme.f32").string();
    args.insert(args.end(), {"-map", "[" + std::string(audio_label) + "]", "-ac", "1", "-ar", "8000", "-f",
                             "f32le", sound});
    args.insert(args.end(), {"-map", "[" + std::string(video_label) + "]", "-fps_mode", "passthrough", "-f",
                             "rawvideo", "-pix_fmt", "rgba", "pipe:1"});
    Ran ran = run_ffmpeg(std::move(args));
    ProgrammeRun run{
        .ok = ran.ok, .log = std::move(ran.log), .frames = {}, .samples = {}, .sample_rate = 8000};
    if (!run.ok) return run;
    const std::size_t frame_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    for (std::size_t at = 0; at + frame_bytes <= ran.out.size(); at += frame_bytes) {
        RgbaFrame frame{.width = width, .height = height, .bytes = {}};
        frame.bytes.assign(ran.out.begin() + static_cast<std::ptrdiff_t>(at),
                           ran.out.begin() + static_cast<std::ptrdiff_t>(at + frame_bytes));
        run.frames.push_back(std::move(frame));
    }
    std::ifstream in(sound, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    run.samples.resize(bytes.size() / sizeof(float));
    // The bytes are copied because a char buffer may not be read as floats directly; this relies
    // on the machine's float matching f32le.
    std::memcpy(run.samples.data(), bytes.data(), run.samples.size() * sizeof(float));
    return run;
}

// Root mean square from first up to but not including last: 0.5 to 1.0 s at 8000 Hz covers samples
// 4000 to 7999. The range is cut to the samples there are, and an empty one gives 0, the same as
// silence.
double rms_between(const ProgrammeRun& run, double from, double to) {
    const auto first = static_cast<std::size_t>(std::max(from, 0.0) * run.sample_rate);
    const auto last = std::min(run.samples.size(), static_cast<std::size_t>(to * run.sample_rate));
    if (last <= first) return 0;
    double sum = 0;
    for (std::size_t i = first; i < last; ++i) sum += static_cast<double>(run.samples[i]) * run.samples[i];
    return std::sqrt(sum / static_cast<double>(last - first));
}

// Each channel is held to the tolerance by itself, limit included: 250 against 255 passes at 5.
// Alpha is not compared.
bool colour_near(const Rgba& seen, const Rgba& expected, int tolerance) {
    return std::abs(seen.r - expected.r) <= tolerance && std::abs(seen.g - expected.g) <= tolerance &&
           std::abs(seen.b - expected.b) <= tolerance;
}

std::string describe(const Rgba& colour) {
    return "(" + std::to_string(colour.r) + ", " + std::to_string(colour.g) + ", " +
           std::to_string(colour.b) + ", alpha " + std::to_string(colour.a) + ")";
}

}  // namespace qv::testing

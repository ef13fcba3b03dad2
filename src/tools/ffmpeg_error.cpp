/*
 * Reduces ffmpeg's error output to one message by choosing a key line and building around it. The
 * walker first filters the output into meaningful lines, and a lower-cased copy of them is used
 * for all phrase matching, while the message is cut from the original text. From the key line the
 * code looks back twice: for context lines of the same component, and for a wider window that may
 * reveal a failed hardware encoder. That case yields the advice text; otherwise context and key
 * line are joined and shortened. The line views point into the caller's output, so it must stay
 * alive during the work.
 */
#include "tools/ffmpeg_error.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/ascii.h"

namespace qv::tools {

namespace {

constexpr std::string_view kNoOutput = "ffmpeg não retornou nenhuma saída.";
constexpr std::string_view kHint =
    "Atualize o driver da placa de vídeo ou troque o codificador para CPU em Configurações > Sistema.";
constexpr std::string_view kAddressSeparator = " @ ";
// Counted in Unicode scalar values, not bytes.
constexpr std::size_t kMessageLimit = 300;

// Lines that report the consequence of an earlier error rather than its cause.
constexpr std::array<std::string_view, 8> kFollowOnPhrases = {
    "terminating thread with error",
    "task finished with error",
    "error sending frames to consumers",
    "error opening output file",
    "could not open encoder before eof",
    "nothing was written into output file",
    "conversion failed",
    "error while filtering",
};

// "open encoder" does not match "opening encoder", which hardware_vendor tests separately and only
// for h264_vaapi.
constexpr std::array<std::string_view, 4> kHardwareStartPhrases = {"open encoder", "driver does not support",
                                                                   "minimum required", "cannot load"};

struct Vendor {
    std::string_view needle;
    std::string_view name;
};
// Table order decides when several needles occur in the window, not their position in the text.
constexpr std::array<Vendor, 7> kVendors = {{
    {"h264_nvenc", "NVIDIA"},
    {"hevc_nvenc", "NVIDIA"},
    {"h264_amf", "AMD"},
    {"hevc_amf", "AMD"},
    {"h264_qsv", "Intel"},
    {"hevc_qsv", "Intel"},
    {"h264_vaapi", "AMD/Intel"},
}};

// Only ASCII letters change, so the bytes of multi-byte characters survive.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& phrases) {
    return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view p) { return contains(text, p); });
}

bool is_follow_on(std::string_view lowered) {
    return contains_any(lowered, kFollowOnPhrases);
}

// Counts every byte that is not a UTF-8 continuation byte: "não" has four bytes and counts as
// three.
std::size_t scalar_count(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The first `count` Unicode scalar values of the text.
std::string_view first_scalars(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // The cut falls on the first byte of the next character, so no character is split: two
        // scalars of "não" give the three bytes of "nã".
        if (seen == count) return text.substr(0, i);
        ++seen;
    }
    return text;
}

std::optional<std::string_view> hardware_vendor(std::string_view window) {
    if (contains_any(window, kHardwareStartPhrases)) {
        for (const auto& vendor : kVendors)
            if (contains(window, vendor.needle)) return vendor.name;
        return std::nullopt;
    }
    if (contains(window, "opening encoder") && contains(window, "h264_vaapi")) return "AMD/Intel";
    return std::nullopt;
}

}  // namespace

std::optional<std::string_view> FfmpegLineWalker::next_meaningful_ffmpeg_line() {
    while (!m_done) {
        std::string_view line;
        const std::size_t cut = m_rest.find('\n');
        if (cut == std::string_view::npos) {
            line = m_rest;
            // The last piece has no line break after it; marking the end here lets it be examined
            // once before the loop stops.
            m_done = true;
        } else {
            line = m_rest.substr(0, cut);
            m_rest.remove_prefix(cut + 1);
        }
        // Indentation has to be tested before trimming, which would erase it.
        if (!line.empty() && (line.front() == '\t' || line.front() == ' ')) continue;
        if (line.starts_with("Input #") || line.starts_with("Output #") ||
            line.starts_with("Stream mapping:") || line.starts_with("Press [q]"))
            continue;
        line = trim_ascii(line);
        if (line.empty()) continue;
        return line;
    }
    return std::nullopt;
}

std::string ffmpeg_line_component(std::string_view line) {
    const std::size_t open = line.find('[');
    if (open == std::string_view::npos) return {};
    const std::size_t close = line.find(']', open + 1);
    if (close == std::string_view::npos) return {};
    std::string_view inside = line.substr(open + 1, close - open - 1);
    if (const std::size_t at = inside.find(kAddressSeparator); at != std::string_view::npos)
        inside = inside.substr(0, at);
    return lower(inside);
}

std::string strip_ffmpeg_addresses(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    while (true) {
        const std::size_t open = line.find('[');
        // Without an opening bracket `close` becomes npos too, so the one test below covers both a
        // line with no more tags and a tag that is never closed. The remainder is then copied
        // unchanged.
        const std::size_t close = open == std::string_view::npos ? open : line.find(']', open + 1);
        if (close == std::string_view::npos) {
            out += line;
            return out;
        }
        std::string_view inside = line.substr(open + 1, close - open - 1);
        if (const std::size_t at = inside.find(kAddressSeparator); at != std::string_view::npos)
            inside = inside.substr(0, at);
        out += line.substr(0, open);
        out += '[';
        out += inside;
        out += ']';
        line.remove_prefix(close + 1);
    }
}

std::string strip_ffmpeg_tags(std::string_view line) {
    line = trim_ascii(line);
    while (line.starts_with('[')) {
        const std::size_t close = line.find(']');
        // An unclosed bracket is kept as part of the message.
        if (close == std::string_view::npos) break;
        line = trim_ascii_start(line.substr(close + 1));
    }
    return std::string(line);
}

std::string classify_ffmpeg_error(std::string_view output) {
    const std::string_view trimmed = trim_ascii(output);
    if (trimmed.empty()) return std::string(kNoOutput);

    std::vector<std::string_view> lines;
    FfmpegLineWalker walker(trimmed);
    while (auto line = walker.next_meaningful_ffmpeg_line()) lines.push_back(*line);
    std::vector<std::string> lowered;
    lowered.reserve(lines.size());
    for (auto line : lines) lowered.push_back(lower(line));

    std::optional<std::size_t> key;
    // The first error that is not a follow-on is taken as the cause, because later errors tend to
    // report its consequences.
    for (std::size_t i = 0; i < lines.size() && !key; ++i)
        if (contains(lowered[i], "error") && !is_follow_on(lowered[i])) key = i;
    // Runs only when the first pass found nothing, so any error line left is a follow-on; the last
    // one is used.
    for (std::size_t i = lines.size(); i > 0 && !key; --i)
        if (contains(lowered[i - 1], "error")) key = i - 1;
    // With no error line at all, the last meaningful line serves, or the last raw line when the
    // walker skipped everything.
    if (!key) {
        if (!lines.empty()) return strip_ffmpeg_addresses(lines.back());
        const std::size_t cut = trimmed.rfind('\n');
        return strip_ffmpeg_addresses(
            trim_ascii(cut == std::string_view::npos ? trimmed : trimmed.substr(cut + 1)));
    }

    const std::size_t d = *key;
    const std::string key_component = ffmpeg_line_component(lines[d]);
    std::vector<std::size_t> context;  // latest first while collecting
    // Collects at most two lines directly before the key line and stops at the first that does not
    // fit, so the context has no gaps.
    for (std::size_t i = d; i > 0 && context.size() < 2; --i) {
        const std::size_t j = i - 1;
        if (contains(lowered[j], "error") || is_follow_on(lowered[j])) break;
        const std::string component = ffmpeg_line_component(lines[j]);
        // An empty name is contained in any text and would match every component, so it has to end
        // the search first.
        if (component.empty() || key_component.empty()) break;
        // Containment in either direction links names such as "h264_nvenc" and
        // "vost#0:0/h264_nvenc".
        if (!contains(component, key_component) && !contains(key_component, component)) break;
        context.push_back(j);
    }
    std::reverse(context.begin(), context.end());

    std::string window;
    for (std::size_t i = d >= 3 ? d - 3 : 0; i <= d; ++i) {
        if (!window.empty()) window += ' ';
        window += lowered[i];
    }

    if (auto vendor = hardware_vendor(window)) {
        // The earliest context line is closest to the cause. If "[h264_nvenc @ 0x1] Cannot load
        // library" precedes "[vost#0:0/h264_nvenc @ 0x2] Error while opening encoder", the vendor
        // comes from h264_nvenc and the detail is "Cannot load library".
        const std::string detail = strip_ffmpeg_tags(lines[context.empty() ? d : context.front()]);
        return "A codificação por hardware (" + std::string(*vendor) + ") falhou ao iniciar. " +
               std::string(kHint) + " Detalhe: " + detail;
    }

    std::string message;
    for (std::size_t j : context) {
        message += strip_ffmpeg_addresses(lines[j]);
        message += ' ';
    }
    message += strip_ffmpeg_addresses(lines[d]);
    // A message of 300 scalars stays whole; one of 301 is cut to 297 plus the ellipsis, 298 in
    // all.
    if (scalar_count(message) > kMessageLimit)
        return std::string(first_scalars(message, kMessageLimit - 3)) + "…";
    return message;
}

}  // namespace qv::tools

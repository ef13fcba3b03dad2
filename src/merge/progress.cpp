/*
 * Turns ffmpeg's key=value progress lines into percentages and remaining time, and sends them out
 * as events. progress_sink splits the child's output into lines and hands each to read_line, which
 * either stores a rate or works out an update and passes it to the emit callback. The report
 * functions pair a member with its event. Rates pile up in the reader's facts, so a caller that
 * keeps its shared pointer can read them after the child has ended.
 */
#include "merge/progress.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/json.h"
#include "library/operations.h"
#include "shell/events.h"

namespace qv::merge {

namespace {

std::string_view trim_spaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The whole text has to be a number, so "N/A" or trailing letters give nothing. The test is
// written as !(value > 0) so that NaN, which from_chars accepts, is refused along with 0 and
// negatives.
std::optional<float> positive_float(std::string_view text) {
    text = trim_spaces(text);
    float value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || !(value > 0)) return std::nullopt;
    return value;
}

// A signed decimal integer: an optional sign, digits only, within 64 bits.
std::optional<std::int64_t> signed_integer(std::string_view text) {
    text = trim_spaces(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Negatives reach one further than positives: 9223372036854775808 is refused without a sign
    // but accepted after a minus.
    if (magnitude > limit + (negative ? 1 : 0)) return std::nullopt;
    // The lowest value is returned by name because its magnitude has no positive 64-bit
    // counterpart, and negating it would overflow.
    if (negative)
        return magnitude == limit + 1 ? std::numeric_limits<std::int64_t>::min()
                                      : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

// The clock starts when the reader is constructed, not at the first line, so a reader should be
// made just before its child starts. Being steady, it is not disturbed by changes to the system
// time.
ProgressReader::Elapsed steady_elapsed() {
    const auto started = std::chrono::steady_clock::now();
    return [started] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
}

// At least two digits, zero-padded.
std::string two_digits(std::uint64_t value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

bool tracks_rates(ProgressMember member) {
    return member == ProgressMember::FirstPass || member == ProgressMember::Job;
}

}  // namespace

ProgressReader::ProgressReader(ProgressMember member, double total_seconds, float share, Emit emit,
                               Elapsed elapsed)
    : m_member(member),
      m_total(total_seconds),
      m_share(share),
      m_emit(std::move(emit)),
      m_elapsed(elapsed ? std::move(elapsed) : steady_elapsed()) {}

void ProgressReader::read_line(std::string_view line) {
    if (tracks_rates(m_member)) {
        if (line.starts_with("fps=")) {
            // An unreadable or zero rate leaves the previous one in place, so the facts end with
            // the last usable value.
            if (auto fps = positive_float(line.substr(4))) m_facts.fps = fps;
            return;
        }
        if (line.starts_with("speed=")) {
            // ffmpeg writes speed with a suffix, as in "1.5x", and a number followed by a letter
            // would fail to parse.
            std::string_view value = trim_spaces(line.substr(6));
            while (value.ends_with('x')) value.remove_suffix(1);
            if (auto speed = positive_float(value)) m_facts.speed = speed;
            return;
        }
    }
    if (!line.starts_with("out_time_us=")) return;
    const auto micros = signed_integer(line.substr(12));
    // No event goes out before some output exists, and a total that is 0, negative or NaN is
    // stopped here, ahead of the division by it.
    if (!micros || *micros < 1 || !(m_total > 0)) return;

    // Output can run slightly past the planned total; the bound keeps the percent from passing
    // 100.
    const double t = std::min(static_cast<double>(*micros) / 1'000'000.0, m_total);
    const double r = std::min(t / m_total, 1.0);
    if (m_member == ProgressMember::FirstPass) m_facts.last_output_time = t;

    ProgressUpdate update;
    // With a share of 40 and half the output done, FirstPass gives 20 and Overlay gives 40 + 60 ×
    // 0.5 = 70, so two passes using the same share fill one bar without a jump back.
    switch (m_member) {
        case ProgressMember::FirstPass:
            update.progress = static_cast<float>(r * m_share);
            break;
        case ProgressMember::Overlay:
            update.progress = static_cast<float>(m_share + (100.0 - m_share) * r);
            break;
        case ProgressMember::Job:
        case ProgressMember::Compile:
            update.progress = static_cast<float>(100.0 * r);
            break;
    }
    // Assumes the rest runs at the average pace so far: 30 s elapsed at r = 0.25 gives 30 / 0.25 −
    // 30 = 90 s, shown as "01:30". Below a thousandth done the quotient would be too wild to show,
    // so the eta stays absent.
    if (m_member != ProgressMember::Compile && r > 0.001) {
        const double elapsed = m_elapsed();
        update.eta = format_clock_time(std::max(elapsed / r - elapsed, 0.0));
    }
    if (m_emit) m_emit(update);
}

namespace {

std::shared_ptr<ProgressReader> library_reader(ProgressMember member, std::string item_id, double total,
                                               float share) {
    return std::make_shared<ProgressReader>(
        member, total, share, [id = std::move(item_id)](const ProgressUpdate& update) {
            library::emit_library_progress(id, update.eta, update.progress);
        });
}

}  // namespace

std::shared_ptr<ProgressReader> report_first_pass_progress(std::string item_id, double total_seconds,
                                                           float share) {
    return library_reader(ProgressMember::FirstPass, std::move(item_id), total_seconds, share);
}

std::shared_ptr<ProgressReader> report_render_progress(std::string item_id, double total_seconds,
                                                       float share) {
    return library_reader(ProgressMember::Overlay, std::move(item_id), total_seconds, share);
}

std::shared_ptr<ProgressReader> report_merge_progress(std::string item_id, double total_seconds) {
    return library_reader(ProgressMember::Job, std::move(item_id), total_seconds, 100);
}

std::shared_ptr<ProgressReader> report_compile_progress(double total_seconds) {
    return std::make_shared<ProgressReader>(
        ProgressMember::Compile, total_seconds, 100, [](const ProgressUpdate& update) {
            const double percent = update.progress;
            // JSON has no form for a number that is not finite, so null is sent in its place.
            emit_event("editor-compile://progress",
                       std::isfinite(percent) ? Json(update.progress) : Json(nullptr));
        });
}

process::OutputSink progress_sink(std::shared_ptr<ProgressReader> reader) {
    return process::OutputSink::lines(
        [reader = std::move(reader)](std::string line) { reader->read_line(line); });
}

std::string format_clock_time(double seconds) {
    seconds = std::max(seconds, 0.0);
    constexpr double limit = static_cast<double>(std::numeric_limits<std::uint64_t>::max());
    // NaN survives the max above and is caught here. Converting a double beyond the 64-bit range
    // to an integer is undefined, so such values are pinned to the maximum first.
    const std::uint64_t s = std::isnan(seconds) ? 0
                            : seconds >= limit  ? std::numeric_limits<std::uint64_t>::max()
                                                : static_cast<std::uint64_t>(seconds);
    if (s < 3600) return two_digits(s / 60) + ":" + two_digits(s % 60);
    return two_digits(s / 3600) + ":" + two_digits((s % 3600) / 60) + ":" + two_digits(s % 60);
}

}  // namespace qv::merge

/*
 * Makes sense of what yt-dlp and ffmpeg print, both line by line for progress and as a whole text
 * for the reason of a failure. YtdlpOutputWatch takes raw bytes, usually through the sink built at
 * the end, cuts them into lines, reports section progress and keeps the latest lines and the time
 * of the last one. After the last bytes, finish has to be called or an unterminated final line is
 * lost. The kept lines and the time have their own locks, but the partial line has none, so feed
 * and finish must not overlap.
 */
#include "ytdlp/output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/ascii.h"
#include "base/decimal.h"
#include "base/utf8.h"
#include "sites/web_address.h"

namespace qv::ytdlp {

namespace {

constexpr std::string_view kCookieOpening = "Não foi possível autenticar com os cookies";

// The first whitespace-separated word after the first `marker`.
std::optional<std::string_view> word_after(std::string_view line, std::string_view marker) {
    const std::size_t at = line.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(at + marker.size());
    // ffmpeg pads its values, so "speed= 1.5x" has to yield "1.5x" as "speed=1.5x" does.
    rest = trim_ascii_start(rest);
    std::size_t end = 0;
    while (end < rest.size() && !is_ascii_space(rest[end])) ++end;
    if (end == 0) return std::nullopt;
    return rest.substr(0, end);
}

// Visits the lines from the last to the first until `visit` answers true.
template <class Visit>
void for_each_line_backwards(std::string_view text, Visit visit) {
    std::size_t end = text.size();
    while (true) {
        // The test for 0 keeps end - 1 from wrapping round, which would search the whole text
        // again. With "a\nb" the first round finds the break at 1 and visits "b", then end is 1
        // and "a" is visited as the last line. A text that ends in a newline starts with an empty
        // line.
        const std::size_t newline = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
        const std::size_t begin = newline == std::string_view::npos ? 0 : newline + 1;
        std::string_view line = text.substr(begin, end - begin);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (visit(line)) return;
        if (newline == std::string_view::npos) return;
        end = newline;
    }
}

std::string_view strip_leading_repeats(std::string_view text, std::string_view prefix) {
    while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
    return text;
}

}  // namespace

bool ytdlp_bot_check(std::string_view text) {
    return ascii_lowercase(text).find("not a bot") != std::string::npos;
}

std::optional<std::string> explain_ytdlp_auth_error(std::string_view url, std::string_view stderr_text) {
    const std::string text = ascii_lowercase(stderr_text);
    bool refused = false;
    for (std::string_view phrase : {"cookies are no longer valid", "use --cookies", "sign in to confirm",
                                    "login required", "members-only", "only available to subscribers"})
        refused = refused || text.find(phrase) != std::string::npos;
    // None tells the caller that the failure has nothing to do with signing in.
    if (!refused) return std::nullopt;

    if (sites::is_youtube_url(url)) {
        // Tested first because a text such as "sign in to confirm you're not a bot" also matches
        // the sign-in phrases. "Sign in to confirm your age" goes on to the login message.
        if (ytdlp_bot_check(stderr_text))
            return "O YouTube pediu confirmação de que não é um robô e recusou a leitura do vídeo. Não é a "
                   "sua "
                   "internet nem o link: costuma passar tentando de novo daqui a alguns minutos. Pelo "
                   "endereço do "
                   "canal (" +
                   std::string(sites::kYoutubeMainDomain) +
                   "/@nome) a recusa é mais rara que pelo endereço da transmissão.";
        return std::string(
            "Este vídeo do YouTube exige login (restrição de idade, de \n"
            "             membros ou privado). O programa não usa seus cookies no \n"
            "             YouTube de propósito: com eles, o site passa a oferecer só \n"
            "             360p. Nos outros sites os cookies continuam valendo \n"
            "             normalmente.");
    }
    return std::string(kCookieOpening) +
           ": o site recusou os cookies configurados, o mais provável é que tenham expirado. Exporte um "
           "cookies.txt novo pela extensão \"Get cookies.txt LOCALLY\" e envie de novo.";
}

// The needle must be lowercase, since only the line is lowered. The result is the trimmed line in
// its original case.
std::optional<std::string> last_line_containing(std::string_view text, std::string_view needle) {
    std::optional<std::string> found;
    for_each_line_backwards(text, [&](std::string_view line) {
        if (ascii_lowercase(line).find(needle) == std::string::npos) return false;
        found = std::string(trim_ascii(line));
        return true;
    });
    return found;
}

std::optional<std::string> last_ytdlp_problem_line(std::string_view text) {
    // An error wins over a warning even when the warning was printed later.
    if (auto line = last_line_containing(text, "error")) return line;
    return last_line_containing(text, "warning");
}

std::optional<double> parse_clock_seconds(std::string_view text) {
    text = trim_ascii(text);
    if (text.empty()) return std::nullopt;
    // A plain number is taken as seconds; otherwise "02:03" gives 123 and "01:02:03" gives 3723.
    // One field or more than three give none.
    if (auto plain = parse_decimal(text)) return plain;
    auto parts = parse_decimal_fields(text, ':');
    if (!parts) return std::nullopt;
    if (parts->size() == 3) return (*parts)[0] * 3600 + (*parts)[1] * 60 + (*parts)[2];
    if (parts->size() == 2) return (*parts)[0] * 60 + (*parts)[1];
    return std::nullopt;
}

// Minutes and seconds below an hour, with hours in front from there on: 75 gives "01:15" and 3725
// gives "1:02:05".
std::string format_eta(std::uint64_t seconds) {
    char text[48];
    if (seconds < 3600)
        std::snprintf(text, sizeof text, "%02llu:%02llu", (unsigned long long)(seconds / 60),
                      (unsigned long long)(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", (unsigned long long)(seconds / 3600),
                      (unsigned long long)(seconds / 60 % 60), (unsigned long long)(seconds % 60));
    return text;
}

std::optional<YtdlpProgress> section_progress(std::string_view line, double section_seconds) {
    // Written as a negation so that NaN is turned away along with zero and negative lengths,
    // before the division below.
    if (!(section_seconds > 0)) return std::nullopt;
    auto time_word = word_after(line, "time=");
    if (!time_word) return std::nullopt;
    auto done = parse_clock_seconds(*time_word);
    if (!done || std::isnan(*done)) return std::nullopt;

    // For a section of 200 seconds, "time=00:00:50" gives 25 percent, and "speed=2.0x" leaves 150
    // / 2 = 75 seconds, shown as "01:15".
    YtdlpProgress progress{std::clamp(*done / section_seconds * 100.0, 0.0, 100.0), std::nullopt};
    std::optional<double> speed;
    if (auto speed_word = word_after(line, "speed=")) {
        std::string_view number = *speed_word;
        while (number.ends_with('x')) number.remove_suffix(1);
        speed = parse_decimal(number);
    }
    // With a speed that is absent, unreadable or almost zero, the percentage is still reported,
    // just without a remaining time.
    if (speed && *speed > 0.01) {
        // Output past the end of the section would make the rest negative, which cannot be
        // converted to an unsigned number; it counts as 0 instead.
        const double left = std::max(section_seconds - *done, 0.0) / *speed;
        if (std::isfinite(left)) progress.eta = format_eta(std::uint64_t(left));
    }
    return progress;
}

std::optional<YtdlpProgress> download_progress(std::string_view line) {
    if (line.find("[download]") == std::string_view::npos) return std::nullopt;
    const std::size_t percent = line.find('%');
    if (percent == std::string_view::npos) return std::nullopt;
    // Walks back from the percent sign to the preceding space, so "[download]  42.3% of 10MiB ETA
    // 00:10" gives 42.3 and "00:10".
    std::size_t start = percent;
    while (start > 0 && !is_ascii_space(line[start - 1])) --start;
    auto value = parse_decimal(line.substr(start, percent - start));
    if (!value) return std::nullopt;
    YtdlpProgress progress{*value, std::nullopt};
    if (auto eta = word_after(line, "ETA "); eta && *eta != "Unknown") progress.eta = std::string(*eta);
    return progress;
}

// Tries the most helpful text first: advice about signing in, then the last line with "error:",
// then the last line that is not blank.
std::string ytdlp_failure_reason(std::string_view url, std::string_view log) {
    if (trim_ascii(log).empty()) return "O yt-dlp não retornou nenhuma saída.";
    if (auto advice = explain_ytdlp_auth_error(url, log)) return *advice;

    std::optional<std::string_view> chosen;
    for_each_line_backwards(log, [&](std::string_view line) {
        if (ascii_lowercase(line).find("error:") == std::string::npos) return false;
        chosen = line;
        return true;
    });
    if (!chosen) {
        for_each_line_backwards(log, [&](std::string_view line) {
            if (trim_ascii(line).empty()) return false;
            chosen = line;
            return true;
        });
    }
    std::string_view reason = chosen.value_or(log);
    reason = trim_ascii(strip_leading_repeats(strip_leading_repeats(reason, "ERROR:"), "error:"));
    // "ERROR: no formats" has become "no formats" by now; a line holding nothing but the tag ends
    // up here.
    if (reason.empty()) return "Falha desconhecida no yt-dlp.";
    return std::string(reason);
}

// The activity time starts at construction, so silence can be measured even before the first line.
YtdlpOutputWatch::YtdlpOutputWatch(std::optional<double> section_seconds, ProgressHandler on_progress)
    : m_section_seconds(section_seconds),
      m_on_progress(std::move(on_progress)),
      m_last_activity(Clock::now()) {}

void YtdlpOutputWatch::feed(std::string_view bytes) {
    // yt-dlp and ffmpeg redraw their status with "\r", so it ends a line as "\n" does.
    for (char c : bytes) {
        // A line may span several calls: "ti" and then "me=1\n" make one line "time=1". The pair
        // "\r\n" produces an extra empty line, which handle_line ignores.
        if (c == '\r' || c == '\n') {
            handle_line(m_partial);
            m_partial.clear();
        } else {
            m_partial += c;
        }
    }
}

void YtdlpOutputWatch::finish() {
    // With nothing pending this does nothing, so a second call is harmless.
    handle_line(m_partial);
    m_partial.clear();
}

void YtdlpOutputWatch::handle_line(std::string_view raw) {
    // Decoding waits for the whole line, so a UTF-8 character split between two chunks is joined
    // again first.
    const std::string line(trim_ascii(utf8_lossy(raw)));
    if (line.empty()) return;
    // Blank lines have already returned, so they do not count as activity.
    touch();
    if (m_section_seconds && m_on_progress) {
        // The handler runs on the feeding thread with neither lock held, so it may call
        // recent_lines or last_activity without a deadlock.
        if (auto progress = section_progress(line, *m_section_seconds)) m_on_progress(*progress);
    }
    std::lock_guard lock(m_ring_mutex);
    // Dropping the oldest line first keeps memory bounded however much the child prints.
    if (m_ring.size() >= kStderrRingLines) m_ring.pop_front();
    m_ring.push_back(line);
}

void YtdlpOutputWatch::touch() {
    std::lock_guard lock(m_activity_mutex);
    m_last_activity = Clock::now();
}

YtdlpOutputWatch::Clock::time_point YtdlpOutputWatch::last_activity() const {
    std::lock_guard lock(m_activity_mutex);
    return m_last_activity;
}

std::vector<std::string> YtdlpOutputWatch::recent_lines() const {
    std::lock_guard lock(m_ring_mutex);
    return {m_ring.begin(), m_ring.end()};
}

std::string YtdlpOutputWatch::recent_text() const {
    std::string text;
    // Joins a copy made by recent_lines, so the lock is not held while the text is built.
    for (const auto& line : recent_lines()) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

process::OutputSink ytdlp_stderr_sink(std::shared_ptr<YtdlpOutputWatch> watch) {
    // The sink shares ownership of the watch, which therefore lives as long as bytes can still
    // arrive.
    return process::OutputSink::bytes(
        [watch = std::move(watch)](std::string_view bytes) { watch->feed(bytes); });
}

}  // namespace qv::ytdlp

#pragma once
// Reading what yt-dlp prints: progress from its output lines, the ring of its last error-output
// lines, and the turning of its error output into a text for the user.
//
// A download reads standard error through a watch that the child's sink feeds:
//     auto watch = std::make_shared<YtdlpOutputWatch>(section_seconds, [&](const YtdlpProgress& p) { ... });
//     options.stderr_sink = ytdlp_stderr_sink(watch);
//     ... child.wait(); watch->finish();
//     std::string log = watch->recent_text();
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process/spawn.h"

namespace qv::ytdlp {

// True when the text holds the video platform's robot check ("not a bot", any case).
bool ytdlp_bot_check(std::string_view text);

// Advice for a refused login or refused cookies, or none when the error output says neither.
std::optional<std::string> explain_ytdlp_auth_error(std::string_view url, std::string_view stderr_text);

// The last line (lines end at "\n", a "\r" before it dropped) whose lower-cased form contains the
// needle, trimmed.
std::optional<std::string> last_line_containing(std::string_view text, std::string_view needle);
// The last line holding "error", else the last holding "warning".
std::optional<std::string> last_ytdlp_problem_line(std::string_view text);

// "90", "1:30" and "0:01:30" all give 90; anything else none.
std::optional<double> parse_clock_seconds(std::string_view text);
// "MM:SS" below an hour, "H:MM:SS" from an hour on.
std::string format_eta(std::uint64_t seconds);

struct YtdlpProgress {
    double progress = 0;  // percent
    std::optional<std::string> eta;
    bool operator==(const YtdlpProgress&) const = default;
};

// An ffmpeg status line of a section download ("time=00:00:30.00 ... speed=2.00x") measured against
// the section's length: progress kept within 0 to 100, an ETA when the speed is known.
std::optional<YtdlpProgress> section_progress(std::string_view line, double section_seconds);
// yt-dlp's own "[download]  45.3% of ~12.00MiB at 1.00MiB/s ETA 00:42" line (standard output).
std::optional<YtdlpProgress> download_progress(std::string_view line);

// The reason a failed download gives: "O yt-dlp não retornou nenhuma saída." for no output, the
// login advice, else the last "error:" line (or the last line) less its "ERROR:" opening, else
// "Falha desconhecida no yt-dlp.".
std::string ytdlp_failure_reason(std::string_view url, std::string_view log);

inline constexpr std::size_t kStderrRingLines = 200;

// What the error-output reader shares with the job that runs yt-dlp. Lines end at "\r" or "\n";
// each non-empty one (trimmed, invalid UTF-8 replaced) counts as activity, may report section
// progress and joins the ring of the last 200 lines.
class YtdlpOutputWatch {
  public:
    using ProgressHandler = std::function<void(const YtdlpProgress&)>;
    using Clock = std::chrono::steady_clock;

    explicit YtdlpOutputWatch(std::optional<double> section_seconds = std::nullopt,
                              ProgressHandler on_progress = {});

    // Reader side (one thread): bytes as they come, then finish() once at the end of the output.
    void feed(std::string_view bytes);
    void finish();
    // One finished line's raw bytes.
    void handle_line(std::string_view raw);

    // Any thread.
    void touch();  // the job's own reader of standard output counts as activity too
    Clock::time_point last_activity() const;
    std::vector<std::string> recent_lines() const;
    std::string recent_text() const;  // joined with "\n"

  private:
    const std::optional<double> m_section_seconds;
    const ProgressHandler m_on_progress;
    std::string m_partial;  // reader side only

    mutable std::mutex m_activity_mutex;
    Clock::time_point m_last_activity;
    mutable std::mutex m_ring_mutex;
    std::deque<std::string> m_ring;
};

// A sink for the child's standard error that feeds the watch. Call finish() after the child has been
// waited for, so the last unfinished line is handled too.
process::OutputSink ytdlp_stderr_sink(std::shared_ptr<YtdlpOutputWatch> watch);

}  // namespace qv::ytdlp

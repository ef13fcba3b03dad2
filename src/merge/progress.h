#pragma once
// The progress readers of every ffmpeg run that renders: ffmpeg is started with "-progress" "pipe:1",
// and one reader turns the key=value lines of its standard output into progress events. The members
// differ only in the lines they read and in how the ratio r of output done becomes a percent.
//
//     auto reader = report_merge_progress(item_id, total_seconds);
//     run.stdout_sink = progress_sink(reader);      // "library://progress" {id, progress, eta}
//     ... after the child ended: reader->facts().speed, reader->facts().fps
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "process/spawn.h"

namespace qv::merge {

enum class ProgressMember {
    FirstPass,  // editor render, first pass: r × share, keeps fps, speed and the last output time
    Overlay,    // editor render, overlay pass: share + (100 − share) × r
    Job,        // caption burn and merge: 100 × r, keeps fps and speed
    Compile,    // editor source compilation: 100 × r, no eta
};

struct ProgressUpdate {
    float progress = 0;
    std::optional<std::string> eta;
};

// What a reader saw by the end of its stream; each absent when never read.
struct ProgressFacts {
    std::optional<float> fps;
    std::optional<float> speed;
    std::optional<double> last_output_time;
};

class ProgressReader {
  public:
    using Emit = std::function<void(const ProgressUpdate&)>;
    using Elapsed = std::function<double()>;  // seconds since the reader started

    ProgressReader(ProgressMember member, double total_seconds, float share, Emit emit, Elapsed elapsed = {});

    void read_line(std::string_view line);
    ProgressFacts facts() const { return m_facts; }

  private:
    ProgressMember m_member;
    double m_total;
    float m_share;
    Emit m_emit;
    Elapsed m_elapsed;
    ProgressFacts m_facts;
};

// The members on their events.
std::shared_ptr<ProgressReader> report_first_pass_progress(std::string item_id, double total_seconds,
                                                           float share);
std::shared_ptr<ProgressReader> report_render_progress(std::string item_id, double total_seconds,
                                                       float share);
std::shared_ptr<ProgressReader> report_merge_progress(std::string item_id, double total_seconds);
inline std::shared_ptr<ProgressReader> report_caption_progress(std::string item_id, double total_seconds) {
    return report_merge_progress(std::move(item_id), total_seconds);
}
// "editor-compile://progress" with the percent as a bare number.
std::shared_ptr<ProgressReader> report_compile_progress(double total_seconds);

// The child's standard output fed line by line to the reader.
process::OutputSink progress_sink(std::shared_ptr<ProgressReader> reader);

// Remaining time: "01:15" below an hour, "01:06:40" from an hour on (hours widen past 99).
std::string format_clock_time(double seconds);

}  // namespace qv::merge

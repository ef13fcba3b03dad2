#pragma once
// The import task of a local video: one ffmpeg pass into the job folder's MP4 (a stream copy, or a
// re-encode for a cut or when the copy is refused), progress from ffmpeg's "-progress" output, and
// the item, activity event and files settled at the end.
//
//     UploadJob job = TRY(prepare_upload(states, args));   // upload/mod.h: item, activity, stop signal
//     run_upload_job(std::move(job));                       // blocks until the import is over
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "process/output_lines.h"
#include "process/spawn.h"
#include "shell/states.h"
#include "tools/encoder_kind.h"

namespace qv::upload {

struct UploadJob {
    ManagedStates* states = nullptr;  // alive until the process ends
    std::filesystem::path source;     // absolute, so ffmpeg reads it as a plain file
    std::string item_id;
    std::string folder;  // the job folder's name, one path component
    std::optional<std::string> cut_start;
    std::optional<std::string> cut_end;
    std::stop_token stop;  // fired through the library's import_stops entry
};

struct UploadOutcome {
    enum class Kind { Done, Cancelled, Failed };
    Kind kind = Kind::Failed;
    std::string text;  // Done: the pass label ("remux", "reencode (…)"); Failed: what went wrong
};

// Blocking: the passes, then the finishing steps; answers what the passes gave. Removes the item's
// running-import entries once the last pass is over.
UploadOutcome run_upload_job(UploadJob job);

// ---- the pieces, for the runner and its tests ----

// A cut is only worth a re-encode when it really removes something: it starts after the first 0.05 s
// or ends before the last 1.05 s (or the length is unknown).
bool cut_requested(std::optional<double> duration, const std::optional<std::string>& cut_start,
                   const std::optional<std::string>& cut_end);

// How long the output should be, for the progress percentage; none when it cannot be told.
std::optional<double> expected_upload_seconds(std::optional<double> duration,
                                              const std::optional<std::string>& cut_start,
                                              const std::optional<std::string>& cut_end);

// What the re-encode takes from the settings.
struct ReencodeSettings {
    std::optional<std::uint32_t> threads;
    std::optional<std::string> readrate;
    tools::EncoderKind encoder = tools::EncoderKind::Cpu;

    static ReencodeSettings current();  // read afresh from "config.json"
};

std::vector<std::string> copy_pass_args(const std::filesystem::path& source,
                                        const std::filesystem::path& output);
// The cut texts go to ffmpeg as typed, both ahead of "-i": positions on the source's time line.
std::vector<std::string> reencode_pass_args(const std::filesystem::path& source,
                                            const std::filesystem::path& output,
                                            const std::optional<std::string>& cut_start,
                                            const std::optional<std::string>& cut_end,
                                            const ReencodeSettings& settings);

struct UploadProgress {
    float progress = 0;  // percent
    std::optional<std::string> eta;
};

// One line of ffmpeg's "-progress" output: only a positive "out_time_us=" counts.
std::optional<UploadProgress> upload_progress_from_line(std::string_view line, double expected_seconds,
                                                        double elapsed_seconds);
// "mm:ss", or "h:mm:ss" from an hour on.
std::string eta_text(std::uint64_t remaining_seconds);

// Runs one prepared ffmpeg command for the item: publishes its pid, reports progress when the
// expected length is known, kills it on the stop signal.
UploadOutcome run_upload_ffmpeg(process::SpawnOptions command, std::optional<double> expected_seconds,
                                const std::string& item_id, ManagedStates& states, std::stop_token stop);
// The same with a length asked for at the first progress line: it may wait for a probe of the source
// that runs beside the pass (the lines wait in the pipe meanwhile).
using ExpectedSeconds = std::function<std::optional<double>()>;
UploadOutcome run_upload_ffmpeg(process::SpawnOptions command, ExpectedSeconds expected_seconds,
                                const std::string& item_id, ManagedStates& states, std::stop_token stop);

// The line handler that emits "library://progress" for the item; its clock starts now.
process::LineHandler report_upload_progress(std::string item_id, double expected_seconds);
process::LineHandler report_upload_progress(std::string item_id, ExpectedSeconds expected_seconds);

}  // namespace qv::upload

/*
 * Measures an audio by running ffprobe as a child process and reading the single number it prints.
 * The probe first makes sure the tool and its folder are there, then builds the arguments,
 * captures the output and hands it to the parser. Each step that fails ends in an empty optional,
 * so callers need no error handling.
 */
#include "audios/duration.h"

#include <cmath>
#include <system_error>

#include "base/decimal.h"
#include "base/utf8.h"
#include "process/spawn.h"
#include "tools/dependencies.h"
#include "tools/proc_log.h"

namespace qv::audios {

std::vector<std::string> audio_duration_args(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::path absolute = std::filesystem::absolute(file, ignored);
    // With an error_code, absolute() returns an empty path on failure; the path as given is then
    // used instead.
    if (absolute.empty()) absolute = file;
    return {"-v",
            "error",
            "-protocol_whitelist",
            "file",
            "-show_entries",
            "format=duration",
            "-of",
            "default=noprint_wrappers=1:nokey=1",
            absolute.string()};
}

std::optional<double> duration_from_ffprobe_output(std::string_view output) {
    // The printed number ends in a line break, which has to go before parsing: "3.500000\n"
    // becomes 3.5.
    const std::string text = trim_white_space(utf8_lossy(output));
    auto seconds = parse_decimal(text);
    // parse_decimal also reads "inf" and "nan", which are no length.
    if (!seconds || !std::isfinite(*seconds)) return std::nullopt;
    return seconds;
}

std::optional<double> probe_audio_duration(const std::filesystem::path& file,
                                           std::chrono::milliseconds time_limit) {
    auto program = tools::tool_path("ffprobe");
    if (!program || !tools::is_installed_tool_file(*program)) return std::nullopt;
    auto working_dir = tools::ensure_tools_dir();
    if (!working_dir) return std::nullopt;
    // The sink writes into this string, so it must outlive the run.
    std::string output;
    process::SpawnOptions run{.program = *program, .args = audio_duration_args(file)};
    run.working_dir = *working_dir;
    run.stdout_sink = tools::capture_all_into(output);
    run.time_limit = time_limit;
    auto ended = process::run_child(std::move(run));
    // Output from a child that failed is dropped, even if it already printed a number.
    if (!ended || !ended->success()) return std::nullopt;
    return duration_from_ffprobe_output(output);
}

}  // namespace qv::audios

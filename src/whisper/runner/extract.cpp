/*
 * Builds the ffmpeg command line and runs it as a child published through the shared state, so
 * that a cancel can reach it. extraction_args only makes the list; extract_audio blocks until the
 * exit and turns a failure into the cancelled text or the tail of the error log.
 */
#include "whisper/runner/extract.h"

#include <algorithm>

#include "base/decimal.h"
#include "tools/proc_log.h"
#include "whisper/runner/progress.h"

namespace qv::whisper {

std::vector<std::string> extraction_args(const std::filesystem::path& source,
                                         const std::filesystem::path& wav,
                                         std::optional<double> start_seconds,
                                         std::optional<double> end_seconds) {
    std::vector<std::string> args{"-y", "-hide_banner", "-loglevel", "error"};
    if (start_seconds) {
        const double start = *start_seconds;
        // Placed before "-i" so that ffmpeg seeks in the input; "-t" below then counts from the
        // new start.
        if (start > 0) args.insert(args.end(), {"-ss", fixed_decimals(start, 3)});
        args.insert(args.end(), {"-i", source.string(), "-vn"});
        if (end_seconds) {
            // ffmpeg gets a length, not an end: 10 to 12.5 gives "-t 2.500". An end at or before
            // the start gives 0 and no "-t", so the sound runs to the end of the file.
            const double length = std::max(*end_seconds - start, 0.0);
            if (length > 0) args.insert(args.end(), {"-t", fixed_decimals(length, 3)});
        }
    } else {
        args.insert(args.end(), {"-i", source.string(), "-vn"});
    }
    args.insert(args.end(), {"-ar", "16000", "-ac", "1", "-c:a", "pcm_s16le", wav.string()});
    return args;
}

Result<void> extract_audio(const std::filesystem::path& ffmpeg, std::vector<std::string> args,
                           WhisperState& state) {
    tools::CappedLog error_log;
    process::SpawnOptions options{.program = ffmpeg, .args = std::move(args)};
    options.stderr_sink = tools::capture_into(error_log);
    options.publish = whisper_child_publisher(state);
    auto started = process::start_child(std::move(options));
    if (!started) return error("Erro ao executar ffmpeg: " + started.error_text());
    // Looks at the flag again for a cancel that arrived while the child was being started.
    kill_if_cancelled(*started, state);
    if (started->wait().success()) return {};
    // A killed ffmpeg also fails, so the flag decides before the log is read as an error.
    if (state.cancelled) return error(transcription_cancelled_text());
    const auto lines = last_lines(tools::finish_capped_log(std::move(error_log)), 3);
    return error("Falha ao extrair áudio: " + join_with_spaces(lines));
}

}  // namespace qv::whisper

/*
 * Runs whisper-cli as a child process and turns its end into success or one text for the user. The
 * argument list is built first, then the child starts with line handlers on both output streams,
 * which turn progress lines into events, while a second thread may throttle it until it exits. The
 * child's pid sits in the shared WhisperState, where a cancel can find it. Only stderr is kept, in
 * a capped log, and the failure text is drawn from it.
 */
#include "whisper/runner/whisper_cli.h"

#include <algorithm>
#include <array>
#include <span>
#include <thread>

#include "base/ascii.h"
#include "settings/performance.h"
#include "tools/proc_log.h"
#include "whisper/runner/progress.h"
#include "whisper/runner/throttle.h"

namespace qv::whisper {

namespace {

bool contains_any(std::string_view text, std::span<const std::string_view> needles) {
    for (auto needle : needles)
        if (text.find(needle) != std::string_view::npos) return true;
    return false;
}

// A phrase of kAlone is enough by itself, while "failed to allocate" counts only beside a word of
// kBeside, as it can also mean ordinary memory. "Vulkan: failed to allocate buffer" matches,
// "failed to allocate buffer" does not. The log is lowercased first, so new needles must be
// written in lowercase.
bool out_of_video_memory(std::string_view error_log) {
    static constexpr std::array<std::string_view, 3> kAlone = {"kv_cache_init() failed", "alloc_tensor_range",
                                                               "out of device memory"};
    static constexpr std::array<std::string_view, 4> kBeside = {"vulkan", "cuda", "kv cache", "kv_cache"};
    const std::string lower = ascii_lowercase(error_log);
    if (contains_any(lower, kAlone)) return true;
    return lower.find("failed to allocate") != std::string::npos && contains_any(lower, kBeside);
}

// The handler holds `keep` as a bare pointer, so the log must outlive the child's output. A null
// `keep` drops the lines after the progress check.
process::LineHandler progress_lines(double duration_seconds, tools::CappedLog* keep) {
    return [duration_seconds, keep](std::string line) {
        if (auto percent = parse_whisper_progress(line, duration_seconds))
            emit_transcribe_progress("transcribing", *percent);
        // Comes last because the line is moved away here.
        if (keep != nullptr) tools::push_capped_log_line(*keep, std::move(line));
    };
}

}  // namespace

std::vector<std::string> whisper_cli_args(const WhisperCliRun& run, unsigned threads) {
    std::vector<std::string> args{
        "-m", run.model.string(), "-f", run.wav.string(),        "-of", run.output_base.string(), "-ojf",
        "-l", run.language,       "-t", std::to_string(threads), "-pp"};
    if (!run.use_gpu) args.push_back("-ng");
    if (run.dtw_preset) {
        args.push_back("--dtw");
        args.push_back(*run.dtw_preset);
    }
    if (run.vad_model) {
        args.insert(args.end(), {"--vad", "--vad-model", run.vad_model->string(), "--suppress-nst"});
    }
    return args;
}

unsigned whisper_thread_count() {
    return settings::cpu_core_count();
}

Result<void> run_whisper_cli(const WhisperCliRun& run, WhisperState& state) {
    tools::CappedLog error_log;
    process::SpawnOptions options{.program = run.program,
                                  .args = whisper_cli_args(run, whisper_thread_count())};
    options.working_dir = run.working_dir;
    options.stdout_sink = process::OutputSink::lines(progress_lines(run.duration_seconds, nullptr));
    options.stderr_sink = process::OutputSink::lines(progress_lines(run.duration_seconds, &error_log));
    options.publish = whisper_child_publisher(state);
    auto started = process::start_child(std::move(options));
    if (!started) return error("Erro ao executar whisper: " + started.error_text());
    process::RunningChild child = std::move(started).value();
    kill_if_cancelled(child, state);

    // Declared after `child`, so an early exit stops and joins this thread before the child it
    // refers to is destroyed. It stays empty, and not joinable, when there is no duty cycle.
    std::jthread throttle;
    if (auto cycle = duty_cycle(run.resource_usage)) {
        throttle = std::jthread(
            [&child, cycle = *cycle](std::stop_token stop) { throttle_whisper_process(child, cycle, stop); });
    }
    const process::ChildExit exit = child.wait();
    if (throttle.joinable()) {
        throttle.request_stop();
        throttle.join();
    }
    if (exit.success()) return {};
    // A killed child also exits without success, so the flag is tested before the log is blamed. A
    // run that succeeded despite a late cancel still counts as a success.
    if (state.cancelled) return error(transcription_cancelled_text());
    return error(whisper_failure_text(tools::finish_capped_log(std::move(error_log)), run.use_gpu));
}

std::string whisper_failure_text(std::string_view error_log, bool use_gpu) {
    // On a CPU run the same log falls through to the general text, since advice to switch to the
    // CPU would not help there.
    if (use_gpu && out_of_video_memory(error_log)) {
        return "O modelo selecionado é pesado demais pra memória da sua placa de vídeo. Use um modelo mais "
               "leve (ex.: turbo) ou mude o processamento pra CPU nas opções (mais lento).";
    }
    std::vector<std::string> lines = last_lines(error_log, 4);
    std::reverse(lines.begin(), lines.end());  // back into the order of the log
    const std::string joined = join_with_spaces(lines);
    const std::string_view trimmed = trim_ascii(joined);
    if (trimmed.empty()) return "A transcrição falhou.";
    return "A transcrição falhou: " + std::string(trimmed);
}

}  // namespace qv::whisper

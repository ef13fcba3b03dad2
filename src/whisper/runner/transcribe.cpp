/*
 * Runs one transcription from start to end: checks the program, model and source, extracts the
 * sound to a WAV, runs whisper-cli on it, reads the JSON it wrote and, when word times are wanted,
 * aligns the words to the samples. WhisperState is reset first and then handed to both child runs;
 * its cancelled flag decides whether a failed run is retried and which error is returned. The work
 * files are named by a fresh uuid, so runs do not share them, and are removed as soon as they are
 * no longer needed.
 */
#include "whisper/runner/transcribe.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "base/json.h"
#include "base/uuid.h"
#include "settings/paths.h"
#include "tools/dependencies.h"
#include "whisper/align/align.h"
#include "whisper/install_setup.h"
#include "whisper/layout.h"
#include "whisper/models.h"
#include "whisper/program_install.h"
#include "whisper/runner/extract.h"
#include "whisper/runner/wav.h"
#include "whisper/runner/whisper_cli.h"
#include "whisper/runner/whisper_json.h"

namespace qv::whisper {

namespace {

namespace fs = std::filesystem;

bool exists_at(const fs::path& path) {
    // The error_code overload does not throw: a path that cannot be examined counts as missing.
    std::error_code failure;
    return fs::exists(path, failure);
}

void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

Result<fs::path> source_path(const std::string& source_rel) {
    if (source_rel.starts_with('/')) return fs::path(source_rel);
    return TRY(settings::resolve_content_dir()) / source_rel;
}

Result<std::string> read_output_file(const fs::path& file) {
    // A failed open need not set errno, so it is cleared first to keep an old value out of the
    // message; if it is still 0, EIO is reported.
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) return error("Erro ao ler transcrição: " + std::string(std::strerror(errno ? errno : EIO)));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return error("Erro ao ler transcrição: " + std::string(std::strerror(EIO)));
    return text;
}

// The voice detector, downloaded when missing; without it the run goes on without detection.
std::optional<fs::path> vad_model_if_available(bool wanted) {
    if (!wanted) return std::nullopt;
    auto path = ensure_vad_model(default_whisper_setup());
    if (!path) return std::nullopt;
    return std::move(path).value();
}

Result<TranscriptResult> align_transcript(TranscriptResult transcript, const std::vector<float>& samples,
                                          const TranscribeOptions& options, const fs::path& tools) {
    // "auto" names no model, so the language recorded in the transcript is used. It is copied
    // here, before the transcript is moved away below.
    const std::string language = options.language == "auto" ? transcript.language : options.language;
    // A missing model is no error at this point: align_words is called all the same and told so by
    // the flag.
    const bool available = align_model_available(tools, language);
    // Exceptions from the alignment end here and become error text, since callers expect a Result.
    try {
        return align_words(std::move(transcript), samples, language, static_cast<int>(whisper_thread_count()),
                           available);
    } catch (const std::exception& failure) {
        return error("Erro na tarefa de alinhamento: " + std::string(failure.what()));
    } catch (...) {
        return error("Erro na tarefa de alinhamento: erro desconhecido");
    }
}

}  // namespace

Result<fs::path> whisper_temp_dir() {
    const fs::path folder = TRY(settings::resolve_data_root()) / "whisper_temp";
    std::error_code failure;
    fs::create_directories(folder, failure);
    if (failure) return error("Erro ao criar diretório temp do whisper: " + failure.message());
    return folder;
}

std::optional<std::string> dtw_preset(std::string_view model) {
    if (model == "tiny" || model == "base" || model == "small" || model == "medium")
        return std::string(model);
    if (model == "large-v3") return "large.v3";
    if (model == "large-v3-turbo") return "large.v3.turbo";
    return std::nullopt;
}

bool is_safe_model_id(std::string_view model) {
    // The character list below has no "/", and ".." is refused here, so the id cannot lead out of
    // the models folder: "large-v3" passes, "a/b" and "a..b" do not.
    if (model.empty() || model.find("..") != std::string_view::npos) return false;
    for (char c : model) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '.' || c == '_' || c == '-';
        if (!allowed) return false;
    }
    return true;
}

bool align_model_available(const fs::path& tools, std::string_view language) {
    // The language is checked first because it becomes part of the path in the next line.
    if (!is_valid_language_code(language) || !align_runtime_installed(tools)) return false;
    return exists_at(align_lang_dir(tools, language) / kAlignModelFile);
}

Result<TranscriptResult> transcribe_video(const TranscribeOptions& options, WhisperState& state) {
    // Comes before the checks, so that a reset cannot wipe out a cancel that arrives during them.
    reset_whisper_state(state);
    const fs::path ffmpeg = TRY(tools::resolve_tool_or_report("ffmpeg"));
    const fs::path tools = TRY(tools::tools_dir());
    const fs::path program = whisper_cli_path(tools);
    if (!exists_at(program)) return error("Componente de transcrição não instalado.");
    // Must precede whisper_model_path, which builds a file path from the id.
    if (!is_safe_model_id(options.model)) return error(unknown_model_text(options.model));
    const fs::path model = whisper_model_path(tools, options.model);
    if (!exists_at(model)) return error("Modelo '" + options.model + "' não está instalado.");
    const fs::path source = TRY(source_path(options.source_rel));
    if (!exists_at(source)) return error("Arquivo de vídeo não encontrado.");
    const fs::path temp = TRY(whisper_temp_dir());
    const std::string id = new_uuid_v4();
    const fs::path wav = temp / (id + ".wav");
    // whisper-cli adds ".json" to this base itself, so it must share its id with the output path
    // below.
    const fs::path output_base = temp / id;
    const fs::path output = temp / (id + ".json");

    emit_transcribe_progress("extracting", 0);
    auto extracted = extract_audio(
        ffmpeg, extraction_args(source, wav, options.start_seconds, options.end_seconds), state);
    if (!extracted) {
        // A failed or cancelled ffmpeg can leave a partly written file.
        remove_quietly(wav);
        return std::move(extracted).error();
    }

    emit_transcribe_progress("transcribing", 0);
    // Filling in the run can take long: vad_model_if_available may download the detector first.
    // The DTW preset is set only when word times are wanted and the model has one.
    WhisperCliRun run{.program = program,
                      .model = model,
                      .wav = wav,
                      .output_base = output_base,
                      .language = options.language,
                      .use_gpu = options.use_gpu,
                      .resource_usage = options.resource_usage,
                      .duration_seconds = options.duration_seconds,
                      .dtw_preset = options.word_timestamps ? dtw_preset(options.model) : std::nullopt,
                      .vad_model = vad_model_if_available(options.vad),
                      .working_dir = whisper_dir(tools)};
    if (!exists_at(*run.working_dir)) run.working_dir.reset();
    auto ran = run_whisper_cli(run, state);
    // DTW and voice detection fail on some models and machines: once more without either.
    if (!ran && (run.dtw_preset || run.vad_model) && !state.cancelled) {
        // Reached only when one of the two was set, as the same command would otherwise just run
        // again. The second result replaces the first, so its error is the one returned.
        emit_transcribe_progress("transcribing", 0);
        run.dtw_preset.reset();
        run.vad_model.reset();
        ran = run_whisper_cli(run, state);
    }
    std::vector<float> samples;
    // The samples have to be read before the WAV is removed, and only alignment needs them.
    if (options.word_timestamps && ran) samples = read_wav_samples(wav);
    remove_quietly(wav);
    // Checked before the run's own result: a killed program also fails and would be reported as an
    // ordinary error. A cancel that lands after a successful run still discards the transcript.
    if (state.cancelled) {
        remove_quietly(output);
        return error(transcription_cancelled_text());
    }
    if (!ran) {
        remove_quietly(output);
        return std::move(ran).error();
    }

    auto text = read_output_file(output);
    // Removed before the read is checked, so the file goes on failure too.
    remove_quietly(output);
    if (!text) return std::move(text).error();
    auto parsed = parse_json(*text);
    if (!parsed) return error("Transcrição em formato inesperado: " + parsed.error_text());
    TranscriptResult transcript = transcript_from_whisper_output(*parsed, options.word_timestamps);
    // An alignment error fails the whole command: the finished transcript is dropped and "done" is
    // not sent.
    if (options.word_timestamps)
        transcript = TRY(align_transcript(std::move(transcript), samples, options, tools));
    emit_transcribe_progress("done", 100);
    return transcript;
}

}  // namespace qv::whisper

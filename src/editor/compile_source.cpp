/*
 * Merges segments into a freshly named file, then measures the result. Errors up to and including
 * the merge are returned to the caller, while facts the probe cannot find are left at 0 or null.
 */
#include "editor/compile_source.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/uuid.h"
#include "editor/staging.h"
#include "media/probe.h"
#include "merge/runner.h"

namespace qv::editor {

namespace fs = std::filesystem;

Result<CompiledEditorSource> compile_editor_source(ManagedStates& states,
                                                   const std::vector<merge::MergeSegment>& segments) {
    if (segments.empty()) return error("Timeline vazia");
    const fs::path folder = TRY(editor_compiled_dir());
    std::error_code failure;
    fs::create_directories(folder, failure);
    if (failure) return error("Erro ao criar diretório de compilação do editor: " + failure.message());
    // A new random name for each call keeps two compiles from writing to the same file.
    const std::string name = new_uuid_v4() + ".mp4";
    const fs::path output = folder / name;
    const media::FfmpegTool ffmpeg = TRY(merge::resolve_merge_ffmpeg());

    auto prepared = TRY(merge::prepare_merge(states, ffmpeg, segments, output, std::nullopt));
    // Only the run member is moved out, so reading the plan's total in the same call is sound in
    // whichever order the arguments are evaluated.
    auto end = merge::run_merge_ffmpeg(std::move(prepared.run),
                                       merge::report_compile_progress(prepared.plan.total), output, {});
    if (!end.outcome) {
        // An empty or partial compile must not stay behind to be picked up later.
        std::error_code ignored;
        fs::remove(output, ignored);
        return std::move(end.outcome).error();
    }

    CompiledEditorSource compiled;
    compiled.rel = folder.filename().string() + "/" + name;
    const auto facts = media::probe_media(ffmpeg, output);
    // A duration of 0 stands for one that was not found.
    compiled.duration_seconds = facts.duration_seconds.value_or(0);
    if (facts.size) {
        compiled.width = facts.size->width;
        compiled.height = facts.size->height;
    }
    return compiled;
}

}  // namespace qv::editor

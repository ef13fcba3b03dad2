/*
 * Checks a project from the interface and turns it into a queued edit item. The checks run from
 * plain text and number tests to file lookups and disk space, and the job folder is made only
 * after they all pass. From then on a failed recipe write or a failed list entry removes that
 * folder again. The dispatcher is woken last, when the folder, the recipe and the item are all in
 * place. Faults are worded with one-based numbers, and the first one found ends the check.
 */
#include "editor/start_edit.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "assets/folder.h"
#include "audios/folder.h"
#include "base/utf8.h"
#include "editor/file_bytes.h"
#include "editor/staging.h"
#include "library/library_state.h"
#include "library/naming.h"
#include "library/operations.h"
#include "settings/disk_space.h"
#include "settings/paths.h"

namespace qv::editor {

namespace fs = std::filesystem;

namespace {

// The refusal text in keyframe_fault says "10ms", so the two must change together.
constexpr double kMinSceneSeconds = 0.01;
// Regions are measured in fractions of the frame, whose far edge is 1. The slack forgives rounding
// in the sum: x 0.5 with width 0.5000005 passes, with width 0.51 it does not.
constexpr double kFrameEdgeTolerance = 1.000001;

bool region_fits(const EditorRegion& region) {
    const bool finite = std::isfinite(region.x) && std::isfinite(region.y) && std::isfinite(region.width) &&
                        std::isfinite(region.height);
    return finite && region.x >= 0 && region.y >= 0 && region.width > 0 && region.height > 0 &&
           region.x + region.width <= kFrameEdgeTolerance && region.y + region.height <= kFrameEdgeTolerance;
}

// `k` is already the one-based number shown to the user.
std::optional<std::string> keyframe_fault(const EditorKeyframe& scene, std::size_t k) {
    const std::string number = std::to_string(k);
    // This must come first: NaN compares false with everything, so it would slip through both the
    // negative and the duration test.
    if (!std::isfinite(scene.start_seconds) || !std::isfinite(scene.end_seconds))
        return "Keyframe " + number + " com tempos inválidos";
    if (scene.start_seconds < 0 || scene.end_seconds < 0) return "Keyframe " + number + " com tempo negativo";
    // Also catches an end before its start: 2 to 1.5 gives -0.5, which is below the minimum.
    if (scene.end_seconds - scene.start_seconds < kMinSceneSeconds)
        return "Keyframe " + number + " precisa ter pelo menos 10ms de duração";
    if (scene.rows.empty()) return "Keyframe " + number + " sem linhas";
    std::size_t counted = 0;
    bool any_attached = false;
    for (std::size_t r = 0; r < scene.rows.size(); ++r) {
        const auto& regions = scene.rows[r].regions;
        if (regions.empty()) return "Keyframe " + number + " linha " + std::to_string(r + 1) + " sem regiões";
        for (std::size_t c = 0; c < regions.size(); ++c) {
            ++counted;
            if (!region_fits(regions[c]))
                return "Keyframe " + number + " com região " + std::to_string(counted) + " (linha " +
                       std::to_string(r + 1) + ", col " + std::to_string(c + 1) + ") inválida";
            // One attached region anywhere in the scene is enough, but detached ones must fit the
            // frame as well.
            any_attached = any_attached || !regions[c].detached;
        }
    }
    if (!any_attached) return "Keyframe " + number + " precisa ter pelo menos uma região anexada (não solta)";
    return std::nullopt;
}

// A saved file is named by one plain piece; anything that could reach elsewhere counts as missing.
bool is_single_piece(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// A staged layer file must be one of our own staged files; a saved one must exist in its folder.
bool layer_file_found(const std::optional<std::string>& ephemeral_path, const std::string& file,
                      const Result<fs::path>& folder) {
    // A staged path decides alone: if it fails, the saved file is not tried in its place.
    if (ephemeral_path) return is_staged_file(*ephemeral_path);
    // A folder that could not be found makes saved files count as missing, yet layers with staged
    // files still pass. That is why the folder arrives as a Result and is not unwrapped by the
    // caller.
    if (!folder || !is_single_piece(file)) return false;
    std::error_code failure;
    return fs::exists(*folder / file, failure);
}

// Equal times are refused, so a layer has some length; a negative start is allowed.
bool times_in_order(double start, double end) {
    return std::isfinite(start) && std::isfinite(end) && start < end;
}

// Serves assets and audios alike; a layer type needs `ephemeral_path`, `file`, `start_seconds` and
// `end_seconds`. The error names the staged path when there is one, otherwise the saved file.
template <class Layer>
Result<void> check_layers(const std::vector<Layer>& layers, const Result<fs::path>& folder,
                          const char* label) {
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const Layer& layer = layers[i];
        const std::string number = std::to_string(i + 1);
        if (!layer_file_found(layer.ephemeral_path, layer.file, folder))
            return error(std::string(label) + " " + number +
                         " não encontrado: " + layer.ephemeral_path.value_or(layer.file));
        if (!times_in_order(layer.start_seconds, layer.end_seconds))
            return error(std::string(label) + " " + number + " com tempos inválidos");
    }
    return {};
}

}  // namespace

// Each scene is judged by itself; order, gaps and overlaps between scenes are not looked at.
std::optional<std::string> keyframes_fault(const std::vector<EditorKeyframe>& keyframes) {
    for (std::size_t k = 0; k < keyframes.size(); ++k)
        if (auto fault = keyframe_fault(keyframes[k], k + 1)) return fault;
    return std::nullopt;
}

Result<std::string> start_editor(ManagedStates& states, const StartEditorArgs& args) {
    const std::string title = trim_white_space(args.title);
    if (title.empty()) return error("Título vazio");
    const std::string source_rel = trim_white_space(args.source_rel);
    if (source_rel.empty()) return error("Fonte do editor vazia");
    if (args.keyframes.empty()) return error("Editor sem keyframes");
    if (auto fault = keyframes_fault(args.keyframes)) return error(*fault);
    // A missing volume means 1, and others are pulled into 0 to 4: 5 becomes 4 and -1 becomes 0.
    const float master_volume = std::clamp(args.audio_master_volume.value_or(1.0f), 0.0f, 4.0f);

    const std::vector<EditorAsset> no_assets;
    const std::vector<EditorAudio> no_audios;
    TRY(check_layers(args.assets.value_or(no_assets), assets::assets_dir(), "Asset"));
    TRY(check_layers(args.audios.value_or(no_audios), audios::audios_dir(), "Áudio"));

    const fs::path content = TRY(settings::ensure_content_dir());
    // The resolved path serves only the existence test below; the job keeps the text as given,
    // trimmed.
    const fs::path source = TRY(library::resolve_library_path(states, source_rel));
    std::error_code failure;
    if (!fs::exists(source, failure)) return error("Fonte do editor não encontrada: " + source_rel);
    TRY(settings::check_job_disk_space());

    // The item is made from the folder name answered here, not from the title.
    const std::string folder = TRY(library::create_item_job_folder(states.get<LibraryState>(), content,
                                                                   library::sanitize_file_name(title),
                                                                   "Erro ao criar pasta da edição"));
    const fs::path job_dir = content / folder;
    const bool caption_pending = args.caption_recipe.has_value();
    if (caption_pending) {
        // Written before the item joins the list, so a queued edit marked caption_pending already
        // has its recipe on disk.
        if (int code = write_file_bytes(job_dir / "caption_recipe.json", dump_compact(*args.caption_recipe),
                                        false)) {
            fs::remove_all(job_dir, failure);  // no item will ever name it
            return error("Erro ao gravar legenda: " + std::string(std::strerror(code)));
        }
    }

    EditorJob job;
    job.source_rel = source_rel;
    job.keyframes = args.keyframes;
    job.assets = args.assets.value_or(no_assets);
    job.audios = args.audios.value_or(no_audios);
    job.audio_ranges = args.audio_ranges.value_or(std::vector<EditorAudioRange>{});
    job.audio_master_volume = master_volume;
    job.preserve_original = args.preserve_original.value_or(false);
    job.caption_pending = caption_pending;
    job.chat_pending = args.chat_pending.value_or(false);

    library::LibraryItem item = library::queued_job_item(folder, library::ItemType::Edit);
    item.editor_job = std::move(job);
    item.chat_channels = args.chat_channels.value_or(std::vector<std::string>{});

    // This variable shares its name with the namespace; `library::` below still finds the
    // namespace, because lookup before `::` ignores variables.
    LibraryState& library = states.get<LibraryState>();
    // Copied now because the item is moved away in the next statement.
    const std::string id = item.id;
    if (auto added = library::add_library_item(library, std::move(item), title); !added) {
        // The list holds no item that "library.json" lacks; its folder goes with it.
        fs::remove_all(job_dir, failure);
        return std::move(added).error();
    }
    // Comes after the item is in the list, so whoever wakes can find it there.
    library.wake.notify();
    return id;
}

}  // namespace qv::editor

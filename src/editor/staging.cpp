/*
 * Writes decoded base64 to uniquely named files in the data root's temp folder, and decides which
 * staged or compiled files may be removed. The naming rules are shared: the extension test that
 * admits a new file also recognises its name later. Deletion is guarded from two sides, by checks
 * that a path lies directly in its folder and by the set of paths that queued or processing edits
 * still name. Nothing is kept in memory between calls; folders are looked up afresh each time.
 */
#include "editor/staging.h"

#include <cstring>
#include <system_error>

#include "base/ascii.h"
#include "base/base64.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "editor/file_bytes.h"
#include "library/item_paths.h"
#include "settings/paths.h"

namespace qv::editor {

namespace fs = std::filesystem;

namespace {

// Both editor_compiled_dir and the prefix test in cleanup_editor_source build on this name, so the
// folder made and the folder cleaned stay the same.
constexpr std::string_view kCompiledFolder = ".editor_compiled";

// Capital letters fail here, so stage_editor_file lowers the text before asking.
bool is_staging_extension(std::string_view ext) {
    if (ext.empty() || ext.size() > 10) return false;
    for (char c : ext)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// Checks the 8-4-4-4-12 layout only; the version and variant digits may be anything hexadecimal.
bool is_lower_uuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen_place ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace

Result<fs::path> editor_temp_dir() {
    return TRY(settings::resolve_data_root()) / "editor_temp";
}

Result<fs::path> editor_compiled_dir() {
    return TRY(settings::resolve_content_dir()) / kCompiledFolder;
}

Result<std::string> stage_editor_file(std::string_view scope, std::string_view ext,
                                      std::string_view base64_data) {
    const std::string kind = ascii_lowercase(trim_white_space(scope));
    if (kind != "asset" && kind != "audio")
        return error("Escopo inválido para staging: " + std::string(scope));

    const std::string trimmed_ext = trim_white_space(ext);
    // A view into trimmed_ext, which must outlive it. "..PNG" ends as "png", while "tar.gz" keeps
    // its inner dot and is refused below.
    std::string_view dotless = trimmed_ext;
    while (dotless.starts_with('.')) dotless.remove_prefix(1);
    const std::string extension = ascii_lowercase(dotless);
    if (extension.empty()) return error("Extensão vazia");
    // The extension ends up in a file name: one plain word, never a path.
    if (!is_staging_extension(extension)) return error("Extensão inválida para staging: " + std::string(ext));

    auto bytes = decode_base64_strict(base64_data);
    if (!bytes) return error("Erro ao decodificar arquivo: " + bytes.error_text());
    if (bytes->empty()) return error("Arquivo vazio");

    const fs::path folder = TRY(editor_temp_dir());
    std::error_code failure;
    // An existing folder is no error here, so the first and later calls take the same path.
    fs::create_directories(folder, failure);
    if (failure) return error("Erro ao criar diretório temp do editor: " + failure.message());

    // The fresh UUID gives two stagings of the same data separate files, so removing one leaves
    // the other.
    const fs::path file = folder / (kind + "-" + new_uuid_v4() + "." + extension);
    // A failed write may leave part of the file behind, so it is removed before the error is
    // answered.
    if (int code = write_file_bytes(file, *bytes, true); code != 0) {
        std::error_code ignored;
        fs::remove(file, ignored);
        return error("Erro ao escrever arquivo temp: " + std::string(std::strerror(code)));
    }
    return path_text_lossy(file);
}

void cleanup_editor_source(std::string_view rel_text) {
    const std::string rel = trim_white_space(rel_text);
    const std::string prefix = std::string(kCompiledFolder) + "/";
    // The slash in the prefix keeps out a sibling such as ".editor_compiled2/a.mp4", and the
    // two-piece minimum asks for a name below the folder.
    if (!rel.starts_with(prefix) || library::path_pieces(rel).size() < 2) return;
    auto inside = library::confined_relative_path(rel);
    if (!inside) return;
    auto content = settings::resolve_content_dir();
    if (!content) return;
    const fs::path target = *content / *inside;
    // symlink_status looks at the link itself, so a link to a folder goes on to fs::remove, which
    // deletes the link and not its target.
    std::error_code failure;
    // fs::remove would also take an empty folder.
    if (fs::is_directory(fs::symlink_status(target, failure))) return;
    fs::remove(target, failure);
}

bool is_staging_name(std::string_view name) {
    if (!name.starts_with("asset-") && !name.starts_with("audio-")) return false;
    name.remove_prefix(6);
    // 38 is the UUID's 36 characters, the dot and at least one extension character; a ".png" name
    // has 40 left at this point.
    if (name.size() < 38 || name[36] != '.') return false;
    return is_lower_uuid(name.substr(0, 36)) && is_staging_extension(name.substr(37));
}

// Answers the texts as the job holds them, source first, with duplicates kept. A layer's saved
// `file` is not among them, only its staged paths.
std::vector<std::string> paths_named_by(const EditorJob& job) {
    std::vector<std::string> paths{job.source_rel};
    auto add = [&paths](const std::optional<std::string>& path) {
        if (path) paths.push_back(*path);
    };
    for (const auto& asset : job.assets) {
        add(asset.ephemeral_path);
        add(asset.mask_ephemeral_path);
        add(asset.border_ephemeral_path);
    }
    for (const auto& audio : job.audios) add(audio.ephemeral_path);
    for (const auto& scene : job.keyframes)
        for (const auto& row : scene.rows)
            for (const auto& region : row.regions) {
                add(region.out_mask_path);
                add(region.out_border_path);
                add(region.video_ephemeral_path);
            }
    return paths;
}

std::set<fs::path> files_named_by_waiting_edits(const std::vector<library::LibraryItem>& items,
                                                const fs::path& content, std::string_view except_id) {
    std::set<fs::path> files;
    for (const auto& item : items) {
        const bool waiting =
            item.status == library::ItemStatus::Queued || item.status == library::ItemStatus::Processing;
        // A finished edit protects nothing, even while it still carries its job.
        if (item.type != library::ItemType::Edit || !waiting || !item.editor_job) continue;
        if (!except_id.empty() && item.id == except_id) continue;
        for (const auto& named : paths_named_by(*item.editor_job)) {
            const fs::path path = fs::path(named).is_absolute() ? fs::path(named) : content / named;
            std::error_code ignored;
            // weakly_canonical also accepts a path whose last pieces don't exist, so a file
            // already gone causes no failure.
            files.insert(fs::weakly_canonical(path, ignored));
        }
    }
    return files;
}

bool is_staged_file(const fs::path& path) {
    auto folder = editor_temp_dir();
    if (!folder || !path.is_absolute() || !path.has_filename()) return false;
    std::error_code failure;
    if (!fs::is_regular_file(fs::symlink_status(path, failure))) return false;
    // Only the parent is resolved, since the name itself was just shown to be no link.
    // "editor_temp/sub/a.png" fails because its parent is "sub", and a staging folder that doesn't
    // exist makes the answer false.
    const fs::path parent = fs::canonical(path.parent_path(), failure);
    if (failure) return false;
    const fs::path staging = fs::canonical(*folder, failure);
    return !failure && parent == staging;
}

}  // namespace qv::editor

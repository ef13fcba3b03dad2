/*
 * Copies a finished item's folder on disk and then registers a second item that points at the
 * copy. Everything that can be refused, from the item's state to the free space, is checked before
 * the numbered folder is created. The list entry comes last, so it never names files that are
 * still being copied. The item lock is not held during the copying, which may take long.
 */
#include "library/item_copy.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "library/folder_move.h"
#include "library/item_paths.h"
#include "library/naming.h"
#include "library/operations.h"
#include "settings/disk_space.h"
#include "settings/paths.h"

namespace qv::library {

namespace {

namespace fs = std::filesystem;

// Uses lstat, so a symbolic link counts as present even when its target is gone. An lstat failure
// of any kind reads as absent.
bool entry_exists(const fs::path& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// "name (n)" for the first n from 2 that can be created; the copy always carries a number.
Result<std::string> create_copy_folder(const fs::path& target_dir, const std::string& job_folder) {
    // mkdir tests and creates in one step, so two copies running at once cannot claim the same
    // name. "Clip" becomes "Clip (2)", or "Clip (3)" if that is taken, and copying "Clip (2)"
    // gives "Clip (2) (2)". Errors other than "exists" end the search, since another number would
    // not help.
    for (int n = 2; n < 10000; ++n) {
        std::string name = job_folder + " (" + std::to_string(n) + ")";
        if (::mkdir((target_dir / name).c_str(), 0777) == 0) return name;
        if (errno == EEXIST) continue;
        return error("Erro ao criar pasta da cópia: " +
                     std::error_code(errno, std::generic_category()).message());
    }
    return error("Não foi possível alocar a pasta da cópia.");
}

// Starts from a full copy, so a field added to LibraryItem is carried over unless it is reset
// here. The original must have a file name. With the folder "Clip (2)", "Clip/video.mp4" turns
// into "Clip (2)/video.mp4".
LibraryItem copied_item(const LibraryItem& original, const std::string& copy_folder,
                        const std::optional<std::string>& target_folder_id) {
    LibraryItem copy = original;
    copy.id = new_item_id();
    copy.file_name = replace_first_path_component(*original.file_name, copy_folder);
    copy.thumbnail_file =
        original.thumbnail_file
            ? std::optional(replace_first_path_component(*original.thumbnail_file, copy_folder))
            : std::nullopt;
    copy.date = now_rfc3339();
    // Both fields take the target because the files were copied there as well; no id stands for
    // the library's root.
    copy.folder_id = target_folder_id;
    copy.files_folder_id = target_folder_id;
    copy.editor_job.reset();
    copy.caption_job.reset();
    copy.merge_segments.reset();
    copy.co_extract_ids.clear();
    copy.automation.reset();
    return copy;
}

}  // namespace

Result<std::string> copy_item_to_folder(LibraryState& library, const FoldersState& folders,
                                        std::string_view item_id,
                                        const std::optional<std::string>& target_folder_id) {
    auto found = find_library_item(library, item_id);
    if (!found) return error("Item não encontrado.");
    LibraryItem item = std::move(*found);
    const fs::path source_dir = item_files_base_dir(folders, item);

    if (item.status != ItemStatus::Complete) return error("Só é possível copiar um item já finalizado.");
    if (!item.file_name) return error("Item sem arquivo associado.");
    // The first path component is the folder to copy.
    auto job_folder = first_path_piece(*item.file_name);
    // A name that would climb out of its base is as unexpected as none.
    if (!job_folder || !confined_relative_path(*job_folder)) return error("Caminho do item inesperado.");
    const fs::path source = source_dir / *job_folder;
    if (!entry_exists(source)) return error("Arquivos do item não foram encontrados.");

    fs::path target_dir;
    if (!target_folder_id) {
        target_dir = TRY(settings::resolve_content_dir());
    } else {
        auto dir = folder_path(folders, *target_folder_id);
        if (!dir) return error("Pasta de destino não encontrada.");
        target_dir = *dir;
    }
    {
        std::error_code failure;
        // An existing directory is not an error here.
        fs::create_directories(target_dir, failure);
        if (failure) return error("Não foi possível criar a pasta de destino: " + failure.message());
    }
    // Measured before the copy folder is made, so a refusal leaves no empty folder behind.
    TRY(settings::require_free_space(target_dir, tree_size_bytes(source)));

    const std::string copy_folder = TRY(create_copy_folder(target_dir, *job_folder));
    const fs::path copy_path = target_dir / copy_folder;
    if (auto failure = copy_dir_recursive(source, copy_path)) {
        // Removes the partly filled folder, so a failed copy does not use up a number.
        remove_tree(copy_path);
        return error("Falha ao copiar os arquivos: " + failure.message());
    }
    std::error_code ignored;
    fs::remove(copy_path / "chat-moments.json", ignored);

    LibraryItem copy = copied_item(item, copy_folder, target_folder_id);
    {
        auto locked = library.lock_items();
        // The original is normally still listed, so its title is already taken and the copy gets a
        // distinct one.
        copy.title = unique_item_title(locked.list(), item.title);
    }
    std::string id = copy.id;
    TRY(add_library_item(library, std::move(copy)));
    return id;
}

}  // namespace qv::library

/*
 * Carries out the folder operations of the library and registers them as commands. The folder list
 * and the item list sit behind separate locks; a change is made and saved under its lock, and the
 * event goes out after the lock is released. Changing a folder's directory moves the files first,
 * saves the folder second and removes copied sources last, so that a failed save can still be
 * undone. Deleting a folder and moving or copying an item into one hold the membership lock, which
 * keeps them from overlapping.
 */
#include "library/folder_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <system_error>

#include "base/utf8.h"
#include "library/folder_checks.h"
#include "library/folder_move.h"
#include "library/folder_organize.h"
#include "library/item_copy.h"
#include "library/item_paths.h"
#include "library/naming.h"
#include "library/operations.h"
#include "library/reveal.h"
#include "runtime/ordered_lane.h"
#include "settings/app_config.h"
#include "settings/disk_space.h"
#include "settings/paths.h"
#include "settings/ui_prefs.h"

namespace qv::library {

namespace {

namespace fs = std::filesystem;

// Follows links, so a link to a directory counts as one.
bool is_directory_followed(const fs::path& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Does not follow links: a link whose target is gone still counts as an entry.
bool entry_exists(const fs::path& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// The states in which relocate_folder_files refuses to move an item's files.
bool is_busy(ItemStatus status) {
    return status == ItemStatus::Queued || status == ItemStatus::Processing || status == ItemStatus::Moving;
}

std::string new_folder_id(const std::vector<Folder>& existing) {
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    // A clock set before 1970 gives a negative count, which is replaced by 0.
    long long number = micros < 0 ? 0 : static_cast<long long>(micros);
    // Two folders made within one microsecond still get ids of their own.
    auto taken = [&](const std::string& id) {
        return std::any_of(existing.begin(), existing.end(), [&](const Folder& f) { return f.id == id; });
    };
    std::string id = "fld-" + std::to_string(number);
    while (taken(id)) id = "fld-" + std::to_string(++number);
    return id;
}

// Places a new folder after the present ones: orders 1 and 2.5 give 3.5, and an empty list gives
// 1. NaN is skipped, because comparisons with it would not order anything.
double next_sort_order(const std::vector<Folder>& folders) {
    double largest = 0;
    for (const auto& folder : folders)
        if (!std::isnan(folder.sort_order) && folder.sort_order > largest) largest = folder.sort_order;
    return largest + 1;
}

// The hook may be unset. A directory that would expose the program's stores is left out here
// whatever the caller checked before.
void allow_media(const FolderCommandHooks& hooks, const fs::path& directory) {
    if (hooks.allow_media_folder && !opens_program_stores(directory)) hooks.allow_media_folder(directory);
}

// Text of white space alone becomes none, so a blank path reads as "no path given".
std::optional<std::string> non_blank(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string trimmed = trim_white_space(*text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// An absent field leaves the folder's value alone. update_folder applies this twice, first to a
// planned copy and later to the live list, so the result must depend on nothing but the folder and
// the arguments.
void apply_update(Folder& folder, const UpdateFolderArgs& args) {
    if (args.name) {
        std::string trimmed = trim_white_space(*args.name);
        // A blank name keeps the old one, whereas create_folder refuses it.
        if (!trimmed.empty()) folder.name = std::move(trimmed);
    }
    if (args.color) folder.color = *args.color;
    if (args.fill) folder.fill = *args.fill;
    if (args.icon) folder.icon = *args.icon;
    if (args.icon_color) folder.icon_color = *args.icon_color;
    // A path that is given but blank clears the custom path, which sends the folder back to its
    // default directory.
    if (args.custom_path) folder.custom_path = non_blank(args.custom_path);
    if (args.sort_order) folder.sort_order = *args.sort_order;
}

// After the folder's new directory is saved: items whose job folder got a numbered name follow it, and
// copies across file systems let their sources go.
void finish_relocation(LibraryState& library, std::string_view folder_id,
                       const std::vector<RelocatedJobFolder>& moved) {
    std::map<std::string, std::string> renamed;
    for (const auto& entry : moved)
        if (entry.new_name != entry.old_name) renamed[entry.old_name] = entry.new_name;
    // When all job folders kept their names, the items' paths are still right and the library
    // needs no save.
    if (!renamed.empty()) {
        bool saved = false;
        {
            auto locked = library.lock_items();
            for (auto& item : locked.list()) {
                // files_folder_id decides here, since it tells whose directory holds the files.
                // folder_id, which delete_folder and get_folder_info go by, tells where the item
                // is listed, and the two can differ.
                if (item.files_folder_id != folder_id || !item.file_name) continue;
                auto job_folder = first_path_piece(*item.file_name);
                auto found = job_folder ? renamed.find(*job_folder) : renamed.end();
                if (found == renamed.end()) continue;
                item.file_name = replace_first_path_component(*item.file_name, found->second);
                if (item.thumbnail_file)
                    item.thumbnail_file = replace_first_path_component(*item.thumbnail_file, found->second);
            }
            saved = static_cast<bool>(locked.save());
        }
        // Sent after the lock's block has ended, and only when the new paths were saved.
        if (saved) announce_library(library);
    }
    // A renamed folder left nothing behind; only copies still have a source to remove.
    for (const auto& entry : moved)
        if (entry.copied) remove_tree(entry.source);
}

struct FolderIdArgs {
    std::string folder_id;
};
struct CopyFileArgs {
    std::string filename;
    std::string dest_path;
};
struct OrganizeArgs {
    std::string folder_id;
    std::vector<std::string> item_ids;
};
// An absent folderId means no folder at all, as when delete_folder moves items out with
// std::nullopt.
struct ItemTargetArgs {
    std::string item_id;
    std::optional<std::string> folder_id;

    static constexpr auto json_record() {
        using records::field;
        return records::record<ItemTargetArgs>("ItemTargetArgs",
                                               field("itemId", &ItemTargetArgs::item_id).required(),
                                               field("folderId", &ItemTargetArgs::folder_id));
    }
};
// These wrappers exist because the caller sends the whole record under a single argument named
// "args".
struct CreateArgs {
    CreateFolderArgs args;
};
struct UpdateArgs {
    UpdateFolderArgs args;
};
struct DeleteArgs {
    DeleteFolderArgs args;
};
struct TargetArgs {
    ItemTargetArgs args;
};

Result<Json> create_folder_command(CommandContext& context, const CreateFolderArgs& args,
                                   const FolderCommandHooks& hooks) {
    return records::write_json(TRY(create_folder(context.state<FoldersState>(), args, hooks)));
}

}  // namespace

Result<Folder> create_folder(FoldersState& folders, const CreateFolderArgs& args,
                             const FolderCommandHooks& hooks) {
    std::string name = trim_white_space(args.name);
    if (name.empty()) return error("Nome da pasta não pode ficar vazio.");
    // The id comes before the directory because the default directory is derived from it.
    std::string id = new_folder_id(folders.snapshot_folders());
    fs::path directory;
    if (auto custom = non_blank(args.custom_path))
        directory = *custom;
    else
        directory = TRY(default_folder_dir(id));
    // A refused directory ends the call before the folder list is touched.
    TRY(prepare_folder_dir(directory.string()));
    allow_media(hooks, directory);

    Folder folder;
    folder.id = id;
    folder.name = std::move(name);
    folder.color = args.color;
    folder.icon = args.icon;
    folder.fill = args.fill.value_or("solid");
    folder.icon_color = args.icon_color.value_or("neutral");
    folder.created_at = now_rfc3339();
    // The default directory is stored here too, so later calls find a path on the folder and need
    // not derive it again.
    folder.custom_path = directory.string();

    std::vector<Folder> copy;
    {
        auto locked = folders.lock_folders();
        // Worked out under the same lock as the insertion, so two folders created at once cannot
        // receive the same order.
        folder.sort_order = next_sort_order(locked.list());
        locked.list().push_back(folder);
        TRY(locked.save());
        // Copied while locked, so the event shows the list as it was saved; it is sent once the
        // lock is free.
        copy = locked.list();
    }
    emit_folders_changed(copy);
    return folder;
}

// Works in two phases: under the item lock it collects the names and refuses if an item is busy,
// then it moves the folders without the lock. Either all present folders arrive or the ones
// already moved are put back. The result is what undo_relocation and finish_relocation need.
Result<std::vector<RelocatedJobFolder>> relocate_folder_files(LibraryState& library,
                                                              std::string_view folder_id,
                                                              const fs::path& old_dir,
                                                              const fs::path& new_dir) {
    std::vector<std::string> job_folders;
    {
        auto locked = library.lock_items();
        for (const auto& item : locked.list()) {
            if (item.files_folder_id != folder_id || !item.file_name) continue;
            auto job_folder = first_path_piece(*item.file_name);
            // A name that would lead outside the old directory is passed over, since it gets
            // joined to old_dir below.
            if (!job_folder || !confined_relative_path(*job_folder)) continue;
            if (is_busy(item.status))
                return error(
                    "Aguarde os itens desta pasta terminarem (download / gravação / render) antes de mudar o "
                    "local dela.");
            // Several items may share one job folder, which must be moved only once.
            if (std::find(job_folders.begin(), job_folders.end(), *job_folder) == job_folders.end())
                job_folders.push_back(*job_folder);
        }
    }
    if (auto created = settings::create_folder(new_dir); !created) return created.error();

    std::vector<RelocatedJobFolder> moved;
    // Puts back what has been moved so far, then builds the error around the given cause.
    auto give_up = [&](const std::string& cause) -> UserError {
        undo_relocation(moved);
        return error("Não foi possível mover os arquivos da pasta para o novo local: " + cause);
    };
    for (const auto& name : job_folders) {
        const fs::path source = old_dir / name;
        // A job folder that is no longer on the disk does not stop the others from moving.
        if (!entry_exists(source)) continue;
        // The new directory may already hold an entry of this name, so the destination can differ
        // from the source's name; finish_relocation then corrects the items.
        auto free_name = find_free_folder_name(new_dir, name);
        if (!free_name) return give_up(name);
        RelocatedJobFolder entry{name, *free_name, source, new_dir / *free_name, false};
        auto renamed = rename_no_replace(entry.source, entry.destination);
        // The value is an error code, so true means failure. Only a move between file systems goes
        // on, to the copy below; other errors end the relocation.
        if (renamed && !is_cross_device_error(renamed)) return give_up(name + ": " + renamed.message());
        if (renamed) {
            // Asked just before this folder is copied, with the size of its whole tree. A shortage
            // returns its own message, not the general one of give_up.
            if (auto space = settings::require_free_space(new_dir, tree_size_bytes(source)); !space) {
                undo_relocation(moved);
                return space.error();
            }
            if (auto copied = copy_tree_into_place(entry.source, entry.destination))
                return give_up(name + ": " + copied.message());
            // The source stays in place for now. undo_relocation then only has to delete the copy,
            // and finish_relocation removes the source after the save.
            entry.copied = true;
        }
        // Recorded only once the folder has arrived, so an undo never handles a half-finished
        // entry.
        moved.push_back(std::move(entry));
    }
    return moved;
}

// Goes from the last move to the first. A renamed folder exists only at its destination and must
// be renamed back, while a copied one still has its source and just loses the copy. Errors are not
// reported, as the caller is already returning one.
void undo_relocation(const std::vector<RelocatedJobFolder>& moved) {
    for (auto entry = moved.rbegin(); entry != moved.rend(); ++entry) {
        if (entry->copied)
            remove_tree(entry->destination);
        else
            (void)rename_no_replace(entry->destination, entry->source);
    }
}

Result<Folder> update_folder(LibraryState& library, FoldersState& folders, const UpdateFolderArgs& args,
                             const FolderCommandHooks& hooks) {
    // An unknown folder is refused before its new directory is created.
    if (!folder_exists(folders, args.id)) return error("Pasta não encontrada.");
    if (auto custom = non_blank(args.custom_path)) {
        TRY(prepare_folder_dir(*custom));
        allow_media(hooks, fs::path(*custom));
    }
    // Read before the change, since the folder's record no longer leads to the old directory
    // afterwards.
    const auto old_dir = folder_path(folders, args.id);

    std::optional<Folder> updated;
    // The update is tried on a copy to learn the new directory; the shared list stays as it is
    // until the files have moved.
    std::vector<Folder> planned;
    {
        auto locked = folders.lock_folders();
        planned = locked.list();
    }
    for (auto& folder : planned) {
        if (folder.id != args.id) continue;
        apply_update(folder, args);
        updated = folder;
        break;
    }
    if (!updated) return error("Pasta não encontrada.");

    // The files go first: the new directory is saved only once they are there.
    std::vector<RelocatedJobFolder> moved;
    // Without a known old directory there are no files to bring along.
    if (old_dir) {
        auto content = settings::resolve_content_dir();
        auto new_dir =
            folder_path_in(planned, args.id, content ? std::optional<fs::path>(*content) : std::nullopt);
        // Compared resolved: "/x/" or a link to "/x" is the same directory, and nothing has to move.
        if (new_dir && normalize_path(*new_dir) != normalize_path(*old_dir))
            moved = TRY(relocate_folder_files(library, args.id, *old_dir, *new_dir));
    }

    std::vector<Folder> copy;
    {
        auto locked = folders.lock_folders();
        auto& list = locked.list();
        // The lock was free while the files moved, so the folder is looked up again: it may have
        // been deleted, or changed in fields this call does not set, and those changes are kept.
        auto found = std::find_if(list.begin(), list.end(), [&](const Folder& f) { return f.id == args.id; });
        if (found == list.end()) {
            undo_relocation(moved);
            return error("Pasta não encontrada.");
        }
        apply_update(*found, args);
        updated = *found;
        // If the new directory cannot be saved, the files return to where the saved record still
        // expects them.
        if (auto saved = locked.save(); !saved) {
            undo_relocation(moved);
            return saved.error();
        }
        copy = list;
    }
    emit_folders_changed(copy);
    // Must follow the save: it deletes the sources of copied folders, after which an undo would
    // lose the files.
    finish_relocation(library, args.id, moved);
    return *updated;
}

Result<void> delete_folder(ManagedStates& states, const DeleteFolderArgs& args,
                           const FolderCommandHooks& hooks) {
    // Without the item deletion the folder would go and leave its items listed in nothing.
    if (args.mode == DeleteFolderMode::DeleteItems && !hooks.delete_item)
        return error("Não foi possível excluir os itens da pasta: a exclusão de itens não está disponível.");
    auto& library = states.get<LibraryState>();
    auto& folders = states.get<FoldersState>();
    // No item may be moved or copied into the folder while it goes.
    const auto membership = folders.lock_membership();
    // Ids are collected first, because deleting or moving an item changes the very list being
    // read.
    std::vector<std::string> listed;
    library.read_items([&](const std::vector<LibraryItem>& items) {
        for (const auto& item : items)
            if (item.folder_id == args.id) listed.push_back(item.id);
    });
    if (args.mode == DeleteFolderMode::DeleteItems) {
        // One item that cannot be deleted does not keep the rest or the folder itself from going.
        for (const auto& id : listed) (void)hooks.delete_item(states, id);
    } else {
        for (const auto& id : listed) (void)move_item_files(library, folders, id, std::nullopt);
        {
            // Clears the folder from items that still name it, including those whose files could
            // not be moved, so none stays attached to a folder that is gone. A failed save returns
            // here, before the folder is erased.
            auto locked = library.lock_items();
            for (auto& item : locked.list())
                if (item.folder_id == args.id) item.folder_id.reset();
            TRY(locked.save());
        }
        announce_library(library);
    }

    std::vector<Folder> copy;
    {
        auto locked = folders.lock_folders();
        // Only the record goes; this function does not remove the folder's directory from the
        // disk.
        std::erase_if(locked.list(), [&](const Folder& f) { return f.id == args.id; });
        TRY(locked.save());
        copy = locked.list();
    }
    emit_folders_changed(copy);

    // The configuration is rewritten only when it holds a filter for this folder. By now the
    // folder is deleted, so a failure here does not change the result.
    if (settings::load_app_config().ui_prefs.folder_filters.count(args.id) != 0) {
        auto stored = settings::update_app_config(
            [&](settings::AppConfig& config) { config.ui_prefs.folder_filters.erase(args.id); });
        if (stored) (void)settings::emit_ui_prefs_changed(stored->ui_prefs);
    }
    return {};
}

FolderInfo get_folder_info(ManagedStates& states, std::string_view folder_id) {
    FolderInfo info;
    // The snapshot is taken before the turn ends, so it reflects the calls ordered before this
    // one, and the slow measuring then holds nothing up.
    const auto items = states.get<LibraryState>().snapshot_items();
    runtime::end_turn();  // measuring the files needs no place among the ordered calls
    for (const auto& item : items) {
        if (item.folder_id != folder_id) continue;
        // Items without a file are counted too; they just add no bytes.
        ++info.item_count;
        if (!item.file_name) continue;
        auto file = resolve_library_path(states, *item.file_name);
        if (!file) continue;
        // Measures the item's whole job folder and not just its main file.
        std::uint64_t size = tree_size_bytes(item_folder_from_file(*file, *item.file_name));
        // The sum stops at UINT64_MAX and does not wrap: with a total 10 below the maximum and a
        // size of 20, 20 > 10 holds and the maximum is kept.
        info.total_size_bytes =
            size > UINT64_MAX - info.total_size_bytes ? UINT64_MAX : info.total_size_bytes + size;
    }
    if (auto dir = folder_path(states.get<FoldersState>(), folder_id)) info.path = dir->string();
    return info;
}

// The errors start with fixed codes such as "path_escape" and "missing:" and are not sentences for
// the user. The source must lie in the content folder or in a library folder; the destination is
// taken as given.
Result<void> copy_library_file(ManagedStates& states, std::string_view rel, const fs::path& dest) {
    auto resolved = resolve_library_path(states, rel);
    if (!resolved) return error("path_escape");
    std::error_code failure;
    if (!fs::exists(*resolved, failure)) return error("missing:" + resolved->string());
    // Links are resolved before the comparison, so a link inside a library folder that leads
    // elsewhere is judged by its target.
    fs::path source = fs::canonical(*resolved, failure);
    if (failure) return error("canonical:src:" + failure.message());

    std::vector<fs::path> roots;
    if (auto content = settings::resolve_content_dir()) roots.push_back(*content);
    for (const auto& folder : states.get<FoldersState>().snapshot_folders())
        if (auto dir = folder_path(states.get<FoldersState>(), folder.id)) roots.push_back(*dir);
    bool inside = false;
    for (const auto& root : roots) {
        std::error_code root_failure;
        // The root is resolved too; otherwise a library folder reached through a link would never
        // match the resolved source.
        fs::path canonical_root = fs::canonical(root, root_failure);
        if (root_failure) continue;
        auto [root_end, _] =
            std::mismatch(canonical_root.begin(), canonical_root.end(), source.begin(), source.end());
        // The match stops at the first differing component, so reaching the root's end means the
        // source starts with the whole root. Root "/a/b" and source "/a/bc/x" part at "b" and
        // fail.
        if (root_end == canonical_root.end()) {
            inside = true;
            break;
        }
    }
    if (!inside) return error("path_escape");
    runtime::end_turn();  // the copy itself needs no place among the ordered calls
    fs::copy_file(source, dest, fs::copy_options::overwrite_existing, failure);
    if (failure) return error("io:copy:" + failure.message());
    return {};
}

// Returns the ids of folders whose directory is missing, cannot be derived or fails the write
// test. The folder lock is held meanwhile, so the list cannot change during the checks.
std::vector<std::string> check_folder_paths(FoldersState& folders) {
    std::vector<std::string> unusable;
    auto locked = folders.lock_folders();
    for (const auto& folder : locked.list()) {
        fs::path directory;
        if (folder.custom_path && !folder.custom_path->empty()) {
            directory = *folder.custom_path;
        } else if (auto fallback = default_folder_dir(folder.id)) {
            directory = *fallback;
        } else {
            unusable.push_back(folder.id);
            continue;
        }
        // The directory test comes first, so no test file is attempted where there is no
        // directory.
        if (!is_directory_followed(directory) || !check_folder_writable(directory))
            unusable.push_back(folder.id);
    }
    return unusable;
}

// Grants the media access of stored folders again, without the full validation. Folders with no
// custom path are passed over.
void open_folders_to_media(const FoldersState& folders,
                           const std::function<void(const fs::path&)>& allow_media_folder) {
    if (!allow_media_folder) return;
    for (const auto& folder : folders.snapshot_folders()) {
        if (!folder.custom_path || folder.custom_path->empty()) continue;
        const fs::path directory(*folder.custom_path);
        // Judged afresh because a stored path may be missing now or lead through a link to another
        // place.
        if (is_directory_followed(directory) && !opens_program_stores(directory))
            allow_media_folder(directory);
    }
}

// The hooks are captured by value, so the commands keep their own copies after this function
// returns.
std::vector<CommandDef> folder_commands(FolderCommandHooks hooks) {
    // Saving "folders.json", reading every item and copying a whole file run on the worker pool.
    return {
        command<CreateArgs>(
            "create_folder", CommandKind::Sync,
            [hooks](CommandContext& context, const CreateArgs& a) {
                return create_folder_command(context, a.args, hooks);
            },
            arg("args", &CreateArgs::args))
            .on_pool(),
        command<FolderIdArgs>(
            "get_folder_info", CommandKind::Sync,
            [](CommandContext& context, const FolderIdArgs& a) -> Result<Json> {
                return records::write_json(get_folder_info(context.states, a.folder_id));
            },
            arg("folderId", &FolderIdArgs::folder_id))
            .on_pool(),
        command<FolderIdArgs>(
            "reveal_folder", CommandKind::Sync,
            [](CommandContext& context, const FolderIdArgs& a) -> Result<void> {
                auto dir = folder_path(context.state<FoldersState>(), a.folder_id);
                // When the folder is unknown or its directory is gone, the content folder is
                // opened in its place.
                if (dir && entry_exists(*dir)) return open_in_file_manager(*dir);
                auto content = settings::resolve_content_dir();
                if (!content) return error("Pasta não encontrada.");
                return open_in_file_manager(*content);
            },
            arg("folderId", &FolderIdArgs::folder_id)),
        command<CopyFileArgs>(
            "copy_library_file", CommandKind::Sync,
            [](CommandContext& context, const CopyFileArgs& a) {
                return copy_library_file(context.states, a.filename, fs::path(a.dest_path));
            },
            arg("filename", &CopyFileArgs::filename), arg("destPath", &CopyFileArgs::dest_path))
            .on_pool(),
        command<UpdateArgs>(
            "update_folder", CommandKind::Async,
            [hooks](CommandContext& context, const UpdateArgs& a) -> Result<Json> {
                return records::write_json(TRY(update_folder(context.state<LibraryState>(),
                                                             context.state<FoldersState>(), a.args, hooks)));
            },
            arg("args", &UpdateArgs::args)),
        command<DeleteArgs>(
            "delete_folder", CommandKind::Async,
            [hooks](CommandContext& context, const DeleteArgs& a) {
                return delete_folder(context.states, a.args, hooks);
            },
            arg("args", &DeleteArgs::args)),
        command<OrganizeArgs>(
            "organize_folder_files", CommandKind::Async,
            [](CommandContext& context, const OrganizeArgs& a) -> Result<Json> {
                return records::write_json(TRY(organize_folder_files(
                    context.state<LibraryState>(), context.state<FoldersState>(), a.folder_id, a.item_ids)));
            },
            arg("folderId", &OrganizeArgs::folder_id), arg("itemIds", &OrganizeArgs::item_ids)),
        command<TargetArgs>(
            "move_item_to_folder", CommandKind::Async,
            [](CommandContext& context, const TargetArgs& a) -> Result<Json> {
                // Held until the move is done, so delete_folder cannot remove the target folder
                // halfway through.
                const auto membership = context.state<FoldersState>().lock_membership();
                return records::write_json(
                    TRY(move_item_files(context.state<LibraryState>(), context.state<FoldersState>(),
                                        a.args.item_id, a.args.folder_id)));
            },
            arg("args", &TargetArgs::args)),
        command<TargetArgs>(
            "copy_item_to_folder", CommandKind::Async,
            [](CommandContext& context, const TargetArgs& a) -> Result<Json> {
                // Held for the whole copy, for the same reason as in the move above.
                const auto membership = context.state<FoldersState>().lock_membership();
                return Json(
                    TRY(copy_item_to_folder(context.state<LibraryState>(), context.state<FoldersState>(),
                                            a.args.item_id, a.args.folder_id)));
            },
            arg("args", &TargetArgs::args)),
    };
}

}  // namespace qv::library

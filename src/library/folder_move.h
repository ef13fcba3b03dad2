#pragma once
// Moving an item's job folder between library folders (or back to the content folder), by a rename
// or, across file systems, by a copy that is committed before the source goes. Also the tree walks
// that folder relocation and item copies share: they look at entries with lstat and copy links as
// links, so nothing outside the job folder is read, copied or removed through one.
//
//     auto outcome = TRY(move_item_files(library, folders, id, "fld-1"));   // {moved, reason}
//     if (!outcome.moved) …outcome.reason…      // "O item já está nessa pasta."
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/result.h"
#include "library/folders.h"
#include "library/item.h"
#include "library/library_state.h"
#include "records/records.h"

namespace qv::library {

struct MoveOutcome {
    bool moved = false;
    std::optional<std::string> reason;  // one of the three refusal texts when not moved

    static constexpr auto json_record() {
        using records::field;
        return records::record<MoveOutcome>("MoveOutcome", field("moved", &MoveOutcome::moved),
                                            field("reason", &MoveOutcome::reason));
    }
};

// What a committed move changes of the item's files.
struct ItemFileChanges {
    std::optional<std::string> files_folder_id;
    std::optional<std::string> file_name;       // only when the job folder got another name
    std::optional<std::string> thumbnail_file;  // idem
};

// Moves the item's job folder into the target's directory (none: the content folder) and lists it
// there. Only complete, error and cancelled items move; a name taken in the target gives "Name (2)".
// Across file systems the item is "moving" while its files are copied; the source is removed only
// after the new place is saved.
Result<MoveOutcome> move_item_files(LibraryState& library, const FoldersState& folders,
                                    std::string_view item_id,
                                    const std::optional<std::string>& target_folder_id);

// Sets the status of every item with the id, saves and announces.
Result<void> set_item_status(LibraryState& library, std::string_view item_id, ItemStatus status);

// Writes a move into the first item with the id (none: nothing changes), saves and announces.
Result<MoveOutcome> commit_item_move(LibraryState& library, std::string_view item_id,
                                     const std::optional<std::string>& folder_id, ItemStatus status,
                                     const std::optional<ItemFileChanges>& changes);

// The directory the item's files lie in: the content folder, or its filesFolderId folder's directory;
// "Pasta atual do item não foi encontrada." when that folder is gone.
Result<std::filesystem::path> current_item_dir(const std::vector<Folder>& folders, const LibraryItem& item);
// The content folder for none, else the directory of a folder of the list; "Pasta de destino não
// encontrada." for an id that no folder has.
Result<std::filesystem::path> move_target_dir(const std::vector<Folder>& folders,
                                              const std::optional<std::string>& target_folder_id);

// `name` when nothing exists at directory/name, else the first free "name (n)" for n = 2 … 999.
std::optional<std::string> find_free_folder_name(const std::filesystem::path& directory,
                                                 std::string_view name);

// "Old/Old.mp4" with "Old (2)" gives "Old (2)/Old.mp4"; a text without a separator gives `first`.
std::string replace_first_path_component(std::string_view rel, std::string_view first);

// Only EXDEV means the two paths lie on different file systems; every other failure is a failure.
bool is_cross_device_error(const std::error_code& failure);

// rename(2) that never replaces an existing destination.
std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies `source` (a directory, a file or a link, judged by lstat) to `target`: directories are created
// (the target itself may exist), regular files copied, links recreated as links; sockets, pipes and
// devices are left out. The first failure stops the copy and is answered.
std::error_code copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& target);

// Copies `source` to a hidden name beside `target` and renames it into place only when the copy is
// whole, so an interrupted copy never leaves a half job folder under the real name. The partial copy
// is removed on failure.
std::error_code copy_tree_into_place(const std::filesystem::path& source,
                                     const std::filesystem::path& target);

// Removes a tree without following links inside it; failures are ignored.
void remove_tree(const std::filesystem::path& path);

// Tests only: called after each file a copy has written.
void set_copy_observer(std::function<void(const std::filesystem::path& written)> observer);

}  // namespace qv::library

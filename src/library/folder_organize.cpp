/*
 * Gathers items one at a time: the folder id is checked and its directory created when absent,
 * then each item goes through move_item_files. Trouble with the folder itself ends the call before
 * an item moves. Trouble with one item becomes a line in the failed list and the loop goes on, so
 * the answer may report moves and failures together.
 */
#include "library/folder_organize.h"

#include <sys/stat.h>

#include <system_error>

#include "library/folder_move.h"

namespace qv::library {

namespace {

// Falls back to the id, so an item that is not in the library still gets a line that names it.
std::string item_label(const LibraryState& library, const std::string& id) {
    for (const auto& item : library.snapshot_items())
        if (item.id == id) return item.title;
    return id;
}

}  // namespace

Result<OrganizeResult> organize_folder_files(LibraryState& library, const FoldersState& folders,
                                             std::string_view folder_id,
                                             const std::vector<std::string>& item_ids) {
    // Looked up before anything touches the disk: an id that names no folder creates nothing.
    if (!folder_exists(folders, folder_id)) return error("Pasta não encontrada.");
    auto directory = folder_path(folders, folder_id);
    if (!directory) return error("Pasta não encontrada.");
    struct stat info;
    if (::stat(directory->c_str(), &info) != 0) {
        std::error_code failure;
        std::filesystem::create_directories(*directory, failure);
        if (failure) return error("A pasta de destino não está acessível: " + failure.message());
    }
    OrganizeResult result;
    const std::optional<std::string> target{std::string(folder_id)};
    for (const auto& id : item_ids) {
        const std::string label = item_label(library, id);
        // The membership lock covers one item's move and is released when the lambda returns, so
        // other holders, such as a folder deletion, can get in between two items.
        auto outcome = [&] {
            const auto membership = folders.lock_membership();
            return move_item_files(library, folders, id, target);
        }();
        if (!outcome) {
            result.failed.push_back(label + ": " + outcome.error_text());
        } else if (outcome->moved) {
            ++result.moved;
        } else {
            result.failed.push_back(label + ": " + outcome->reason.value_or("não foi movido"));
        }
    }
    return result;
}

}  // namespace qv::library

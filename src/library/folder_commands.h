#pragma once
// The library folder commands: create, measure, reveal, copy a file out, change (name, look, order,
// own directory), delete; the move and copy of single items and the gathering of a folder's files.
// Also the start-up pass over every folder's directory.
//
//     append(rows, library::folder_commands({.allow_media_folder = desktop::allow_media_folder,
//                                            .delete_item = …}));
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "library/folders.h"
#include "library/library_state.h"
#include "records/records.h"
#include "shell/command.h"
#include "shell/states.h"

namespace qv::library {

struct CreateFolderArgs {
    std::string name;
    std::string color;
    std::string icon;
    std::optional<std::string> fill;
    std::optional<std::string> icon_color;
    std::optional<std::string> custom_path;

    static constexpr auto json_record() {
        using records::field;
        using A = CreateFolderArgs;
        return records::record<A>("CreateFolderArgs", field("name", &A::name).required(),
                                  field("color", &A::color).required(), field("icon", &A::icon).required(),
                                  field("fill", &A::fill), field("iconColor", &A::icon_color),
                                  field("customPath", &A::custom_path))
            .objects_only();
    }
};

struct UpdateFolderArgs {
    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> color;
    std::optional<std::string> fill;
    std::optional<std::string> icon;
    std::optional<std::string> icon_color;
    std::optional<std::string> custom_path;
    std::optional<double> sort_order;

    static constexpr auto json_record() {
        using records::field;
        using A = UpdateFolderArgs;
        return records::record<A>("UpdateFolderArgs", field("id", &A::id).required(), field("name", &A::name),
                                  field("color", &A::color), field("fill", &A::fill), field("icon", &A::icon),
                                  field("iconColor", &A::icon_color), field("customPath", &A::custom_path),
                                  field("sortOrder", &A::sort_order))
            .objects_only();
    }
};

enum class DeleteFolderMode { KeepItems, DeleteItems };
constexpr auto json_enum(DeleteFolderMode) {
    return records::enum_names<DeleteFolderMode>("DeleteFolderMode", "keepItems", "deleteItems");
}

struct DeleteFolderArgs {
    std::string id;
    DeleteFolderMode mode{};

    static constexpr auto json_record() {
        using records::field;
        return records::record<DeleteFolderArgs>("DeleteFolderArgs",
                                                 field("id", &DeleteFolderArgs::id).required(),
                                                 field("mode", &DeleteFolderArgs::mode).required())
            .objects_only();
    }
};

struct FolderInfo {
    std::uint64_t item_count = 0;
    std::uint64_t total_size_bytes = 0;
    std::optional<std::string> path;

    static constexpr auto json_record() {
        using records::field;
        return records::record<FolderInfo>("FolderInfo", field("itemCount", &FolderInfo::item_count),
                                           field("totalSizeBytes", &FolderInfo::total_size_bytes),
                                           field("path", &FolderInfo::path));
    }
};

// What the folder commands need of the layers above the library.
struct FolderCommandHooks {
    // Lets the web view load the media below a folder's directory; failures are the hook's own.
    std::function<void(const std::filesystem::path&)> allow_media_folder;
    // Deletes one item exactly as "delete_item" does.
    std::function<Result<void>(ManagedStates&, const std::string& item_id)> delete_item;
};

std::vector<CommandDef> folder_commands(FolderCommandHooks hooks);

Result<Folder> create_folder(FoldersState& folders, const CreateFolderArgs& args,
                             const FolderCommandHooks& hooks);
// Moves the folder's job folders when its directory changes, before the new directory is saved.
Result<Folder> update_folder(LibraryState& library, FoldersState& folders, const UpdateFolderArgs& args,
                             const FolderCommandHooks& hooks);
Result<void> delete_folder(ManagedStates& states, const DeleteFolderArgs& args,
                           const FolderCommandHooks& hooks);
FolderInfo get_folder_info(ManagedStates& states, std::string_view folder_id);
// "missing:{}", "canonical:src:{}", "io:copy:{}", "path_escape".
Result<void> copy_library_file(ManagedStates& states, std::string_view rel,
                               const std::filesystem::path& dest);

// The job folders of a folder's items go from `old_dir` to `new_dir`; a name taken there gives
// "Name (2)" and the items follow it. All or nothing: on a failure every folder already moved goes
// back and the answer says why. Refused while one of the items is still being worked on.
struct RelocatedJobFolder {
    std::string old_name;
    std::string new_name;
    std::filesystem::path source;
    std::filesystem::path destination;
    bool copied = false;  // across file systems: the source stays until the new place is saved
};
Result<std::vector<RelocatedJobFolder>> relocate_folder_files(LibraryState& library,
                                                              std::string_view folder_id,
                                                              const std::filesystem::path& old_dir,
                                                              const std::filesystem::path& new_dir);
void undo_relocation(const std::vector<RelocatedJobFolder>& moved);

// Start-up and content-folder change: every folder's directory must exist, be a directory and pass the
// write test. Answers the ids of the folders that failed.
std::vector<std::string> check_folder_paths(FoldersState& folders);

// Opens every folder's existing own directory to the web view, except ones that would serve the
// program's stores.
void open_folders_to_media(const FoldersState& folders,
                           const std::function<void(const std::filesystem::path&)>& allow_media_folder);

}  // namespace qv::library

/*
 * Turns folder ids into directories and item records into file paths, and holds the stored folder
 * list. The functions ending in _in work on a list and a content folder given by the caller;
 * folder_path and item_files_base_dir take a snapshot, resolve the content folder and then apply
 * the same rule, folder_path_in. The stray listing builds on that base directory: it appends the
 * job folder's name, checks that the result exists and sums its bytes.
 */
#include "library/folders.h"

#include <sys/stat.h>

#include "base/utf8.h"
#include "library/item_paths.h"
#include "settings/paths.h"
#include "shell/events.h"

namespace qv::library {

namespace {

namespace fs = std::filesystem;

// Drops the reason of a failure: the callers here only need to know whether there is a content
// folder.
std::optional<fs::path> resolved_content_dir() {
    auto content = settings::resolve_content_dir();
    if (!content) return std::nullopt;
    return *content;
}

bool is_busy(ItemStatus status) {
    return status == ItemStatus::Queued || status == ItemStatus::Processing || status == ItemStatus::Moving;
}

}  // namespace

Result<Folder> read_folder(const Json& element) {
    return records::read_json<Folder>(element);
}

void emit_folders_changed(const std::vector<Folder>& folders) {
    emit_event("folders://changed", records::write_json(folders));
}

Result<fs::path> default_folder_dir(std::string_view folder_id) {
    return TRY(settings::resolve_content_dir()) / "folders" / std::string(folder_id);
}

// A custom path is answered before content_dir is looked at, so such a folder resolves even
// without a content folder. Otherwise "fld-1", known or not, gives "folders/fld-1" below
// content_dir.
std::optional<fs::path> folder_path_in(const std::vector<Folder>& folders, std::string_view folder_id,
                                       const std::optional<fs::path>& content_dir) {
    for (const auto& folder : folders) {
        if (folder.id != folder_id) continue;
        if (folder.custom_path) {
            std::string trimmed = trim_white_space(*folder.custom_path);
            if (!trimmed.empty()) return fs::path(trimmed);
        }
        // The first folder with the id decides; a missing or blank custom path leaves the loop for
        // the default place below.
        break;
    }
    if (!content_dir) return std::nullopt;
    // An id is a name, never a path: "/x" or "../x" would lead out of the folders' home.
    if (path_pieces(folder_id).size() != 1 || !confined_relative_path(folder_id)) return std::nullopt;
    return *content_dir / "folders" / std::string(folder_id);
}

namespace {

// An id that yields no directory is treated like no id at all: the files are looked for in the
// content folder.
fs::path files_base_dir_in(const std::vector<Folder>& folders, const std::optional<std::string>& folder_id,
                           const fs::path& content_dir) {
    if (folder_id) {
        if (auto dir = folder_path_in(folders, *folder_id, content_dir)) return *dir;
    }
    return content_dir;
}

}  // namespace

fs::path item_files_base_dir_in(const std::vector<Folder>& folders, const LibraryItem& item,
                                const fs::path& content_dir) {
    return files_base_dir_in(folders, item.files_folder_id, content_dir);
}

std::optional<fs::path> item_media_path_in(const std::vector<Folder>& folders, const LibraryItem& item,
                                           const fs::path& content_dir) {
    if (!item.file_name) return std::nullopt;
    return confined_join(item_files_base_dir_in(folders, item, content_dir), *item.file_name);
}

std::optional<fs::path> item_media_path_in(const std::vector<Folder>& folders, const ItemMedia& media,
                                           const fs::path& content_dir) {
    return confined_join(files_base_dir_in(folders, media.files_folder_id, content_dir), media.file_name);
}

std::optional<fs::path> folder_path(const FoldersState& folders, std::string_view folder_id) {
    return folder_path_in(folders.snapshot_folders(), folder_id, resolved_content_dir());
}

// The pointer leads into the caller's vector, so it holds only while that vector lives and is not
// changed.
const Folder* find_folder(const std::vector<Folder>& folders, std::string_view folder_id) {
    for (const auto& folder : folders)
        if (folder.id == folder_id) return &folder;
    return nullptr;
}

bool folder_exists(const FoldersState& folders, std::string_view folder_id) {
    // The snapshot is a temporary that lasts until the end of this expression, long enough for the
    // null test but not for keeping the pointer.
    return find_folder(folders.snapshot_folders(), folder_id) != nullptr;
}

fs::path item_files_base_dir(const FoldersState& folders, const LibraryItem& item) {
    auto content = resolved_content_dir();
    if (item.files_folder_id) {
        if (auto dir = folder_path_in(folders.snapshot_folders(), *item.files_folder_id, content))
            return *dir;
    }
    return content.value_or(fs::path());
}

std::uint64_t tree_size_bytes(const fs::path& path) {
    std::error_code failure;
    // This status follows links, so a path that is itself a link is measured by its target; only
    // links met inside the tree are skipped.
    auto status = fs::status(path, failure);
    if (failure) return 0;
    if (fs::is_regular_file(status)) {
        auto size = fs::file_size(path, failure);
        return failure ? 0 : size;
    }
    if (!fs::is_directory(status)) return 0;
    std::uint64_t total = 0;
    // Links are not followed, so a link loop cannot make the walk go round.
    fs::recursive_directory_iterator walk(path, fs::directory_options::skip_permission_denied, failure);
    // A failure to advance ends the walk and the total so far is answered, while an entry whose
    // size cannot be read is merely left out.
    for (; !failure && walk != fs::recursive_directory_iterator(); walk.increment(failure)) {
        std::error_code entry_failure;
        // is_regular_file looks through a link to its target, so a link to a file passes the first
        // test and needs the second to be skipped.
        if (!walk->is_regular_file(entry_failure) || walk->is_symlink(entry_failure)) continue;
        auto size = walk->file_size(entry_failure);
        if (entry_failure) continue;
        // Compares with the room left before adding, so the sum stops at UINT64_MAX instead of
        // wrapping: with 10 left, a size of 10 still fits and 11 gives the maximum.
        total = size > UINT64_MAX - total ? UINT64_MAX : total + size;
    }
    return total;
}

std::optional<FolderStray> find_folder_strays(const FoldersState& folders, const LibraryItem& item) {
    if (!item.file_name) return std::nullopt;
    // The whole job folder is measured, not just the media file: for "Clip/Clip.mp4" that is
    // everything in "Clip".
    auto job_folder = first_path_piece(*item.file_name);
    if (!job_folder) return std::nullopt;
    auto path = confined_join(item_files_base_dir(folders, item), *job_folder);
    if (!path) return std::nullopt;
    struct stat info;
    if (::stat(path->c_str(), &info) != 0) return std::nullopt;
    return FolderStray{item.id, item.title, tree_size_bytes(*path), is_busy(item.status)};
}

std::vector<FolderStray> list_folder_strays(const FoldersState& folders,
                                            const std::vector<LibraryItem>& items,
                                            std::string_view folder_id) {
    std::vector<FolderStray> strays;
    for (const auto& item : items) {
        if (item.folder_id != folder_id) continue;
        // An absent files_folder_id never equals an id, so an item listed here with its files in
        // the content folder goes on to the stray check.
        if (item.files_folder_id == folder_id) continue;
        if (auto stray = find_folder_strays(folders, item)) strays.push_back(std::move(*stray));
    }
    return strays;
}

}  // namespace qv::library

namespace qv {

FoldersState::FoldersState() : FoldersState(settings::in_content_dir()) {}

// Takes the location as a parameter, so the same list can be kept elsewhere; the default
// constructor passes the content folder.
FoldersState::FoldersState(records::StoreLocation where)
    : m_folders("folders.json", "folders", std::move(where)) {}

void FoldersState::reload_folders() {
    m_folders.reload(library::read_folder);
}

}  // namespace qv

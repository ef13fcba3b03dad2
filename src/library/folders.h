#pragma once
// Library folders: the Folder record, the managed state that holds them ("folders.json" in the content
// folder), the change event, and the rules that turn a folder id into a directory. Every part that
// looks for an item's files asks item_files_base_dir.
//
//     auto locked = folders.lock_folders();
//     locked.list().push_back(folder);
//     if (auto saved = locked.save(); !saved) return saved;    // "Erro ao salvar folders: …"
//     auto copy = locked.list();
//     locked.unlock();
//     emit_folders_changed(copy);                              // only after a successful save
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "library/item.h"
#include "library/stored_list.h"
#include "records/records.h"
#include "records/store_file.h"

namespace qv::library {

struct Folder {
    std::string id;  // "fld-" and microseconds since the epoch at creation
    std::string name;
    std::string color;
    std::string fill = "solid";
    std::string icon;
    std::string icon_color = "neutral";
    std::optional<std::string>
        custom_path;  // the folder's directory; none: "folders/<id>" of the content folder
    std::string created_at;
    double sort_order = 0;  // the interface's order; the core never sorts by it

    bool operator==(const Folder&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using F = Folder;
        return records::record<F>("Folder",                              //
                                  field("id", &F::id).required(),        //
                                  field("name", &F::name).required(),    //
                                  field("color", &F::color).required(),  //
                                  field("fill", &F::fill),               //
                                  field("icon", &F::icon).required(),    //
                                  field("iconColor", &F::icon_color),    //
                                  field("customPath", &F::custom_path),  //
                                  field("createdAt", &F::created_at).required(),
                                  field("sortOrder", &F::sort_order))
            .objects_only();
    }
};

Result<Folder> read_folder(const Json& element);

// An item's listing in a folder whose files lie elsewhere.
struct FolderStray {
    std::string id;
    std::string title;
    std::uint64_t size_bytes = 0;
    bool busy = false;  // queued, processing or moving

    static constexpr auto json_record() {
        using records::field;
        return records::record<FolderStray>(
            "FolderStray", field("id", &FolderStray::id), field("title", &FolderStray::title),
            field("sizeBytes", &FolderStray::size_bytes), field("busy", &FolderStray::busy));
    }
};

}  // namespace qv::library

namespace qv {

class FoldersState {
  public:
    // "folders.json" in the content folder in force; the list starts empty until reload_folders().
    FoldersState();
    explicit FoldersState(records::StoreLocation where);

    library::LockedList<library::Folder> lock_folders() { return m_folders.lock(); }
    std::vector<library::Folder> snapshot_folders() const { return m_folders.snapshot(); }
    // Replaces the list with "folders.json" as it is now; the caller announces it.
    void reload_folders();
    bool folders_store_damaged() const { return m_folders.damaged(); }

    // Serialises what decides which folder an item belongs to (moving or copying items into a folder,
    // deleting a folder), so no item can join a folder while it goes.
    [[nodiscard]] std::unique_lock<std::mutex> lock_membership() const {
        return std::unique_lock(m_membership);
    }

  private:
    library::StoredList<library::Folder> m_folders;
    mutable std::mutex m_membership;
};

}  // namespace qv

namespace qv::library {

// "folders://changed" with the list, compact; a delivery failure is dropped.
void emit_folders_changed(const std::vector<Folder>& folders);

// "folders/<id>" in the content folder; the content folder's error otherwise.
Result<std::filesystem::path> default_folder_dir(std::string_view folder_id);

// The folder's trimmed customPath when it is not blank, else default_folder_dir (also for an unknown
// id that is a plain name); none when the content folder cannot be resolved or the id is no plain name.
std::optional<std::filesystem::path> folder_path(const FoldersState& folders, std::string_view folder_id);

// The folder with this id in the list, or none.
const Folder* find_folder(const std::vector<Folder>& folders, std::string_view folder_id);
// Whether a folder with this id is stored.
bool folder_exists(const FoldersState& folders, std::string_view folder_id);

// Where the item's job folder lies: its filesFolderId folder's directory, else the content folder
// (an empty path when that cannot be resolved).
std::filesystem::path item_files_base_dir(const FoldersState& folders, const LibraryItem& item);

// The same rules over a copy of the folder list and a content folder resolved once, for callers that
// walk many items.
std::optional<std::filesystem::path> folder_path_in(const std::vector<Folder>& folders,
                                                    std::string_view folder_id,
                                                    const std::optional<std::filesystem::path>& content_dir);
std::filesystem::path item_files_base_dir_in(const std::vector<Folder>& folders, const LibraryItem& item,
                                             const std::filesystem::path& content_dir);
// The item's media file below its base; none without a fileName or when the name would leave the base.
std::optional<std::filesystem::path> item_media_path_in(const std::vector<Folder>& folders,
                                                        const LibraryItem& item,
                                                        const std::filesystem::path& content_dir);

std::optional<std::filesystem::path> item_media_path_in(const std::vector<Folder>& folders,
                                                        const ItemMedia& media,
                                                        const std::filesystem::path& content_dir);

// The stray entry of an item listed in a folder: none without a fileName or when its job folder (below
// the item's files base) does not exist.
std::optional<FolderStray> find_folder_strays(const FoldersState& folders, const LibraryItem& item);

// The items listed in `folder_id` whose files are not in that folder's own directory, in library order.
std::vector<FolderStray> list_folder_strays(const FoldersState& folders,
                                            const std::vector<LibraryItem>& items,
                                            std::string_view folder_id);

// Total bytes of the regular files at or below `path`, links not followed; 0 for what cannot be read.
std::uint64_t tree_size_bytes(const std::filesystem::path& path);

}  // namespace qv::library

#include "library/reconcile.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <system_error>

#include "base/utf8.h"
#include "library/folder_move.h"
#include "library/item_paths.h"
#include "library/naming.h"
#include "library/operations.h"
#include "media/probe.h"
#include "settings/paths.h"
#include "tools/dependencies.h"

namespace qv::library {

namespace {

namespace fs = std::filesystem;

// Any kind of entry, links followed.
bool entry_exists(const fs::path& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

bool is_directory_followed(const fs::path& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_regular_followed(const fs::path& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<media::FfmpegTool> tools_ffmpeg() {
    auto folder = tools::tools_dir();
    if (!folder) return std::nullopt;
    return media::FfmpegTool::in_tools_folder(*folder);
}

// A move cut off by a crash: its item still names the files it had before the move was committed.
void settle_interrupted_moves(const std::vector<Folder>& folders, const fs::path& content_dir,
                              std::vector<LibraryItem>& items) {
    for (auto& item : items) {
        if (item.status != ItemStatus::Moving) continue;
        auto media = item_media_path_in(folders, item, content_dir);
        item.status = media && entry_exists(*media) ? ItemStatus::Complete : ItemStatus::Error;
    }
}

// The item's creation time from the folder entry itself (a link's own time); now when unreadable.
std::string folder_date(const fs::path& entry) {
    struct stat info;
    if (::lstat(entry.c_str(), &info) == 0) {
        if (auto text = rfc3339_text(info.st_mtim)) return *text;
    }
    return now_rfc3339();
}

std::optional<std::string> find_thumbnail(const fs::path& folder, const std::string& stem) {
    for (const char* extension : {"jpg", "jpeg", "png", "webp"}) {
        std::string name = stem + "." + extension;
        if (entry_exists(folder / name)) return name;
    }
    return std::nullopt;
}

// " (n)" at the end of the name, n one or more ASCII digits: the name without it.
std::optional<std::string> without_number_suffix(std::string_view name) {
    if (!name.ends_with(')')) return std::nullopt;
    auto open = name.rfind(" (");
    if (open == std::string_view::npos) return std::nullopt;
    auto digits = name.substr(open + 2, name.size() - open - 3);
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::string(name.substr(0, open));
}

}  // namespace

void reload_library(LibraryState& library) {
    library.reload_items();
}

namespace {

// Items of a folder that no longer exists come back to the library's root: the listing always, and the
// files too when they lie in that folder's default directory (where a custom directory was is unknown).
// Answers whether anything changed.
bool return_items_of_missing_folders(const std::vector<Folder>& folders, const fs::path& content_dir,
                                     std::vector<LibraryItem>& items) {
    bool changed = false;
    for (auto& item : items) {
        if (item.folder_id && !find_folder(folders, *item.folder_id)) {
            item.folder_id.reset();
            changed = true;
        }
        if (!item.files_folder_id || find_folder(folders, *item.files_folder_id)) continue;
        auto job_folder = item.file_name ? first_path_piece(*item.file_name) : std::nullopt;
        auto base = folder_path_in(folders, *item.files_folder_id, content_dir);
        if (!job_folder || !confined_relative_path(*job_folder) || !base) continue;
        if (!entry_exists(*base / *job_folder)) {
            if (!entry_exists(content_dir / *job_folder)) continue;
        } else {
            auto free_name = find_free_folder_name(content_dir, *job_folder);
            if (!free_name || rename_no_replace(*base / *job_folder, content_dir / *free_name)) continue;
            if (*free_name != *job_folder) {
                item.file_name = replace_first_path_component(*item.file_name, *free_name);
                if (item.thumbnail_file)
                    item.thumbnail_file = replace_first_path_component(*item.thumbnail_file, *free_name);
            }
        }
        item.files_folder_id.reset();
        changed = true;
    }
    return changed;
}

// A live clip is the one download without an address: its job cannot be run again from the queue,
// so one cut off by an exit fails like a clip whose cut failed.
bool is_live_clip(const LibraryItem& item) {
    return item.type == ItemType::Download && !item.source_url;
}

// The clip's own folder below the content folder; none for a name that could point anywhere else.
std::optional<fs::path> clip_folder(const fs::path& content_dir, const LibraryItem& item) {
    if (!item.file_name || item.files_folder_id) return std::nullopt;
    auto folder = first_path_piece(*item.file_name);
    if (!folder || !confined_relative_path(*folder)) return std::nullopt;
    return content_dir / *folder;
}

}  // namespace

bool item_file_still_exists(const std::vector<Folder>& folders, const fs::path& content_dir,
                            const LibraryItem& item) {
    if (item.status != ItemStatus::Complete) return true;
    if (!item.file_name) return false;
    // A name that would leave its base is never looked up: to the library its file is not there.
    auto inside = confined_relative_path(*item.file_name);
    if (!inside) return false;
    if (item.files_folder_id) {
        auto dir = folder_path_in(folders, *item.files_folder_id, content_dir);
        if (!dir || !is_directory_followed(*dir)) return true;  // an offline drive keeps its items
        if (entry_exists(*dir / *inside)) return true;
    }
    return entry_exists(content_dir / *inside);
}

Result<void> reconcile_library(ManagedStates& states, ReconcileMoment moment) {
    const fs::path content_dir = TRY(settings::resolve_content_dir());
    auto& library = states.get<LibraryState>();
    // Taken before the item lock, so the walk below holds only that one.
    const auto folders = states.get<FoldersState>().snapshot_folders();
    // A folder list that could not be read says nothing about which folders are gone.
    const bool folders_known = !states.get<FoldersState>().folders_store_damaged();
    std::vector<fs::path> leftover_clip_folders;  // removed once the list is saved and unlocked
    {
        auto locked = library.lock_items();
        auto& items = locked.list();
        const std::size_t before = items.size();
        bool settled_moves = false;
        if (moment == ReconcileMoment::AtStart) {
            settled_moves = std::any_of(items.begin(), items.end(), [](const LibraryItem& item) {
                return item.status == ItemStatus::Moving;
            });
            settle_interrupted_moves(folders, content_dir, items);
            if (folders_known && is_directory_followed(content_dir))
                settled_moves = return_items_of_missing_folders(folders, content_dir, items) || settled_moves;
        }
        if (is_directory_followed(content_dir)) {
            std::erase_if(items, [&](const LibraryItem& item) {
                return !item_file_still_exists(folders, content_dir, item);
            });
        }
        bool any_queued = false;
        bool failed_clips = false;
        for (auto& item : items) {
            if (item.status == ItemStatus::Processing) {
                if (is_live_clip(item)) {
                    // After a content change the clip's job may still be running: it is left to finish.
                    if (moment == ReconcileMoment::AtStart) {
                        item.status = ItemStatus::Error;
                        failed_clips = true;
                        if (auto folder = clip_folder(content_dir, item))
                            leftover_clip_folders.push_back(*folder);
                    }
                } else if (item.type == ItemType::Download || item.type == ItemType::Edit)
                    item.status = ItemStatus::Queued;
                else if (item.type == ItemType::Upload)
                    item.status = ItemStatus::Cancelled;
            }
            if (item.status == ItemStatus::Queued) any_queued = true;
        }
        if (items.size() != before || any_queued || settled_moves || failed_clips) TRY(locked.save());
    }
    for (const auto& folder : leftover_clip_folders) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    announce_library(library);
    library.wake.notify();
    return {};
}

std::optional<std::string> find_job_video_stem(const fs::path& folder, std::string_view name) {
    std::optional<std::string> candidate(name);
    while (candidate) {
        if (is_regular_followed(folder / (*candidate + ".mp4"))) return candidate;
        candidate = without_number_suffix(*candidate);
    }
    return std::nullopt;
}

void scan_job_folders(const fs::path& dir, const std::optional<std::string>& folder_id,
                      const std::set<std::string>& known, std::vector<LibraryItem>& found,
                      const DurationProbe& probe_duration) {
    std::error_code failure;
    fs::directory_iterator listing(dir, failure);
    if (failure) return;
    for (; listing != fs::directory_iterator(); listing.increment(failure)) {
        if (failure) return;
        const fs::path path = listing->path();
        const std::string name = path.filename().string();
        if (name.starts_with(".") || !is_valid_utf8(name) || known.count(name) != 0) continue;
        if (!is_directory_followed(path)) continue;
        LibraryItem item;
        std::string stem;
        if (auto video = find_job_video_stem(path, name)) {
            stem = *video;
            item.type = ItemType::Upload;
            item.file_name = name + "/" + stem + ".mp4";
        } else if (entry_exists(path / "live" / "playlist.m3u8")) {
            stem = name;
            item.type = ItemType::Recording;
            item.file_name = name + "/live/playlist.m3u8";
        } else {
            continue;
        }
        item.id = new_item_id();
        item.title = name;
        item.status = ItemStatus::Complete;
        item.date = folder_date(path);
        if (auto thumbnail = find_thumbnail(path, stem)) item.thumbnail_file = name + "/" + *thumbnail;
        if (probe_duration) item.duration_seconds = probe_duration(dir / *item.file_name);
        item.folder_id = folder_id;
        item.files_folder_id = folder_id;
        found.push_back(std::move(item));
    }
}

void adopt_orphan_job_folders(ManagedStates& states) {
    auto content = settings::resolve_content_dir();
    if (!content || !entry_exists(*content)) return;
    auto& library = states.get<LibraryState>();
    std::set<std::string> known;
    {
        auto locked = library.lock_items();
        for (const auto& item : locked.list())
            if (item.file_name)
                if (auto job_folder = first_path_piece(*item.file_name)) known.insert(*job_folder);
    }
    DurationProbe probe;
    if (auto ffmpeg = tools_ffmpeg())
        probe = [ffmpeg = *ffmpeg](const fs::path& media) {
            return media::probe_duration_seconds(ffmpeg, media);
        };

    std::vector<LibraryItem> found;
    scan_job_folders(*content, std::nullopt, known, found, probe);
    for (const auto& folder : states.get<FoldersState>().snapshot_folders()) {
        auto dir = folder_path_in({folder}, folder.id, *content);
        if (!dir || !entry_exists(*dir)) continue;
        std::error_code failure;
        if (fs::equivalent(*dir, *content, failure)) continue;
        scan_job_folders(*dir, folder.id, known, found, probe);
    }
    if (found.empty()) return;
    {
        auto locked = library.lock_items();
        auto& items = locked.list();
        std::set<std::string> adopted;
        for (auto& item : found) {
            adopted.insert(item.id);
            insert_library_item(items, std::move(item));
        }
        // Adopted items that could not be saved are dropped again; the next start finds them anew.
        if (!locked.save())
            std::erase_if(items, [&](const LibraryItem& item) { return adopted.contains(item.id); });
    }
    announce_library(library);
}

void backfill_item_dimensions(ManagedStates& states) {
    auto content = settings::resolve_content_dir();
    const fs::path content_dir = content ? *content : fs::path();
    const auto folders = states.get<FoldersState>().snapshot_folders();
    auto& library = states.get<LibraryState>();
    std::vector<std::pair<std::string, fs::path>> wanted;
    {
        auto locked = library.lock_items();
        for (const auto& item : locked.list()) {
            if (item.status != ItemStatus::Complete || item.width || item.height) continue;
            if (auto media = item_media_path_in(folders, item, content_dir))
                wanted.emplace_back(item.id, *media);
        }
    }
    if (wanted.empty()) return;
    auto ffmpeg = tools_ffmpeg();
    if (!ffmpeg) return;
    // Probed sizes are written in batches, one save and one announcement per window, so a library of many
    // unsized items is not rewritten once per item.
    std::map<std::string, media::VideoSize> probed;
    auto window_start = std::chrono::steady_clock::now();
    auto flush = [&] {
        if (probed.empty()) return;
        auto updated = update_library_items(library, [&](LibraryItem& item) {
            auto found = probed.find(item.id);
            if (found == probed.end()) return false;
            item.width = found->second.width;
            item.height = found->second.height;
            probed.erase(found);  // the first item with the id, as a single update would
            return true;
        });
        probed.clear();
        if (updated && *updated == 0) announce_library(library);
        window_start = std::chrono::steady_clock::now();
    };
    for (const auto& [id, media] : wanted) {
        if (!entry_exists(media)) continue;
        auto size = media::probe_video_size(*ffmpeg, media);
        if (!size) continue;
        probed.insert_or_assign(id, *size);
        if (std::chrono::steady_clock::now() - window_start >= kBackfillSaveWindow) flush();
    }
    flush();
}

}  // namespace qv::library

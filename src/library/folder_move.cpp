/*
 * Moves one library item's job folder into the directory of another folder, or into the content
 * directory when no folder is named, and records the new place. move_item_files drives the work:
 * it resolves both directories, picks a free name, tries a plain rename and falls back to a copy
 * when the two places lie on different file systems. The stored record changes only after the
 * files have arrived, and after a copy the source goes only once that record is saved. The item
 * list lock is held for each short update and not during the copying, so the Moving status marks
 * the item as busy meanwhile.
 */
#include "library/folder_move.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "library/item_paths.h"
#include "library/operations.h"
#include "settings/disk_space.h"
#include "settings/paths.h"

namespace qv::library {

namespace {

namespace fs = std::filesystem;

const char* const kWaitReason = "Aguarde o item terminar (download / gravação / render) antes de mover.";

// A function-local static is built on first use, so the order in which translation units
// initialise does not matter.
std::mutex& observer_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(const fs::path&)>& copy_observer() {
    static std::function<void(const fs::path&)> observer;
    return observer;
}

// Takes a copy of the observer under the lock and calls it after the lock is released. An observer
// that calls set_copy_observer would otherwise deadlock, since std::mutex is not recursive.
void notify_copied(const fs::path& written) {
    std::function<void(const fs::path&)> observer;
    {
        std::lock_guard lock(observer_mutex());
        observer = copy_observer();
    }
    if (observer) observer(written);
}

// Must run straight after the failing call, because a later system call may overwrite errno.
std::error_code last_error() {
    return std::error_code(errno, std::generic_category());
}

// Uses lstat, so a dangling symbolic link still counts as a taken name. Any lstat failure reads as
// absent.
bool entry_exists(const fs::path& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// Only finished states may move. Moving is not among them, so an item in the middle of a copy is
// refused a second move.
bool may_move(ItemStatus status) {
    return status == ItemStatus::Complete || status == ItemStatus::Error || status == ItemStatus::Cancelled;
}

// O_NOFOLLOW refuses a source that has become a link since the caller looked at it, and O_EXCL
// refuses to write over an existing target. The mask drops the file type bits from the mode and
// keeps the permission bits. A partly written target stays behind on failure; the caller clears
// it.
std::error_code copy_regular_file(const fs::path& source, const fs::path& target, mode_t mode) {
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return last_error();
    int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    if (out < 0) {
        // Saved before the close below, which could change errno.
        auto failure = last_error();
        ::close(in);
        return failure;
    }
    std::error_code failure;
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            failure = last_error();
            break;
        }
        if (got == 0) break;
        // A write may take fewer bytes than asked: with 65536 read and 40000 written, the next
        // pass writes the remaining 25536 from offset 40000.
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                failure = last_error();
                break;
            }
            done += put;
        }
        if (failure) break;
    }
    // Some file systems report a failed write only at close, so its result counts unless an
    // earlier error is already held.
    if (::close(out) != 0 && !failure) failure = last_error();
    ::close(in);
    return failure;
}

}  // namespace

void set_copy_observer(std::function<void(const fs::path& written)> observer) {
    std::lock_guard lock(observer_mutex());
    copy_observer() = std::move(observer);
}

// EXDEV is compared together with its category, since the same number could mean something else in
// another one.
bool is_cross_device_error(const std::error_code& failure) {
    return failure.value() == EXDEV &&
           (failure.category() == std::generic_category() || failure.category() == std::system_category());
}

std::error_code rename_no_replace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    // Only these two codes mean that the flag is unsupported. Others, such as EEXIST or EXDEV, go
    // back to the caller, which relies on EXDEV to choose the copy path.
    if (errno != EINVAL && errno != ENOSYS) return last_error();
    // A file system without the flag: look first, then rename.
    if (entry_exists(to)) return std::make_error_code(std::errc::file_exists);
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    return last_error();
}

// Copies a file, link or directory and calls itself for each directory entry. It stops at the
// first error and leaves what was already written for the caller to remove.
std::error_code copy_dir_recursive(const fs::path& source, const fs::path& target) {
    struct stat info;
    if (::lstat(source.c_str(), &info) != 0) return last_error();
    // Links are recreated with the same target text and not followed, so the copy cannot loop
    // through a link or pull in files from outside the tree.
    if (S_ISLNK(info.st_mode)) {
        std::error_code failure;
        fs::path pointed = fs::read_symlink(source, failure);
        if (failure) return failure;
        fs::create_symlink(pointed, target, failure);
        return failure;
    }
    if (S_ISREG(info.st_mode)) {
        auto failure = copy_regular_file(source, target, info.st_mode);
        if (!failure) notify_copied(target);
        return failure;
    }
    if (!S_ISDIR(info.st_mode)) return {};  // pipes, sockets and devices are not media
    std::error_code failure;
    fs::create_directories(target, failure);
    if (failure) return failure;
    fs::directory_iterator listing(source, failure);
    if (failure) return failure;
    for (; listing != fs::directory_iterator(); listing.increment(failure)) {
        if (failure) return failure;
        const fs::path entry = listing->path();
        if (auto copied = copy_dir_recursive(entry, target / entry.filename())) return copied;
    }
    // A failed increment can end the loop by turning the iterator into the end value, so the error
    // has to be returned here too.
    return failure;
}

void remove_tree(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// Copies into a hidden sibling first, for example ".Clip.qv-copy" for "Clip", then renames it. The
// sibling shares the target's parent, so the target name appears only with a complete tree behind
// it. The copy observer therefore sees paths inside the staging directory.
std::error_code copy_tree_into_place(const fs::path& source, const fs::path& target) {
    const fs::path staging = target.parent_path() / ("." + target.filename().string() + ".qv-copy");
    // Leftovers of an interrupted copy would make the exclusive file creation fail.
    remove_tree(staging);
    if (auto failure = copy_dir_recursive(source, staging)) {
        remove_tree(staging);
        return failure;
    }
    if (auto failure = rename_no_replace(staging, target)) {
        remove_tree(staging);
        return failure;
    }
    return {};
}

// Tries the bare name, then "Clip (2)" up to "Clip (999)", and answers nullopt when all are taken.
// The name is not reserved, so the later rename must still refuse an existing target.
std::optional<std::string> find_free_folder_name(const fs::path& directory, std::string_view name) {
    if (!entry_exists(directory / std::string(name))) return std::string(name);
    for (int n = 2; n <= 999; ++n) {
        std::string candidate = std::string(name) + " (" + std::to_string(n) + ")";
        if (!entry_exists(directory / candidate)) return candidate;
    }
    return std::nullopt;
}

// "Clip/video.mp4" with "Clip (2)" becomes "Clip (2)/video.mp4". A backslash also counts as the
// separator but is written back as a slash, and a path without a separator is replaced whole.
std::string replace_first_path_component(std::string_view rel, std::string_view first) {
    auto separator = rel.find_first_of("/\\");
    if (separator == std::string_view::npos) return std::string(first);
    return std::string(first) + "/" + std::string(rel.substr(separator + 1));
}

// Goes by files_folder_id, where the files really lie, which can differ from the folder_id the
// item is listed under.
Result<fs::path> current_item_dir(const std::vector<Folder>& folders, const LibraryItem& item) {
    if (!item.files_folder_id) return settings::resolve_content_dir();
    if (!find_folder(folders, *item.files_folder_id)) return error("Pasta atual do item não foi encontrada.");
    auto content = settings::resolve_content_dir();
    // An unavailable content directory is passed on as nullopt, and its error surfaces only when
    // the folder's path cannot be resolved without it.
    auto dir = folder_path_in(folders, *item.files_folder_id,
                              content ? std::optional<fs::path>(*content) : std::nullopt);
    if (!dir) return content.error();
    return *dir;
}

Result<fs::path> move_target_dir(const std::vector<Folder>& folders,
                                 const std::optional<std::string>& target_folder_id) {
    if (!target_folder_id) return settings::resolve_content_dir();
    if (!find_folder(folders, *target_folder_id)) return error("Pasta de destino não encontrada.");
    auto content = settings::resolve_content_dir();
    auto dir = folder_path_in(folders, *target_folder_id,
                              content ? std::optional<fs::path>(*content) : std::nullopt);
    if (!dir) return content.error();
    return *dir;
}

// The inner scope ends the lock before the announcement. A failed save returns early without
// announcing, and the new status then remains in memory.
Result<void> set_item_status(LibraryState& library, std::string_view item_id, ItemStatus status) {
    {
        auto locked = library.lock_items();
        for (auto& item : locked.list())
            if (item.id == item_id) item.status = status;
        TRY(locked.save());
    }
    announce_library(library);
    return {};
}

// Writes folder, status and file paths in a single save, so the stored record never mixes the old
// place with the new. Without `changes` only the listing folder and status are set, and
// files_folder_id stays as it was.
Result<MoveOutcome> commit_item_move(LibraryState& library, std::string_view item_id,
                                     const std::optional<std::string>& folder_id, ItemStatus status,
                                     const std::optional<ItemFileChanges>& changes) {
    {
        auto locked = library.lock_items();
        auto& items = locked.list();
        auto found = std::find_if(items.begin(), items.end(),
                                  [&](const LibraryItem& item) { return item.id == item_id; });
        if (found != items.end()) {
            found->folder_id = folder_id;
            found->status = status;
            if (changes) {
                found->files_folder_id = changes->files_folder_id;
                if (changes->file_name) found->file_name = changes->file_name;
                if (changes->thumbnail_file) found->thumbnail_file = changes->thumbnail_file;
            }
        }
        TRY(locked.save());
    }
    announce_library(library);
    return MoveOutcome{true, std::nullopt};
}

// A refusal the user can act on comes back as MoveOutcome false with a reason, while a failure
// comes back as an error.
Result<MoveOutcome> move_item_files(LibraryState& library, const FoldersState& folders,
                                    std::string_view item_id,
                                    const std::optional<std::string>& target_folder_id) {
    // Both directories are resolved against this one snapshot, so a folder edit during the move
    // cannot mix two states.
    const auto folder_list = folders.snapshot_folders();
    auto found = find_library_item(library, item_id);
    if (!found) return error("Item não encontrado.");
    LibraryItem item = std::move(*found);
    const fs::path current_dir = TRY(current_item_dir(folder_list, item));

    if (!may_move(item.status)) return MoveOutcome{false, std::string(kWaitReason)};
    // Both ids must match: an item already listed in the target folder whose files lie elsewhere
    // still goes on, so its files can follow.
    if (item.folder_id == target_folder_id && item.files_folder_id == target_folder_id)
        return MoveOutcome{false, std::string("O item já está nessa pasta.")};

    const fs::path target_dir = TRY(move_target_dir(folder_list, target_folder_id));
    {
        std::error_code failure;
        fs::create_directories(target_dir, failure);
        if (failure) return error("Não foi possível criar a pasta de destino: " + failure.message());
    }

    const auto job_folder = item.file_name ? first_path_piece(*item.file_name) : std::nullopt;
    // A name that would climb out of its base never names files to move.
    if (job_folder && !confined_relative_path(*job_folder)) return error("Caminho do item inesperado.");
    // With no files on disk there is nothing to carry, so only the listing changes.
    if (!job_folder || !entry_exists(current_dir / *job_folder))
        return commit_item_move(library, item_id, target_folder_id, item.status, std::nullopt);

    const auto new_name = find_free_folder_name(target_dir, *job_folder);
    if (!new_name)
        return MoveOutcome{
            false, std::string("Não foi possível achar um nome livre para a pasta do item no destino.")};

    const fs::path source = current_dir / *job_folder;
    const fs::path destination = target_dir / *new_name;
    ItemFileChanges changes{target_folder_id, std::nullopt, std::nullopt};
    // The thumbnail path gets the same new first component as the file name, since the whole job
    // folder is renamed.
    if (*new_name != *job_folder) {
        changes.file_name = replace_first_path_component(*item.file_name, *new_name);
        if (item.thumbnail_file)
            changes.thumbnail_file = replace_first_path_component(*item.thumbnail_file, *new_name);
    }

    auto renamed = rename_no_replace(source, destination);
    if (!renamed) return commit_item_move(library, item_id, target_folder_id, item.status, changes);
    if (!is_cross_device_error(renamed)) return error("Falha ao mover arquivos: " + renamed.message());

    // Another file system: copy, save the new place, and only then let the source go.
    const fs::path space_on = destination.has_parent_path() ? destination.parent_path() : destination;
    // Checked before the item is marked, so a lack of space leaves its status untouched.
    TRY(settings::require_free_space(space_on, tree_size_bytes(source)));
    if (auto marked = set_item_status(library, item_id, ItemStatus::Moving); !marked) {
        // The mark that did not reach the file must not hold the item in memory either.
        (void)set_item_status(library, item_id, item.status);
        return marked.error();
    }
    // The staging tree is already removed on failure, so only the earlier status has to be put
    // back.
    if (auto copied = copy_tree_into_place(source, destination)) {
        (void)set_item_status(library, item_id, item.status);
        return error("Falha ao copiar arquivos cross-device: " + copied.message());
    }
    // item.status is the local copy taken before the mark, so this save also ends the Moving
    // state.
    auto committed = commit_item_move(library, item_id, target_folder_id, item.status, changes);
    // A commit that did not reach the file keeps the source: the stored record still names it.
    if (committed) remove_tree(source);
    return committed;
}

}  // namespace qv::library

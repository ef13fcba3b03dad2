/*
 * Tidies stored files at start-up: it narrows the permissions of secret stores, checks the content
 * folder override, and deletes leftover edit files and region videos that are no longer named.
 * setup_app drives the order. The override is settled before the folders and the library are used,
 * and leftover edit files are listed early but deleted only once the library is loaded, because
 * its waiting edits decide which of them stay. Region videos are judged differently, by searching
 * the raw text of the stores for their file names.
 */
#include "app/startup_cleanup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "activity/activity_state.h"
#include "auth/session_store.h"
#include "base/utf8.h"
#include "desktop/media_server.h"
#include "downloads/credentials.h"
#include "editor/staging.h"
#include "library/folder_checks.h"
#include "records/store_file.h"
#include "region_videos/folder.h"
#include "settings/app_config.h"
#include "settings/paths.h"
#include "zernio/key_store.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

// The limit is inclusive: an unnamed video modified 86,399 seconds ago stays, one modified 86,400
// seconds ago goes.
constexpr std::chrono::seconds kRegionVideoAge{86'400};

// A missing file, something other than a regular file, a failed read and invalid UTF-8 all give
// nullopt, while an empty file gives an empty string.
std::optional<std::string> read_utf8_file(const fs::path& path) {
    std::error_code failure;
    if (!fs::is_regular_file(path, failure)) return std::nullopt;
    auto file = records::read_whole_file(path);
    if (file.failure != 0 || !is_valid_utf8(file.text)) return std::nullopt;
    return std::move(file.text);
}

// Every store's text, so that a region video named anywhere in them is kept.
std::string region_video_reference_text() {
    std::string text;
    std::error_code failure;
    if (auto root = settings::resolve_data_root()) {
        // Not recursive: JSON files in subfolders of the data root are not read.
        for (fs::directory_iterator it(*root, failure), end; !failure && it != end; it.increment(failure)) {
            if (it->path().extension() != ".json") continue;
            if (auto store = read_utf8_file(it->path())) text += *store;
        }
    }
    // The content folder can lie outside the data root, so its library is read separately. Should
    // the two be the same folder, the text is merely added twice, which does not change a search.
    if (auto content = settings::resolve_content_dir()) {
        if (auto library = read_utf8_file(*content / "library.json")) text += *library;
    }
    return text;
}

}  // namespace

std::vector<fs::path> secret_store_paths() {
    std::vector<fs::path> files;
    // A path that cannot be resolved is left out, so the list can be shorter than the calls below
    // suggest.
    auto add = [&files](Result<fs::path> path) {
        if (path) files.push_back(std::move(path).value());
    };
    add(auth::session_path());
    add(downloads::auth_json_path());
    add(downloads::cookies_path());
    add(zernio::zernio_file_path());
    if (auto root = settings::resolve_data_root()) files.push_back(*root / "activity.json");
    return files;
}

// The check and the change both go through one descriptor, so they concern the same file even if
// the name is replaced in between. O_NONBLOCK keeps a FIFO under that name from stalling start-up.
void repair_secret_permissions(const std::vector<fs::path>& files) {
    for (const auto& file : files) {
        // O_NOFOLLOW: the mode is changed on this very file, never on a link's target.
        int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat info {};
        // For example 0644 & 077 is 044, so the file becomes 0600; 0600 and 0400 both give 0 and
        // are left as they are.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0) ::fchmod(fd, 0600);
        ::close(fd);
    }
}

bool check_content_override() {
    const settings::AppConfig config = settings::load_app_config();
    if (!config.content_dir_override) return false;
    const std::string stored = *config.content_dir_override;
    // The shortened form is saved before the folder is checked, and it is this form that is tested
    // below.
    const std::string candidate = library::strip_verbatim_prefix(stored).string();
    const bool changed = candidate != stored;
    if (changed)
        (void)settings::update_app_config(
            [&](settings::AppConfig& c) { c.content_dir_override = candidate; });
    std::error_code failure;
    if (fs::is_directory(candidate, failure)) {
        desktop::allow_media_folder(candidate);
        return changed;
    }
    (void)settings::update_app_config([](settings::AppConfig& c) { c.content_dir_override.reset(); });
    // Dropping the override counts as a change even when its text had no prefix, so setup_app
    // reads the folders and the library again.
    return true;
}

// A folder that is missing or cannot be opened gives an empty list, since the failed iterator ends
// the loop at once.
std::vector<fs::path> folder_files(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code failure;
    for (fs::directory_iterator it(folder, failure), end; !failure && it != end; it.increment(failure)) {
        // Kept apart from `failure`, so an entry that cannot be examined is skipped without ending
        // the walk.
        std::error_code ignored;
        if (fs::is_regular_file(it->path(), ignored)) files.push_back(it->path());
    }
    return files;
}

void remove_files_except(const std::vector<fs::path>& files, const std::set<fs::path>& keep) {
    for (const auto& file : files) {
        std::error_code ignored;
        // `keep` must already hold weakly canonical paths, because only the file's side is
        // converted here. An empty set skips that work.
        if (!keep.empty() && keep.count(fs::weakly_canonical(file, ignored)) != 0) continue;
        fs::remove(file, ignored);
    }
}

void empty_folder_files(const fs::path& folder, const std::set<fs::path>& keep) {
    remove_files_except(folder_files(folder), keep);
}

// Reads the caller's list directly, so the library lock must be held during the call, as
// settle_library_at_start does.
std::set<fs::path> files_of_waiting_edits(const std::vector<library::LibraryItem>& items,
                                          const fs::path& content) {
    return editor::files_named_by_waiting_edits(items, content);
}

void remove_unreferenced_region_videos(std::chrono::system_clock::time_point now) {
    auto videos = region_videos::region_videos_dir();
    if (!videos) return;
    const fs::path folder = *videos;
    std::error_code failure;
    fs::directory_iterator listing(folder, failure);
    // Checked before the stores are read, so a missing folder costs no further work.
    if (failure) return;
    const std::string references = region_video_reference_text();
    if (references.empty()) return;  // a first start names nothing: keep everything
    for (fs::directory_iterator end; listing != end; listing.increment(failure)) {
        if (failure) return;
        const fs::path path = listing->path();
        std::error_code ignored;
        if (!fs::is_regular_file(path, ignored)) continue;
        const std::string name = path.filename().string();
        // The name counts as used wherever it occurs in the text, even inside a longer one:
        // "a.mp4" is kept by a mention of "aa.mp4". A name that is not UTF-8 could never match the
        // UTF-8 texts, so it is kept too.
        if (!is_valid_utf8(name) || references.find(name) != std::string::npos) continue;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) continue;
        const auto modified = std::chrono::system_clock::time_point(
            std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec));
        // A modification time in the future gives a negative age, which keeps the file.
        if (now - modified >= kRegionVideoAge) fs::remove(path, ignored);
    }
}

}  // namespace qv

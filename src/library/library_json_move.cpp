#include "library/library_json_move.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "records/atomic_file.h"
#include "records/store_file.h"
#include "settings/paths.h"

namespace qv::library {

void move_library_json_from_data_root() {
    namespace fs = std::filesystem;
    auto root = settings::resolve_data_root();
    if (!root) return;
    const fs::path old_file = *root / "library.json";
    struct stat info;
    if (::lstat(old_file.c_str(), &info) != 0) return;
    auto content = settings::default_content_dir();
    if (!content) return;
    const fs::path new_file = *content / "library.json";
    if (::lstat(new_file.c_str(), &info) == 0) return;  // the content folder's copy wins; the old one stays
    if (!settings::create_folder(*content)) return;
    if (::rename(old_file.c_str(), new_file.c_str()) == 0) return;
    // Across file systems: the copy is written whole or not at all, so the loader never meets half a
    // file, and the old file goes only once the new one is in place.
    auto old_store = records::StoreFile("library.json", "library", records::StoreLocation::fixed(*root));
    auto text = old_store.read_text();
    if (text.state != records::LoadState::Read) return;
    if (records::write_file_atomic(new_file, std::move(text.value))) ::unlink(old_file.c_str());
}

}  // namespace qv::library

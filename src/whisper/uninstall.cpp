/*
 * Deletes the whisper and align folders one after the other, with retries for files that are
 * read-only or briefly in use. The tools folder, the waiting and the status report all come from
 * the given setup. A folder that will not go ends the run before the status is sent.
 */
#include "whisper/uninstall.h"

#include <string>
#include <system_error>

#include "whisper/layout.h"

namespace qv::whisper {

namespace fs = std::filesystem;

namespace {

// A failed attempt may already have deleted part of the tree, and the next goes on with what is
// left. The fifth failure waits too, so giving up takes at least 1.8 s of sleep.
Result<void> remove_with_retries(const WhisperSetup& setup, const fs::path& folder) {
    std::string cause;
    for (int attempt = 0; attempt < kUninstallAttempts; ++attempt) {
        std::error_code failed;
        fs::remove_all(folder, failed);
        if (!failed) return {};
        cause = failed.message();
        make_tree_writable(folder);
        setup.sleep(std::chrono::milliseconds(120 * (attempt + 1)));
    }
    return error("Erro ao desinstalar a transcrição: " + cause);
}

}  // namespace

void make_tree_writable(const fs::path& folder) {
    constexpr auto kWriteBits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    std::error_code failed;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, failed),
         end;
         !failed && it != end; it.increment(failed)) {
        std::error_code ignored;
        // Looks at the link itself: changing permissions through a link would reach a file outside
        // the tree.
        const auto status = fs::symlink_status(it->path(), ignored);
        if (ignored || fs::is_directory(status) || fs::is_symlink(status)) continue;
        if ((status.permissions() & kWriteBits) == fs::perms::none)
            fs::permissions(it->path(), kWriteBits, fs::perm_options::add, ignored);
    }
}

Result<void> uninstall_whisper(const WhisperSetup& setup) {
    const fs::path tools = TRY(setup.tools_dir());
    for (const fs::path& folder : {whisper_dir(tools), align_dir(tools)}) {
        std::error_code failed;
        // symlink_status also finds a dangling link in the folder's place, which a plain exists
        // would take for missing.
        if (!fs::exists(fs::symlink_status(folder, failed))) continue;
        TRY(remove_with_retries(setup, folder));
    }
    setup.on_status();
    return {};
}

}  // namespace qv::whisper

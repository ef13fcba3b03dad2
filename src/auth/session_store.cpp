/*
 * Loads, saves and removes the session record, with the file as the only state. The loader folds
 * each failure into an empty record, so callers test the token and not an error. Loading, saving
 * and removing do not take the mutex themselves: a sequence that changes the file takes it first
 * and holds it to the end.
 */
#include "auth/session_store.h"

#include <unistd.h>

#include "base/utf8.h"
#include "records/atomic_file.h"
#include "records/store_file.h"
#include "settings/paths.h"

namespace qv::auth {

namespace {

constexpr const char* kSessionFileName = "session.json";

}  // namespace

Result<std::filesystem::path> session_path() {
    auto root = TRY(settings::resolve_data_root());
    return root / kSessionFileName;
}

SessionFile load_session_file() {
    auto path = session_path();
    if (!path) return {};
    auto file = records::read_whole_file(*path);
    if (file.failure != 0) return {};
    auto session = records::read_json_text<SessionFile>(file.text);
    if (!session) return {};
    return std::move(session).value();
}

Result<void> save_session_file(const SessionFile& session) {
    auto root = TRY(settings::ensure_data_root());
    auto written =
        records::write_private_file_atomic(root / kSessionFileName, records::write_pretty(session));
    if (!written) return error("Erro ao salvar sessão: " + written.error_text());
    return {};
}

void remove_session_file() {
    if (auto path = session_path()) ::unlink(path->c_str());
}

std::unique_lock<std::mutex> lock_session_file() {
    // Not recursive: a caller holding the guard must not call forget_rejected_token(), which locks
    // it again.
    static std::mutex cycle;
    return std::unique_lock(cycle);
}

std::optional<std::string> session_access_token() {
    auto token = load_session_file().access_token;
    if (!token || trim_white_space(*token).empty()) return std::nullopt;
    return token;
}

bool forget_rejected_token(const std::string& token) {
    auto cycle = lock_session_file();
    // An absent token differs from any string, so an empty session also answers false.
    if (load_session_file().access_token != token) return false;
    remove_session_file();
    return true;
}

}  // namespace qv::auth

#pragma once
// The Zernio workspace key, kept only in "zernio.json" (mode 0600) in the data root. Nothing caches it:
// every reader opens the file again. The key itself never leaves the core; the interface only learns
// whether one is set.
#include <filesystem>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/result.h"

namespace qv::zernio {

inline constexpr const char* kZernioAuthChanged = "zernio-auth://changed";

Result<std::filesystem::path> zernio_file_path();

// The stored key as written, or nothing for any problem with the file.
std::optional<std::string> load_zernio_key();
// The key to send: trimmed, nothing when empty.
std::optional<std::string> zernio_api_key();
bool zernio_key_set();

// Writes {"api_key": key or null} through the private atomic writer, creating the data root first.
Result<void> save_zernio_key(const std::optional<std::string>& key);

// {"keySet": ...}
Json zernio_status();
// Emits "zernio-auth://changed" with the status read back from the file.
void emit_zernio_auth_changed();

// Leading and trailing Unicode white space removed.
std::string trim_white_space(std::string_view text);

}  // namespace qv::zernio

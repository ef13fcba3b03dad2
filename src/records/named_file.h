#pragma once
// Reading a file the user named, and the nesting limit of parsed JSON.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.h"

namespace qv::records {

// The deepest nesting of arrays and objects that parse_json accepts.
inline constexpr std::size_t kMaxJsonDepth = 128;

enum class Links { Follow, Refuse };

// A file the user named: a regular file only (never a device, pipe or folder, and the open never
// waits), of at most `max_bytes`. The error is the cause alone (the system's text, or "não é um arquivo
// comum"), for the caller's own wording.
Result<std::string> read_named_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                    Links links = Links::Follow);

}  // namespace qv::records

#pragma once
// Replacing a file in one step, so that a crash leaves the old content or the new one, never a part.
// The bytes go to "<name>.tmp" beside the file, are flushed to disk, and the temporary file is renamed
// over the file; the folder is flushed too, so the rename itself survives a power cut. The fixed
// temporary name means two writes of one file must never overlap: each store's owner serialises them
// (StoreFile::lock).
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qv::records {

// "<path>.tmp": the store's full file name with ".tmp" appended, in the same folder.
std::filesystem::path temporary_path_of(const std::filesystem::path& path);

// Ordinary stores: the temporary file is created or truncated with 0666 less the umask. On failure the
// error is the system's description of it and the file is unchanged.
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// Files with secrets or private data: a stale temporary file is deleted first, the new one is created
// exclusively with mode 0600 (never wider, whatever the umask) and removed on any failure.
Result<void> write_private_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// Files the user names (not stores): the bytes go to a temporary file of a fresh random name beside the
// path, created exclusively without following links (0666 less the umask), then renamed over the path,
// so neither a link at the path nor a file of the user's that happens to end in ".tmp" is written
// through. Missing folders are not created.
Result<void> replace_file_atomic(const std::filesystem::path& path, std::string bytes);

}  // namespace qv::records

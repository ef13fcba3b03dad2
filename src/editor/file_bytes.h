#pragma once
// Writing the pictures and files that the interface hands an edit.
#include <filesystem>
#include <string_view>

namespace qv::editor {

// Writes `bytes` to `path` in one piece (0666 less the umask). `exclusive` refuses a path that exists
// already, link or not. Answers 0 or the errno of the first failure.
int write_file_bytes(const std::filesystem::path& path, std::string_view bytes, bool exclusive);

}  // namespace qv::editor

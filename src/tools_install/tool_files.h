#pragma once
// Putting a new tool file in place of the installed one without ever leaving the user with none: the
// installed file is moved to a numbered backup first (a running program keeps running from it), and
// the backups are deleted later. Blocking file work: run it on the worker pool.
//
//     TRY(replace_tool_file(unpacked / "bin/ffmpeg", tools / "ffmpeg"));  // old one -> ffmpeg.old0
//     remove_old_binaries(tools);                                         // ffmpeg.old0 goes
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace qv::tools_install {

// Sets the permission bits of a regular file to 0755 through a descriptor opened without following
// links, so a link never passes the change on to its target. "Erro ao tornar executável: {}".
Result<void> make_executable(const std::filesystem::path& file);

// Moves `new_file` onto `target`. An existing target is first renamed to "<stem>.old<N>" (the first free
// N from 0 to 999). When the rename onto the target fails (another file system), the content is copied
// instead and `new_file` stays. A failed install renames the backup back. The new file must be a regular
// file itself (not a link). Ends with `make_executable`. Errors: "Não foi possível substituir o {}: {}.
// Feche o Quorvanto por completo, inclusive as gravações em andamento, e tente de novo.", "Erro ao
// instalar {}: {}", "Erro ao tornar executável: {}".
Result<void> replace_tool_file(const std::filesystem::path& new_file, const std::filesystem::path& target);

// Deletes the entries of `folder` whose name has ".old" followed by one or more ASCII digits and nothing
// else (ffmpeg.old0, yt-dlp.old12; not ffmpeg.old, notes.old.txt, x.old1b). Never fails.
void remove_old_binaries(const std::filesystem::path& folder);

// True for the backup names above.
bool is_old_binary_name(std::string_view name);

}  // namespace qv::tools_install

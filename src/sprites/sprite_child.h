#pragma once
// What every sprite run shares: one ffmpeg child run to its end with both outputs captured, published
// for the main window's close (which kills it), pinned to its processors, within its time limit.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "library/library_state.h"
#include "process/spawn.h"

namespace qv::sprites {

struct RunOutput {
    std::string out;  // invalid UTF-8 replaced
    std::string err;
    process::ChildExit exit;
};

// "Erro ao executar ffmpeg: {}" when it cannot start.
Result<RunOutput> run_sprite_child(process::SpawnOptions command, LibraryState& library, bool pin);

// The lines of `text`, each without its line end ("\n" or "\r\n").
std::vector<std::string_view> lines_of(std::string_view text);

// ffmpeg's last line of error output, trimmed; empty when it wrote none.
std::string last_error_line(std::string_view error_output);

// The limit of a run that decodes `seconds` of media: the base plus that length.
std::chrono::milliseconds run_time_limit(std::chrono::milliseconds base, double seconds);

// `name` (an ffmpeg output pattern) inside `folder`, with any "%" of the folder's path doubled.
std::string output_pattern_in(const std::filesystem::path& folder, std::string_view name);

void remove_folder(const std::filesystem::path& folder);

}  // namespace qv::sprites

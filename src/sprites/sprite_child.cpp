/*
 * Runs one ffmpeg process to its end and holds the text and path helpers used around such a run.
 * The output is tidied only after the wait, when the child has finished. A failing exit is still a
 * result, so callers must look at `exit`; an error means the child did not start.
 */
#include "sprites/sprite_child.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "base/utf8.h"
#include "library/dispatcher.h"
#include "tools/proc_log.h"

namespace qv::sprites {

namespace fs = std::filesystem;

Result<RunOutput> run_sprite_child(process::SpawnOptions command, LibraryState& library, bool pin) {
    RunOutput output;
    tools::CappedLog errors;
    command.stdout_sink = tools::capture_all_into(output.out);
    command.stderr_sink = tools::capture_into(errors);
    command.publish = process::publish_pid_into(library.sprite_child_mutex, library.sprite_child);
    auto child = process::start_child(std::move(command));
    if (!child) return error("Erro ao executar ffmpeg: " + child.error_text());
    if (pin) child->with_live_pid(library::pin_process_threads);
    output.exit = child->wait();
    output.out = utf8_lossy(output.out);
    output.err = tools::finish_capped_log(std::move(errors));
    return output;
}

std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into `text`, which must outlive them. "a\n" gives one line, not a second
    // empty one.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string last_error_line(std::string_view error_output) {
    const auto lines = lines_of(error_output);
    return lines.empty() ? std::string() : trim_white_space(lines.back());
}

std::chrono::milliseconds run_time_limit(std::chrono::milliseconds base, double seconds) {
    // Clamping before the cast keeps the value in range: 90.2 s becomes 91, so a base of 120,000
    // ms gives 211,000 ms.
    const double whole = std::clamp(std::ceil(seconds), 0.0, 1e9);
    return base + std::chrono::milliseconds(static_cast<std::int64_t>(whole) * 1000);
}

std::string output_pattern_in(const fs::path& folder, std::string_view name) {
    std::string pattern;
    for (char c : folder.string()) {
        pattern += c;
        // ffmpeg reads "%" as the start of a number field, so "/a%b" must become "/a%%b"; `name`
        // keeps its own field.
        if (c == '%') pattern += '%';
    }
    pattern += '/';
    pattern += name;
    return pattern;
}

void remove_folder(const fs::path& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace qv::sprites

#pragma once
// "get_item_file_info": where an item's files are, how much room they take, when the media file last
// changed, and ffprobe's technical summary of it. It only reads and never fails: whatever cannot be
// found is answered as false, 0 or null.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "shell/command.h"
#include "shell/states.h"

namespace qv::library {

// {"exists","path","fileName","sizeBytes","modifiedMs","media"} in this order.
Json item_file_info(ManagedStates& states, std::string_view id);

// The summary of an ffprobe JSON report (-show_format -show_streams): {"container","durationSeconds",
// "bitRate","videoCodec","width","height","fps","pixFmt","audioCodec","audioChannels",
// "audioSampleRate"}, each null when missing or unreadable.
Json media_info_from_ffprobe(const Json& report);

// ffprobe's report of the file from the tools folder; none when ffprobe is missing or fails.
std::optional<Json> run_ffprobe_report(const std::filesystem::path& file);

// Bytes below a path, links followed: a folder sums its entries (saturating; a folder already being
// summed further up, as through a link to an ancestor, counts 0), a file its length, anything else 0.
std::uint64_t path_size(const std::filesystem::path& path);

// Last modification in milliseconds since the Unix epoch; none without metadata or before the epoch.
std::optional<std::int64_t> file_modified_ms(const std::filesystem::path& path);

// "30000/1001" gives 29.97…; none without a "/", for a part that is not a number, or for a zero part.
std::optional<double> parse_frame_rate(std::string_view text);

std::vector<CommandDef> item_info_commands();

}  // namespace qv::library

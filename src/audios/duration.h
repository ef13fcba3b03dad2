#pragma once
// The length of a saved audio, measured once with the tools folder's ffprobe. Never an error: a missing
// or failing ffprobe, an answer that is no number or a run past the time limit gives none.
//
//     std::optional<double> seconds = probe_audio_duration(folder / file);   // blocks for the child
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::audios {

// A probe that has not answered by then never will (a file that blocks its reader): its group is killed.
inline constexpr std::chrono::milliseconds kAudioProbeTimeLimit{60'000};

// "-v" "error" "-protocol_whitelist" "file" "-show_entries" "format=duration" "-of"
// "default=noprint_wrappers=1:nokey=1" and the file made absolute: only local files are opened, so a
// playlist saved as an audio reaches no network, and no name can read as an option.
std::vector<std::string> audio_duration_args(const std::filesystem::path& file);

// The whole output, trimmed, as one finite decimal number ("3.500000"); "N/A", nothing or a number with
// anything after it give none.
std::optional<double> duration_from_ffprobe_output(std::string_view output);

// Runs ffprobe from the tools folder (its working directory) and waits at most `time_limit`.
std::optional<double> probe_audio_duration(const std::filesystem::path& file,
                                           std::chrono::milliseconds time_limit = kAudioProbeTimeLimit);

}  // namespace qv::audios

#pragma once
// The task of one live recording: yt-dlp writes the stream as MPEG-TS into a pipe, ffmpeg copies it
// into an HLS playlist with 4-second segments in the item's "live" folder, while a watcher reports the
// elapsed stream time once a second and makes the thumbnail; whatever ends the capture (the stream,
// a stop, a failure), finalize_recording turns the item into its final state.
//
//     run_recording_task(states, {.item_id = id, .url = url, .folder = "Live", .stop = receiver});
//     finalize_recording(states, id, "Live", RecordingOutcome{});   // from what is on disk
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/states.h"

namespace qv::recording {

inline constexpr const char* kLiveFolder = "live";
inline constexpr const char* kPlaylistName = "playlist.m3u8";
inline constexpr const char* kSegmentPattern = "seg%05d.ts";
inline constexpr const char* kCookieRetryMarker = "--- repetição com cookie ---";

// Microseconds of stream that ffmpeg has written, from its last "out_time_us=" line.
using ProgressCounter = std::atomic<std::uint64_t>;

struct RecordingOutcome {
    std::optional<std::string> error;  // none: finalise from what is on disk
    std::optional<std::string> log;    // yt-dlp's and ffmpeg's error output, when there was any
};

struct RecordingTask {
    std::string item_id;
    std::string url;     // trimmed, an absolute http(s) address
    std::string folder;  // the item folder's name in the content folder
    std::optional<std::uint32_t> max_height;
    std::stop_token stop;  // the receiver of the item's stop signal
};

// The whole recording, on the calling thread: watcher, address, capture raced against the stop,
// finalisation.
void run_recording_task(ManagedStates& states, RecordingTask task);

// The address yt-dlp records: a YouTube watch address of the channel's current live stream becomes
// the channel's live page (site/@handle/live); everything else, and every page that fails, keeps `url`.
std::string youtube_live_address(const std::string& url, std::stop_token stop);

// One capture attempt; returns once both processes have ended (a stop kills both groups).
RecordingOutcome run_recording_pipeline(ManagedStates& states, const RecordingTask& task,
                                        const std::string& address, ProgressCounter& counter,
                                        bool use_cookies);

// ffmpeg's arguments: MPEG-TS from standard input copied into the live folder's HLS playlist, which a
// later attempt continues; progress lines on standard output.
std::vector<std::string> ffmpeg_capture_args(const std::filesystem::path& live_folder);

// A failed first attempt and the failed attempt with cookies after it: the first error, and both
// logs around the retry marker.
RecordingOutcome combine_cookie_attempts(const RecordingOutcome& first, const RecordingOutcome& second);

// The value of an "out_time_us=" line of ffmpeg's progress output, or none.
std::optional<std::uint64_t> progress_microseconds(std::string_view line);

// Once a second "library://recording-progress" and, from 3 s on until 180 s, the thumbnail from the
// first usable segment; ends when the item's entry in `job_handles` is gone.
void watch_recording_progress(ManagedStates& states, const std::string& item_id, const std::string& folder,
                              const ProgressCounter& counter);

// Runs once per item: a second caller waits for the first to end, then does nothing.
void finalize_recording(ManagedStates& states, const std::string& item_id, const std::string& folder,
                        RecordingOutcome outcome);

// True when some line is neither empty nor a "#" line; false also when the file cannot be read.
bool playlist_has_segments(const std::filesystem::path& playlist);
// Appends "#EXT-X-ENDLIST" unless a line already is it; written atomically.
Result<void> close_hls_playlist(const std::filesystem::path& playlist);
// One frame of the segment into the picture, with ffmpeg from the tools folder.
Result<void> extract_segment_thumbnail(const std::filesystem::path& segment,
                                       const std::filesystem::path& picture);

}  // namespace qv::recording

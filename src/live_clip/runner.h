#pragma once
// Cutting a live clip: a running recording's playlist is frozen into a snapshot that ends with an
// end-of-list line, the window is stream-copied out of it (or out of a finished file), and corrective
// passes follow only when the copy is too long, its video starts after its audio, or its codec or
// frame size calls for a normalising re-encode. finish_live_clip ends the clip item either way.
//
//     auto snapshot = TRY(snapshot_live_playlist(job.source));   // none for a plain file
//     auto cut = cut_live_clip(job, snapshot.value_or(job.source));
//     finish_live_clip(job, cut);
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "media/probe.h"
#include "shell/states.h"

namespace qv::live_clip {

inline constexpr const char* kBeyondRecordedText =
    "O trecho solicitado está além do que já foi gravado — tente novamente em alguns segundos ou use um "
    "intervalo um pouco antes do ao vivo.";

// Everything a clip job needs, filled by extract_live_clip.
struct LiveClipJob {
    ManagedStates* states = nullptr;
    std::optional<double> target_duration;
    std::string clip_id;
    std::filesystem::path folder;  // <content>/<name>
    std::string name;              // the folder's name, also the clip file's stem
    std::filesystem::path output;  // <folder>/<name>.mp4
    std::filesystem::path ffmpeg;
    std::filesystem::path tools_dir;  // working folder of every child
    std::string recording_id;         // the source item, whose chat is copied
    double start = 0;
    double end = 0;
    double duration = 0;  // end - start as asked
    std::filesystem::path source;
};

// The window really cut, on the source's timeline, and what the last probe of the clip file said.
struct CutWindow {
    double actual_start = 0;
    double actual_end = 0;
    std::optional<double> duration{};
    std::optional<media::VideoSize> size{};
};

// The window after it was fitted to what is recorded.
struct ClipWindow {
    double start = 0;
    double end = 0;
    double length = 0;
    bool tail_mode = false;  // the last `length` seconds (from targetDuration)
};

// None when the path is not an .m3u8 file; else the path of "clip-<uuid>.m3u8" beside it, which the
// caller removes. Errors: "Erro ao ler playlist da gravação: {}", "Playlist sem pasta pai",
// "Erro ao gravar snapshot da playlist: {}".
Result<std::optional<std::filesystem::path>> snapshot_live_playlist(const std::filesystem::path& playlist);
// The playlist text closed with "#EXT-X-ENDLIST" (unchanged when a line already is it).
std::string closed_playlist_text(std::string text);

// The sum of the "#EXTINF:" durations; none when not an .m3u8 file, unreadable, or not above 0.
std::optional<double> playlist_recorded_seconds(const std::filesystem::path& playlist);
std::optional<double> playlist_text_seconds(std::string_view text);

// Fits the asked window to `recorded` seconds (0 when unknown), 0.2 s off the live edge; the
// "beyond recorded" text when less than 0.5 s remains.
Result<ClipWindow> fit_clip_window(double recorded, double start, double end,
                                   std::optional<double> target_duration);

// The stream copy of the window out of `input` into `output`, progress on standard output.
std::vector<std::string> stream_copy_args(const ClipWindow& window, const std::filesystem::path& input,
                                          const std::filesystem::path& output);

// The start times of the first video and first audio stream; 0 when unknown.
struct StreamStarts {
    double video = 0;
    double audio = 0;
};

// What one probe tells about a clip file.
struct ClipFacts {
    bool has_video = false;
    bool has_audio = false;
    bool hevc = false;
    std::optional<double> duration;
    std::optional<media::VideoSize> size;  // the stream header's
    StreamStarts starts{};                 // ffprobe only
    bool frame_read = false;               // ffprobe only: a frame near the middle was decoded
    std::optional<media::VideoSize> middle_frame;
};

// ffmpeg's input report: streams, codec, duration and header size.
ClipFacts clip_facts_from_report(std::string_view report);

// One ffprobe run gives all of it, a decoded frame near `middle` seconds included.
std::vector<std::string> ffprobe_clip_args(const std::filesystem::path& clip, double middle);
// Its JSON; none when it is not ffprobe's JSON. A missing or unreadable start time is 0.
std::optional<ClipFacts> clip_facts_from_ffprobe(std::string_view json);

// The first " s:WxH" of a showinfo report.
std::optional<media::VideoSize> showinfo_frame_size(std::string_view text);

// The window the clip covers on the source's timeline, from the fitted window, the recorded length,
// the copy's probed length, its excess over the window, whether the exact pass replaced it and the
// video lead the head pass took off.
CutWindow reported_window(const ClipWindow& window, double recorded, double copied, double excess,
                          bool exactly_cut, double head_trim);

// Cuts the job's window out of `input` (the snapshot, or the source itself). `on_fitted` hears the
// fitted window before the first pass starts, so work that needs it can run beside the cut.
Result<CutWindow> cut_live_clip(const LiveClipJob& job, const std::filesystem::path& input,
                                const std::function<void(const ClipWindow&)>& on_fitted = {});

// Ends the item and its activity event: complete with thumbnail, duration and size, or error with the
// clip folder removed (no "library://error").
void finish_live_clip(const LiveClipJob& job, const Result<CutWindow>& cut);

}  // namespace qv::live_clip

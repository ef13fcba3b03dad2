/*
 * Turns a live HLS capture into a finished library item. While the capture runs, a watcher loop
 * reports the elapsed time and tries for an early thumbnail; it goes on as long as the item has a
 * job handle in the library. Finalising drops that handle first, which ends the loop, and then
 * settles the item as error, cancelled or complete. The playlist has to be closed before it is
 * probed, and the item list is changed under its lock but announced after the lock is released.
 */
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "activity/activity_log.h"
#include "activity/running_details.h"
#include "base/ascii.h"
#include "library/library_state.h"
#include "library/neighbours.h"
#include "library/operations.h"
#include "media/probe.h"
#include "media/thumbnail.h"
#include "process/spawn.h"
#include "recording/runner.h"
#include "records/atomic_file.h"
#include "records/store_file.h"
#include "settings/paths.h"
#include "shell/events.h"
#include "tools/dependencies.h"

namespace qv::recording {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kWatchPass{1};
constexpr int kFirstThumbnailSecond = 3;
constexpr int kLastThumbnailSecond = 180;  // from here on no attempt is made
// 256 KiB: a first segment this large is tried before the second one exists.
constexpr std::uintmax_t kUsableSegmentBytes = 262'144;
constexpr int kRetryAfterFailure = 2;
constexpr int kRetryAfterNoSegment = 1;

// The items being finalised now. A second caller for the same item waits for the first to end and
// then leaves it alone, so two quick stops cannot finalise one recording twice.
class FinalizeOnce {
  public:
    // A caller that had to wait returns with m_first still false and without adding the id, so its
    // destructor leaves the set alone and cannot erase the entry of a newer caller.
    explicit FinalizeOnce(std::string item_id) : m_item_id(std::move(item_id)) {
        std::unique_lock lock(mutex());
        if (running().contains(m_item_id)) {
            cv().wait(lock, [&] { return !running().contains(m_item_id); });
            return;
        }
        running().insert(m_item_id);
        m_first = true;
    }
    ~FinalizeOnce() {
        if (!m_first) return;
        {
            std::lock_guard lock(mutex());
            running().erase(m_item_id);
        }
        // One condition variable serves all items, so waking a single waiter could pick one for
        // another id, which would go back to sleep while the right one is not woken.
        cv().notify_all();
    }
    FinalizeOnce(const FinalizeOnce&) = delete;
    FinalizeOnce& operator=(const FinalizeOnce&) = delete;

    bool first() const { return m_first; }

  private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::condition_variable& cv() {
        static std::condition_variable c;
        return c;
    }
    static std::set<std::string>& running() {
        static std::set<std::string> s;
        return s;
    }
    std::string m_item_id;
    bool m_first = false;
};

ActivityState* activity_of(ManagedStates& states) {
    return states.has<ActivityState>() ? &states.get<ActivityState>() : nullptr;
}

bool has_job_handle(LibraryState& library, const std::string& item_id) {
    std::lock_guard lock(library.job_handles_mutex);
    return library.job_handles.contains(item_id);
}

void drop_job_handle(LibraryState& library, const std::string& item_id) {
    // Declared before the lock because locals are destroyed in reverse order: the mutex is
    // released first, and only then does the handle's destructor run, however long that takes.
    std::optional<library::JobHandle> dropped;  // goes after the lock
    std::lock_guard lock(library.job_handles_mutex);
    auto found = library.job_handles.find(item_id);
    if (found == library.job_handles.end()) return;
    dropped = std::move(found->second);
    library.job_handles.erase(found);
}

std::uintmax_t file_size_or_zero(const fs::path& file) {
    std::error_code failed;
    const auto size = fs::file_size(file, failed);
    return failed ? 0 : size;
}

bool file_exists(const fs::path& file) {
    std::error_code failed;
    return fs::exists(file, failed);
}

std::string thumbnail_name(const std::string& folder) {
    return folder + ".jpg";
}

void set_watcher_thumbnail(LibraryState& library, const std::string& item_id, const std::string& folder) {
    {
        auto locked = library.lock_items();
        for (auto& item : locked.list()) {
            if (item.id != item_id) continue;
            item.thumbnail_file = folder + "/" + thumbnail_name(folder);
            if (!locked.save()) return;
            break;
        }
    }
    library::announce_library(library);
}

void finish(ActivityState* activity, const std::string& item_id, activity::ActivityStatus status,
            std::optional<std::string> reason, activity::RunningDetails details) {
    if (activity)
        activity::finish_activity(*activity, item_id, status, std::move(reason), std::move(details));
}

// Tries the general thumbnail maker first and falls back to a frame of the first segment. The
// result is relative to the item's folder; complete_item puts the folder in front.
std::optional<std::string> make_thumbnail(const fs::path& item_folder, const std::string& folder) {
    std::optional<std::string> thumbnail;
    auto ffmpeg = tools::resolve_tool_or_report("ffmpeg");
    auto tools_folder = tools::ensure_tools_dir();
    if (ffmpeg && tools_folder)
        thumbnail =
            media::ensure_thumbnail(item_folder, folder, media::FfmpegTool{*ffmpeg, *tools_folder}, false);
    const fs::path first_segment = item_folder / kLiveFolder / "seg00000.ts";
    if (!thumbnail && file_exists(first_segment) &&
        extract_segment_thumbnail(first_segment, item_folder / thumbnail_name(folder)))
        thumbnail = thumbnail_name(folder);
    return thumbnail;
}

struct Probed {
    std::optional<double> duration;
    std::optional<media::VideoSize> size;
};

// Without ffmpeg or its folder both fields stay empty, which does not fail the finalising:
// complete_item then clears the duration and leaves the width and height as they were.
Probed probe_playlist(const fs::path& playlist) {
    Probed probed;
    auto ffmpeg = tools::resolve_tool_path("ffmpeg");
    auto tools_folder = tools::tools_dir();
    if (!ffmpeg || !tools_folder) return probed;
    const media::FfmpegTool tool{*ffmpeg, *tools_folder};
    auto facts = media::probe_media(tool, playlist);
    probed.duration = facts.duration_seconds;
    probed.size = facts.size;
    return probed;
}

void complete_item(LibraryState& library, const std::string& item_id, const std::string& folder,
                   const std::optional<std::string>& thumbnail, const Probed& probed) {
    {
        auto locked = library.lock_items();
        for (auto& item : locked.list()) {
            if (item.id != item_id) continue;
            item.status = library::ItemStatus::Complete;
            item.file_name = folder + "/" + kLiveFolder + "/" + kPlaylistName;
            item.thumbnail_file = thumbnail ? std::optional(folder + "/" + *thumbnail) : std::nullopt;
            item.duration_seconds = probed.duration;
            if (probed.size) {
                item.width = probed.size->width;
                item.height = probed.size->height;
            }
            if (!locked.save()) return;
            break;
        }
    }
    library::announce_library(library);
}

}  // namespace

// In HLS a line that is neither blank nor starts with # names a segment. For
// "#EXTM3U\r\nseg00000.ts" the first line loses its carriage return and is passed over; the second
// has no line feed, so substr takes the rest and the answer is true. An unreadable file also gives
// false, so a caller that must tell the two apart has to check the read itself.
bool playlist_has_segments(const fs::path& playlist) {
    auto read = records::read_whole_file(playlist);
    if (read.failure != 0) return false;
    std::string_view text = read.text;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!line.empty() && !line.starts_with('#')) return true;
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return false;
}

// Without the end tag, players take an HLS playlist for a live one and keep reloading it. A
// playlist that already has the tag is not written again, so a second call changes nothing.
Result<void> close_hls_playlist(const fs::path& playlist) {
    auto read = records::read_whole_file(playlist);
    if (read.failure != 0) return error(std::string(std::strerror(read.failure)));
    std::string_view text = read.text;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (trim_ascii(text.substr(at, end - at)) == "#EXT-X-ENDLIST") return {};
        at = end + 1;
    }
    // Trailing blanks go first so the tag follows the last entry directly: "seg00000.ts\n\n"
    // becomes "seg00000.ts\n#EXT-X-ENDLIST\n".
    std::string closed(trim_ascii_end(text));
    closed += "\n#EXT-X-ENDLIST\n";
    return records::write_file_atomic(playlist, std::move(closed));
}

// Blocks until ffmpeg has ended, as the run has neither a stop token nor a time limit. -y
// overwrites an earlier picture, and +discardcorrupt drops damaged packets, which a segment still
// being written can end in.
Result<void> extract_segment_thumbnail(const fs::path& segment, const fs::path& picture) {
    const fs::path ffmpeg = TRY(tools::resolve_tool_or_report("ffmpeg"));
    const fs::path tools_folder = TRY(tools::ensure_tools_dir());
    process::SpawnOptions run{
        .program = ffmpeg,
        .args = {"-y", "-hide_banner", "-loglevel", "error", "-fflags", "+discardcorrupt", "-i",
                 segment.string(), "-frames:v", "1", "-q:v", "3", picture.string()}};
    run.working_dir = tools_folder;
    auto ended = process::run_child(std::move(run));
    if (!ended) return error("ffmpeg falhou: " + ended.error_text());
    if (!ended->success()) return error("ffmpeg saiu com status " + ended->describe());
    return {};
}

// Expects the job handle to be registered before the call, or the loop ends without one pass.
// Thumbnail times count from the start of this call, while the reported elapsed time comes from
// the capture's counter.
void watch_recording_progress(ManagedStates& states, const std::string& item_id, const std::string& folder,
                              const ProgressCounter& counter) {
    auto content = settings::resolve_content_dir();
    if (!content) return;
    auto& library = states.get<LibraryState>();
    const fs::path item_folder = *content / folder;
    const fs::path first_segment = item_folder / kLiveFolder / "seg00000.ts";
    const fs::path second_segment = item_folder / kLiveFolder / "seg00001.ts";
    const fs::path picture = item_folder / thumbnail_name(folder);
    const auto started = std::chrono::steady_clock::now();
    bool thumbnail_done = false;
    long long due = kFirstThumbnailSecond;

    while (has_job_handle(library, item_id)) {
        // The counter is in microseconds: 12,500,000 gives 12.5 seconds. Relaxed order is enough,
        // since no other data is read on the strength of this value.
        const double elapsed = static_cast<double>(counter.load(std::memory_order_relaxed)) / 1'000'000.0;
        emit_event("library://recording-progress", Json{{"id", item_id}, {"elapsedSeconds", elapsed}});
        const long long t =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
                .count();
        if (!thumbnail_done && t >= kLastThumbnailSecond) {
            thumbnail_done = true;
        } else if (!thumbnail_done && t >= due) {
            // A second segment shows that the writer has moved on, so the first one is finished
            // however small it is.
            if (file_size_or_zero(first_segment) >= kUsableSegmentBytes || file_exists(second_segment)) {
                if (extract_segment_thumbnail(first_segment, picture)) {
                    set_watcher_thumbnail(library, item_id, folder);
                    thumbnail_done = true;
                } else {
                    // A try that fails at t = 3 is repeated at 5, while a segment not ready at 3
                    // is looked for again at 4.
                    due = t + kRetryAfterFailure;
                }
            } else {
                due = t + kRetryAfterNoSegment;
            }
        }
        std::this_thread::sleep_for(kWatchPass);
    }
}

// Once past the status check, each way out records one activity result. A missing content folder,
// a capture error, a playlist without segments and a failed close end early; only the last path
// completes the item.
void finalize_recording(ManagedStates& states, const std::string& item_id, const std::string& folder,
                        RecordingOutcome outcome) {
    FinalizeOnce once(item_id);
    if (!once.first()) return;
    auto& library = states.get<LibraryState>();
    // Done before the status check, so the watcher stops even when the item turns out to be
    // settled already.
    drop_job_handle(library, item_id);
    auto current = library::find_library_item(library, item_id);
    if (current && current->status != library::ItemStatus::Processing) return;  // finalised before

    ActivityState* activity = activity_of(states);
    activity::RunningDetails details;
    if (activity)
        details = activity::take_activity_details(*activity, item_id).value_or(activity::RunningDetails{});

    auto content = settings::resolve_content_dir();
    if (!content) {
        (void)library::mark_item_error(library, item_id);
        finish(activity, item_id, activity::ActivityStatus::Error, content.error_text(), std::move(details));
        return;
    }
    const fs::path item_folder = *content / folder;
    const fs::path live = item_folder / kLiveFolder;
    const fs::path playlist = live / kPlaylistName;

    // Looked at before the playlist, so a failed capture becomes an error even if it left
    // segments; the files stay on disk.
    if (outcome.error) {
        const std::string title = current ? current->title : std::string();
        (void)library::mark_item_error(library, item_id);
        finish(activity, item_id, activity::ActivityStatus::Error, *outcome.error,
               activity::activity_details_with_output(std::move(details), outcome.log));
        library::emit_library_error(item_id, title, *outcome.error);
        return;
    }

    // Only a missing playlist, or one without segments, means nothing was recorded; one that exists
    // but cannot be read keeps its segments and fails below.
    const auto read = records::read_whole_file(playlist);
    const bool unreadable = read.failure != 0 && read.failure != ENOENT;
    if (!unreadable && !playlist_has_segments(playlist)) {
        (void)library::mark_item_cancelled(library, item_id);
        std::error_code ignored;
        // Only the live folder goes. The item's top folder stays, since chat.jsonl is kept there.
        fs::remove_all(live, ignored);
        finish(activity, item_id, activity::ActivityStatus::Cancelled, std::nullopt, std::move(details));
        return;
    }
    if (auto closed = close_hls_playlist(playlist); !closed) {
        (void)library::mark_item_error(library, item_id);
        finish(activity, item_id, activity::ActivityStatus::Error,
               "Erro ao finalizar manifesto: " + closed.error_text(), std::move(details));
        return;
    }

    // From here the playlist is closed, so ffmpeg reads it as a finished list rather than waiting
    // for more segments. A missing thumbnail or duration does not keep the item from becoming
    // complete.
    const auto thumbnail = make_thumbnail(item_folder, folder);
    const Probed probed = probe_playlist(playlist);
    complete_item(library, item_id, folder, thumbnail, probed);
    library::request_item_sprites(item_id);
    library::finish_chat_pulse(item_id);
    finish(activity, item_id, activity::ActivityStatus::Success, std::nullopt, std::move(details));
}

}  // namespace qv::recording

/*
 * Cuts a time range out of a recording or a finished item into a new library item, with the chat
 * around it. extract_live_clip validates the request, makes the folder and the item, then starts a
 * detached task and answers the new id without waiting for the cut. In that task run_live_clip_job
 * takes a playlist snapshot, cuts from it while ChatPrefetch reads the chat on a second thread,
 * writes the chat moved to the clip's own time, and passes the outcome to finish_live_clip.
 */
#include "live_clip/mod.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>
#include <utility>

#include "activity/activity_log.h"
#include "base/utf8.h"
#include "library/item.h"
#include "library/library_state.h"
#include "library/naming.h"
#include "library/operations.h"
#include "recording/chat/chat_file.h"
#include "runtime/task.h"
#include "settings/disk_space.h"
#include "settings/paths.h"
#include "tools/dependencies.h"

namespace qv::live_clip {

namespace fs = std::filesystem;

namespace {

// Clips started and not yet finished; the tasks are detached, so this count is what shows they
// still run.
std::atomic<int> g_running_jobs{0};

bool exists_followed(const fs::path& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// A running recording, or any item that is complete.
bool can_be_clipped(const library::LibraryItem& item) {
    // A recording passes whatever its status; the file name and existence checks in
    // extract_live_clip turn away one with nothing on disk.
    return item.type == library::ItemType::Recording || item.status == library::ItemStatus::Complete;
}

library::LibraryItem clip_item(const std::string& id, const std::string& folder,
                               std::vector<std::string> chat_channels) {
    library::LibraryItem item;
    item.id = id;
    // Relative to the content folder: "Talk" gives "Talk/Talk.mp4", the same place as the job's
    // output path. The title is left unset, since add_library_item settles it.
    item.file_name = folder + "/" + folder + ".mp4";
    item.type = library::ItemType::Download;
    item.status = library::ItemStatus::Processing;
    item.date = library::now_rfc3339();
    item.chat_channels = std::move(chat_channels);
    return item;
}

// How far a cut may begin before (or end after) its fitted window, key frames included, with the chat
// read ahead of time still covering it.
constexpr double kPrefetchSlack = 60;

// The source's chat around the fitted window, streamed and filtered by time while ffmpeg cuts (a
// two-hour chat is never held whole); read again when the cut ends up outside what was read.
class ChatPrefetch {
  public:
    explicit ChatPrefetch(const LiveClipJob& job) : m_job(job) {}

    void start(const ClipWindow& window) {
        // Both bounds are widened because the real cut is not known yet: a window starting at 600
        // is read from 540 less the chat context.
        m_lo = window.start - kChatContextSeconds - kPrefetchSlack;
        m_hi = window.end + kChatContextSeconds + kPrefetchSlack;
        m_thread = std::jthread([this] {
            m_records = recording::chat::read_chat_window(*m_job.states, m_job.recording_id, m_lo, m_hi);
        });
    }

    std::vector<Json> records_around(const CutWindow& cut) {
        const double lo = cut.actual_start - kChatContextSeconds;
        const double hi = cut.actual_end + kChatContextSeconds;
        // Not joinable means that no read was started or that its records were already handed out;
        // either way the chat is read directly.
        if (m_thread.joinable()) {
            m_thread.join();
            // With that window at 600, a cut starting at 545 is covered, while one starting at 530
            // needs a new read. The join above must come first, as the thread writes m_records.
            if (lo >= m_lo && hi <= m_hi) return std::move(m_records);
        }
        return recording::chat::read_chat_window(*m_job.states, m_job.recording_id, lo, hi);
    }

  private:
    const LiveClipJob& m_job;
    double m_lo = 0;
    double m_hi = 0;
    std::vector<Json> m_records;
    // Declared last so that it is destroyed, and thereby joined, first, while the members its
    // thread uses still exist.
    std::jthread m_thread;
};

}  // namespace

std::vector<Json> clip_chat_records(const std::vector<Json>& records, const CutWindow& cut) {
    const double lo = cut.actual_start - kChatContextSeconds;
    const double hi = cut.actual_end + kChatContextSeconds;
    std::vector<Json> kept;
    for (const Json& record : records) {
        if (!record.is_object()) continue;
        auto t = record.find("t");
        // A record without a numeric time has no place on the clip's timeline and is dropped.
        if (t == record.end() || !t->is_number()) continue;
        const double time = t->get<double>();
        if (!(time >= lo && time <= hi)) continue;
        Json moved = record;
        // Times become relative to the real start of the cut: with a start of 100, a record at 105
        // moves to 5, and one from the context before the cut gets a negative time.
        moved["t"] = time - cut.actual_start;
        kept.push_back(std::move(moved));
    }
    return kept;
}

Result<std::string> extract_live_clip(ManagedStates& states, const ExtractLiveClipPayload& payload) {
    const std::string title = trim_white_space(payload.title);
    if (title.empty()) return error("Título vazio");
    // Must come before the duration check: a NaN difference compares false with 0.5 and would pass
    // it.
    if (!std::isfinite(payload.start_seconds) || !std::isfinite(payload.end_seconds))
        return error("Tempos inválidos");
    // Also refuses an end before the start; 10 to 10.4 is refused, 10 to 10.5 accepted.
    if (payload.end_seconds - payload.start_seconds < 0.5) return error("Duração mínima de 0,5s");

    auto& library = states.get<LibraryState>();
    const auto items = library::snapshot_library_items(library);
    auto source = std::find_if(items.begin(), items.end(), [&](const library::LibraryItem& item) {
        return item.id == payload.recording_id;
    });
    if (source == items.end()) return error("Gravação não encontrada");
    if (!can_be_clipped(*source)) return error("O item alvo ainda não está pronto");
    if (!source->file_name) return error("Gravação sem arquivo associado");
    std::vector<std::string> chat_channels = source->chat_channels;

    // Disk space, source and tools are checked before the job folder is made, so a refusal here
    // leaves no clip folder or item behind.
    TRY(settings::check_job_disk_space());
    const fs::path content = TRY(settings::ensure_content_dir());
    const fs::path source_path = TRY(library::resolve_library_path(states, *source->file_name));
    if (!exists_followed(source_path)) return error("Fonte da gravação não encontrada");
    const fs::path ffmpeg = TRY(tools::resolve_tool_or_report("ffmpeg"));
    const fs::path tools_dir = TRY(tools::ensure_tools_dir());

    // Exclusive creation: clips asked at the same moment with one title get distinct folders.
    const std::string name = TRY(library::create_item_job_folder(states.get<LibraryState>(), content,
                                                                 library::sanitize_file_name(title),
                                                                 "Erro ao criar pasta do clipe"));
    const fs::path folder = content / name;

    const std::string id = library::new_item_id();
    // The title is chosen under the list's lock, so simultaneous clips never share one either.
    TRY(library::add_library_item(library, clip_item(id, name, std::move(chat_channels)), title));
    // Read back because the list may have settled on another title than the one asked for; the
    // activity should show the item's own.
    const auto added = library::find_library_item(library, id);
    const std::string item_title = added ? added->title : title;
    if (states.has<ActivityState>())
        activity::begin_activity(states.get<ActivityState>(), activity::ActivityKind::Extract, id, item_title,
                                 std::nullopt);

    LiveClipJob job{.states = &states,
                    .target_duration = payload.target_duration,
                    .clip_id = id,
                    .folder = folder,
                    .name = name,
                    .output = folder / (name + ".mp4"),
                    .ffmpeg = ffmpeg,
                    .tools_dir = tools_dir,
                    .recording_id = payload.recording_id,
                    .start = payload.start_seconds,
                    .end = payload.end_seconds,
                    .duration = payload.end_seconds - payload.start_seconds,
                    .source = source_path};
    // Raised before the launch rather than inside the task, so the clip is already counted when
    // its id is returned.
    g_running_jobs.fetch_add(1);
    runtime::LongTask([job = std::move(job)](std::stop_token) mutable {
        run_live_clip_job(std::move(job));
        g_running_jobs.fetch_sub(1);
    }).detach();
    return id;
}

int running_live_clip_jobs() {
    return g_running_jobs.load();
}

void run_live_clip_job(LiveClipJob job) {
    auto snapshot = snapshot_live_playlist(job.source);
    if (!snapshot) {
        finish_live_clip(job, snapshot.error());
        return;
    }
    ChatPrefetch chat(job);
    // The callback starts the chat read once the fitted window is known, so reading and cutting
    // overlap. Without a snapshot path the source itself is cut.
    const Result<CutWindow> cut = cut_live_clip(job, snapshot->value_or(job.source),
                                                [&](const ClipWindow& window) { chat.start(window); });
    // The temporary playlist goes whether or not the cut succeeded; a failed removal does not
    // affect the clip.
    if (*snapshot) {
        std::error_code ignored;
        fs::remove(**snapshot, ignored);
    }
    if (cut) {
        // The prefetched records span more than the cut, so they are filtered again against its
        // real bounds.
        const auto records = clip_chat_records(chat.records_around(*cut), *cut);
        // A failed chat write is dropped: the outcome passed on below is that of the cut alone.
        // The chat is written before the clip is finished.
        if (!records.empty()) (void)recording::chat::append_chat_file(*job.states, job.clip_id, records);
    }
    finish_live_clip(job, cut);
}

namespace {

// Wraps the payload because the command takes it as one argument named "payload".
struct ExtractLiveClipArgs {
    ExtractLiveClipPayload payload;
};

}  // namespace

std::vector<CommandDef> live_clip_commands() {
    return {command<ExtractLiveClipArgs>(
        "extract_live_clip", CommandKind::Async,
        [](CommandContext& context, const ExtractLiveClipArgs& args) {
            return extract_live_clip(context.states, args.payload);
        },
        arg("payload", &ExtractLiveClipArgs::payload))};
}

}  // namespace qv::live_clip

/*
 * Loads the saved event list at start-up and brings it and the stored details back into agreement.
 * load_and_repair closes events left running, moves inline logs into details, prunes, and saves
 * only if something changed; after that it seals old log files and sweeps out details without an
 * event. It holds events_mutex from taking over the list to the end, so the helpers it calls must
 * not lock it themselves. Nothing is announced here.
 */
#include "activity/activity_state.h"

#include <set>
#include <system_error>

#include "activity/activity_log.h"
#include "activity/sealed_details.h"
#include "base/utf8.h"
#include "records/clock.h"
#include "settings/paths.h"

namespace qv {

namespace {

using activity::ActivityEvent;
using activity::ActivityStatus;

// The file name without its extension serves as the event id. A stem that utf8_lossy had to alter
// is refused, because the altered text would no longer be the name on disk.
std::optional<std::string> utf8_stem(const std::filesystem::path& file) {
    std::string stem = file.stem().string();
    if (utf8_lossy(stem) != stem) return std::nullopt;
    return stem;
}

// Old versions kept plain logs in "activity-logs/<id>.json": each is sealed into "logs" and removed.
void seal_legacy_logs(const std::filesystem::path& root) {
    const std::filesystem::path folder = root / "activity-logs";
    std::error_code failed;
    std::filesystem::directory_iterator listing(folder, failed);
    if (failed) return;
    std::vector<std::filesystem::path> entries;
    // Paths are collected before any file is removed, because it is unspecified whether a
    // directory iterator notices removals made during the walk.
    for (const auto& entry : listing) entries.push_back(entry.path());
    for (const auto& path : entries) {
        if (path.extension() != ".json") continue;
        bool sealed = false;
        bool unsealable = true;  // no id: sealing can never succeed, the file just goes
        if (auto id = utf8_stem(path)) {
            std::error_code read_failed;
            const auto size = std::filesystem::file_size(path, read_failed);
            if (!read_failed) {
                std::string text(size, '\0');
                if (FILE* file = std::fopen(path.c_str(), "rb")) {
                    // A file shorter than its reported size is cut to what was read, so that no
                    // zero padding is sealed with it.
                    text.resize(std::fread(text.data(), 1, text.size(), file));
                    std::fclose(file);
                    // Bytes that are not UTF-8 are replaced: the log is kept, sealed, before it goes.
                    unsealable = false;
                    sealed = activity::seal_activity_details(*id, utf8_lossy(text)).has_value();
                } else {
                    unsealable = false;  // unreadable now, perhaps readable at the next start
                }
            } else {
                unsealable = false;
            }
        }
        // A log whose sealing failed stays for the next start rather than being lost.
        if (!sealed && !unsealable) continue;
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    std::error_code ignored;
    // Logs kept for a later attempt, or files of another type, hold the folder in place; if the
    // check itself fails, it stays too.
    if (std::filesystem::is_empty(folder, ignored)) std::filesystem::remove(folder, ignored);
}

void delete_stray_details(const std::vector<ActivityEvent>& events) {
    auto folder = activity::activity_logs_dir();
    if (!folder) return;
    std::set<std::string> ids;
    for (const auto& event : events) ids.insert(event.id);
    std::error_code failed;
    std::filesystem::directory_iterator listing(*folder, failed);
    if (failed) return;
    for (const auto& entry : listing) {
        if (entry.path().extension() != ".bin") continue;
        auto id = utf8_stem(entry.path());
        // A name that gives no valid id is left alone here, whereas seal_legacy_logs removes such
        // a file.
        if (!id || ids.contains(*id)) continue;
        std::error_code ignored;
        std::filesystem::remove(entry.path(), ignored);
    }
}

}  // namespace

ActivityState::ActivityState() : ActivityState(settings::in_data_root()) {}

ActivityState::ActivityState(records::StoreLocation where)
    : m_store("activity.json", "activity", std::move(where), records::Privacy::Private) {}

void ActivityState::load_and_repair() {
    auto loaded = m_store.load_document<std::vector<ActivityEvent>>({}, records::DuplicateKeys::Keep);
    const bool damaged = loaded.state == records::LoadState::Damaged;
    std::lock_guard lock(events_mutex);
    events = std::move(loaded.value);
    const std::int64_t now = records::now_epoch_ms();
    bool changed = false;
    for (auto& event : events) {
        // Must come before the pruning, which spares running events. The duration runs up to this
        // start, not to the moment the app closed: started at 1,000 and loaded at 61,000 gives
        // 60,000 ms.
        if (event.status == ActivityStatus::Running) {
            event.status = ActivityStatus::Cancelled;
            event.ended_at = now;
            event.duration_ms = activity::duration_between(event.started_at, now);
            event.reason = activity::kInterruptedReason;
            changed = true;
        }
        if (event.log) {
            std::string log = std::move(*event.log);
            event.log.reset();
            // Forces the save below, so that the inline text also leaves "activity.json".
            changed = true;
            if (activity::write_activity_details(event.id, {.title = event.title, .log = log})) {
                event.has_details = true;
                event.log_bytes = log.size();
            }
        }
    }
    // Pruned directly, because apply_activity_limits would lock events_mutex a second time.
    const auto removed = activity::prune_activity(events);
    for (const auto& id : removed) activity::delete_activity_details(id);
    if (changed || !removed.empty()) (void)activity::save_activity(*this);
    // Comes before the sweep, so that details just sealed for an event no longer in the list need
    // not wait for the next start.
    if (auto root = settings::resolve_data_root()) seal_legacy_logs(*root);
    // A damaged list was kept aside; its events' details stay with it until the user decides.
    if (!damaged) delete_stray_details(events);
}

}  // namespace qv

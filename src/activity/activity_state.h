#pragma once
// The activity log's state: the event list (newest first) kept in the private "activity.json" of the
// data root, and the running details of the jobs by item id. Each has its own lock; no code path holds
// both at once.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "activity/running_details.h"
#include "records/records.h"
#include "records/store_file.h"

namespace qv::activity {

enum class ActivityKind { Download, Upload, Recording, Render, Merge, Extract, Automation };
constexpr auto json_enum(ActivityKind) {
    return records::enum_names<ActivityKind>("ActivityKind", "download", "upload", "recording", "render",
                                             "merge", "extract", "automation");
}

// Only Running is open; the other three are final.
enum class ActivityStatus { Running, Success, Error, Cancelled };
constexpr auto json_enum(ActivityStatus) {
    return records::enum_names<ActivityStatus>("ActivityStatus", "running", "success", "error", "cancelled");
}

struct ActivityEvent {
    std::string id;
    ActivityKind kind{};
    std::string ref_item_id;
    std::string title;
    ActivityStatus status{};
    std::int64_t started_at = 0;
    std::optional<std::int64_t> ended_at;
    std::optional<std::uint64_t> duration_ms;
    std::optional<std::string> encoder;
    std::optional<float> speed;
    std::optional<float> fps;
    std::optional<std::string> reason;
    bool has_details = false;
    std::uint64_t log_bytes = 0;
    std::optional<std::int64_t> reported_at;
    std::optional<std::string> log;  // inline log of older versions; sealed away at start-up

    static constexpr auto json_record() {
        using records::field;
        using E = ActivityEvent;
        return records::record<E>(
                   "ActivityEvent", field("id", &E::id).required(), field("kind", &E::kind).required(),
                   field("refItemId", &E::ref_item_id).required(), field("title", &E::title).required(),
                   field("status", &E::status).required(), field("startedAt", &E::started_at).required(),
                   field("endedAt", &E::ended_at), field("durationMs", &E::duration_ms),
                   field("encoder", &E::encoder), field("speed", &E::speed), field("fps", &E::fps),
                   field("reason", &E::reason), field("hasDetails", &E::has_details),
                   field("logBytes", &E::log_bytes), field("reportedAt", &E::reported_at),
                   field("log", &E::log).omit_absent())
            .objects_only();
    }
};

}  // namespace qv::activity

namespace qv {

class ActivityState {
  public:
    // "activity.json" in the data root; the list starts empty until load_and_repair().
    ActivityState();
    explicit ActivityState(records::StoreLocation where);

    // Start-up: reads the list strictly and repairs what the last run left behind (running events,
    // inline and legacy logs, stray details files).
    void load_and_repair();

    records::StoreFile& store() { return m_store; }

    std::mutex events_mutex;
    std::vector<activity::ActivityEvent> events;  // newest first

    std::mutex details_mutex;
    std::map<std::string, activity::RunningDetails> running_details;

  private:
    records::StoreFile m_store;
};

}  // namespace qv

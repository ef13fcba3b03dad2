#pragma once
// Moment detection for every item: the per-channel switch of "chat_detect.json" (read on first use),
// the cache of the items' moment files, and "chat-moments://changed".
//
//     detect_chat_moments(states, id, pulse, /*forced=*/false);   // after the pulse moved on
//     std::vector<DetectedMoment> moments = item_detected_moments(states, id);
//
// Each item has a lock of its own around every read-change-write of its moments (detection and seen
// marks alike), so a seen mark is never lost to a detection and one run never gets two ids. The
// switch and the cache each have their own lock; none is held while an event is sent.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "chat_detect/moments.h"
#include "chat_pulse/pulse.h"
#include "records/store_file.h"
#include "shell/states.h"

namespace qv {

struct DetectState {
    DetectState();

    std::mutex store_mutex;
    std::optional<std::map<std::string, bool>> channels;  // absent until first needed
    records::StoreFile store;

    std::mutex moments_mutex;
    std::map<std::string, chat_detect::MomentsFile> moments;

    std::mutex item_locks_mutex;
    std::map<std::string, std::shared_ptr<std::mutex>> item_locks;
};

namespace chat_detect {

inline constexpr const char* kMomentsChangedEvent = "chat-moments://changed";
inline constexpr const char* kDetectStoreName = "chat_detect.json";

// "chat_detect.json": the channels switched off (a channel not named is on).
struct DetectStore {
    std::map<std::string, bool> channels;

    static constexpr auto json_record() {
        using records::field;
        return records::record<DetectStore>("DetectStore", field("channels", &DetectStore::channels))
            .objects_only();
    }
};

// Whether detection is on for the channel (loading the switch on first use).
bool channel_detect_enabled(DetectState& state, const std::string& channel);
// Whether detection runs for the item: its first chat channel is on.
bool chat_detect_enabled(ManagedStates& states, const std::string& item_id);

// Switches the channel; the change holds in memory even when "chat_detect.json" cannot be written.
// On switching on, queues every item whose first chat channel it is. Sends the event with null.
Result<void> set_chat_detect(ManagedStates& states, const std::string& channel, bool enabled);

// One detection over the item's pulse; a new moment is saved and announced with the item id.
void detect_chat_moments(ManagedStates& states, const std::string& item_id,
                         const chat_pulse::ChatPulse& pulse, bool forced);

// After an append folded on the main thread: cheap unless the pulse now has a whole window the last
// detection did not see, in which case the detection runs on the worker pool.
void after_chat_append(ManagedStates& states, const std::string& item_id, double duration);

// The item's moments, by t, after detection caught up with its pulse; an item without a pulse yet is
// queued for the chat-pulse task and answers none.
std::vector<DetectedMoment> item_detected_moments(ManagedStates& states, const std::string& item_id);

// Marks the given unseen moments seen; saved and announced only when one changed.
void mark_detected_seen(ManagedStates& states, const std::string& item_id,
                        const std::vector<std::string>& moment_ids);

// The item's cached moments file, if any.
std::optional<MomentsFile> cached_moments(DetectState& state, const std::string& item_id);

// Drops the item's cached moments (the file stays).
void forget_detected_moments(DetectState& state, const std::string& item_id);

// Hooks detection into the chat pulse (appends, the task, the recording's last pass) and the library.
void install_moment_detection(ManagedStates& states);

}  // namespace chat_detect

}  // namespace qv

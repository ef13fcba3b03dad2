#pragma once
// Chat triggers: rules the user writes per channel (at least `threshold` messages, or units of one
// kind of chat event, within `windowSeconds`), and the moments they find in an item's chat pulse.
//
//     std::vector<TriggerMoment> found = trigger_moment_runs(trigger, pulse, seen_ids);
//
// Moments are never stored; their ids ("{trigger id}:{start second}") are what seen marks name.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "chat_pulse/pulse.h"
#include "records/fields.h"

namespace qv::chat_triggers {

// After "messages", in the order of chat_pulse::PulseEventKind.
enum class TriggerKind { Messages, Sub, Gift, Cheer, Raid, Mod };
constexpr auto json_enum(TriggerKind) {
    return records::enum_names<TriggerKind>("TriggerKind", "messages", "sub", "gift", "cheer", "raid", "mod");
}

struct ChatTrigger {
    std::string id;
    std::string name;
    TriggerKind kind = TriggerKind::Messages;
    std::uint32_t threshold = 0;
    std::uint32_t window_seconds = 0;  // 0 is kept as given and counts as 1
    std::uint32_t before = 0;
    std::uint32_t after = 0;
    bool enabled = false;
    bool operator==(const ChatTrigger&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using T = ChatTrigger;
        return records::record<T>("ChatTrigger",                                          //
                                  field("id", &T::id).required(),                         //
                                  field("name", &T::name).required(),                     //
                                  field("kind", &T::kind).required(),                     //
                                  field("threshold", &T::threshold).required(),           //
                                  field("windowSeconds", &T::window_seconds).required(),  //
                                  field("before", &T::before).required(),                 //
                                  field("after", &T::after).required(),                   //
                                  field("enabled", &T::enabled).required())
            .objects_only();
    }
};

// "chat_triggers.json": the list saved last (the template of a channel without one) and each
// channel's list, keyed by the channel name exactly as received.
struct TriggerStore {
    std::vector<ChatTrigger> default_list;
    std::map<std::string, std::vector<ChatTrigger>> channels;
    bool operator==(const TriggerStore&) const = default;

    static constexpr auto json_record() {
        using records::field;
        return records::record<TriggerStore>("TriggerStore",                                 //
                                             field("default", &TriggerStore::default_list),  //
                                             field("channels", &TriggerStore::channels))
            .objects_only();
    }
};

struct TriggerMoment {
    std::string id;
    std::string trigger_id;
    std::string trigger_name;
    TriggerKind kind = TriggerKind::Messages;
    double t = 0;
    std::uint32_t value = 0;  // the busiest window's count
    double from = 0;
    double to = 0;
    bool seen = false;
    bool operator==(const TriggerMoment&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using M = TriggerMoment;
        return records::record<M>("TriggerMoment",                                    //
                                  field("id", &M::id).required(),                     //
                                  field("triggerId", &M::trigger_id).required(),      //
                                  field("triggerName", &M::trigger_name).required(),  //
                                  field("kind", &M::kind).required(),                 //
                                  field("t", &M::t).required(),                       //
                                  field("value", &M::value).required(),               //
                                  field("from", &M::from).required(),                 //
                                  field("to", &M::to).required(),                     //
                                  field("seen", &M::seen).required())
            .objects_only();
    }
};

// An item's seen moment ids for the seen test of every moment: an open-addressing table over the
// ids themselves, so that a busy trigger's thousands of tests stay close to free.
class SeenIds {
  public:
    SeenIds() = default;
    explicit SeenIds(std::vector<std::string> ids);
    bool contains(std::string_view id) const;
    bool empty() const { return m_ids.empty(); }

  private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t index = 0;  // into m_ids, plus one; 0 is a free slot
    };
    std::vector<std::string> m_ids;
    std::vector<Slot> m_slots;  // a power of two, at most half full
};

// The trigger's list with every id turned into "{id}-{channel}".
std::vector<ChatTrigger> defaults_for_channel(const std::vector<ChatTrigger>& list,
                                              const std::string& channel);

// One moment per run of consecutive windows at or over the threshold, in time order; none for a
// disabled trigger or a threshold of 0.
std::vector<TriggerMoment> trigger_moment_runs(const ChatTrigger& trigger, const chat_pulse::ChatPulse& pulse,
                                               const SeenIds& seen);

}  // namespace qv::chat_triggers

/*
 * Answers the chat-trigger commands by passing their arguments to the trigger store, the seen
 * marks and the moment computation, and writing what comes back as JSON. The commands that list or
 * count moments go through moments_of, which computes from the item's pulse and queues the item
 * for the pulse task when it has none, so that a later call can find one. Trigger edits and seen
 * marks go to setters that save and announce the change themselves. No state is kept here: all of
 * it lives in the TriggersState and PulseState reached through the context.
 */
#include "chat_triggers/commands.h"

#include <algorithm>
#include <string>
#include <utility>

#include "chat_pulse/pulse_state.h"
#include "chat_triggers/triggers_state.h"
#include "records/records.h"

namespace qv::chat_triggers {

namespace {

// One item and channel pair within the "items" of a command that covers several items; each pair
// may name a different channel.
struct MomentQuery {
    std::string item_id;
    std::string channel;

    static constexpr auto json_record() {
        using records::field;
        return records::record<MomentQuery>("MomentQuery",                                      //
                                            field("itemId", &MomentQuery::item_id).required(),  //
                                            field("channel", &MomentQuery::channel).required())
            .objects_only();
    }
};

struct ChannelArgs {
    std::string channel;
};
struct SetArgs {
    std::string channel;
    std::vector<ChatTrigger> triggers;
};
struct ItemChannelArgs {
    std::string item_id;
    std::string channel;
};
struct QueriesArgs {
    std::vector<MomentQuery> items;
};
struct ItemArgs {
    std::string item_id;
};
struct SeenArgs {
    std::string item_id;
    std::vector<std::string> moment_ids;
};

// The query's moments; an item without a pulse is queued for the pulse task and gives none.
std::optional<std::vector<TriggerMoment>> moments_of(CommandContext& context, const std::string& item_id,
                                                     const std::string& channel) {
    // No value means the item has no pulse; an empty list means it has one in which no trigger
    // fired. The callers depend on that difference.
    auto moments = compute_trigger_moments(context.states, item_id, channel);
    // Asking again while the item waits is harmless, since the queue holds an id once.
    if (!moments) chat_pulse::queue_chat_pulse(context.state<PulseState>(), item_id);
    return moments;
}

Result<Json> list_chat_moments(CommandContext& context, const ItemChannelArgs& args) {
    auto moments = moments_of(context, args.item_id, args.channel);
    // The caller can't tell this from an item whose triggers found nothing: both answer [].
    if (!moments) return Json::array();
    return records::write_json(*moments);
}

// In query order, by from within a query.
Result<Json> list_unseen_chat_moments(CommandContext& context, const QueriesArgs& args) {
    Json list = Json::array();
    for (const auto& query : args.items) {
        auto moments = moments_of(context, query.item_id, query.channel);
        // One item without a pulse is left out and the other queries still answer.
        if (!moments) continue;
        for (const auto& moment : *moments) {
            if (moment.seen) continue;
            // A moment's own record doesn't say which item it belongs to, and the moments of all
            // queries share one flat array, so the id is added here. No field of the moment is
            // called "itemId", so the copy below can't overwrite it.
            Json entry = {{"itemId", query.item_id}};
            Json fields = records::write_json(moment);
            for (auto& [key, value] : fields.items()) entry[key] = std::move(value);
            list.push_back(std::move(entry));
        }
    }
    return list;
}

// A later query of the same item replaces the earlier one's entry.
Result<Json> count_chat_moments(CommandContext& context, const QueriesArgs& args) {
    Json counts = Json::object();
    for (const auto& query : args.items) {
        auto moments = moments_of(context, query.item_id, query.channel);
        // The item gets no entry at all instead of zeros, so a missing key means "not known yet".
        // An entry made by an earlier query of the same item stays.
        if (!moments) continue;
        // The total includes seen moments: five moments of which two are seen give total 5 and
        // unseen 3.
        const auto unseen = std::count_if(moments->begin(), moments->end(),
                                          [](const TriggerMoment& moment) { return !moment.seen; });
        counts[query.item_id] = {{"total", std::uint32_t(moments->size())},
                                 {"unseen", std::uint32_t(unseen)}};
    }
    return counts;
}

}  // namespace

// The argument names given to arg() are the JSON keys callers must send. The commands that compute
// moments are Async, as bringing a pulse up to date can mean reading the chat log.
std::vector<CommandDef> chat_triggers_commands() {
    return {
        command<ChannelArgs>(
            "get_chat_triggers", CommandKind::Sync,
            [](CommandContext& context, const ChannelArgs& args) -> Result<Json> {
                // A channel without a list gives [], not the default template; that one has to be
                // asked for by get_default_chat_triggers.
                return records::write_json(chat_triggers_of(context.state<TriggersState>(), args.channel));
            },
            arg("channel", &ChannelArgs::channel)),
        command<ChannelArgs>(
            "get_default_chat_triggers", CommandKind::Sync,
            [](CommandContext& context, const ChannelArgs& args) -> Result<Json> {
                // Only a proposal: nothing is stored under the channel until set_chat_triggers is
                // called with it.
                return records::write_json(
                    default_chat_triggers(context.state<TriggersState>(), args.channel));
            },
            arg("channel", &ChannelArgs::channel)),
        command<SetArgs>(
            "set_chat_triggers", CommandKind::Sync,
            [](CommandContext& context, const SetArgs& args) {
                // The list replaces the channel's whole list, so a trigger left out of it is
                // deleted.
                return set_chat_triggers(context.state<TriggersState>(), args.channel, args.triggers);
            },
            arg("channel", &SetArgs::channel), arg("triggers", &SetArgs::triggers)),
        command<ItemChannelArgs>("list_chat_moments", CommandKind::Async, list_chat_moments,
                                 arg("itemId", &ItemChannelArgs::item_id),
                                 arg("channel", &ItemChannelArgs::channel)),
        command<QueriesArgs>("list_unseen_chat_moments", CommandKind::Async, list_unseen_chat_moments,
                             arg("items", &QueriesArgs::items)),
        command<QueriesArgs>("count_chat_moments", CommandKind::Async, count_chat_moments,
                             arg("items", &QueriesArgs::items)),
        command<ItemArgs>(
            "get_seen_moments", CommandKind::Sync,
            [](CommandContext& context, const ItemArgs& args) -> Result<Json> {
                return Json(seen_moments(context.state<TriggersState>(), args.item_id));
            },
            arg("itemId", &ItemArgs::item_id)),
        command<SeenArgs>(
            "mark_moments_seen", CommandKind::Sync,
            [](CommandContext& context, const SeenArgs& args) {
                // Takes all the states, not just TriggersState, because the library's items are
                // needed too.
                return mark_moments_seen(context.states, args.item_id, args.moment_ids);
            },
            arg("itemId", &SeenArgs::item_id), arg("momentIds", &SeenArgs::moment_ids))
            // It reads every library item to forget the seen marks of items that are gone.
            .on_pool(),
    };
}

}  // namespace qv::chat_triggers

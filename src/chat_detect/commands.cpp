/*
 * Exposes detected chat moments as commands: each handler unpacks its arguments, calls into the
 * detection state and shapes the answer as JSON. The listing and counting handlers all read
 * through item_detected_moments, which may run detection or queue an item's pulse, so they are
 * more than plain reads.
 */
#include "chat_detect/commands.h"

#include <algorithm>
#include <string>
#include <utility>

#include "chat_detect/detect_state.h"
#include "records/records.h"

namespace qv::chat_detect {

namespace {

struct ChannelArgs {
    std::string channel;
};
struct SwitchArgs {
    std::string channel;
    bool enabled = true;
};
struct ItemArgs {
    std::string item_id;
};
// Shared by the unseen list and the counts. An id given twice repeats its moments in the list, but
// lands on the same key in the counts.
struct ItemsArgs {
    std::vector<std::string> item_ids;
};
struct SeenArgs {
    std::string item_id;
    std::vector<std::string> moment_ids;
};

Json moments_json(const std::vector<DetectedMoment>& moments) {
    Json list = Json::array();
    for (const auto& moment : moments) list.push_back(records::write_json(moment));
    return list;
}

// A channel without a stored switch answers true. The first call may read the store from disk.
Result<Json> get_chat_detect(CommandContext& context, const ChannelArgs& args) {
    return Json(channel_detect_enabled(context.state<DetectState>(), args.channel));
}

// The result is passed on as it is, so a failed save reaches the caller.
Result<void> set_chat_detect_command(CommandContext& context, const SwitchArgs& args) {
    return set_chat_detect(context.states, args.channel, args.enabled);
}

// An empty list can mean that detection is off, that nothing was found, or that the pulse is not
// known yet; in the last case the call queues it, and a later call may return more.
Result<Json> list_detected_moments(CommandContext& context, const ItemArgs& args) {
    return moments_json(item_detected_moments(context.states, args.item_id));
}

// Every item's unseen moments, by from; equal from keep the items' order, then their own.
Result<Json> list_unseen_detected_moments(CommandContext& context, const ItemsArgs& args) {
    // The pointers refer to strings in args.item_ids, which stays unchanged and outlives this
    // vector; this saves copying the id for every moment.
    std::vector<std::pair<const std::string*, DetectedMoment>> unseen;
    for (const auto& item_id : args.item_ids)
        for (auto& moment : item_detected_moments(context.states, item_id))
            if (!moment.seen) unseen.emplace_back(&item_id, std::move(moment));
    // Stability gives the order for ties: with A at 5 and B at 2 and 5, the result is B 2, A 5, B
    // 5.
    std::stable_sort(unseen.begin(), unseen.end(),
                     [](const auto& a, const auto& b) { return a.second.from < b.second.from; });
    Json list = Json::array();
    for (const auto& [item_id, moment] : unseen) {
        Json entry = {{"itemId", *item_id}};
        Json fields = records::write_json(moment);
        // The moment's fields are laid beside itemId on one level, not nested under a key of their
        // own.
        for (auto& [key, value] : fields.items()) entry[key] = std::move(value);
        list.push_back(std::move(entry));
    }
    return list;
}

// Items without moments are left out.
Result<Json> count_detected_moments(CommandContext& context, const ItemsArgs& args) {
    Json counts = Json::object();
    for (const auto& item_id : args.item_ids) {
        const auto moments = item_detected_moments(context.states, item_id);
        if (moments.empty()) continue;
        const auto unseen = std::count_if(moments.begin(), moments.end(),
                                          [](const DetectedMoment& moment) { return !moment.seen; });
        // For five moments of which two are seen, this gives total 5 and unseen 3.
        counts[item_id] = {{"total", std::uint32_t(moments.size())}, {"unseen", std::uint32_t(unseen)}};
    }
    return counts;
}

// Answers null whether or not a mark changed. Ids the item does not have are ignored.
Result<Json> mark_detected_seen_command(CommandContext& context, const SeenArgs& args) {
    mark_detected_seen(context.states, args.item_id, args.moment_ids);
    return Json(nullptr);
}

}  // namespace

std::vector<CommandDef> chat_detect_commands() {
    // Switching detection on reads every library item and marking seen looks its item up: both run on
    // the worker pool, in call order.
    return {
        command<ChannelArgs>("get_chat_detect", CommandKind::Sync, get_chat_detect,
                             arg("channel", &ChannelArgs::channel)),
        command<SwitchArgs>("set_chat_detect", CommandKind::Sync, set_chat_detect_command,
                            arg("channel", &SwitchArgs::channel), arg("enabled", &SwitchArgs::enabled))
            .on_pool(),
        command<ItemArgs>("list_detected_moments", CommandKind::Async, list_detected_moments,
                          arg("itemId", &ItemArgs::item_id)),
        command<ItemsArgs>("list_unseen_detected_moments", CommandKind::Async, list_unseen_detected_moments,
                           arg("itemIds", &ItemsArgs::item_ids)),
        command<ItemsArgs>("count_detected_moments", CommandKind::Async, count_detected_moments,
                           arg("itemIds", &ItemsArgs::item_ids)),
        command<SeenArgs>("mark_detected_seen", CommandKind::Sync, mark_detected_seen_command,
                          arg("itemId", &SeenArgs::item_id), arg("momentIds", &SeenArgs::moment_ids))
            .on_pool(),
    };
}

}  // namespace qv::chat_detect

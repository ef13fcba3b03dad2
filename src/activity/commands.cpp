/*
 * Exposes the activity log as named commands. Each handler takes the shared ActivityState from the
 * command context and passes the work to the activity_log functions, which do the locking, saving
 * and announcing; no handler touches the list itself.
 */
#include "activity/commands.h"

#include "activity/activity_log.h"
#include "records/write.h"
#include "settings/settings_commands.h"

namespace qv::activity {

namespace {

// The fields are filled through the arg entries in activity_commands: a field added here without
// an entry there keeps its default.
struct AutomationArgs {
    std::string refItemId;
    std::string title;
    std::int64_t startedAt = 0;
    std::int64_t endedAt = 0;
    ActivityStatus status{};
    std::optional<std::string> reason;
};

struct LimitsArgs {
    std::uint64_t maxEvents = 0;
    std::uint64_t maxAgeDays = 0;
};

Result<Json> get_log(CommandContext& context) {
    return records::write_json(copy_activity_log(context.state<ActivityState>()));
}

Result<void> clear_log(CommandContext& context) {
    return clear_activity_log(context.state<ActivityState>());
}

Result<void> record_automation(CommandContext& context, const AutomationArgs& args) {
    record_automation_activity(context.state<ActivityState>(), {.ref_item_id = args.refItemId,
                                                                .title = args.title,
                                                                .started_at = args.startedAt,
                                                                .ended_at = args.endedAt,
                                                                .status = args.status,
                                                                .reason = args.reason});
    // Success is answered even when the list could not be saved, because the recording path
    // ignores save errors.
    return {};
}

Result<void> set_limits(CommandContext& context, const LimitsArgs& args) {
    // Stored first, because the pruning reads its limits back from the configuration. If storing
    // fails, the log stays as it was.
    TRY(settings::store_activity_limits(args.maxEvents, args.maxAgeDays));
    return apply_activity_limits(context.state<ActivityState>());
}

}  // namespace

std::vector<CommandDef> activity_commands() {
    return {
        command("get_activity_log", CommandKind::Sync, get_log),
        command("clear_activity_log", CommandKind::Sync, clear_log),
        command<AutomationArgs>(
            "record_automation_activity", CommandKind::Sync, record_automation,
            arg("refItemId", &AutomationArgs::refItemId), arg("title", &AutomationArgs::title),
            arg("startedAt", &AutomationArgs::startedAt), arg("endedAt", &AutomationArgs::endedAt),
            arg("status", &AutomationArgs::status), arg("reason", &AutomationArgs::reason)),
        command<LimitsArgs>("set_activity_settings", CommandKind::Sync, set_limits,
                            arg("maxEvents", &LimitsArgs::maxEvents),
                            arg("maxAgeDays", &LimitsArgs::maxAgeDays)),
    };
}

}  // namespace qv::activity

/*
 * Binds command names to the functions that read and change the automation stores. An argument
 * struct holds what a command takes; its handler fetches the matching state from the context and
 * calls the store function, whose error ends the command. The table at the end joins name, kind,
 * handler and argument key. Handlers keep nothing between calls.
 */
#include "automations/commands.h"

#include "automations/batches.h"
#include "automations/extract_memory.h"
#include "automations/profiles.h"
#include "automations/runs.h"
#include "records/clock.h"

namespace qv::automations {

namespace {

// Shared by two commands: the id is a profile's when deleting and a run's when cancelling.
struct IdArgs {
    std::string id;
};
struct ProfileArgs {
    AutomationProfile profile;
};
struct ProfilesArgs {
    std::vector<AutomationProfile> profiles;
};
struct PathArgs {
    std::string path;
};
struct RunArgs {
    AutomationRun run;
};
struct BatchArgs {
    AutomationBatch batch;
};
struct MemoryArgs {
    ExtractMemory memory;
};

// One handler for the four listing commands: the template argument picks the store, and the whole
// snapshot is answered as JSON.
template <class State>
Result<Json> list_of(CommandContext& context) {
    return records::write_json(context.state<State>().snapshot());
}

// The profile is echoed only once the store has accepted it. The echo is the argument as received,
// not a copy read back.
Result<Json> save_profile(CommandContext& context, const ProfileArgs& args) {
    TRY(save_automation(context.state<AutomationsState>(), args.profile));
    return records::write_json(args.profile);
}

Result<void> delete_profile(CommandContext& context, const IdArgs& args) {
    return delete_automation(context.state<AutomationsState>(), args.id);
}

// Works on the list as a whole, with one error for all of it; on success the received list is
// echoed.
Result<Json> replace_profiles(CommandContext& context, const ProfilesArgs& args) {
    TRY(replace_automations(context.state<AutomationsState>(), args.profiles));
    return records::write_json(args.profiles);
}

// Uses no state from the context: the profiles read are just answered, and storing them takes a
// further command such as replace_automations.
Result<Json> read_profiles_file(CommandContext&, const PathArgs& args) {
    return records::write_json(TRY(read_automations_file(args.path)));
}

Result<void> upsert_run(CommandContext& context, const RunArgs& args) {
    return upsert_automation_run(context.state<AutomationRunsState>(), args.run);
}

// The caller names only the run; the time handed to the store is taken here.
Result<void> cancel_run(CommandContext& context, const IdArgs& args) {
    const std::int64_t now = records::now_epoch_ms();
    return cancel_automation_run(context.state<AutomationRunsState>(), args.id, now);
}

Result<void> clear_runs(CommandContext& context) {
    return clear_automation_runs(context.state<AutomationRunsState>());
}

Result<void> upsert_batch(CommandContext& context, const BatchArgs& args) {
    return upsert_automation_batch(context.state<AutomationBatchesState>(), args.batch);
}

Result<void> clear_batches(CommandContext& context) {
    return clear_automation_batches(context.state<AutomationBatchesState>());
}

// The stamp comes from this clock: an updatedAt sent by the caller is overwritten, although the
// record marks that key as required.
Result<void> set_memory(CommandContext& context, const MemoryArgs& args) {
    return set_extract_memory(context.state<ExtractMemoryState>(), args.memory, records::now_epoch_ms());
}

}  // namespace

// The handlers are local to this source file, so an entry here is what makes one reachable. The
// struct given as template argument must be the one its handler takes. Reading a profiles file is
// the single Async entry; the others are Sync.
std::vector<CommandDef> automations_commands() {
    return {
        command("get_automations", CommandKind::Sync, list_of<AutomationsState>),
        command<ProfileArgs>("save_automation", CommandKind::Sync, save_profile,
                             arg("profile", &ProfileArgs::profile)),
        command<IdArgs>("delete_automation", CommandKind::Sync, delete_profile, arg("id", &IdArgs::id)),
        command<ProfilesArgs>("replace_automations", CommandKind::Sync, replace_profiles,
                              arg("profiles", &ProfilesArgs::profiles)),
        command<PathArgs>("read_automations_file", CommandKind::Async, read_profiles_file,
                          arg("path", &PathArgs::path)),
        command("get_automation_runs", CommandKind::Sync, list_of<AutomationRunsState>),
        command<RunArgs>("upsert_automation_run", CommandKind::Sync, upsert_run, arg("run", &RunArgs::run)),
        command<IdArgs>("cancel_automation_run", CommandKind::Sync, cancel_run, arg("id", &IdArgs::id)),
        command("clear_automation_runs", CommandKind::Sync, clear_runs),
        command("get_automation_batches", CommandKind::Sync, list_of<AutomationBatchesState>),
        command<BatchArgs>("upsert_automation_batch", CommandKind::Sync, upsert_batch,
                           arg("batch", &BatchArgs::batch)),
        command("clear_automation_batches", CommandKind::Sync, clear_batches),
        command("get_extract_memory", CommandKind::Sync, list_of<ExtractMemoryState>),
        command<MemoryArgs>("set_extract_memory", CommandKind::Sync, set_memory,
                            arg("memory", &MemoryArgs::memory)),
    };
}

}  // namespace qv::automations

/*
 * Serves the caption preferences and presets as commands over CaptionStore. The two halves have
 * separate mutexes, so work on one does not hold up the other. Saving, deleting and renaming a
 * preset go through change_presets, which edits the list, writes it whole and announces it; the
 * preference commands send no event.
 */
#include "caption_prefs/commands.h"

#include <algorithm>
#include <optional>

#include "base/utf8.h"
#include "base/uuid.h"
#include "caption_prefs/caption_store.h"
#include "library/naming.h"
#include "records/free_json.h"
#include "shell/events.h"

namespace qv {

namespace {

struct SetPrefsArgs {
    std::optional<Json> model;
    std::optional<Json> style;
};

struct SavePresetArgs {
    std::string name;
    Json style;
};

struct IdArgs {
    std::string id;
};

struct RenameArgs {
    std::string id;
    std::string new_name;
};

// The returned value is copied while the lock is still held, so a merge running at the same time
// cannot be seen half done.
Result<Json> get_caption_prefs(CommandContext& context) {
    auto& store = context.state<CaptionStore>();
    std::lock_guard lock(store.prefs_mutex);
    return store.prefs;
}

// The merge stays in memory when the write fails; the next successful call writes it.
Result<Json> set_caption_prefs(CommandContext& context, const SetPrefsArgs& args) {
    auto& store = context.state<CaptionStore>();
    std::lock_guard lock(store.prefs_mutex);
    // An absent part and a null part both mean "leave it alone", so this command cannot set model
    // or style itself to null; a null member inside either object is stored.
    if (args.model && !args.model->is_null()) merge_json_value(store.prefs, "model", *args.model);
    if (args.style && !args.style->is_null()) merge_json_value(store.prefs, "style", *args.style);
    // Written under the lock, so two calls cannot reach the file in the opposite order to their
    // merges.
    TRY(store.save_prefs());
    return Json(nullptr);
}

Result<Json> list_caption_presets(CommandContext& context) {
    auto& store = context.state<CaptionStore>();
    std::lock_guard lock(store.presets_mutex);
    return caption_presets_json(store.presets);
}

// Changes the list under its lock, writes it, and announces a copy once the lock is gone.
Result<void> change_presets(CaptionStore& store,
                            const std::function<void(std::vector<CaptionPreset>&)>& change) {
    // Declared outside the block so that the copy outlives the lock.
    Json announced;
    {
        std::lock_guard lock(store.presets_mutex);
        change(store.presets);
        // A failed write returns from here and no event goes out; the changed list stays in memory
        // and the next successful save writes it.
        TRY(store.save_presets());
        announced = caption_presets_json(store.presets);
    }
    // std::mutex is not recursive: a listener that asked for the list on this thread while the
    // lock was held would block for good.
    emit_event("caption-presets://changed", std::move(announced));
    return {};
}

// The id and the creation time are made here, not taken from the caller, and the finished preset
// is returned so the caller learns both.
Result<Json> save_caption_preset(CommandContext& context, const SavePresetArgs& args) {
    CaptionPreset preset{new_uuid_v4(), trim_white_space(args.name), library::now_rfc3339(),
                         records::with_sorted_keys(args.style)};
    TRY(change_presets(context.state<CaptionStore>(), [&](std::vector<CaptionPreset>& presets) {
        // New presets go to the front, so the list runs from newest to oldest. The insert copies,
        // since the preset is still needed for the answer.
        presets.insert(presets.begin(), preset);
    }));
    return caption_preset_json(preset);
}

// An unknown id is no error: nothing is erased, but the list is still written and announced.
Result<Json> delete_caption_preset(CommandContext& context, const IdArgs& args) {
    TRY(change_presets(context.state<CaptionStore>(), [&](std::vector<CaptionPreset>& presets) {
        std::erase_if(presets, [&](const CaptionPreset& preset) { return preset.id == args.id; });
    }));
    return Json(nullptr);
}

Result<Json> rename_caption_preset(CommandContext& context, const RenameArgs& args) {
    TRY(change_presets(context.state<CaptionStore>(), [&](std::vector<CaptionPreset>& presets) {
        auto found = std::find_if(presets.begin(), presets.end(),
                                  [&](const CaptionPreset& preset) { return preset.id == args.id; });
        // Only the name changes; id, creation time, style and place in the list stay. An unknown
        // id changes nothing and still succeeds.
        if (found != presets.end()) found->name = trim_white_space(args.new_name);
    }));
    return Json(nullptr);
}

}  // namespace

std::vector<CommandDef> caption_prefs_commands() {
    return {
        command("get_caption_prefs", CommandKind::Sync, get_caption_prefs),
        command<SetPrefsArgs>("set_caption_prefs", CommandKind::Sync, set_caption_prefs,
                              arg("model", &SetPrefsArgs::model), arg("style", &SetPrefsArgs::style)),
        command("list_caption_presets", CommandKind::Sync, list_caption_presets),
        command<SavePresetArgs>("save_caption_preset", CommandKind::Sync, save_caption_preset,
                                arg("name", &SavePresetArgs::name), arg("style", &SavePresetArgs::style)),
        command<IdArgs>("delete_caption_preset", CommandKind::Sync, delete_caption_preset,
                        arg("id", &IdArgs::id)),
        command<RenameArgs>("rename_caption_preset", CommandKind::Sync, rename_caption_preset,
                            arg("id", &RenameArgs::id), arg("newName", &RenameArgs::new_name)),
    };
}

}  // namespace qv

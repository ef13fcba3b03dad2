/*
 * Implements the commands that list, save, update, rename and delete keyframe presets. Save,
 * update and rename check their arguments first. Every change to the list is a lambda given to
 * KeyframePresetsState::change, which runs it under the state's lock and then saves the whole
 * list. An error from the lambda skips the save but undoes nothing, so a lambda has to refuse
 * before it touches the list. Save and update answer the full preset; rename and delete answer
 * null.
 */
#include "keyframe_presets/commands.h"

#include <optional>
#include <string>

#include "base/uuid.h"
#include "keyframe_presets/keyframe_presets.h"
#include "library/naming.h"
#include "uploads/upload_list.h"

namespace qv::keyframe_presets {

namespace {

constexpr const char* kNotFound = "Preset não encontrado";

// Shared by save and update. The save command binds no "id", so the member stays empty there and
// the handler makes a new one.
struct SaveArgs {
    std::string id;  // update only
    std::string name;
    std::vector<editor::EditorRow> rows;
    std::optional<editor::EditorOverlay> overlay;
    std::optional<std::string> accent_color;
    std::optional<std::uint32_t> out_w;
    std::optional<std::uint32_t> out_h;
    std::optional<double> dur_seconds;
};

struct RenameArgs {
    std::string id;
    std::string new_name;
};

struct IdArgs {
    std::string id;
};

KeyframePresetsState& presets(CommandContext& context) {
    return context.state<KeyframePresetsState>();
}

Result<Json> list_keyframe_presets(CommandContext& context) {
    // snapshot() returns a copy, so the JSON is written without holding the state's lock.
    return records::write_json(presets(context).snapshot());
}

// The name is reported before the rows; an empty accent colour stays an empty text.
Result<Json> save_keyframe_preset(CommandContext& context, const SaveArgs& args) {
    std::string name = TRY(uploads::trimmed_name(args.name, "Nome do preset vazio"));
    if (args.rows.empty()) return error("Preset sem linhas");
    // Filled by position in the field order of KeyframePreset, so a field added in the middle of
    // that struct has to be added at the same place here.
    KeyframePreset preset{new_uuid_v4(), std::move(name), library::now_rfc3339(),
                          args.rows,     args.overlay,    args.accent_color,
                          args.out_w,    args.out_h,      args.dur_seconds};
    TRY(presets(context).change([&](std::vector<KeyframePreset>& list) -> Result<void> {
        // Front insertion keeps the list newest first. The preset is copied, not moved, because
        // the answer is written from it afterwards.
        list.insert(list.begin(), preset);
        return {};
    }));
    return records::write_json(preset);
}

// Every field but id and createdAt takes the call's value, an absent one clearing it; the preset keeps
// its place. An empty accent colour counts as absent here.
Result<Json> update_keyframe_preset(CommandContext& context, const SaveArgs& args) {
    std::string name = TRY(uploads::trimmed_name(args.name, "Nome vazio"));
    if (args.rows.empty()) return error("Preset sem linhas");
    // A copy, since args is const and an empty text has to be cleared before it is stored.
    std::optional<std::string> accent = args.accent_color;
    if (accent && accent->empty()) accent.reset();
    // Receives a copy made under the lock, so the answer shows exactly what this call stored even
    // if another change follows at once.
    KeyframePreset updated;
    TRY(presets(context).change([&](std::vector<KeyframePreset>& list) -> Result<void> {
        // Points into the locked list, so it must not be used outside the lambda.
        KeyframePreset* preset = uploads::find_upload(list, args.id);
        // Returns before the first assignment, leaving the list as it was and the file unwritten.
        if (!preset) return error(kNotFound);
        preset->name = name;
        preset->rows = args.rows;
        preset->overlay = args.overlay;
        preset->accent_color = accent;
        preset->out_w = args.out_w;
        preset->out_h = args.out_h;
        preset->dur_seconds = args.dur_seconds;
        updated = *preset;
        return {};
    }));
    return records::write_json(updated);
}

Result<Json> rename_keyframe_preset(CommandContext& context, const RenameArgs& args) {
    // Checked before the lookup, so an empty name is reported even when the id is unknown too.
    const std::string name = TRY(uploads::trimmed_name(args.new_name, "Nome vazio"));
    TRY(presets(context).change([&](std::vector<KeyframePreset>& list) -> Result<void> {
        KeyframePreset* preset = uploads::find_upload(list, args.id);
        if (!preset) return error(kNotFound);
        preset->name = name;
        return {};
    }));
    return Json(nullptr);
}

// An unknown id is no error: the list is written again unchanged.
Result<Json> delete_keyframe_preset(CommandContext& context, const IdArgs& args) {
    TRY(presets(context).change([&](std::vector<KeyframePreset>& list) -> Result<void> {
        // Erasing by condition keeps the order of the remaining presets and needs no separate
        // lookup.
        std::erase_if(list, [&](const KeyframePreset& preset) { return preset.id == args.id; });
        return {};
    }));
    return Json(nullptr);
}

}  // namespace

std::vector<CommandDef> keyframe_preset_commands() {
    using K = CommandKind;
    using S = SaveArgs;
    // The argument names are camel case and map to the members, such as "outW" to out_w. A new
    // preset field needs an arg in both the save and the update row, and a place in both handlers,
    // or one of the two commands drops it.
    return {
        command("list_keyframe_presets", K::Sync, list_keyframe_presets),
        command<S>("save_keyframe_preset", K::Sync, save_keyframe_preset, arg("name", &S::name),
                   arg("rows", &S::rows), arg("overlay", &S::overlay), arg("accentColor", &S::accent_color),
                   arg("outW", &S::out_w), arg("outH", &S::out_h), arg("durSeconds", &S::dur_seconds)),
        command<IdArgs>("delete_keyframe_preset", K::Sync, delete_keyframe_preset, arg("id", &IdArgs::id)),
        command<RenameArgs>("rename_keyframe_preset", K::Sync, rename_keyframe_preset,
                            arg("id", &RenameArgs::id), arg("newName", &RenameArgs::new_name)),
        command<S>("update_keyframe_preset", K::Sync, update_keyframe_preset, arg("id", &S::id),
                   arg("name", &S::name), arg("rows", &S::rows), arg("overlay", &S::overlay),
                   arg("accentColor", &S::accent_color), arg("outW", &S::out_w), arg("outH", &S::out_h),
                   arg("durSeconds", &S::dur_seconds)),
    };
}

}  // namespace qv::keyframe_presets

/*
 * Carries out the preset commands by funnelling them through three shared templates: save_first
 * puts a new entry at the front of its list, change_first edits one entry found by id, and remove
 * erases by id. The wrappers with concrete types pick the preset type, and list_of maps that type
 * to its list. Writes go through RegionPresetsState::change, which runs the edit under the state's
 * lock and saves the whole file afterwards. Input checks that need no list come before that call,
 * so a rejected name or key count takes no lock and writes nothing.
 */
#include "region_presets/commands.h"

#include <string>
#include <string_view>

#include "base/uuid.h"
#include "library/naming.h"
#include "region_presets/region_presets.h"
#include "uploads/upload_list.h"

namespace qv::region_presets {

namespace {

using editor::RegionGrade;
using editor::RegionTransition;

// Answers for an id that is in no list: the first serves grades and transitions, the second zoom
// moves.
constexpr const char* kPresetNotFound = "Preset não encontrado";
constexpr const char* kMoveNotFound = "Movimento não encontrado";

struct GradeSave {
    std::string name;
    RegionGrade grade;
};
struct TransitionSave {
    std::string name;
    RegionTransition transition;
};
struct MoveSave {
    std::string name;
    // Kept in the order received; save_zoom_move checks how many there are, not their times or
    // order.
    std::vector<ZoomMoveKey> keys;
};
struct GradeUpdate {
    std::string id;
    RegionGrade grade;
};
struct TransitionUpdate {
    std::string id;
    RegionTransition transition;
};
struct RenameArgs {
    std::string id;
    std::string new_name;
};
struct IdArgs {
    std::string id;
};

// The one shared state behind all these commands. It is returned by reference because a copy would
// edit lists that nobody saves.
RegionPresetsState& presets(CommandContext& context) {
    return context.state<RegionPresetsState>();
}

// The list of the file that a preset type lives in.
std::vector<GradePreset>& list_of(RegionPresetsFile& file, const GradePreset*) {
    // The pointer parameter is a tag for overload resolution and is not read, so callers pass a
    // typed null. A new preset type needs its own overload here before the templates below accept
    // it.
    return file.grades;
}
std::vector<TransitionPreset>& list_of(RegionPresetsFile& file, const TransitionPreset*) {
    return file.transitions;
}
std::vector<ZoomMovePreset>& list_of(RegionPresetsFile& file, const ZoomMovePreset*) {
    return file.moves;
}

// Builds the entry with a fresh id and the current time, then answers with the complete preset, so
// the caller learns the id without listing again. P is brace-initialised by position: id, name,
// created_at, then the value, so every preset struct has to keep that field order.
template <class P>
Result<Json> save_first(CommandContext& context, std::string_view name, auto value) {
    std::string id = new_uuid_v4();
    std::string trimmed = TRY(uploads::trimmed_name(name, "Nome vazio"));
    P preset{std::move(id), std::move(trimmed), library::now_rfc3339(), std::move(value)};
    TRY(presets(context).change([&](RegionPresetsFile& file) -> Result<void> {
        auto& list = list_of(file, static_cast<const P*>(nullptr));
        // Inserting at the front keeps the list newest first: saving C into [B, A] gives [C, B,
        // A]. The preset is copied in, not moved, because it is still needed for the answer.
        list.insert(list.begin(), preset);
        return {};
    }));
    return records::write_json(preset);
}

// Shared path of update and rename. `set` runs while the state's mutex is held, and that mutex is
// not recursive, so it must not call snapshot() or change() on the same state. The entry keeps its
// place in the list and its created_at.
template <class P, class Set>
Result<Json> change_first(CommandContext& context, std::string_view id, const char* not_found, Set set) {
    TRY(presets(context).change([&](RegionPresetsFile& file) -> Result<void> {
        // Points into the live list, so it is valid only inside this lambda, while the lock is
        // held.
        P* preset = uploads::find_upload(list_of(file, static_cast<const P*>(nullptr)), id);
        // Returning the error here makes change() stop before its save, so an unknown id leaves
        // the file untouched.
        if (!preset) return error(not_found);
        set(*preset);
        return {};
    }));
    // Success carries no data; the answer is JSON null.
    return Json(nullptr);
}

// The name is trimmed before the lookup, so a bad name is reported even when the id is unknown
// too. Names are not compared with other entries, and two presets may share one; the id alone
// tells them apart.
template <class P>
Result<Json> rename(CommandContext& context, const RenameArgs& args, const char* not_found) {
    const std::string name = TRY(uploads::trimmed_name(args.new_name, "Nome vazio"));
    return change_first<P>(context, args.id, not_found, [&](P& preset) { preset.name = name; });
}

// Every entry with the id goes; an unknown id is no error and the lists are written again.
template <class P>
Result<Json> remove(CommandContext& context, const IdArgs& args) {
    // The lambda has no failing path, so an error from here comes from saving the file.
    TRY(presets(context).change([&](RegionPresetsFile& file) -> Result<void> {
        std::erase_if(list_of(file, static_cast<const P*>(nullptr)),
                      [&](const P& p) { return p.id == args.id; });
        return {};
    }));
    return Json(nullptr);
}

Result<Json> list_region_presets(CommandContext& context) {
    // snapshot() hands back a copy, so the JSON is built after the lock is released and a long
    // list does not hold up other commands.
    return records::write_json(presets(context).snapshot());
}

Result<Json> save_grade_preset(CommandContext& context, const GradeSave& args) {
    return save_first<GradePreset>(context, args.name, args.grade);
}

Result<Json> save_transition_preset(CommandContext& context, const TransitionSave& args) {
    return save_first<TransitionPreset>(context, args.name, args.transition);
}

// The count of keys is checked before the name: a single key is a framing, not a movement.
Result<Json> save_zoom_move(CommandContext& context, const MoveSave& args) {
    // With one key the request ends here even if the name is empty as well; two keys are the
    // smallest accepted count.
    if (args.keys.size() < 2) return error("Movimento precisa de pelo menos duas chaves");
    return save_first<ZoomMovePreset>(context, args.name, args.keys);
}

// Replaces the whole grade and does not merge it: the values sent become the complete new look,
// while id, name and created_at stay.
Result<Json> update_grade_preset(CommandContext& context, const GradeUpdate& args) {
    return change_first<GradePreset>(context, args.id, kPresetNotFound,
                                     [&](GradePreset& preset) { preset.grade = args.grade; });
}

// Works as the grade update does, with the transition replaced as a whole.
Result<Json> update_transition_preset(CommandContext& context, const TransitionUpdate& args) {
    return change_first<TransitionPreset>(context, args.id, kPresetNotFound, [&](TransitionPreset& preset) {
        preset.transition = args.transition;
    });
}

Result<Json> rename_grade_preset(CommandContext& context, const RenameArgs& args) {
    return rename<GradePreset>(context, args, kPresetNotFound);
}
Result<Json> rename_transition_preset(CommandContext& context, const RenameArgs& args) {
    return rename<TransitionPreset>(context, args, kPresetNotFound);
}
// Differs from the other renames in its message, which speaks of a movement.
Result<Json> rename_zoom_move(CommandContext& context, const RenameArgs& args) {
    return rename<ZoomMovePreset>(context, args, kMoveNotFound);
}

Result<Json> delete_grade_preset(CommandContext& context, const IdArgs& args) {
    return remove<GradePreset>(context, args);
}
Result<Json> delete_transition_preset(CommandContext& context, const IdArgs& args) {
    return remove<TransitionPreset>(context, args);
}
Result<Json> delete_zoom_move(CommandContext& context, const IdArgs& args) {
    return remove<ZoomMovePreset>(context, args);
}

}  // namespace

// Binds each command name to its handler and each JSON argument to a struct field. The strings are
// what callers send, so changing one breaks them even though the code still compiles; "newName",
// for example, fills new_name.
std::vector<CommandDef> region_preset_commands() {
    using K = CommandKind;
    using R = RenameArgs;
    using I = IdArgs;
    return {
        command("list_region_presets", K::Sync, list_region_presets),
        command<GradeSave>("save_grade_preset", K::Sync, save_grade_preset, arg("name", &GradeSave::name),
                           arg("grade", &GradeSave::grade)),
        command<TransitionSave>("save_transition_preset", K::Sync, save_transition_preset,
                                arg("name", &TransitionSave::name),
                                arg("transition", &TransitionSave::transition)),
        command<MoveSave>("save_zoom_move", K::Sync, save_zoom_move, arg("name", &MoveSave::name),
                          arg("keys", &MoveSave::keys)),
        command<GradeUpdate>("update_grade_preset", K::Sync, update_grade_preset, arg("id", &GradeUpdate::id),
                             arg("grade", &GradeUpdate::grade)),
        command<TransitionUpdate>("update_transition_preset", K::Sync, update_transition_preset,
                                  arg("id", &TransitionUpdate::id),
                                  arg("transition", &TransitionUpdate::transition)),
        command<R>("rename_grade_preset", K::Sync, rename_grade_preset, arg("id", &R::id),
                   arg("newName", &R::new_name)),
        command<R>("rename_transition_preset", K::Sync, rename_transition_preset, arg("id", &R::id),
                   arg("newName", &R::new_name)),
        command<R>("rename_zoom_move", K::Sync, rename_zoom_move, arg("id", &R::id),
                   arg("newName", &R::new_name)),
        command<I>("delete_grade_preset", K::Sync, delete_grade_preset, arg("id", &I::id)),
        command<I>("delete_transition_preset", K::Sync, delete_transition_preset, arg("id", &I::id)),
        command<I>("delete_zoom_move", K::Sync, delete_zoom_move, arg("id", &I::id)),
    };
}

}  // namespace qv::region_presets

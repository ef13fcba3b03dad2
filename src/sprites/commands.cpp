/*
 * Answers the interface's sprite requests from what is on disk and leaves the building to jobs
 * queued in SpritesState. A request does not wait for its build: the page gets the present state
 * with a "generating" flag. Finished items and running recordings take separate paths, since a
 * finished index can be final while a live one keeps growing.
 */
#include "sprites/commands.h"

#include "records/write.h"
#include "sprites/sprite_index.h"
#include "sprites/sprite_source.h"
#include "sprites/sprites_state.h"

namespace qv::sprites {

namespace {

struct IdArgs {
    std::string id;
};

Json sprites_answer(bool available, bool generating, const std::optional<SpriteIndex>& index, bool live) {
    Json answer = Json::object();
    answer["available"] = available;
    answer["generating"] = generating;
    answer["index"] = index ? records::write_json(*index) : Json(nullptr);
    answer["live"] = live;
    return answer;
}

Result<Json> get_item_sprites(CommandContext& context, const IdArgs& args) {
    auto source = resolve_sprite_source(context.states, args.id);
    // An item without a source is a normal answer with "available" false, not an error.
    if (!source) return sprites_answer(false, false, std::nullopt, false);
    auto& state = context.state<SpritesState>();
    if (!source->live) {
        // A reusable index ends the request here, so no job is queued for it.
        if (auto index = is_sprite_index_reusable(source->sprites_dir, source->source, source->duration))
            return sprites_answer(true, false, sprite_file_paths(std::move(*index), source->sprites_dir),
                                  false);
        (void)enqueue_sprite_job(state, args.id, false);
        return sprites_answer(true, true, std::nullopt, false);
    }
    // A running recording: the strips made so far, and one more build unless one is on its way.
    auto index = read_sprite_index(source->sprites_dir);
    // An index not marked live does not describe the growing recording, so it is withheld and the
    // page gets a null index until a live build has written one.
    if (index && !index->live) index.reset();
    (void)enqueue_sprite_job(state, args.id, false);
    if (index) index = sprite_file_paths(std::move(*index), source->sprites_dir);
    return sprites_answer(true, true, index, true);
}

Result<Json> release_item_sprites(CommandContext& context, const IdArgs& args) {
    context.state<SpritesState>().release(args.id);
    return Json(nullptr);
}

}  // namespace

std::vector<CommandDef> sprites_commands() {
    return {
        command<IdArgs>("get_item_sprites", CommandKind::Async, get_item_sprites, arg("id", &IdArgs::id)),
        command<IdArgs>("release_item_sprites", CommandKind::Async, release_item_sprites,
                        arg("id", &IdArgs::id)),
    };
}

}  // namespace qv::sprites

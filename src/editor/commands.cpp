/*
 * Builds the table that ties each editor command's name to a small lambda over the function doing
 * the work. The arg bindings fill a plain argument struct, and the lambda passes its fields on,
 * adding the shared states from the context where the work needs them. The table also fixes how
 * each command is run, through its kind and on_pool.
 */
#include "editor/commands.h"

#include "editor/attach.h"
#include "editor/compile_source.h"
#include "editor/staging.h"
#include "editor/start_edit.h"

namespace qv::editor {

namespace {

// One file handed over whole. Its bytes travel as base64 text, so 3 MB of file make about 4 MB of
// argument.
struct StageArgs {
    std::string scope;
    std::string ext;
    std::string base64_data;
};

struct RelArgs {
    std::string rel;
};

struct IdArgs {
    std::string id;
};

struct CompileArgs {
    std::vector<merge::MergeSegment> segments;
};

}  // namespace

// The quoted argument names are what callers send: renaming one breaks them even though the struct
// still compiles.
std::vector<CommandDef> editor_commands() {
    using K = CommandKind;
    using S = StartEditorArgs;
    using C = AttachCaptionsArgs;
    // The lambdas capture nothing and get their state from the context at call time, so the table
    // can outlive this function.
    auto start = [](CommandContext& context, const S& args) { return start_editor(context.states, args); };
    auto stage = [](CommandContext&, const StageArgs& args) {
        return stage_editor_file(args.scope, args.ext, args.base64_data);
    };
    // Answers success once the call returns, so a caller learns nothing here about whether a file
    // was removed.
    auto cleanup = [](CommandContext&, const RelArgs& args) -> Result<void> {
        cleanup_editor_source(args.rel);
        return {};
    };
    auto chat = [](CommandContext& context, const AttachChatArgs& args) {
        return attach_editor_chat(context.states, args);
    };
    auto captions = [](CommandContext& context, const C& args) {
        return attach_editor_captions(context.states, args);
    };
    auto recipe = [](CommandContext& context, const IdArgs& args) {
        return get_caption_recipe(context.states, args.id);
    };
    // The return type is spelled out because TRY can return an error from the same body that
    // returns the JSON.
    auto compile = [](CommandContext& context, const CompileArgs& args) -> Result<Json> {
        return records::write_json(TRY(compile_editor_source(context.states, args.segments)));
    };
    // Decoding a whole file and moving or writing thousands of pictures can outlast a frame: the three
    // run on the worker pool, not the main thread.
    return {
        command<AttachChatArgs>("attach_editor_chat", K::Async, chat, arg("id", &AttachChatArgs::id),
                                arg("boxes", &AttachChatArgs::boxes)),
        command<S>("start_editor", K::Async, start, arg("title", &S::title), arg("sourceRel", &S::source_rel),
                   arg("keyframes", &S::keyframes), arg("assets", &S::assets), arg("audios", &S::audios),
                   arg("audioRanges", &S::audio_ranges), arg("audioMasterVolume", &S::audio_master_volume),
                   arg("preserveOriginal", &S::preserve_original), arg("captionRecipe", &S::caption_recipe),
                   arg("chatPending", &S::chat_pending), arg("chatChannels", &S::chat_channels)),
        // It looks the item up under the library's lock, which a save of a large library holds a while.
        command<IdArgs>("get_caption_recipe", K::Sync, recipe, arg("id", &IdArgs::id)).on_pool(),
        command<C>("attach_editor_captions", K::Async, captions, arg("id", &C::id), arg("frames", &C::frames),
                   arg("blank", &C::blank)),
        command<CompileArgs>("compile_editor_source", K::Async, compile,
                             arg("segments", &CompileArgs::segments)),
        command<RelArgs>("cleanup_editor_source", K::Sync, cleanup, arg("rel", &RelArgs::rel)),
        command<StageArgs>("stage_editor_file", K::Async, stage, arg("scope", &StageArgs::scope),
                           arg("ext", &StageArgs::ext), arg("base64Data", &StageArgs::base64_data)),
    };
}

}  // namespace qv::editor

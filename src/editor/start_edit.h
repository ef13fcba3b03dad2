#pragma once
// Starting an edit: the interface's project is checked, gets a job folder of its own in the content
// folder (with "caption_recipe.json" when captions are still to be drawn) and becomes a queued edit item
// for the job dispatcher.
//
//     auto id = TRY(start_editor(states, args));   // the item follows in "library://changed"
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "editor/job.h"
#include "shell/states.h"

namespace qv::editor {

struct StartEditorArgs {
    std::string title;
    std::string source_rel;
    std::vector<EditorKeyframe> keyframes;
    std::optional<std::vector<EditorAsset>> assets;
    std::optional<std::vector<EditorAudio>> audios;
    std::optional<std::vector<EditorAudioRange>> audio_ranges;
    std::optional<float> audio_master_volume;
    std::optional<bool> preserve_original;
    std::optional<Json> caption_recipe;  // any value but null
    std::optional<bool> chat_pending;
    std::optional<std::vector<std::string>> chat_channels;
};

// The new item's id. A refusal before the job folder is made leaves no folder, file or item.
Result<std::string> start_editor(ManagedStates& states, const StartEditorArgs& args);

// The first fault of the scenes, in list order ("Keyframe 1 com tempo negativo", …); none when all pass.
std::optional<std::string> keyframes_fault(const std::vector<EditorKeyframe>& keyframes);

}  // namespace qv::editor

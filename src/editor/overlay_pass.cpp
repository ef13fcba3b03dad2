#include "editor/overlay_pass.h"

namespace qv::editor {

bool overlay_pass_wanted(const EditorJob& job) {
    return !job.caption_frames.empty() || job.caption_pending || !job.chat_boxes.empty() || job.chat_pending;
}

float render_progress_share(const EditorJob& job) {
    return overlay_pass_wanted(job) ? 70.0f : 100.0f;
}

Result<OverlayPassEnd> run_overlay_pass(const OverlayPassRequest& request) {
    if (!overlay_pass_wanted(request.job)) return OverlayPassEnd::NothingToDo;
    // Finishing without the pictures would pass an edit off as done while it lacks what the user added.
    return error("Esta versão do programa ainda não aplica legendas nem caixas de chat às edições.");
}

}  // namespace qv::editor

/*
 * Reads a stored job and incoming pictures from JSON and writes picture lists back, leaving each
 * step to the records helpers, which follow the types' json_record tables; a failed read travels
 * in the Result.
 */
#include "caption_burn/caption_job.h"

namespace qv::caption_burn {

Result<std::optional<CaptionJob>> read_stored_caption_job(const Json& value) {
    return records::read_json<std::optional<CaptionJob>>(value);
}

Result<std::vector<CaptionFrameInput>> deserialize_caption_frame_inputs(const Json& value) {
    return records::read_json<std::vector<CaptionFrameInput>>(value);
}

std::string serialize_caption_frames(const std::vector<CaptionFrameRef>& frames) {
    return records::write_compact(frames);
}

std::string serialize_caption_frames_pretty(const std::vector<CaptionFrameRef>& frames) {
    return records::write_pretty(frames);
}

}  // namespace qv::caption_burn

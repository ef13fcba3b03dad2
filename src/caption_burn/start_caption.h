#pragma once
// Asking for a captioned copy of a library video: the caption job is checked, gets a job folder of its
// own in the content folder (with the uploaded font and the caption pictures that came along) and
// becomes a queued edit item for the job dispatcher, which burns it later.
//
//     auto id = TRY(start_caption(states, args));   // the item follows in "library://changed"
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "caption_burn/caption_job.h"
#include "shell/command.h"
#include "shell/states.h"

namespace qv::caption_burn {

// Uploaded fonts larger than this are not stored.
inline constexpr std::size_t kMaxFontBytes = 64u << 20;

struct StartCaptionArgs {
    std::string title;
    CaptionJob job;
    std::optional<std::string> font_b64;
    std::optional<std::string> font_ext;
    std::optional<std::string> font_name;
    std::optional<std::vector<CaptionFrameInput>> frames;
    std::optional<std::string> blank;
};

// The new item's id. A refusal before the job folder is made leaves nothing but the content folder.
Result<std::string> start_caption(ManagedStates& states, const StartCaptionArgs& args);

// The font file's extension as stored: trimmed, leading dots gone, ASCII lower case; none unless it is
// 1 to 10 of a-z and 0-9.
std::optional<std::string> font_extension(std::string_view ext);

std::vector<CommandDef> caption_burn_commands();

}  // namespace qv::caption_burn

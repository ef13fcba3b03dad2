#pragma once
// whisper-cli's full JSON output ("-ojf") as a transcript. Offsets there are milliseconds; token DTW
// times hundredths of a second, -1 when there is none.
#include "base/json.h"
#include "whisper/transcript/transcript.h"

namespace qv::whisper {

// Never fails: parts of another shape give an empty language, no segments or zero times. Words only
// with `with_words`.
TranscriptResult transcript_from_whisper_output(const Json& output, bool with_words);

}  // namespace qv::whisper

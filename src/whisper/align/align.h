#pragma once
// Re-times a transcript's words against its sound. Never fails: at worst the transcript comes back as given.
#include "whisper/transcript/transcript.h"

#include <string>
#include <vector>

namespace qv::whisper {

// `samples`: the transcribed range at 16 kHz mono, -1..1, sample 0 at time 0 of the transcript (may be
// empty). `thread_count` 0 counts as 1. `available`: the language's model and the runtime library are
// installed. Blocking: call it on the worker pool.
TranscriptResult align_words(TranscriptResult transcript, const std::vector<float>& samples,
                             const std::string& language, int thread_count, bool available);

}  // namespace qv::whisper

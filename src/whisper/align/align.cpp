#include "whisper/align/align.h"

namespace qv::whisper {

TranscriptResult align_words(TranscriptResult transcript, const std::vector<float>&, const std::string&, int,
                             bool) {
    return transcript;
}

}  // namespace qv::whisper

#pragma once
// Where the models, the voice detector and the alignment models are downloaded from (the program
// builds and the runtime come from the platform's tool table). Hosts are service keys, paths fixed.
#include <string_view>

#include "tools_install/platform_tools.h"

namespace qv::whisper {

// "model-hub": the whisper.cpp model repository's "ggml-{id}.bin".
tools_install::ReleaseAsset whisper_model_asset(std::string_view id);
// "model-hub": "ggml-silero-v5.1.2.bin".
tools_install::ReleaseAsset vad_model_asset();
// "code-host": the maker's "wav2vec2-xlsr-{lang}-int8.zip".
tools_install::ReleaseAsset align_model_asset(std::string_view lang);

}  // namespace qv::whisper

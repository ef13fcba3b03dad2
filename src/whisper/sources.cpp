/*
 * Builds the download assets of the models by joining a host from service_url, a fixed path and a
 * file name.
 */
#include "whisper/sources.h"

#include <string>

#include "base/service_urls.h"
#include "whisper/layout.h"

namespace qv::whisper {

namespace {

// These paths begin with a slash and end without one: they follow the host directly, and each
// builder adds the slash before the file name.
constexpr std::string_view kModelRepository = "/ggerganov/whisper.cpp/resolve/main";
constexpr std::string_view kVadRepository = "/ggml-org/whisper-vad/resolve/main";
constexpr std::string_view kAlignRelease = "/Quorvanto/wav2vec2/releases/download/wav2vec2-onnx-latest";

}  // namespace

tools_install::ReleaseAsset whisper_model_asset(std::string_view id) {
    return tools_install::release_asset(service_url("model-hub") + std::string(kModelRepository) + "/ggml-" +
                                        std::string(id) + ".bin");
}

tools_install::ReleaseAsset vad_model_asset() {
    return tools_install::release_asset(service_url("model-hub") + std::string(kVadRepository) + "/" +
                                        std::string(kVadModelFile));
}

// The language goes into the name unchanged: "pt" gives "wav2vec2-xlsr-pt-int8.zip".
tools_install::ReleaseAsset align_model_asset(std::string_view lang) {
    return tools_install::release_asset(service_url("code-host") + std::string(kAlignRelease) +
                                        "/wav2vec2-xlsr-" + std::string(lang) + "-int8.zip");
}

}  // namespace qv::whisper

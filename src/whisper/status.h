#pragma once
// What of the transcription components is on disk: the answer of "get_whisper_status" and the payload
// of "whisper://status". Built afresh from the files at every call; never fails.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace qv::whisper {

inline constexpr const char* kWhisperStatusEvent = "whisper://status";

struct WhisperModelStatus {
    std::string id;
    std::string label;
    std::uint64_t approx_bytes = 0;
    bool installed = false;
};

struct WhisperStatus {
    bool binary_installed = false;
    std::optional<std::string> installed_variant;  // "variant.txt" trimmed; none unless the program is there
    bool vad_installed = false;
    bool align_runtime_installed = false;
    std::vector<std::string> align_langs;    // sorted
    std::string whisper_path;                // empty when the tools folder cannot be resolved
    std::vector<WhisperModelStatus> models;  // every model of the table, in its order
};

// The status of the tools folder under the data root.
WhisperStatus build_whisper_status();
// The same for a given tools folder; an error reads as nothing installed and an empty path.
WhisperStatus build_whisper_status_in(const Result<std::filesystem::path>& tools);

// {"binaryInstalled","installedVariant","vadInstalled","alignRuntimeInstalled","alignLangs",
//  "whisperPath","models":[{"id","label","approxBytes","installed"}]} in this order.
Json whisper_status_json(const WhisperStatus& status);

// Builds the status and emits it as "whisper://status"; after every successful install or removal.
void emit_whisper_status();

}  // namespace qv::whisper

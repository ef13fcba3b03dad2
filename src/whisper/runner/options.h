#pragma once
// What the interface asks of one transcription: the "options" argument of "transcribe_video".
#include <optional>
#include <string>

#include "records/fields.h"

namespace qv::whisper {

// How much CPU time whisper-cli may take.
enum class ResourceUsage { Idle, Medium, Maximum };
constexpr auto json_enum(ResourceUsage) {
    return records::enum_names<ResourceUsage>("ResourceUsage", "idle", "medium", "maximum");
}

struct TranscribeOptions {
    std::string source_rel{};  // absolute, or relative to the content folder
    std::string model{};
    std::string language{};  // handed to whisper-cli as given; "auto" lets it detect
    bool word_timestamps = false;
    bool use_gpu = false;
    double duration_seconds = 0;  // only turns segment times into percents
    ResourceUsage resource_usage = ResourceUsage::Medium;
    bool vad = true;
    std::optional<double> start_seconds{};
    std::optional<double> end_seconds{};  // only together with a start

    static constexpr auto json_record() {
        using records::field;
        using O = TranscribeOptions;
        return records::record<O>(
                   "TranscribeOptions", field("sourceRel", &O::source_rel).required(),
                   field("model", &O::model).required(), field("language", &O::language).required(),
                   field("wordTimestamps", &O::word_timestamps).required(),
                   field("useGpu", &O::use_gpu).required(), field("durationSeconds", &O::duration_seconds),
                   field("resourceUsage", &O::resource_usage), field("vad", &O::vad),
                   field("startSeconds", &O::start_seconds), field("endSeconds", &O::end_seconds))
            .objects_only();
    }
};

}  // namespace qv::whisper

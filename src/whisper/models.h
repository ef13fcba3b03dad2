#pragma once
// The whisper models the program offers, in the order the status lists them.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv::whisper {

struct WhisperModel {
    std::string_view id;             // "tiny", "large-v3-turbo": lower case, matched exactly
    std::string_view label;          // "Tiny", "Large v3 Turbo"
    std::uint64_t approx_bytes = 0;  // the download size shown to the user; nothing checks it
};

std::span<const WhisperModel> whisper_models();

// The row whose id equals `id` byte for byte, or none.
const WhisperModel* find_whisper_model(std::string_view id);

// "Modelo desconhecido: {}"
std::string unknown_model_text(std::string_view id);

}  // namespace qv::whisper

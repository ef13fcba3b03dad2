/*
 * Holds the fixed table of models and finds rows by exact id.
 */
#include "whisper/models.h"

#include <array>

namespace qv::whisper {

namespace {

// Pointers and spans into this table stay valid for the whole run. Ids also form file names, so
// renaming one hides its installed file.
constexpr std::array<WhisperModel, 6> kModels{{
    {"tiny", "Tiny", 77'700'000},
    {"base", "Base", 147'900'000},
    {"small", "Small", 487'600'000},
    {"medium", "Medium", 1'533'000'000},
    {"large-v3-turbo", "Large v3 Turbo", 1'624'000'000},
    {"large-v3", "Large v3", 3'094'000'000},
}};

}  // namespace

std::span<const WhisperModel> whisper_models() {
    return kModels;
}

const WhisperModel* find_whisper_model(std::string_view id) {
    for (const auto& model : kModels)
        if (model.id == id) return &model;
    return nullptr;
}

std::string unknown_model_text(std::string_view id) {
    return "Modelo desconhecido: " + std::string(id);
}

}  // namespace qv::whisper

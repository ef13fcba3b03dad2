#pragma once
// Installing and removing one whisper model of the table. Blocking: run on the worker pool.
#include <string_view>

#include "base/result.h"
#include "whisper/install_setup.h"

namespace qv::whisper {

// Downloads the model again whether or not it is there ("ggml-{id}.part", renamed when whole), sends
// {id, "done"} and the status. Errors: "Modelo desconhecido: {}", the tools folder's, "Erro ao criar
// diretório de modelos: {}", the download's, "Erro ao finalizar modelo: {}".
Result<void> install_whisper_model(const WhisperSetup& setup, std::string_view id);

// Deletes the model's file when there is one, then sends the status. Errors: "Modelo desconhecido: {}",
// the tools folder's, "Erro ao remover modelo: {}".
Result<void> remove_whisper_model(const WhisperSetup& setup, std::string_view id);

}  // namespace qv::whisper

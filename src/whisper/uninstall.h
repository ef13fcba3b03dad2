#pragma once
// Removing every transcription component at once. Blocking: run on the worker pool.
#include <filesystem>

#include "base/result.h"
#include "whisper/install_setup.h"

namespace qv::whisper {

inline constexpr int kUninstallAttempts = 5;

// Removes the whisper folder, then the align folder (a missing one is skipped). A removal that fails
// is tried again after making the tree writable and waiting 120 ms, 240 ms, ... 600 ms; after the fifth
// failure "Erro ao desinstalar a transcrição: {}" with the last cause, and the other folder is not
// tried. Sends the status when both are gone. Errors: the tools folder's and the text above.
Result<void> uninstall_whisper(const WhisperSetup& setup);

// Adds the write bits (0222) to every file below `folder` that has none; links are left alone and
// every error is ignored.
void make_tree_writable(const std::filesystem::path& folder);

}  // namespace qv::whisper

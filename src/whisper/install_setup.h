#pragma once
// Where the transcription installers read, write and report. The default one serves the program;
// tests and benchmarks point it elsewhere or make its waits instant.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "archive/unpack.h"
#include "base/result.h"
#include "downloads/request.h"
#include "tools_install/install_progress.h"
#include "tools_install/platform_tools.h"

namespace qv::whisper {

inline constexpr const char* kWhisperProgressEvent = "whisper://progress";

struct WhisperSetup {
    std::function<Result<std::filesystem::path>()> tools_dir;  // not created here
    std::function<Result<tools_install::PlatformTools>()> platform;
    std::function<void(const tools_install::InstallProgress&)> on_progress;  // "whisper://progress"
    std::function<void()> on_status;                                         // "whisper://status"
    downloads::DownloadOptions download;
    archive::ExtractLimits limits;
    // Download events are sent at most once per interval; the last chunk's always is.
    std::chrono::milliseconds progress_interval{100};
    std::function<void(std::chrono::milliseconds)> sleep;  // between the removal attempts of an uninstall
};

// The tools folder under the data root, the platform's table, events to every window and real waits.
WhisperSetup default_whisper_setup();

// {step, phase, 0, 0}
void emit_install_phase(const WhisperSetup& setup, const std::string& step, const std::string& phase);

// Downloads one artefact into `destination` over HTTPS with "download" events for `step`, checked against
// the asset's digest when the build knows one. Errors: "Endereço de download inseguro para {}: {}" and
// those of downloads::download_to_file, which removes a partial file.
Result<void> download_to_file(const WhisperSetup& setup, const std::string& step, const std::string& label,
                              const tools_install::ReleaseAsset& asset,
                              const std::filesystem::path& destination);

}  // namespace qv::whisper

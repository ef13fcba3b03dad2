#pragma once
// Installing ffmpeg with ffprobe, yt-dlp and deno into the tools folder, with progress. Each installer
// downloads, unpacks where needed and replaces the installed file (a running tool keeps running from its
// backup), then cleans its temporary files. Blocking: installers run on the worker pool.
//
//     auto setup = default_install_setup();          // tools folder under the data root, events
//     TRY(install_dependencies(setup));               // what is missing, ffmpeg first
#include <filesystem>
#include <functional>
#include <string_view>

#include "archive/unpack.h"
#include "base/result.h"
#include "downloads/request.h"
#include "tools_install/install_progress.h"
#include "tools_install/platform_tools.h"

namespace qv::tools_install {

// Where an install reads and reports; the default one serves the program, tests point it elsewhere.
struct InstallSetup {
    std::function<Result<std::filesystem::path>()> ensure_tools_dir;
    std::function<Result<PlatformTools>()> platform;
    std::function<void(const InstallProgress&)> on_progress;  // "dependencies://progress"
    std::function<void()> refresh_status;                     // "dependencies://status"
    downloads::DownloadOptions download;
    archive::ExtractLimits limits;
};

// The tools folder under the data root, the platform's table and events to every window.
InstallSetup default_install_setup();

// Each: nothing, or the failure's text. The ffmpeg marker is deleted before anything else and written
// last, so a failed ffmpeg install leaves ffmpeg reported as not pinned.
Result<void> install_ffmpeg(const InstallSetup& setup);
Result<void> install_ytdlp(const InstallSetup& setup);
Result<void> install_deno(const InstallSetup& setup);

// Installs what is missing, in the order ffmpeg (also when not pinned), yt-dlp, deno; refreshes the
// status after each success and stops at the first failure. Present yt-dlp and deno are kept.
Result<void> install_dependencies(const InstallSetup& setup);

// Reinstalls one tool whatever its state: "ffmpeg", "yt-dlp" or "deno", else
// "Dependência desconhecida: {}". Refreshes the status on success only.
Result<void> update_dependency(const InstallSetup& setup, std::string_view name);

}  // namespace qv::tools_install

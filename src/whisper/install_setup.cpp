/*
 * Supplies the surroundings the installers work in and the download step they share. The default
 * setup fills in the hooks for the folder, the platform table, the events and the waits, and
 * leaves limits, download options and interval at their defaults. Downloads report through those
 * hooks, with their progress events thinned out.
 */
#include "whisper/install_setup.h"

#include <thread>

#include "downloads/file_download.h"
#include "shell/events.h"
#include "tools/dependencies.h"
#include "whisper/status.h"

namespace qv::whisper {

namespace fs = std::filesystem;
using tools_install::InstallProgress;

WhisperSetup default_whisper_setup() {
    WhisperSetup setup;
    setup.tools_dir = [] { return tools::tools_dir(); };
    setup.platform = tools_install::platform_tools;
    setup.on_progress = [](const InstallProgress& progress) {
        emit_event(kWhisperProgressEvent, tools_install::install_progress_json(progress));
    };
    setup.on_status = emit_whisper_status;
    setup.sleep = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); };
    return setup;
}

void emit_install_phase(const WhisperSetup& setup, const std::string& step, const std::string& phase) {
    setup.on_progress(InstallProgress{step, phase, 0, 0});
}

Result<void> download_to_file(const WhisperSetup& setup, const std::string& step, const std::string& label,
                              const tools_install::ReleaseAsset& asset, const fs::path& destination) {
    if (!asset.url.starts_with("https://"))
        return error("Endereço de download inseguro para " + label + ": " + asset.url);
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> last_sent;
    // The newest progress held back by the interval, sent after the download so the last figure
    // arrives even when the total is 0.
    std::optional<InstallProgress> unsent;
    const auto send = [&](InstallProgress progress) {
        setup.on_progress(progress);
        last_sent = Clock::now();
        unsent.reset();
    };

    downloads::FileDownload download;
    download.url = asset.url;
    download.label = label;
    download.destination = destination;
    download.sha256 = asset.sha256;
    download.options = setup.download;
    download.on_progress = [&](std::uint64_t downloaded, std::uint64_t total) {
        InstallProgress progress{step, "download", downloaded, total};
        const bool complete = total != 0 && downloaded >= total;
        // With a 100 ms interval, chunks at 0, 40 and 120 ms send the first and third; the second
        // is held, then dropped when the third goes out.
        if (complete || !last_sent || Clock::now() - *last_sent >= setup.progress_interval)
            send(std::move(progress));
        else
            unsent = std::move(progress);
    };
    TRY(downloads::download_to_file(download));
    if (unsent) send(std::move(*unsent));
    return {};
}

}  // namespace qv::whisper

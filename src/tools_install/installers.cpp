/*
 * Installs the media tools by chaining folder, download, unpack, replace and cleanup steps, where
 * TRY leaves at the first error. The tools folder, the platform's table, progress and status are
 * reached through the callbacks of InstallSetup, which default_install_setup ties to the real
 * program. The ffmpeg install is framed by a marker file that goes first and comes back last;
 * install_dependencies checks that pin besides the tool file to decide whether to install again.
 */
#include "tools_install/installers.h"

#include <initializer_list>
#include <system_error>

#include "downloads/file_download.h"
#include "records/atomic_file.h"
#include "shell/events.h"
#include "tools/dependencies.h"
#include "tools_install/install_steps.h"
#include "tools_install/tool_files.h"

namespace qv::tools_install {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFfmpegDownload = "ffmpeg_temp.zip";  // the name is kept although it holds a .tar.xz
constexpr const char* kFfmpegUnpack = "temp_ffmpeg";
constexpr const char* kFfprobeDownload = "ffprobe_temp.zip";
constexpr const char* kFfprobeUnpack = "temp_ffprobe";
constexpr const char* kYtdlpDownload = "yt-dlp_temp";
constexpr const char* kDenoDownload = "deno_temp.zip";
constexpr const char* kDenoUnpack = "temp_deno";

void emit_install_phase(const InstallSetup& setup, const std::string& step, const std::string& phase) {
    setup.on_progress(InstallProgress{step, phase, 0, 0});
}

Result<void> download_tool_file(const InstallSetup& setup, const std::string& step, const ReleaseAsset& asset,
                                std::string label, const fs::path& destination) {
    downloads::FileDownload download;
    download.url = asset.url;
    download.label = std::move(label);
    download.destination = destination;
    download.sha256 = asset.sha256;
    download.options = setup.download;
    download.on_progress = [&](std::uint64_t downloaded, std::uint64_t total) {
        setup.on_progress(InstallProgress{step, "download", downloaded, total});
    };
    return downloads::download_to_file(download);
}

// The tool's name serves both for the search and for the target, so "ffprobe" found in the tree
// ends up as "ffprobe" in the tools folder.
Result<void> install_unpacked(const fs::path& unpacked, const std::string& tool,
                              const fs::path& tools_folder) {
    auto found = archive::find_unpacked_tool(unpacked, tool);
    if (!found) return error(tool + " não encontrado no pacote");
    return replace_tool_file(*found, tools_folder / tool);
}

// Downloads one archive of the ffmpeg install and puts the named tools from it in place.
Result<void> install_from_archive(const InstallSetup& setup, const fs::path& folder,
                                  const ReleaseAsset& asset, const char* download_name,
                                  const char* unpack_name, std::initializer_list<const char*> tools) {
    // Both temporary paths lie in the tools folder itself, so the finished file can normally be
    // renamed into place within one file system instead of being copied.
    const fs::path download = folder / download_name;
    const fs::path unpacked = folder / unpack_name;
    // Has to exist before the download starts, because TRY below returns early and relies on this
    // destructor for the cleanup.
    TemporaryFiles temporary{download, unpacked};
    TRY(download_tool_file(setup, "ffmpeg", asset, "o FFmpeg", download));
    emit_install_phase(setup, "ffmpeg", "extract");
    return run_install_task("Erro na task de extração: ", [&]() -> Result<void> {
        TRY(fresh_folder(unpacked));
        TRY(archive::extract_archive(download, unpacked, setup.limits));
        // Tools are put in place one after another. If the second is absent from the archive, the
        // first has already been replaced; the caller then stops before writing the marker, so the
        // next install_dependencies tries again.
        for (const char* tool : tools) TRY(install_unpacked(unpacked, tool, folder));
        // The destructor will remove the same paths again later, which does nothing once they are
        // gone.
        temporary.remove_now();
        remove_old_binaries(folder);
        return {};
    });
}

}  // namespace

InstallSetup default_install_setup() {
    InstallSetup setup;
    // The download options and unpack limits are not set here and keep the defaults of their own
    // types.
    setup.ensure_tools_dir = [] { return tools::ensure_tools_dir(); };
    setup.platform = platform_tools;
    setup.on_progress = [](const InstallProgress& progress) {
        emit_event("dependencies://progress", install_progress_json(progress));
    };
    setup.refresh_status = [] { tools::emit_dependency_status(tools::read_dependency_status()); };
    return setup;
}

Result<void> install_ffmpeg(const InstallSetup& setup) {
    const fs::path folder = TRY(setup.ensure_tools_dir());
    std::error_code ignored;
    // A marker that does not exist is the normal case on a first install, so the error is ignored.
    // This runs before the platform lookup, so a failure there also comes after the marker's
    // removal.
    fs::remove(folder / std::string(tools::kFfmpegBuildMarker), ignored);
    const PlatformTools platform = TRY(setup.platform());

    // With a separate ffprobe archive the whole cycle runs twice, so listeners see "download" and
    // "extract" twice under the step "ffmpeg", followed by one "done".
    if (platform.ffprobe) {
        TRY(install_from_archive(setup, folder, platform.ffmpeg, kFfmpegDownload, kFfmpegUnpack, {"ffmpeg"}));
        TRY(install_from_archive(setup, folder, *platform.ffprobe, kFfprobeDownload, kFfprobeUnpack,
                                 {"ffprobe"}));
    } else {
        TRY(install_from_archive(setup, folder, platform.ffmpeg, kFfmpegDownload, kFfmpegUnpack,
                                 {"ffmpeg", "ffprobe"}));
    }
    // Reached only after both tools are in place, since each TRY above returns on failure. The
    // marker therefore vouches for the pair, not for ffmpeg alone.
    auto marked = records::write_file_atomic(folder / std::string(tools::kFfmpegBuildMarker),
                                             std::string(tools::kExpectedFfmpegBuild));
    if (!marked) return error("Erro ao gravar a versão do ffmpeg: " + marked.error_text());
    emit_install_phase(setup, "ffmpeg", "done");
    return {};
}

Result<void> install_ytdlp(const InstallSetup& setup) {
    const fs::path folder = TRY(setup.ensure_tools_dir());
    const PlatformTools platform = TRY(setup.platform());
    const fs::path download = folder / kYtdlpDownload;
    TemporaryFiles temporary{download};
    TRY(download_tool_file(setup, "ytdlp", platform.ytdlp, "o yt-dlp", download));
    TRY(run_install_task("Erro na task de instalação: ", [&]() -> Result<void> {
        // The download is the executable itself, so there is no unpack folder and no "extract"
        // phase.
        return replace_tool_file(download, folder / "yt-dlp");
    }));
    // After a rename the download is already gone; after the copy fallback in replace_tool_file it
    // is still there and is deleted here.
    temporary.remove_now();
    remove_old_binaries(folder);
    emit_install_phase(setup, "ytdlp", "done");
    return {};
}

Result<void> install_deno(const InstallSetup& setup) {
    const fs::path folder = TRY(setup.ensure_tools_dir());
    const PlatformTools platform = TRY(setup.platform());
    const fs::path download = folder / kDenoDownload;
    const fs::path unpacked = folder / kDenoUnpack;
    TemporaryFiles temporary{download, unpacked};
    TRY(download_tool_file(setup, "deno", platform.deno, "o Deno", download));
    emit_install_phase(setup, "deno", "extract");
    TRY(run_install_task("Erro na task de extração: ", [&]() -> Result<void> {
        TRY(fresh_folder(unpacked));
        TRY(archive::extract_zip(download, unpacked, setup.limits));
        const fs::path unpacked_deno = unpacked / "deno";
        std::error_code failed;
        // Looks at the entry itself without following links. A symbolic link named "deno" counts
        // as present here and is then refused by replace_tool_file, which wants a regular file.
        if (!fs::exists(fs::symlink_status(unpacked_deno, failed)))
            return error("deno não encontrado no zip");
        TRY(replace_tool_file(unpacked_deno, folder / "deno"));
        temporary.remove_now();
        remove_old_binaries(folder);
        return {};
    }));
    emit_install_phase(setup, "deno", "done");
    return {};
}

Result<void> install_dependencies(const InstallSetup& setup) {
    // A failure is not returned here: every tool then counts as missing, and install_ffmpeg asks
    // for the folder again and reports the error.
    const auto folder = setup.ensure_tools_dir();
    auto installed = [&](const char* tool) {
        return folder && tools::is_installed_tool_file(*folder / tool);
    };
    // The order matters: the folder is dereferenced for the pin check only after installed() has
    // shown that it holds a value.
    if (!installed("ffmpeg") || !tools::ffmpeg_build_pinned_in(*folder)) {
        TRY(install_ffmpeg(setup));
        setup.refresh_status();
    }
    if (!installed("yt-dlp")) {
        TRY(install_ytdlp(setup));
        setup.refresh_status();
    }
    if (!installed("deno")) {
        TRY(install_deno(setup));
        setup.refresh_status();
    }
    return {};
}

Result<void> update_dependency(const InstallSetup& setup, std::string_view name) {
    // These are the tools' file names. The progress events spell one of them differently: "yt-dlp"
    // here is the step "ytdlp" there.
    if (name == "ffmpeg")
        TRY(install_ffmpeg(setup));
    else if (name == "yt-dlp")
        TRY(install_ytdlp(setup));
    else if (name == "deno")
        TRY(install_deno(setup));
    else
        return error("Dependência desconhecida: " + std::string(name));
    setup.refresh_status();
    return {};
}

}  // namespace qv::tools_install

#pragma once
// The machine's description carried in every details document. Built once per process on a thread of
// its own (describe_system); until then the cell is empty and readers fall back to plain values.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv::activity {

struct SystemDescription {
    std::string os;
    std::string arch = "x86_64";
    std::uint32_t cpu_cores = 1;
    std::optional<std::string> ffmpeg;
    std::optional<std::string> ytdlp;
    std::optional<std::string> gpu;
};

// Empty until the first describe_system has finished; written once, so it is read without a lock.
const SystemDescription* system_description();
// Builds the record and fills the cell; a record built after the cell was filled is dropped.
void describe_system();

// The pieces, over a root folder so that tests can give a fake one ("/" in the program).
std::string operating_system_line(const std::filesystem::path& root);
// nvidia-smi's first card when `nvidia_smi` answers, else the render nodes under root/sys/class/drm.
std::optional<std::string> graphics_line(const std::filesystem::path& nvidia_smi,
                                         const std::filesystem::path& root);
// The first line of `yt-dlp --version`, trimmed.
std::optional<std::string> ytdlp_version(const std::filesystem::path& ytdlp);

// Standard output of a child that exited with 0 (invalid UTF-8 replaced); none otherwise.
std::optional<std::string> run_for_stdout(const std::filesystem::path& program,
                                          const std::vector<std::string>& args);

}  // namespace qv::activity

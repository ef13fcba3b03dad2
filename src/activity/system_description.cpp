/*
 * Collects a description of the machine: system and kernel, processor count, tool versions and
 * graphics cards. describe_system builds the whole record from small probes that read system files
 * or run a child process, then publishes it through one atomic pointer that system_description
 * reads. A probe that finds nothing gives an empty optional or a plainer text, so one missing
 * source does not stop the others. Text from files and children is trimmed and checked or repaired
 * as UTF-8 before it enters the record.
 */
#include "activity/system_description.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <system_error>

#include "base/utf8.h"
#include "process/spawn.h"
#include "settings/performance.h"
#include "tools/dependencies.h"
#include "tools/proc_log.h"

namespace qv::activity {

namespace {

// The pinned ffmpeg build that the tools installer fetches.
constexpr const char* kFfmpegBuildDate = "2025-11-30";
constexpr const char* kFfmpegBuildId = "N-121938-g2456a39581";
// Only the system's own copy: a program found on the search path could be anyone's.
constexpr const char* kNvidiaSmi = "/usr/bin/nvidia-smi";

// Goes from null to a finished record once and is never replaced or freed, so a pointer obtained
// from system_description stays valid for the rest of the process.
std::atomic<const SystemDescription*> g_description{nullptr};

std::string_view trim(std::string_view text) {
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

// The text is refused when the UTF-8 repair would change it, so callers get the file's exact
// content or none. An empty file gives an empty string, not none.
std::optional<std::string> read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    std::string text = bytes.str();
    if (utf8_lossy(text) != text) return std::nullopt;
    return text;
}

std::string strip_all(std::string_view text, char quote) {
    while (!text.empty() && text.front() == quote) text.remove_prefix(1);
    while (!text.empty() && text.back() == quote) text.remove_suffix(1);
    return std::string(text);
}

// The first PRETTY_NAME line decides, even when its value is empty. The 12 skipped characters are
// the key with its "=", and both quote styles are removed: PRETTY_NAME="Some Linux 1" gives Some
// Linux 1.
std::optional<std::string> pretty_name(const std::string& os_release) {
    std::istringstream lines(os_release);
    std::string line;
    while (std::getline(lines, line)) {
        std::string_view trimmed = trim(line);
        if (!trimmed.starts_with("PRETTY_NAME=")) continue;
        std::string name = strip_all(trim(trimmed.substr(12)), '"');
        name = std::string(trim(strip_all(name, '\'')));
        if (name.empty()) return std::nullopt;
        return name;
    }
    return std::nullopt;
}

// Brings a code to the form vendor_name compares with: "0x10DE" and a line break become "10de".
std::string lower_code(std::string text) {
    std::string_view code = trim(text);
    while (code.starts_with("0x")) code.remove_prefix(2);
    std::string out(code);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string vendor_name(const std::string& vendor) {
    if (vendor == "10de") return "NVIDIA";
    if (vendor == "1002") return "AMD";
    if (vendor == "8086") return "Intel";
    return "GPU";
}

// Only the first non-blank line is used, so further cards are not listed. "Card A, 550.10" becomes
// "Card A, driver 550.10"; without a driver field the name stands alone. An empty name gives none,
// which sends graphics_line to the render nodes.
std::optional<std::string> nvidia_line(const std::filesystem::path& nvidia_smi) {
    auto output =
        run_for_stdout(nvidia_smi, {"--query-gpu=name,driver_version", "--format=csv,noheader,nounits"});
    if (!output) return std::nullopt;
    std::istringstream lines(*output);
    std::string line;
    while (std::getline(lines, line)) {
        if (trim(line).empty()) continue;
        std::vector<std::string> pieces;
        std::string_view rest = line;
        while (true) {
            // Without a comma, find gives npos and substr takes the whole rest, so at least one
            // piece is stored and pieces[0] exists below.
            const std::size_t comma = rest.find(',');
            pieces.emplace_back(trim(rest.substr(0, comma)));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        if (pieces[0].empty()) return std::nullopt;
        if (pieces.size() < 2 || pieces[1].empty()) return pieces[0];
        return pieces[0] + ", driver " + pieces[1];
    }
    return std::nullopt;
}

// Builds one entry per render node from its device folder, such as "AMD (amdgpu, 1002:73df)". A
// node without a readable vendor is skipped; a missing device code or driver only shortens its
// entry.
std::optional<std::string> render_nodes_line(const std::filesystem::path& drm) {
    std::error_code failed;
    std::filesystem::directory_iterator listing(drm, failed);
    if (failed) return std::nullopt;
    std::vector<std::filesystem::path> devices;
    for (const auto& entry : listing)
        if (entry.path().filename().string().starts_with("renderD"))
            devices.push_back(entry.path() / "device");
    // Directory listings come in no fixed order; sorting keeps the line the same from run to run.
    std::sort(devices.begin(), devices.end());
    std::vector<std::string> entries;
    for (const auto& device : devices) {
        auto vendor_text = read_text(device / "vendor");
        if (!vendor_text) continue;
        const std::string vendor = lower_code(*vendor_text);
        if (vendor.empty()) continue;
        const std::string code = lower_code(read_text(device / "device").value_or(""));
        const std::string identifier = code.empty() ? vendor : vendor + ":" + code;
        std::error_code link_failed;
        // The driver entry is a link whose last path component is the driver's name, so the link
        // is read, not followed.
        const auto target = std::filesystem::read_symlink(device / "driver", link_failed);
        const std::string driver = link_failed ? "" : std::string(trim(target.filename().string()));
        std::string entry = driver.empty() ? vendor_name(vendor) + " (" + identifier + ")"
                                           : vendor_name(vendor) + " (" + driver + ", " + identifier + ")";
        // Two cards with the same vendor, driver and code appear once.
        if (std::find(entries.begin(), entries.end(), entry) == entries.end())
            entries.push_back(std::move(entry));
    }
    if (entries.empty()) return std::nullopt;
    std::string line = entries[0];
    for (std::size_t i = 1; i < entries.size(); ++i) line += " + " + entries[i];
    return line;
}

}  // namespace

std::optional<std::string> run_for_stdout(const std::filesystem::path& program,
                                          const std::vector<std::string>& args) {
    std::string raw;
    process::SpawnOptions options{.program = program, .args = args};
    options.stdout_sink = tools::capture_all_into(raw);
    auto exit = process::run_child(std::move(options));
    if (!exit || !exit->success()) return std::nullopt;
    return utf8_lossy(raw);
}

// The second os-release path is tried only when the first cannot be read, not when it lacks a
// name. With both parts known the result looks like "Some Linux 1, kernel 6.8.0"; with neither it
// is "linux".
std::string operating_system_line(const std::filesystem::path& root) {
    std::optional<std::string> os_release = read_text(root / "etc/os-release");
    if (!os_release) os_release = read_text(root / "usr/lib/os-release");
    const std::optional<std::string> name = os_release ? pretty_name(*os_release) : std::nullopt;
    std::optional<std::string> kernel = read_text(root / "proc/sys/kernel/osrelease");
    if (kernel) kernel = std::string(trim(*kernel));
    if (kernel && kernel->empty()) kernel.reset();
    if (name && kernel) return *name + ", kernel " + *kernel;
    if (name) return *name;
    if (kernel) return "Linux, kernel " + *kernel;
    return "linux";
}

std::optional<std::string> graphics_line(const std::filesystem::path& nvidia_smi,
                                         const std::filesystem::path& root) {
    if (auto nvidia = nvidia_line(nvidia_smi)) return nvidia;
    return render_nodes_line(root / "sys/class/drm");
}

std::optional<std::string> ytdlp_version(const std::filesystem::path& ytdlp) {
    auto output = run_for_stdout(ytdlp, {"--version"});
    if (!output) return std::nullopt;
    std::string_view first = *output;
    // Without a line break, find gives npos and the whole output counts as the first line.
    first = trim(first.substr(0, first.find('\n')));
    if (first.empty()) return std::nullopt;
    return std::string(first);
}

const SystemDescription* system_description() {
    return g_description.load(std::memory_order_acquire);
}

void describe_system() {
    auto description = std::make_unique<SystemDescription>();
    description->os = operating_system_line("/");
    description->cpu_cores = settings::cpu_core_count();
    // ffmpeg is not run: an installed tool is described by the pinned build constants above.
    if (tools::tool_installed("ffmpeg"))
        description->ffmpeg = std::string(kFfmpegBuildDate) + " (" + kFfmpegBuildId + ")";
    if (auto ytdlp = tools::resolve_tool_path("yt-dlp")) {
        const std::string text = ytdlp->string();
        if (utf8_lossy(text) == text) description->ytdlp = ytdlp_version(*ytdlp);
    }
    description->gpu = graphics_line(kNvidiaSmi, "/");
    // The exchange succeeds only while the cell is null. On success release() gives up ownership,
    // so the published record is not deleted; otherwise the unique_ptr frees it on return.
    const SystemDescription* expected = nullptr;
    // Written once: a second description is dropped.
    if (g_description.compare_exchange_strong(expected, description.get(), std::memory_order_acq_rel))
        description.release();
}

}  // namespace qv::activity

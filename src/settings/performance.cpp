/*
 * Works out how much CPU a job child may use: a niceness from its kind's configured priority, and
 * a thread cap from the CPUs this process can really use. The usable count starts from the
 * scheduler's affinity mask and is lowered by a cgroup quota, found through /proc/self/cgroup and
 * then the v2 or v1 control files. The settings are loaded at the moment of use. A child's
 * priority is prepared in the parent and entered after the fork, so on that path file reads and
 * allocation must stay in job_child_priority.
 */
#include "settings/performance.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "settings/app_config.h"

namespace qv::settings {

namespace {

// Zero means the mask could not be read, which cpu_core_count turns into 1. The set is allocated
// for 4096 CPUs because a plain cpu_set_t holds 1024 and the kernel refuses a buffer smaller than
// its own mask.
std::uint32_t affinity_cpu_count() {
    constexpr int kMaxCpus = 4096;
    cpu_set_t* set = CPU_ALLOC(kMaxCpus);
    if (set == nullptr) return 0;
    const std::size_t size = CPU_ALLOC_SIZE(kMaxCpus);
    CPU_ZERO_S(size, set);
    std::uint32_t count = 0;
    if (sched_getaffinity(0, size, set) == 0) count = static_cast<std::uint32_t>(CPU_COUNT_S(size, set));
    CPU_FREE(set);
    return count;
}

// A missing or unreadable file gives an empty string, which the callers take as no quota at that
// place.
std::string first_line_of(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Whole CPUs allowed by a quota of `quota` per `period` (never below 1); none without a quota.
std::optional<std::uint32_t> quota_cpus(long long quota, long long period) {
    // A quota of 250000 per 100000 gives 2, the fraction being dropped; 50000 per 100000 gives 0
    // and is raised to 1.
    if (quota <= 0 || period <= 0) return std::nullopt;
    return static_cast<std::uint32_t>(std::max<long long>(1, quota / period));
}

// cgroup v2: "max 100000" or "200000 100000" in cpu.max of the process's cgroup and its parents.
std::optional<std::uint32_t> cgroup_v2_cpus(std::string relative) {
    // The tightest level wins, since a parent's quota also binds its children: 4 CPUs at /a/b and
    // 2 at /a give 2.
    std::optional<std::uint32_t> lowest;
    for (;;) {
        std::istringstream fields(first_line_of("/sys/fs/cgroup" + relative + "/cpu.max"));
        std::string quota;
        long long period = 0;
        // A missing cpu.max or the word max leaves this level without a say, and the walk still
        // goes on to the parent.
        if (fields >> quota >> period && quota != "max") {
            try {
                if (auto cpus = quota_cpus(std::stoll(quota), period))
                    lowest = std::min(lowest.value_or(*cpus), *cpus);
            } catch (...) {
            }
        }
        if (relative.empty() || relative == "/") break;
        // /a/b becomes /a and then the empty string, so the mount's own cpu.max is the last one
        // tried.
        relative = relative.substr(0, relative.find_last_of('/'));
    }
    return lowest;
}

// cgroup v1: cpu.cfs_quota_us (-1 for none) over cpu.cfs_period_us.
std::optional<std::uint32_t> cgroup_v1_cpus(const std::string& relative) {
    for (const char* mount : {"/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpu"}) {
        std::string folder = std::string(mount) + relative;
        std::string quota = first_line_of(folder + "/cpu.cfs_quota_us");
        std::string period = first_line_of(folder + "/cpu.cfs_period_us");
        if (quota.empty() || period.empty()) continue;
        try {
            // The first mount with both files decides: a quota of -1 ends the search with no
            // limit, and the next mount is not tried.
            return quota_cpus(std::stoll(quota), std::stoll(period));
        } catch (...) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> cgroup_cpu_quota() {
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    std::optional<std::uint32_t> v1;
    while (std::getline(in, line)) {
        // "hierarchy:controllers:path"
        auto first = line.find(':');
        auto second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        std::string controllers = line.substr(first + 1, second - first - 1);
        // The path is everything after the second colon, so colons inside it survive.
        std::string relative = line.substr(second + 1);
        if (relative == "/") relative.clear();
        if (line.compare(0, first, "0") == 0 && controllers.empty()) return cgroup_v2_cpus(relative);
        // Names are compared whole, so "cpu,cpuacct" matches while "cpuset" does not.
        std::istringstream names(controllers);
        for (std::string name; std::getline(names, name, ',');)
            if (name == "cpu") v1 = cgroup_v1_cpus(relative);
    }
    return v1;
}

}  // namespace

Result<PerformanceConfig> performance_config_from_json(const Json& value) {
    return records::read_json<PerformanceConfig>(value);
}

Json performance_config_to_json(const PerformanceConfig& config) {
    return records::write_json(config);
}

JobPriority priority_of(const PerformanceConfig& config, JobKind kind) {
    switch (kind) {
        case JobKind::Render:
            return config.render;
        case JobKind::Caption:
            return config.caption;
        case JobKind::Merge:
            return config.merge;
        case JobKind::Extract:
            return config.extract;
        case JobKind::Upload:
            return config.upload;
        case JobKind::Download:
            return config.download;
    }
    return JobPriority::High;
}

std::optional<int> niceness_of(JobPriority priority) {
    switch (priority) {
        case JobPriority::Low:
            return 19;
        case JobPriority::Medium:
            return 10;
        case JobPriority::High:
            // No value rather than 0: niceness is set absolutely, so 0 would differ from what the
            // child inherits when the application itself runs at another niceness.
            return std::nullopt;
    }
    return std::nullopt;
}

ChildPriority job_child_priority(JobKind kind) {
    return ChildPriority{true, niceness_of(priority_of(load_app_config().performance, kind))};
}

void set_child_nice(int niceness) noexcept {
    (void)setpriority(PRIO_PROCESS, 0, niceness);
}

void enter_child_priority(const ChildPriority& priority) noexcept {
    if (priority.own_process_group) (void)setpgid(0, 0);
    if (priority.niceness) set_child_nice(*priority.niceness);
}

std::uint32_t cpu_core_count() {
    std::uint32_t cores = affinity_cpu_count();
    if (cores == 0) return 1;
    if (auto quota = cgroup_cpu_quota()) cores = std::min(cores, *quota);
    return std::max<std::uint32_t>(cores, 1);
}

std::optional<std::uint32_t> cpu_limit_threads_for(CpuLimit limit, std::uint32_t cores) {
    double percent = 0;
    switch (limit) {
        case CpuLimit::None:
            return std::nullopt;
        case CpuLimit::Percent75:
            percent = 75;
            break;
        case CpuLimit::Percent50:
            percent = 50;
            break;
        case CpuLimit::Percent25:
            percent = 25;
            break;
    }
    // Zero cores count as one; otherwise the answer would be a cap of 0 threads.
    if (cores == 0) cores = 1;
    // std::round takes halves away from zero: 2.5 gives 3.
    double rounded = std::round(static_cast<double>(cores) * percent / 100.0);
    rounded = std::clamp(rounded, 0.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max()));
    auto threads = static_cast<std::uint32_t>(rounded);
    // The floor can overshoot on a single core, so the ceiling must come after it. 25% of 4 cores
    // is 1, raised to 2; 25% of 1 core rounds to 0, is raised to 2 and then cut to 1.
    if (threads < std::min<std::uint32_t>(cores, 2)) threads = 2;
    if (threads > cores) threads = cores;
    return threads;
}

std::optional<std::uint32_t> cpu_limit_threads() {
    return cpu_limit_threads_for(load_app_config().performance.cpu_limit, cpu_core_count());
}

std::optional<int> speed_limit_factor(SpeedLimit limit) {
    switch (limit) {
        case SpeedLimit::None:
            return std::nullopt;
        case SpeedLimit::Times8:
            return 8;
        case SpeedLimit::Times4:
            return 4;
        case SpeedLimit::Times2:
            return 2;
    }
    return std::nullopt;
}

}  // namespace qv::settings

#pragma once
// The performance settings ("performance" of "config.json"): a CPU priority per kind of job, a cap on
// ffmpeg's threads and a cap on its read rate. Read afresh at every use, so each child started after a
// change follows the new values.
//
// A job runner prepares its child with the priority of its kind before starting it:
//     process::SpawnOptions run{...};
//     settings::apply_job_priority(run, settings::JobKind::Render);   // own group, niceness 19/10/none
// A runner that forks by itself captures the priority first and enters it in the child before exec:
//     auto priority = settings::job_child_priority(JobKind::Download);   // parent: reads config.json
//     if (fork() == 0) { settings::enter_child_priority(priority); execv(...); }
#include <cstdint>
#include <optional>

#include "base/json.h"
#include "base/result.h"
#include "records/records.h"

namespace qv::settings {

// The child runs at niceness 19, at niceness 10, or at the application's own priority.
enum class JobPriority { Low, Medium, High };
constexpr auto json_enum(JobPriority) {
    return records::enum_names<JobPriority>("JobPriority", "low", "medium", "high");
}

// No cap, or that percentage of the usable cores for ffmpeg's threads.
enum class CpuLimit { None, Percent75, Percent50, Percent25 };
constexpr auto json_enum(CpuLimit) {
    return records::enum_names<CpuLimit>("CpuLimit", "none", "75", "50", "25");
}

// No cap, or reading inputs at most that many times real-time speed (ffmpeg's "-readrate").
enum class SpeedLimit { None, Times8, Times4, Times2 };
constexpr auto json_enum(SpeedLimit) {
    return records::enum_names<SpeedLimit>("SpeedLimit", "none", "8", "4", "2");
}

struct PerformanceConfig {
    JobPriority render = JobPriority::Low;
    JobPriority caption = JobPriority::Low;
    JobPriority merge = JobPriority::High;
    JobPriority extract = JobPriority::High;
    JobPriority upload = JobPriority::High;
    JobPriority download = JobPriority::High;
    CpuLimit cpu_limit = CpuLimit::None;
    SpeedLimit speed_limit = SpeedLimit::None;

    static constexpr auto json_record() {
        using records::field;
        using P = PerformanceConfig;
        return records::record<P>("PerformanceConfig", field("render", &P::render),
                                  field("caption", &P::caption), field("merge", &P::merge),
                                  field("extract", &P::extract), field("upload", &P::upload),
                                  field("download", &P::download), field("cpuLimit", &P::cpu_limit),
                                  field("speedLimit", &P::speed_limit))
            .objects_only();
    }
};

// An object; absent members take their defaults, unknown keys are skipped, names must match exactly.
Result<PerformanceConfig> performance_config_from_json(const Json& value);
Json performance_config_to_json(const PerformanceConfig& config);

// The kind of job whose child is being prepared; each selects the priority member of its name.
// Recordings have none: their children keep the application's priority.
enum class JobKind { Render = 0, Caption = 1, Merge = 2, Extract = 3, Upload = 4, Download = 5 };

JobPriority priority_of(const PerformanceConfig& config, JobKind kind);
// 19 for low, 10 for medium, none for high.
std::optional<int> niceness_of(JobPriority priority);

// What a job child takes on before its program runs: always a process group of its own (so a kill
// reaches what it starts), and the niceness of its kind's priority when there is one.
struct ChildPriority {
    bool own_process_group = true;
    std::optional<int> niceness;
};

// Reads "config.json" afresh (defaults when it is unusable).
ChildPriority job_child_priority(JobKind kind);

// Sets up a child command that has not been started: any type with `own_process_group` and
// `niceness` members (process::SpawnOptions); the spawner applies both between fork and exec.
template <class ChildCommand>
void apply_job_priority(ChildCommand& command, JobKind kind) {
    ChildPriority priority = job_child_priority(kind);
    command.own_process_group = priority.own_process_group;
    command.niceness = priority.niceness;
}

// In the forked child, before exec. Async-signal-safe: only setpgid and setpriority, no allocation.
// A refused change is ignored and the program runs as usual.
void enter_child_priority(const ChildPriority& priority) noexcept;
// setpriority(PRIO_PROCESS, 0, niceness): absolute, not an increment; a refusal is ignored.
void set_child_nice(int niceness) noexcept;

// The number of CPUs this process may run on (affinity mask, lowered by a cgroup CPU quota), at least 1.
std::uint32_t cpu_core_count();
// The thread cap of "cpuLimit" (none for "none"), read afresh.
std::optional<std::uint32_t> cpu_limit_threads();
// The rule itself: cores × percent / 100 rounded half away from zero, at least min(cores, 2), at most cores.
std::optional<std::uint32_t> cpu_limit_threads_for(CpuLimit limit, std::uint32_t cores);
// The "-readrate" factor of "speedLimit": 8, 4, 2, or none.
std::optional<int> speed_limit_factor(SpeedLimit limit);

}  // namespace qv::settings

/*
 * Checks how performance settings become thread caps, niceness and process groups for job
 * children. The table and JSON tests work on plain values. The others store settings with
 * update_app_config and then fork real children, since priority, group and CPU affinity belong to
 * a process and must not change the one running the tests. Results come back through /proc or the
 * exit status.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "records/records.h"
#include "settings/app_config.h"
#include "settings/performance.h"
#include "settings_fixture.h"

namespace qv::settings {
namespace {

// The numbers fit the share rounded to the nearest whole with halves going up, then raised to at
// least 2 but not above the core count. For 10 cores, 7.5 gives 8 and 2.5 gives 3; for 4 cores, 25
// percent is 1 and is raised to 2; a single core stays at 1. No limit gives no cap at all, rather
// than the core count.
TEST(CpuLimitThreads, FollowsTheTable) {
    // cores, then 75, 50 and 25 percent.
    const std::uint32_t table[][4] = {{1, 1, 1, 1},  {2, 2, 2, 2},  {3, 2, 2, 2}, {4, 3, 2, 2},
                                      {5, 4, 3, 2},  {6, 5, 3, 2},  {8, 6, 4, 2}, {10, 8, 5, 3},
                                      {12, 9, 6, 3}, {16, 12, 8, 4}};
    for (const auto& row : table) {
        EXPECT_EQ(cpu_limit_threads_for(CpuLimit::Percent75, row[0]), row[1]) << row[0];
        EXPECT_EQ(cpu_limit_threads_for(CpuLimit::Percent50, row[0]), row[2]) << row[0];
        EXPECT_EQ(cpu_limit_threads_for(CpuLimit::Percent25, row[0]), row[3]) << row[0];
        EXPECT_EQ(cpu_limit_threads_for(CpuLimit::None, row[0]), std::nullopt);
    }
    // A core count of 0 still gives one thread, so a caller is not handed a cap of 0.
    EXPECT_EQ(cpu_limit_threads_for(CpuLimit::Percent50, 0), 1u);
}

TEST(PerformanceConfigReading, MembersDefaultOneByOneAndNamesMustMatch) {
    // One known member is given: the others must take their defaults, and the unknown one must be
    // skipped without an error.
    auto only_cpu = performance_config_from_json(Json{{"cpuLimit", "50"}, {"extra", {1, 2}}});
    ASSERT_TRUE(only_cpu);
    EXPECT_EQ(dump_compact(performance_config_to_json(*only_cpu)),
              R"({"render":"low","caption":"low","merge":"high","extract":"high","upload":"high",)"
              R"("download":"high","cpuLimit":"50","speedLimit":"none"})");
    EXPECT_EQ(performance_config_from_json(Json{{"speedLimit", "2"}})->speed_limit, SpeedLimit::Times2);

    struct Case {
        Json value;
        const char* refusal;
    };
    // The percentages are names, so the string "75" is accepted and the number 75 is not. A null
    // is an error instead of a default, and an array is not read as members in order.
    const Case cases[] = {
        {Json{{"cpuLimit", 75}}, "invalid type: integer `75`, expected enum CpuLimit"},
        {Json{{"cpuLimit", "100"}}, "unknown variant `100`, expected one of `none`, `75`, `50`, `25`"},
        {Json{{"render", "Low"}}, "unknown variant `Low`, expected one of `low`, `medium`, `high`"},
        {Json{{"render", nullptr}}, "invalid type: null, expected enum JobPriority"},
        {Json(nullptr), "invalid type: null, expected struct PerformanceConfig"},
        {Json::array({"low"}), "invalid type: sequence, expected struct PerformanceConfig"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(performance_config_from_json(c.value).error_text(), c.refusal) << c.value;
    EXPECT_EQ(speed_limit_factor(SpeedLimit::Times4), 4);
    EXPECT_EQ(speed_limit_factor(SpeedLimit::None), std::nullopt);
}

// What the tests need from a child's stat line. The group is the raw id as read by proc_stat_of;
// stat_of_child_with turns it into -1 for a group leader, so tests can compare against a fixed
// value instead of a changing pid.
struct ProcStat {
    pid_t pgrp = 0;
    long nice = 0;
};

// Fields after the command name: state(3) ppid(4) pgrp(5) … nice(19).
ProcStat proc_stat_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The command name stands in parentheses and may itself contain spaces or a closing
    // parenthesis, so the last one is searched for. Adding 2 skips it and the space, leaving the
    // state as the first field.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    ProcStat stat;
    // Counting starts at 3 to match the field numbers above, with the pid and the name already cut
    // off.
    for (int number = 3; rest >> field; ++number) {
        if (number == 5) stat.pgrp = std::stoi(field);
        if (number == 19) {
            stat.nice = std::stol(field);
            break;
        }
    }
    return stat;
}

// A real child: forked, given the priority the way a spawner does, then exec'd into sleep.
ProcStat stat_of_child_with(const ChildPriority& priority) {
    // The pipe tells the parent when the child has set its priority.
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        // Runs between fork and exec. Niceness and process group both survive exec, so the sleep
        // program keeps them.
        enter_child_priority(priority);
        ::write(ready[1], "x", 1);
        ::close(ready[1]);
        ::execl("/bin/sleep", "sleep", "5", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    char byte;
    // Blocks until the child has written its byte. Reading /proc sooner could show the niceness
    // and group inherited from the test.
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let exec happen
    // Read while the child is still there: its /proc entry is gone once waitpid has collected it.
    ProcStat stat = proc_stat_of(child);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    stat.pgrp = stat.pgrp == child ? -1 : stat.pgrp;  // -1: leads a group of its own
    return stat;
}

// The two members that apply_job_priority fills in. It accepts this local type, so it works by
// member name and is not tied to one command class.
struct SpawnLike {
    bool own_process_group = false;
    std::optional<int> niceness;
};

class JobPriorityTest : public SettingsTest {};

TEST_F(JobPriorityTest, ChildrenGetTheirKindsNicenessAndAGroupOfTheirOwn) {
    const long own_nice = ::getpriority(PRIO_PROCESS, 0);
    // From 10 upwards, an inherited niceness could not be told apart from the 10 that a medium
    // priority sets.
    ASSERT_LT(own_nice, 10) << "the test needs to run below niceness 10";

    // No config.json: renders run low, downloads keep the application's priority.
    ProcStat render = stat_of_child_with(job_child_priority(JobKind::Render));
    EXPECT_EQ(render.nice, 19);
    EXPECT_EQ(render.pgrp, -1);
    ProcStat download = stat_of_child_with(job_child_priority(JobKind::Download));
    EXPECT_EQ(download.nice, own_nice);
    EXPECT_EQ(download.pgrp, -1) << "a high-priority child still leads its own group";

    // Both kinds move away from their defaults, which shows that the priority is read from the
    // stored settings for the job's own kind.
    ASSERT_TRUE(update_app_config([](AppConfig& c) {
        c.performance.render = JobPriority::Medium;
        c.performance.download = JobPriority::Low;
    }));
    EXPECT_EQ(stat_of_child_with(job_child_priority(JobKind::Render)).nice, 10);
    EXPECT_EQ(stat_of_child_with(job_child_priority(JobKind::Download)).nice, 19);

    SpawnLike command;
    apply_job_priority(command, JobKind::Caption);
    EXPECT_TRUE(command.own_process_group);
    EXPECT_EQ(command.niceness, 19);
    // The same object is used again on purpose: high priority has to clear the 19 left by the
    // caption call, not just leave niceness alone.
    apply_job_priority(command, JobKind::Merge);
    EXPECT_EQ(command.niceness, std::nullopt);
}

TEST_F(JobPriorityTest, ThreadCapReadsTheSettingAfresh) {
    EXPECT_EQ(cpu_limit_threads(), std::nullopt);
    ASSERT_TRUE(update_app_config([](AppConfig& c) { c.performance.cpu_limit = CpuLimit::Percent50; }));
    // The expected value uses the machine's own core count, so the test holds whatever that is.
    EXPECT_EQ(cpu_limit_threads(), cpu_limit_threads_for(CpuLimit::Percent50, cpu_core_count()));
}

TEST(CpuCoreCount, FollowsTheAffinityMask) {
    EXPECT_GE(cpu_core_count(), 1u);
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    for (int limit : {1, 2, 4}) {
        // A mask of this many CPUs cannot be built on a smaller machine.
        if (limit > online) continue;
        // The mask is narrowed in a child, so the test process keeps its own CPUs for the rest of
        // the run.
        pid_t child = ::fork();
        if (child == 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            int added = 0;
            cpu_set_t current;
            // Starts from the CPUs this process may already use, as a container can allow just a
            // few and they need not begin at 0. The loop takes the first ones up to the limit.
            sched_getaffinity(0, sizeof current, &current);
            for (int cpu = 0; cpu < CPU_SETSIZE && added < limit; ++cpu)
                if (CPU_ISSET(cpu, &current)) {
                    CPU_SET(cpu, &set);
                    ++added;
                }
            // Exit code 200 means the mask could not be set up, and the parent then skips this
            // limit. Real counts travel back the same way; an exit status holds 8 bits, ample for
            // the expected 1 to 4.
            if (added < limit || sched_setaffinity(0, sizeof set, &set) != 0) ::_exit(200);
            ::_exit(static_cast<int>(cpu_core_count()));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 200) continue;
        // The mask is an upper bound: a lower count is accepted, down to 1.
        EXPECT_LE(WEXITSTATUS(status), limit);
        EXPECT_GE(WEXITSTATUS(status), 1);
    }
}

}  // namespace
}  // namespace qv::settings

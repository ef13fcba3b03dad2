/*
 * Starts real child processes through run_child and start_child and checks their output, their
 * exit and, above all, that nothing is left running. run_child starts and waits in one call;
 * start_child hands back a child that the test can stop, wait for or drop. Most tests collect
 * output through line sinks and take process ids from the shell's own output or from the child.
 * Pids are then looked up in /proc or probed with signal 0. The later tests cover the lock shared
 * with outside killers: a pid must be withdrawn from the published list before the child is
 * reaped.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "process/kill.h"
#include "process/spawn.h"

namespace qv::process {
namespace {

using namespace std::chrono_literals;

// The program is an absolute path because a bare name such as "sh" is refused. The script goes in
// as one argument, so the shell parses it and nothing else splits it.
SpawnOptions shell(std::string script) {
    SpawnOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", std::move(script)};
    return options;
}

// Reads a process's stat line into fields numbered from zero: 2 is the state, 4 the process group,
// 18 the niceness, 40 the scheduling policy. If the file cannot be read, as when the process is
// gone, the result is empty.
std::vector<std::string> split_stat(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    if (text.rfind(')') == std::string::npos) return {};
    // The command name may hold spaces: fields start after its closing parenthesis.
    std::vector<std::string> fields{std::to_string(pid), "comm"};
    // The offset of 2 steps over the parenthesis and the blank after it, so the first word read is
    // the state and lands at index 2.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

// Gone, or a zombie nobody reaps yet: either way it runs no more.
bool process_gone(pid_t pid) {
    auto fields = split_stat(pid);
    // An empty result from split_stat has fewer than three fields, so a pid without a stat file
    // counts as gone before index 2 is read.
    return fields.size() < 3 || fields[2] == "Z" || fields[2] == "X";
}

// Polls up to 100 times with 10 ms between, about one second in all. A signal is not acted on at
// once, so a single look right after the kill could still find the process running.
bool eventually_gone(pid_t pid) {
    for (int i = 0; i < 100; ++i) {
        if (process_gone(pid)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(Spawn, ReadsBothPipesAsLinesAndReportsTheExit) {
    std::vector<std::string> out, err;
    auto run = shell("echo one; echo two >&2; printf 'three'; exit 3");
    run.stdout_sink = OutputSink::lines([&](std::string line) { out.push_back(std::move(line)); });
    run.stderr_sink = OutputSink::lines([&](std::string line) { err.push_back(std::move(line)); });
    auto ended = run_child(std::move(run));
    ASSERT_TRUE(ended) << ended.error_text();
    // "three" was printed without a line break: what is left over when the output ends is still
    // delivered as a line.
    EXPECT_EQ(out, (std::vector<std::string>{"one", "three"}));
    EXPECT_EQ(err, (std::vector<std::string>{"two"}));
    // A non-zero exit is not an error of run_child. The result holds a value, and code and
    // success() tell how the child ended.
    EXPECT_EQ(ended->end, ChildExit::End::Exited);
    EXPECT_EQ(ended->code, 3);
    EXPECT_FALSE(ended->success());
    EXPECT_EQ(ended->describe(), "exit status: 3");
}

TEST(Spawn, RefusesWhatCannotStartWithTheSystemText) {
    SpawnOptions missing;
    missing.program = "/nonexistent/ffmpeg";
    // A program that cannot be executed gives a failed result with the system's text, so callers
    // need not guess from an exit code.
    auto ended = run_child(std::move(missing));
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error_text(), "No such file or directory");

    SpawnOptions relative;
    relative.program = "sh";  // never looked up on the search path
    EXPECT_FALSE(run_child(std::move(relative)));

    SpawnOptions bad_folder;
    bad_folder.program = "/bin/true";
    bad_folder.working_dir = "/nonexistent-folder";
    // The program does exist here, yet the text is the same as for a missing one: the message
    // alone does not say which path was wrong.
    auto refused = run_child(std::move(bad_folder));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error_text(), "No such file or directory");
}

TEST(Spawn, ChildLeadsItsOwnGroupWithTheGivenNicenessAndFolder) {
    std::vector<std::string> lines;
    SpawnOptions stat;
    stat.program = "/bin/cat";
    // /proc/self is resolved by the reading process, so cat reports on itself, and the values are
    // read while the child is certain to be alive.
    stat.args = {"/proc/self/stat"};
    stat.niceness = 10;
    stat.stdout_sink = OutputSink::lines([&](std::string line) { lines.push_back(std::move(line)); });
    ASSERT_TRUE(run_child(std::move(stat)));
    ASSERT_EQ(lines.size(), 1u);
    std::istringstream fields(lines[0].substr(lines[0].rfind(')') + 2));
    std::vector<std::string> f{"pid", "comm"};
    for (std::string field; fields >> field;) f.push_back(field);
    const std::string pid = lines[0].substr(0, lines[0].find(' '));
    // A process leads its group when the group id equals its own pid. Killing a whole group, as
    // the stop and time limit tests expect, relies on this.
    EXPECT_EQ(f[4], pid) << "process group id";
    EXPECT_EQ(f[18], "10") << "niceness";

    std::vector<std::string> folder;
    SpawnOptions pwd;
    pwd.program = "/bin/pwd";
    pwd.working_dir = "/usr/share";
    pwd.stdout_sink = OutputSink::lines([&](std::string line) { folder.push_back(std::move(line)); });
    ASSERT_TRUE(run_child(std::move(pwd)));
    EXPECT_EQ(folder, (std::vector<std::string>{"/usr/share"}));
}

TEST(Spawn, AChildOfABatchThreadRunsWithNormalScheduling) {
    std::vector<std::string> lines;
    // The policy is set on a thread of its own, since pid 0 means the calling thread and the
    // test's main thread should keep its scheduling. A failed ASSERT leaves just this lambda, and
    // the size check after the join then ends the test.
    std::thread batch([&] {
        sched_param none{};
        ASSERT_EQ(sched_setscheduler(0, SCHED_BATCH, &none), 0);
        SpawnOptions stat;
        stat.program = "/bin/cat";
        stat.args = {"/proc/self/stat"};
        stat.stdout_sink = OutputSink::lines([&](std::string line) { lines.push_back(std::move(line)); });
        ASSERT_TRUE(run_child(std::move(stat)));
    });
    batch.join();
    ASSERT_EQ(lines.size(), 1u);
    std::istringstream fields(lines[0].substr(lines[0].rfind(')') + 2));
    std::vector<std::string> f{"pid", "comm"};
    for (std::string field; fields >> field;) f.push_back(field);
    ASSERT_GT(f.size(), 40u);
    EXPECT_EQ(f[40], std::to_string(SCHED_OTHER)) << "scheduling policy";
}

TEST(Spawn, FeedsLargeInputWhileReadingOutput) {
    // More than any pipe holds in both directions: only a loop that writes and reads at once gets through.
    std::string input;
    // The lines add up to 1,088,890 bytes: six fixed characters per line plus 488,890 digits. cat
    // sends the same amount back while input is still being written.
    for (int i = 0; i < 100000; ++i) input += "line " + std::to_string(i) + "\n";
    std::size_t count = 0;
    std::string last;
    SpawnOptions cat;
    cat.program = "/bin/cat";
    cat.stdin_source = InputSource::bytes(input);
    cat.stdout_sink = OutputSink::lines([&](std::string line) {
        ++count;
        last = std::move(line);
    });
    auto ended = run_child(std::move(cat));
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->success());
    EXPECT_EQ(count, 100000u);
    EXPECT_EQ(last, "line 99999");
}

TEST(Spawn, PipesOneChildIntoAnother) {
    Pipe pipe;
    ASSERT_TRUE(make_pipe(pipe));
    SpawnOptions producer = shell("echo first; echo second");
    // Both pipe ends are moved out, so this test's variable no longer owns them. tr sees the end
    // of its input when the last write end is closed; a copy kept open here would leave it
    // waiting.
    producer.stdout_sink = OutputSink::to_fd(std::move(pipe.write));
    std::vector<std::string> lines;
    SpawnOptions consumer;
    consumer.program = "/usr/bin/tr";
    consumer.args = {"a-z", "A-Z"};
    consumer.stdin_source = InputSource::from_fd(std::move(pipe.read));
    consumer.stdout_sink = OutputSink::lines([&](std::string line) { lines.push_back(std::move(line)); });
    // The producer is started without waiting, so both children run at the same time. Its exit is
    // collected after the consumer has finished.
    auto writer = start_child(std::move(producer));
    ASSERT_TRUE(writer);
    auto reader = run_child(std::move(consumer));
    ASSERT_TRUE(reader);
    EXPECT_TRUE(writer->wait().success());
    EXPECT_EQ(lines, (std::vector<std::string>{"FIRST", "SECOND"}));
}

TEST(Spawn, StopKillsTheWholeGroup) {
    std::stop_source stop;
    std::atomic<pid_t> grandchild{0};
    // The shell starts a helper in the background, prints the helper's pid and then waits, which
    // keeps both processes of the group alive until the stop.
    auto run = shell("sleep 60 & echo $!; wait");
    run.stop = stop.get_token();
    run.stdout_sink = OutputSink::lines([&](std::string line) { grandchild = std::stoi(line); });
    auto child = start_child(std::move(run));
    ASSERT_TRUE(child);
    // The sink stores the pid while this thread polls, hence the atomic. 500 rounds of 5 ms give
    // the shell about 2.5 s to report.
    for (int i = 0; i < 500 && grandchild == 0; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_NE(grandchild.load(), 0);
    const pid_t leader = child->pid();
    EXPECT_FALSE(process_gone(grandchild));

    stop.request_stop();
    const ChildExit ended = child->wait();
    EXPECT_TRUE(ended.killed_by_us);
    EXPECT_FALSE(ended.timed_out);
    EXPECT_EQ(ended.end, ChildExit::End::Signaled);
    EXPECT_EQ(ended.signal, SIGKILL);
    EXPECT_EQ(ended.describe(), "signal: 9 (SIGKILL)");
    EXPECT_TRUE(eventually_gone(grandchild)) << "the process the child started survived";
    // Signal 0 sends nothing and just asks whether the pid exists. A zombie would still answer 0,
    // so -1 shows that wait() has also reaped the leader.
    EXPECT_EQ(kill(leader, 0), -1) << "the leader was reaped";
}

TEST(Spawn, StopRequestedBeforeTheStartKillsAtOnce) {
    std::stop_source stop;
    // A stop that comes before the start is not treated as a failed start: run_child still returns
    // a result, marked as killed by us.
    stop.request_stop();
    SpawnOptions run;
    run.program = "/bin/sleep";
    run.args = {"60"};
    run.stop = stop.get_token();
    const auto started = std::chrono::steady_clock::now();
    auto ended = run_child(std::move(run));
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->killed_by_us);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(Spawn, TimeLimitKillsTheGroup) {
    std::atomic<pid_t> grandchild{0};
    // Both the shell and its helper sleep for 60 s, so neither ends by itself before the limit of
    // one second.
    auto run = shell("sleep 60 & echo $!; sleep 60");
    run.time_limit = 1000ms;  // room for a busy machine to start the shell and its helper
    run.stdout_sink = OutputSink::lines([&](std::string line) { grandchild = std::stoi(line); });
    auto ended = run_child(std::move(run));
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->timed_out);
    EXPECT_TRUE(ended->killed_by_us);
    EXPECT_EQ(ended->signal, SIGKILL);
    ASSERT_NE(grandchild.load(), 0);
    EXPECT_TRUE(eventually_gone(grandchild));
}

TEST(Spawn, AChildThatClosedItsPipesIsStillWaitedFor) {
    // The pidfd, not the end of the output, tells when the child has ended.
    auto run = shell("exec >/dev/null 2>&1; sleep 0.3; exit 4");
    run.stdout_sink = OutputSink::lines([](std::string) {});
    auto ended = run_child(std::move(run));
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->code, 4);
}

TEST(Spawn, OutputHeldOpenByALeftoverProcessDoesNotHangTheRun) {
    std::vector<std::string> lines;
    // The helper inherits the output pipe and keeps it open for 30 s after the shell has ended.
    // Returning within 10 s means the run does not wait for the end of output once the child is
    // gone.
    auto run = shell("sleep 30 & echo $!; echo done");
    run.stdout_sink = OutputSink::lines([&](std::string line) { lines.push_back(std::move(line)); });
    const auto started = std::chrono::steady_clock::now();
    auto ended = run_child(std::move(run));
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->success());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "done");
    kill(std::stoi(lines[0]), SIGKILL);  // the test's own leftover
}

TEST(Spawn, DroppingARunningChildKillsIt) {
    pid_t pid;
    {
        SpawnOptions run;
        run.program = "/bin/sleep";
        run.args = {"60"};
        // The child belongs to this inner block, so its destructor has run before the pid is
        // probed below. No stop, kill or wait is called on it.
        auto child = start_child(std::move(run));
        ASSERT_TRUE(child);
        pid = child->pid();
    }
    EXPECT_EQ(kill(pid, 0), -1) << "killed and reaped";
}

TEST(Spawn, APublishedPidIsWithdrawnBeforeTheChildIsReaped) {
    // A killer that signals published pids under the publisher's lock, as the window-close handler does,
    // while short children come and go. Every pid it sees must still be our unreaped child.
    std::mutex lock;
    // Guarded by lock. The child's publisher adds and removes pids under the same lock that the
    // killer holds while it sends signals.
    std::vector<pid_t> published;
    std::atomic<bool> done{false};
    std::atomic<int> kills{0};
    std::atomic<int> strays{0};
    std::thread killer([&] {
        // The lock is released before each yield, so the main thread can publish and withdraw
        // between two passes.
        for (; !done; std::this_thread::yield()) {
            std::lock_guard guard(lock);
            for (pid_t pid : published) {
                siginfo_t info{};
                // Without WEXITED|WNOHANG|WNOWAIT on a running child it would block; an unreaped child
                // answers 0 (running: si_pid 0; exited: si_pid pid), a reaped one fails with ECHILD.
                if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) ++strays;
                // The kill happens with the lock still held. Since a pid has to be withdrawn under
                // that lock before the reap, it cannot pass to another process between the check
                // and the signal.
                kill_child_process(pid);
                ++kills;
            }
        }
    });
    int withdrawn_unreaped = 0;
    for (int i = 0; i < 100; ++i) {
        SpawnOptions run;
        run.program = "/bin/true";
        run.publish = publish_pid_into(lock, published);
        // Kept as a copy and captured by value, because the member is replaced on the next line
        // and run itself is moved away later.
        auto original_remove = run.publish.remove;
        run.publish.remove = [&, original_remove](pid_t pid) {
            siginfo_t info{};
            // WNOWAIT leaves the child waitable, so this probe does not reap it. Success means the
            // child is still unreaped at the moment of withdrawal, which gives 100 for 100 runs.
            if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
                ++withdrawn_unreaped;
            original_remove(pid);
        };
        // Just the start is checked, not success(): the killer may hit the child before it exits
        // by itself.
        ASSERT_TRUE(run_child(std::move(run)));
    }
    done = true;
    // The join has to come before published is read below without the lock.
    killer.join();
    EXPECT_EQ(withdrawn_unreaped, 100);
    EXPECT_EQ(strays.load(), 0);
    EXPECT_TRUE(published.empty());
}

TEST(Spawn, KeyedPublisherSurvivesTheMapBeingEmptied) {
    // The window-close handler empties the map while children still run.
    std::mutex lock;
    std::map<std::string, std::vector<pid_t>> children;
    std::stop_source stop;
    SpawnOptions run;
    run.program = "/bin/sleep";
    run.args = {"60"};
    run.stop = stop.get_token();
    run.publish = publish_pid_into(lock, children, "item-1");
    auto child = start_child(std::move(run));
    ASSERT_TRUE(child);
    {
        std::lock_guard guard(lock);
        // The pid is already in the map when start_child returns, so a killer cannot miss a child
        // that the caller holds.
        ASSERT_EQ(children["item-1"], std::vector<pid_t>{child->pid()});
        for (const auto& [id, pids] : children)
            for (pid_t pid : pids) kill_child_process(pid);
        children.clear();
    }
    const ChildExit ended = child->wait();
    EXPECT_EQ(ended.signal, SIGKILL);
    // The signal came from outside the child object, so the exit shows SIGKILL but is not marked
    // as our own kill.
    EXPECT_FALSE(ended.killed_by_us);
    // Withdrawing a pid whose key is gone must neither fail nor create the key again as an empty
    // entry.
    EXPECT_TRUE(children.empty());
}

TEST(Spawn, NoSignalOrPidUseAfterTheReap) {
    SpawnOptions run;
    run.program = "/bin/true";
    auto child = start_child(std::move(run));
    ASSERT_TRUE(child);
    child->wait();
    bool used = false;
    // wait() has reaped the child, so the callback must not run and the call answers false.
    EXPECT_FALSE(child->with_live_pid([&](pid_t) { used = true; }));
    EXPECT_FALSE(used);
    child->kill();  // a no-op now: the pid may already belong to someone else
}

TEST(Spawn, KillChildProcessIgnoresLowPids) {
    // For kill(), 0 means the caller's own group, 1 is init and a negative number names a group,
    // so none of these may be passed on as a child's pid.
    kill_child_process(0);
    kill_child_process(1);
    kill_child_process(-5);
    SUCCEED();  // still alive: neither our group nor init was signalled
}

}  // namespace
}  // namespace qv::process

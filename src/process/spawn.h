#pragma once
// The one place that starts child processes. A child is started from an absolute program path and an
// argument vector (no shell, no search path), by default as the leader of its own process group, with
// each standard stream either discarded, piped or handed a descriptor. One loop per child polls its
// pipes, a pidfd and a stop descriptor, so no pipe can fill up while another is waited on. A stop
// request or the time limit sends SIGKILL to the child's whole group; the group is never signalled
// once the child has been reaped.
//
//     CappedLog log;
//     SpawnOptions run{.program = ffmpeg, .args = {"-hide_banner", "-i", input, output}};
//     run.working_dir = tools_folder;
//     settings::apply_job_priority(run, settings::JobKind::Caption);  // own group, the kind's niceness
//     run.stderr_sink = capture_into(log);  // tools/proc_log.h: lines into the capped log
//     run.stop = stop_token;
//     run.publish = publish_pid_into(library.running_mutex, library.running.child_pid);
//     auto ended = run_child(std::move(run));  // Result<ChildExit>; its error is the system's text
//     if (!ended) return error("Erro ao executar ffmpeg: " + ended.error_text());
//     std::string text = finish_capped_log(std::move(log));
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "process/output_lines.h"
#include "process/unique_fd.h"

namespace qv::process {

// Where one output stream of the child goes.
class OutputSink {
  public:
    static OutputSink discard();                                              // /dev/null
    static OutputSink lines(LineHandler on_line);                             // split as output_lines.h says
    static OutputSink bytes(std::function<void(std::string_view)> on_bytes);  // raw chunks as they come
    static OutputSink to_fd(UniqueFd fd);  // e.g. the write end of a pipe into another child
    static OutputSink inherit();           // the application's own stream

    enum class Mode { Discard, Lines, Bytes, Fd, Inherit };
    Mode mode() const { return m_mode; }

  private:
    friend class ChildLoop;
    Mode m_mode = Mode::Discard;
    LineHandler m_on_line;
    std::function<void(std::string_view)> m_on_bytes;
    UniqueFd m_fd;
};

// Where the child's standard input comes from.
class InputSource {
  public:
    static InputSource null();                   // /dev/null
    static InputSource bytes(std::string data);  // written by the loop, then closed
    static InputSource from_fd(UniqueFd fd);     // e.g. the read end of another child's output pipe
    static InputSource inherit();

    enum class Mode { Null, Bytes, Fd, Inherit };
    Mode mode() const { return m_mode; }

  private:
    friend class ChildLoop;
    Mode m_mode = Mode::Null;
    std::string m_data;
    UniqueFd m_fd;
};

// Publishes the running child's pid where another thread can kill it (the main window's close).
// `add` runs once the child runs and `remove` before it is reaped, both under `lock`; the killer takes
// the same lock while it signals, so it can never reach a pid that was reaped and reused.
struct PidPublisher {
    std::mutex* lock = nullptr;
    std::function<void(pid_t)> add;
    std::function<void(pid_t)> remove;

    explicit operator bool() const { return lock != nullptr; }
};

// Ready-made publishers into a single slot, a list, or the list under `key` of a map, guarded by
// `lock`. The keyed form looks the entry up each time, so the map may drop entries meanwhile.
PidPublisher publish_pid_into(std::mutex& lock, std::optional<pid_t>& slot);
PidPublisher publish_pid_into(std::mutex& lock, std::vector<pid_t>& pids);
PidPublisher publish_pid_into(std::mutex& lock, std::map<std::string, std::vector<pid_t>>& pids,
                              std::string key);

struct SpawnOptions {
    std::filesystem::path program{};  // absolute; there is no search path
    std::vector<std::string> args{};  // after the program; argv[0] is the program path
    std::optional<std::filesystem::path> working_dir{};
    std::optional<std::vector<std::string>> environment{};  // "KEY=value" entries; none inherits ours
    bool own_process_group = true;  // the child leads a new group, so a kill reaches what it starts
    std::optional<int> niceness{};  // absolute niceness set in the child before exec; a refusal is ignored
    // SIGKILL to the child when the thread that started it ends, the app's death included: for children
    // that must not outlive a killed app (a live recording's capture).
    bool die_with_app = false;
    InputSource stdin_source = InputSource::null();
    OutputSink stdout_sink = OutputSink::discard();
    OutputSink stderr_sink = OutputSink::discard();
    std::stop_token stop{};                   // a stop request kills the group
    std::chrono::milliseconds time_limit{0};  // 0: none; past it the group is killed
    PidPublisher publish{};
};

struct ChildExit {
    enum class End { Exited, Signaled };
    End end = End::Exited;
    int code = 0;               // exit code when Exited
    int signal = 0;             // signal number when Signaled
    bool killed_by_us = false;  // a stop request or the time limit killed it
    bool timed_out = false;

    bool success() const { return end == End::Exited && code == 0; }
    // "exit status: 1" or "signal: 9 (SIGKILL)".
    std::string describe() const;
};

class ChildLoop;

// A started child whose loop runs on a thread of its own; its callbacks run on that thread.
// Dropping a child that has not been waited for kills its group and waits for it.
class RunningChild {
  public:
    RunningChild(RunningChild&&) noexcept;
    RunningChild& operator=(RunningChild&&) noexcept;
    ~RunningChild();

    pid_t pid() const;
    // Runs `use` with the pid while the child has not been reaped (then it answers true); the reaper
    // waits meanwhile. Use it for anything that addresses the process by its id (pinning threads).
    bool with_live_pid(const std::function<void(pid_t)>& use);
    // SIGKILL to the group (or to the child alone when it has none), unless already reaped.
    void kill();
    // Blocks until the child has ended, its pipes have been read to their end and it was reaped.
    ChildExit wait();

  private:
    friend Result<RunningChild> start_child(SpawnOptions options);
    explicit RunningChild(std::unique_ptr<ChildLoop> loop);
    std::unique_ptr<ChildLoop> m_loop;
    std::optional<ChildExit> m_exit;
};

// Starts the child; the error is the system's text of why it could not start.
Result<RunningChild> start_child(SpawnOptions options);

// Starts the child and runs its loop on the calling thread until it has ended.
Result<ChildExit> run_child(SpawnOptions options);

}  // namespace qv::process

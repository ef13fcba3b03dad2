/*
 * Starts a program with fork and execve, feeds its input, delivers its output and reports how it
 * ended. ChildLoop::start turns the options into descriptors and forks; run() then polls the
 * pipes, the exit and the deadline on one thread, and reap() collects the status last. run_child
 * runs that loop on the caller's thread, start_child on a thread of its own. A kill may come from
 * another thread, so kill_group and reap() share m_reap_mutex and m_reaped, which keeps a pid from
 * being signalled after the system may have reused it.
 */
#include "process/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

extern char** environ;

namespace qv::process {

namespace {

using Clock = std::chrono::steady_clock;

// How long the pipes are still read after the child itself has ended: a process it started may hold
// them open and still be writing its last lines.
constexpr auto kDrainAfterExit = std::chrono::seconds(2);
// Without a pidfd the exit is checked at this pace.
constexpr auto kExitCheckTick = std::chrono::milliseconds(20);
// One buffer per child. Reading a busy pipe 8 KiB at a time spends most of the time on the pipe's lock
// against the writer; 64 KiB reads keep up with it.
constexpr std::size_t kReadBuffer = 65536;
// Reads per pipe per wake-up, so one busy pipe cannot starve the other.
constexpr int kReadsPerWake = 16;

std::string system_text(int err) {
    return std::generic_category().message(err);
}

void set_nonblocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
#else
    (void)pid;
    // -1 leaves m_pidfd empty, which makes run() check for the exit on a timer.
    return -1;
#endif
}

// What the child reports back through its close-on-exec pipe when it could not run the program.
struct StartFailure {
    int stage;
    int err;
};

enum Stage : int { kStageChdir = 1, kStageExec = 2 };

// Everything below runs in the forked child of a multi-threaded parent: system calls only.
[[noreturn]] void child_after_fork(const char* program, char* const* argv, char* const* envp, const char* cwd,
                                   const int (&stdio)[3], int report_fd, bool own_group,
                                   std::optional<int> niceness, pid_t die_with) {
    // The parent makes the same call after fork; whichever side runs first creates the group.
    if (own_group) setpgid(0, 0);
    // The parent may already be gone by the time the request is made.
    if (die_with > 0 && (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != die_with)) _exit(127);
    // A worker thread's batch scheduling is not the tool's to keep.
    sched_param normal{};
    (void)sched_setscheduler(0, SCHED_OTHER, &normal);
    if (niceness) setpriority(PRIO_PROCESS, 0, *niceness);

    // The parent blocked all signals before fork, and they stay blocked until the handlers are
    // reset. Ignored signals must be reset too, since execve would pass "ignore" on to the
    // program.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    for (int target = 0; target < 3; ++target) {
        int source = stdio[target];
        if (source < 0) continue;  // inherited
        // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
        // cleared by hand. A real dup2 copy starts without it.
        if (source == target)
            fcntl(source, F_SETFD, 0);
        else
            dup2(source, target);
    }
#ifdef SYS_close_range
    // The descriptors are marked, not closed: report_fd must stay usable until execve succeeds.
    // Where the call is unavailable, the loop marks 3 to 4095 one by one.
    if (syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */) != 0)
#endif
        for (int fd = 3; fd < 4096; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);

    StartFailure failure{kStageExec, 0};
    if (cwd != nullptr && chdir(cwd) != 0) {
        failure = {kStageChdir, errno};
    } else {
        execve(program, argv, envp);
        // execve returns only when it failed.
        failure.err = errno;
    }
    ssize_t ignored = write(report_fd, &failure, sizeof failure);
    (void)ignored;
    // _exit skips the exit handlers and buffered output that were copied from the parent.
    _exit(127);
}

// Blocks SIGPIPE on the calling thread while it lives, so a write into a pipe whose reader is gone
// answers EPIPE instead of ending the application; a SIGPIPE raised meanwhile is consumed.
class SigpipeGuard {
  public:
    SigpipeGuard() {
        sigset_t pipe_only;
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_only, &m_old);
    }
    ~SigpipeGuard() {
        sigset_t pipe_only;
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        timespec zero{};
        // A pending SIGPIPE has to be taken before the old mask returns, or it would be delivered
        // at that moment. The zero timeout makes the call return at once when none is pending.
        while (sigtimedwait(&pipe_only, nullptr, &zero) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }

  private:
    sigset_t m_old;
};

}  // namespace

// ---- sinks and sources ----

OutputSink OutputSink::discard() {
    return {};
}

OutputSink OutputSink::lines(LineHandler on_line) {
    OutputSink sink;
    sink.m_mode = Mode::Lines;
    sink.m_on_line = std::move(on_line);
    return sink;
}

OutputSink OutputSink::bytes(std::function<void(std::string_view)> on_bytes) {
    OutputSink sink;
    sink.m_mode = Mode::Bytes;
    sink.m_on_bytes = std::move(on_bytes);
    return sink;
}

// The sink owns the descriptor until spawn() moves it out, and the parent's copy is closed after
// the fork.
OutputSink OutputSink::to_fd(UniqueFd fd) {
    OutputSink sink;
    sink.m_mode = Mode::Fd;
    sink.m_fd = std::move(fd);
    return sink;
}

OutputSink OutputSink::inherit() {
    OutputSink sink;
    sink.m_mode = Mode::Inherit;
    return sink;
}

InputSource InputSource::null() {
    return {};
}

InputSource InputSource::bytes(std::string data) {
    InputSource source;
    source.m_mode = Mode::Bytes;
    source.m_data = std::move(data);
    return source;
}

InputSource InputSource::from_fd(UniqueFd fd) {
    InputSource source;
    source.m_mode = Mode::Fd;
    source.m_fd = std::move(fd);
    return source;
}

InputSource InputSource::inherit() {
    InputSource source;
    source.m_mode = Mode::Inherit;
    return source;
}

// Lock and slot are held by address, so both must outlive the child's loop.
PidPublisher publish_pid_into(std::mutex& lock, std::optional<pid_t>& slot) {
    return PidPublisher{&lock, [&slot](pid_t pid) { slot = pid; },
                        [&slot](pid_t pid) {
                            // Another child may have published into the same slot since; its pid
                            // must stay.
                            if (slot == pid) slot.reset();
                        }};
}

PidPublisher publish_pid_into(std::mutex& lock, std::vector<pid_t>& pids) {
    return PidPublisher{&lock, [&pids](pid_t pid) { pids.push_back(pid); },
                        [&pids](pid_t pid) { std::erase(pids, pid); }};
}

PidPublisher publish_pid_into(std::mutex& lock, std::map<std::string, std::vector<pid_t>>& pids,
                              std::string key) {
    return PidPublisher{&lock, [&pids, key](pid_t pid) { pids[key].push_back(pid); },
                        [&pids, key](pid_t pid) {
                            // An entry whose last pid is removed stays in the map with an empty
                            // list.
                            auto found = pids.find(key);
                            if (found != pids.end()) std::erase(found->second, pid);
                        }};
}

// Gives "exit status: 1" or "signal: 9 (SIGKILL)". sigabbrev_np answers "KILL" without the prefix,
// and null for a number it does not know, in which case only the number is shown.
std::string ChildExit::describe() const {
    if (end == End::Exited) return "exit status: " + std::to_string(code);
    const char* name = sigabbrev_np(signal);
    std::string text = "signal: " + std::to_string(signal);
    if (name != nullptr) text += std::string(" (SIG") + name + ")";
    return text;
}

// ---- the loop ----

class ChildLoop {
  public:
    static Result<std::unique_ptr<ChildLoop>> start(SpawnOptions options);
    // Only waits for the thread; ending a child that still runs is left to RunningChild, which
    // kills before it joins.
    ~ChildLoop() {
        if (m_thread.joinable()) m_thread.join();
    }

    pid_t pid() const { return m_pid; }

    // The mutex is held while `use` runs, so reap() cannot release the pid meanwhile. `use` must
    // not call kill_group or with_live_pid on the same child: the mutex is not recursive.
    bool with_live_pid(const std::function<void(pid_t)>& use) {
        std::lock_guard lock(m_reap_mutex);
        if (m_reaped) return false;
        use(m_pid);
        return true;
    }

    // A child that has ended but is not yet reaped still takes this path, so killed_by_us can be
    // true together with a normal exit.
    void kill_group() {
        std::lock_guard lock(m_reap_mutex);
        if (m_reaped) return;
        m_killed_by_us = true;
        // The second kill reaches the child itself even if the group could not be signalled.
        if (m_options.own_process_group) ::kill(-m_pid, SIGKILL);
        ::kill(m_pid, SIGKILL);
    }

    ChildExit run();

    void run_on_thread() {
        m_thread = std::thread([this] { m_result = run(); });
    }
    // m_result is written by the thread, so it may be read only after the join.
    ChildExit join() {
        if (m_thread.joinable()) m_thread.join();
        return m_result;
    }
    bool running_on_thread() const { return m_thread.joinable(); }

  private:
    struct OutputPipe {
        UniqueFd fd;
        // Points into m_options, so the ChildLoop must keep its address; it lives on the heap
        // behind a unique_ptr for its whole life.
        OutputSink* sink = nullptr;
        LineSplitter splitter;
    };

    explicit ChildLoop(SpawnOptions options) : m_options(std::move(options)) {}
    Result<void> spawn();
    bool has_exited();
    void read_output(OutputPipe& pipe, std::string& buffer);
    void write_input();
    void finish_output(OutputPipe& pipe);
    ChildExit reap();

    SpawnOptions m_options;
    pid_t m_pid = -1;
    UniqueFd m_pidfd;
    OutputPipe m_stdout;
    OutputPipe m_stderr;
    UniqueFd m_stdin;  // our end, when we feed the child bytes
    std::size_t m_stdin_written = 0;

    std::mutex m_reap_mutex;
    // Set under m_reap_mutex; once true, m_pid may belong to an unrelated process.
    bool m_reaped = false;
    std::atomic<bool> m_killed_by_us{false};
    // Touched only by the thread that executes run(), so it needs no lock.
    bool m_timed_out = false;

    std::thread m_thread;
    ChildExit m_result;
};

Result<std::unique_ptr<ChildLoop>> ChildLoop::start(SpawnOptions options) {
    // execve does not search PATH, and a relative path would be resolved after the child's chdir.
    if (!options.program.is_absolute())
        return error("Caminho de programa não absoluto: " + options.program.string());
    std::unique_ptr<ChildLoop> loop(new ChildLoop(std::move(options)));
    TRY(loop->spawn());
    return loop;
}

Result<void> ChildLoop::spawn() {
    // Everything the child needs is prepared here: it may not allocate after fork.
    const std::string program = m_options.program.string();
    // These arrays hold bare pointers into `program` and m_options, which must stay unchanged
    // until the fork. The full path also serves as argv[0].
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto& a : m_options.args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (m_options.environment) {
        for (auto& e : *m_options.environment) envp.push_back(e.data());
        envp.push_back(nullptr);
    }
    const std::string cwd = m_options.working_dir ? m_options.working_dir->string() : std::string();

    UniqueFd null_fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!null_fd) return error(system_text(errno));

    // Child-side descriptors, closed in the parent once the child has them.
    UniqueFd child_stdin, child_stdout, child_stderr;
    // -1 tells the child to keep the stream it inherited.
    int stdio[3] = {-1, -1, -1};

    switch (m_options.stdin_source.mode()) {
        case InputSource::Mode::Null:
            stdio[0] = null_fd.get();
            break;
        case InputSource::Mode::Inherit:
            break;
        case InputSource::Mode::Fd:
            child_stdin = std::move(m_options.stdin_source.m_fd);
            stdio[0] = child_stdin.get();
            break;
        case InputSource::Mode::Bytes: {
            Pipe pipe;
            if (!make_pipe(pipe)) return error(system_text(errno));
            child_stdin = std::move(pipe.read);
            m_stdin = std::move(pipe.write);
            // Only our end is non-blocking; the child gets an ordinary blocking input.
            set_nonblocking(m_stdin.get());
            stdio[0] = child_stdin.get();
            break;
        }
    }
    const auto prepare_output = [&](OutputSink& sink, OutputPipe& ours, UniqueFd& theirs, int& slot) -> bool {
        switch (sink.mode()) {
            case OutputSink::Mode::Discard:
                slot = null_fd.get();
                return true;
            case OutputSink::Mode::Inherit:
                return true;
            case OutputSink::Mode::Fd:
                theirs = std::move(sink.m_fd);
                slot = theirs.get();
                return true;
            case OutputSink::Mode::Lines:
            case OutputSink::Mode::Bytes: {
                Pipe pipe;
                // On failure errno is still the pipe's, and the caller turns it into the error
                // text.
                if (!make_pipe(pipe)) return false;
                theirs = std::move(pipe.write);
                ours.fd = std::move(pipe.read);
                ours.sink = &sink;
                set_nonblocking(ours.fd.get());
                slot = theirs.get();
                return true;
            }
        }
        return true;
    };
    if (!prepare_output(m_options.stdout_sink, m_stdout, child_stdout, stdio[1]))
        return error(system_text(errno));
    if (!prepare_output(m_options.stderr_sink, m_stderr, child_stderr, stdio[2]))
        return error(system_text(errno));

    // Tells a failed start from a successful one. A successful execve closes the write end, so the
    // parent reads 0 bytes; a complete StartFailure means the program never ran.
    Pipe report;
    if (!make_pipe(report)) return error(system_text(errno));

    // No signal handler of ours may run in the child before it has reset them.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    // Taken before the fork, so the child can compare it with getppid() and notice that the parent
    // has already gone.
    const pid_t die_with = m_options.die_with_app ? getpid() : 0;
    const pid_t pid = fork();
    if (pid == 0)
        child_after_fork(program.c_str(), argv.data(), m_options.environment ? envp.data() : environ,
                         m_options.working_dir ? cwd.c_str() : nullptr, stdio, report.write.get(),
                         m_options.own_process_group, m_options.niceness, die_with);
    // Saved at once, because restoring the signal mask may change errno.
    const int fork_errno = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (pid < 0) return error(system_text(fork_errno));

    // Also set from this side, so the group exists before anyone may signal it.
    if (m_options.own_process_group) setpgid(pid, pid);
    // Our copy of the write end must be closed before the read below, which would otherwise never
    // see the end of the pipe. Likewise, the output pipes report their end only when no writer is
    // left, including us.
    report.write.reset();
    child_stdin.reset();
    child_stdout.reset();
    child_stderr.reset();

    StartFailure failure{};
    ssize_t got;
    do {
        got = ::read(report.read.get(), &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    // The child is about to leave with 127; it is reaped here because no loop will run for it.
    if (got == static_cast<ssize_t>(sizeof failure)) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return error(system_text(failure.err));
    }

    m_pid = pid;
    m_pidfd.reset(open_pidfd(pid));
    // Published only after the start is confirmed, so a failed start never appears among the pids
    // to kill.
    if (m_options.publish) {
        std::lock_guard lock(*m_options.publish.lock);
        m_options.publish.add(pid);
    }
    return {};
}

// WNOWAIT leaves the ended child unreaped, which keeps its pid reserved until reap(). With WNOHANG
// a child still running also gives success, but then si_pid keeps its initial 0.
bool ChildLoop::has_exited() {
    siginfo_t info{};
    // ECHILD: something else reaped it (SIGCHLD ignored); it is gone, so stop waiting for it.
    if (waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD;
    return info.si_pid == m_pid;
}

// Takes at most 16 reads of 64 KiB, 1 MiB, per wake-up. What remains is not lost, because poll
// reports the pipe as readable again.
void ChildLoop::read_output(OutputPipe& pipe, std::string& buffer) {
    for (int i = 0; i < kReadsPerWake; ++i) {
        const ssize_t got = ::read(pipe.fd.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (got <= 0) {
            // End of the output, or a read error, which ends it the same way.
            finish_output(pipe);
            return;
        }
        const std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
        if (pipe.sink->mode() == OutputSink::Mode::Lines)
            pipe.splitter.feed(chunk, pipe.sink->m_on_line);
        else
            pipe.sink->m_on_bytes(chunk);
    }
}

// May be called again for a pipe already finished, as run() does at its end; the closed descriptor
// makes the second call do nothing, so the last line is not reported twice.
void ChildLoop::finish_output(OutputPipe& pipe) {
    if (!pipe.fd) return;
    pipe.fd.reset();
    if (pipe.sink->mode() == OutputSink::Mode::Lines) pipe.splitter.finish(pipe.sink->m_on_line);
}

// Writes as much as the pipe takes and resumes at m_stdin_written on the next wake-up. Closing our
// end, after the last byte or an error, is what gives the child its end of input.
void ChildLoop::write_input() {
    const std::string& data = m_options.stdin_source.m_data;
    while (m_stdin_written < data.size()) {
        const ssize_t put =
            ::write(m_stdin.get(), data.data() + m_stdin_written, data.size() - m_stdin_written);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (put <= 0) break;  // the child closed its input
        m_stdin_written += static_cast<std::size_t>(put);
    }
    m_stdin.reset();
}

ChildExit ChildLoop::run() {
    SigpipeGuard sigpipe_guard;
    std::optional<std::stop_callback<std::function<void()>>> on_stop;
    // If a stop was requested before this point, the callback runs right here and kills the child
    // at once.
    if (m_options.stop.stop_possible())
        on_stop.emplace(m_options.stop, std::function<void()>([this] { kill_group(); }));

    const auto started = Clock::now();
    const bool limited = m_options.time_limit.count() > 0;
    const Clock::time_point deadline = limited ? started + m_options.time_limit : Clock::time_point::max();
    Clock::time_point drain_until = Clock::time_point::max();
    bool exited = false;
    std::string buffer(kReadBuffer, '\0');
    // With nothing to send, the input is closed immediately so the child does not wait for it.
    if (m_stdin && m_options.stdin_source.m_data.empty()) m_stdin.reset();

    bool exit_may_have_come = true;  // with a pidfd, only after it turned readable
    while (true) {
        if (!exited && exit_may_have_come) {
            exited = has_exited();
            // The two seconds count from the moment the exit is noticed.
            if (exited) drain_until = Clock::now() + kDrainAfterExit;
        }
        const bool pipes_open = m_stdout.fd || m_stderr.fd;
        // An exit with both pipes closed ends the loop at once; the drain time matters only while
        // something still holds a pipe open.
        if (exited && (!pipes_open || Clock::now() >= drain_until)) break;

        const auto now = Clock::now();
        // Killing does not leave the loop: the exit still has to be noticed and the last output
        // read. m_timed_out keeps the kill from being repeated. The limit also runs on during the
        // drain after an exit.
        if (limited && now >= deadline && !m_timed_out) {
            m_timed_out = true;
            kill_group();
        }

        pollfd fds[4];
        int count = 0;
        int pidfd_at = -1, stdout_at = -1, stderr_at = -1, stdin_at = -1;
        if (m_pidfd && !exited) {
            pidfd_at = count;
            fds[count++] = {m_pidfd.get(), POLLIN, 0};
        }
        if (m_stdout.fd) {
            stdout_at = count;
            fds[count++] = {m_stdout.fd.get(), POLLIN, 0};
        }
        if (m_stderr.fd) {
            stderr_at = count;
            fds[count++] = {m_stderr.fd.get(), POLLIN, 0};
        }
        if (m_stdin) {
            stdin_at = count;
            fds[count++] = {m_stdin.get(), POLLOUT, 0};
        }

        // -1 makes poll wait without limit; it remains when a pidfd exists and no deadline
        // applies.
        auto wait = std::chrono::milliseconds(-1);
        // Keeps the smallest wait. Rounding up turns 0.4 ms into 1 ms, where rounding down would
        // give 0 and spin until the deadline. A time already past counts as 0.
        const auto shorten = [&](Clock::duration d) {
            auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(d, Clock::duration::zero()));
            if (wait.count() < 0 || ms < wait) wait = ms;
        };
        if (!m_pidfd && !exited) shorten(kExitCheckTick);
        if (limited && !m_timed_out) shorten(deadline - now);
        if (exited) shorten(drain_until - now);

        const int ready = ::poll(fds, static_cast<nfds_t>(count), static_cast<int>(wait.count()));
        if (ready < 0) {
            if (errno == EINTR) continue;
            // Nothing sensible to wait on: fall back to ticking.
            std::this_thread::sleep_for(kExitCheckTick);
            continue;
        }
        // Spares a waitid call for each chunk of output when a pidfd can announce the exit.
        exit_may_have_come = !m_pidfd || (pidfd_at >= 0 && fds[pidfd_at].revents);
        // Tests for any event, not just POLLIN: a hang-up or error must also reach the read or
        // write that closes the descriptor, or poll would return at once forever.
        if (stdout_at >= 0 && fds[stdout_at].revents) read_output(m_stdout, buffer);
        if (stderr_at >= 0 && fds[stderr_at].revents) read_output(m_stderr, buffer);
        if (stdin_at >= 0 && fds[stdin_at].revents) write_input();
    }

    // Pipes still held open by what the child started are given up.
    finish_output(m_stdout);
    finish_output(m_stderr);
    m_stdin.reset();
    // Waits for a stop callback running on another thread, so no stop request can reach kill_group
    // after this.
    on_stop.reset();
    return reap();
}

ChildExit ChildLoop::reap() {
    // The published pid goes first, under the killer's lock, so no one signals it once it is reaped.
    if (m_options.publish) {
        std::lock_guard lock(*m_options.publish.lock);
        m_options.publish.remove(m_pid);
    }
    ChildExit exit;
    // Taken after the publisher's lock was released, so this code never holds both. kill_group and
    // with_live_pid wait here and then find m_reaped set.
    std::lock_guard lock(m_reap_mutex);
    siginfo_t info{};
    int waited;
    while ((waited = waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED)) != 0 && errno == EINTR) {
    }
    // Set even when waitid failed, since the pid can no longer be relied on.
    m_reaped = true;
    if (waited != 0) {
        exit.code = -1;  // its status went to whoever reaped it
    } else if (info.si_code == CLD_EXITED) {
        exit.end = ChildExit::End::Exited;
        exit.code = info.si_status;
    } else {
        exit.end = ChildExit::End::Signaled;
        exit.signal = info.si_status;
    }
    exit.killed_by_us = m_killed_by_us;
    exit.timed_out = m_timed_out;
    return exit;
}

// ---- public ----

RunningChild::RunningChild(std::unique_ptr<ChildLoop> loop) : m_loop(std::move(loop)) {}
// The source is left without a loop, so its destructor does not touch the child.
RunningChild::RunningChild(RunningChild&&) noexcept = default;
RunningChild& RunningChild::operator=(RunningChild&& other) noexcept {
    if (this != &other) {
        // Like the destructor, replacing a child nobody waited for kills it; otherwise its thread
        // would be joined only when the child ended by itself.
        if (m_loop && !m_exit) {
            m_loop->kill_group();
            m_loop->join();
        }
        m_loop = std::move(other.m_loop);
        m_exit = std::move(other.m_exit);
    }
    return *this;
}

// A child still running is killed, not detached. After wait() there is nothing left to do.
RunningChild::~RunningChild() {
    if (m_loop && !m_exit) {
        m_loop->kill_group();
        m_loop->join();
    }
}

// Needs an object that still holds its child; after a move there is no loop to ask.
pid_t RunningChild::pid() const {
    return m_loop->pid();
}
bool RunningChild::with_live_pid(const std::function<void(pid_t)>& use) {
    return m_loop->with_live_pid(use);
}
void RunningChild::kill() {
    m_loop->kill_group();
}

// The first call blocks until the loop ends; later ones answer from m_exit.
ChildExit RunningChild::wait() {
    if (!m_exit) m_exit = m_loop->join();
    return *m_exit;
}

// Output handlers run on the loop's thread, so they must not wait for their own child: the thread
// would be joining itself.
Result<RunningChild> start_child(SpawnOptions options) {
    auto loop = TRY(ChildLoop::start(std::move(options)));
    loop->run_on_thread();
    return RunningChild(std::move(loop));
}

// Blocks until the child is reaped, and the output handlers run on the calling thread.
Result<ChildExit> run_child(SpawnOptions options) {
    auto loop = TRY(ChildLoop::start(std::move(options)));
    return loop->run();
}

}  // namespace qv::process

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <thread>

#include "process/spawn.h"
#include "tools/proc_log.h"

namespace qv::tools {
namespace {

process::SpawnOptions shell(std::string script) {
    process::SpawnOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", std::move(script)};
    return options;
}

std::string repeat(char c, std::size_t n) {
    return std::string(n, c);
}

// The kept text for a sequence of lines, built as the runners build it.
std::string capped(const std::vector<std::string>& lines) {
    CappedLog log;
    for (const auto& line : lines) push_capped_log_line(log, line);
    return finish_capped_log(std::move(log));
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

TEST(CappedLog, KeepsHeadAndTailAndCountsTheCut) {
    // 100 lines of 200 bytes: 81 fill the head (16,281 bytes), 19 go to the tail, nothing is dropped.
    std::vector<std::string> hundred(100, repeat('a', 200));
    CappedLog log;
    for (const auto& line : hundred) push_capped_log_line(log, line);
    EXPECT_EQ(log.head.size(), 16281u);
    EXPECT_EQ(log.tail.size(), 19u);
    EXPECT_EQ(log.dropped, 0u);
    EXPECT_EQ(finish_capped_log(std::move(log)), joined(hundred));

    // A short line that still fits joins the head after a longer one went to the tail.
    const std::string a = repeat('a', 16000), b = repeat('b', 500), c = repeat('c', 100);
    EXPECT_EQ(capped({a, b, c}), a + "\n" + c + "\n" + b + "\n");

    // Head full, then 60 lines of 1,000 bytes: 48 stay (48,048 bytes), the 12 oldest are cut.
    const std::string head = repeat('h', 16383);
    std::vector<std::string> lines{head};
    for (int i = 0; i < 60; ++i) lines.push_back(std::to_string(i % 10) + repeat('x', 999));
    CappedLog cut;
    for (const auto& line : lines) push_capped_log_line(cut, line);
    EXPECT_EQ(cut.tail.size(), 48u);
    EXPECT_EQ(cut.tail_bytes, 48048u);
    EXPECT_EQ(cut.dropped, 12u);
    const std::vector<std::string> kept(lines.begin() + 13, lines.end());
    EXPECT_EQ(finish_capped_log(std::move(cut)),
              head + "\n[… 12 linhas do meio do log foram cortadas …]\n" + joined(kept));

    // One line longer than the tail budget as the last output: dropped at once, no marker.
    EXPECT_EQ(capped({head, repeat('z', 50000)}), head + "\n");
    EXPECT_EQ(capped({}), "");
}

struct CaptureCase {
    const char* name;
    std::string script;
    std::vector<std::string> lines;
};

std::vector<CaptureCase> capture_cases() {
    return {
        {"CR CR LF, last line unterminated", "printf 'a\\r\\r\\nb'", {"a", "b"}},
        {"empty output", "true", {}},
        {"invalid UTF-8", "printf 'x\\377y\\n'", {"x\xEF\xBF\xBDy"}},
        {"carriage returns inside a line stay", "printf 'frame=1\\rframe=2\\r\\n'", {"frame=1\rframe=2"}},
        {"empty lines", "printf '\\n\\nz\\n'", {"", "", "z"}},
        {"a line longer than the read buffer",
         "head -c 20000 /dev/zero | tr '\\0' q; echo; echo after",
         {repeat('q', 20000), "after"}},
    };
}

TEST(Capture, EdgeCasesOverRealChildrenReadBothWays) {
    for (const auto& c : capture_cases()) {
        // While the child runs, through the spawn loop.
        std::vector<std::string> seen;
        auto run = shell(c.script);
        run.stdout_sink =
            process::OutputSink::lines([&](std::string line) { seen.push_back(std::move(line)); });
        ASSERT_TRUE(process::run_child(std::move(run))) << c.name;
        EXPECT_EQ(seen, c.lines) << c.name;

        // From the pipe, by the reader and by the collector.
        for (bool collect : {false, true}) {
            process::Pipe pipe;
            ASSERT_TRUE(process::make_pipe(pipe));
            auto child = shell(c.script);
            child.stdout_sink = process::OutputSink::to_fd(std::move(pipe.write));
            auto running = process::start_child(std::move(child));
            ASSERT_TRUE(running) << c.name;
            if (collect) {
                EXPECT_EQ(collect_process_log(std::move(pipe.read)), capped(c.lines)) << c.name;
            } else {
                LogLineReader reader(std::move(pipe.read));
                std::vector<std::string> read;
                while (auto line = reader.read_log_line()) read.push_back(std::move(*line));
                EXPECT_EQ(read, c.lines) << c.name;
                EXPECT_FALSE(reader.read_log_line()) << c.name << ": stays ended";
            }
            running->wait();
        }
    }
}

TEST(Capture, TheCutCounterOverARealChild) {
    // 82 lines of 200 bytes (81 fit in the head), then 60 of 1,000: the tail keeps the last 48 of them,
    // so the 200-byte line and 12 of the 1,000-byte lines are cut.
    CappedLog log;
    process::SpawnOptions run;
    run.program = "/usr/bin/awk";
    run.args = {
        "BEGIN { h = sprintf(\"%200s\", \"\"); t = sprintf(\"%1000s\", \"\");"
        " for (i = 0; i < 82; i++) print h; for (i = 0; i < 60; i++) print t }"};
    run.stdout_sink = capture_into(log);
    ASSERT_TRUE(process::run_child(std::move(run)));
    EXPECT_EQ(log.dropped, 13u);
    const std::string text = finish_capped_log(std::move(log));
    EXPECT_NE(text.find("\n[… 13 linhas do meio do log foram cortadas …]\n"), std::string::npos);
    EXPECT_LE(text.size(), 16384u + 48896u + 64u);
}

TEST(Capture, ReadProcessOutputKeepsEverythingDecoded) {
    process::Pipe pipe;
    ASSERT_TRUE(process::make_pipe(pipe));
    auto child = shell("printf 'one\\r\\ntwo\\377'; head -c 100000 /dev/zero | tr '\\0' z");
    child.stdout_sink = process::OutputSink::to_fd(std::move(pipe.write));
    auto running = process::start_child(std::move(child));
    ASSERT_TRUE(running);
    EXPECT_EQ(read_process_output(std::move(pipe.read)), "one\r\ntwo\xEF\xBF\xBD" + repeat('z', 100000));
    running->wait();
}

long peak_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(Capture, ALargeOutputKeepsMemoryFlat) {
    const long before = peak_kib();
    CappedLog log;
    std::size_t lines = 0;
    // 256 MiB of 100-byte lines.
    auto run = shell("yes \"$(head -c 99 /dev/zero | tr '\\0' a)\" | head -c 268435456");
    run.stdout_sink = process::OutputSink::lines([&](std::string line) {
        ++lines;
        push_capped_log_line(log, std::move(line));
    });
    ASSERT_TRUE(process::run_child(std::move(run)));
    EXPECT_EQ(lines, 268435456u / 100 + 1);
    EXPECT_LT(peak_kib() - before, 16 * 1024) << "peak memory grew with the output";
    EXPECT_LE(finish_capped_log(std::move(log)).size(), 16384u + 48896u + 64u);
}

}  // namespace
}  // namespace qv::tools

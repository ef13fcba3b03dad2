#include "live_monitor/probe.h"

#include "process/spawn.h"
#include "tools/dependencies.h"
#include "ytdlp/address.h"

namespace qv::live_monitor {

Result<bool> probe_channel_live(const std::string& url, std::chrono::milliseconds limit) {
    const auto program = TRY(tools::resolve_tool_or_report("yt-dlp"));
    const auto folder = TRY(tools::ensure_tools_dir());
    // Only a full web address may follow the "--" that ends yt-dlp's options.
    if (!ytdlp::is_ytdlp_address(url)) return error(std::string(ytdlp::kInvalidAddressText));

    std::vector<std::string> args{"--simulate", "--skip-download", "--no-warnings", "--no-playlist", "-q"};
    tools::push_js_runtime_args(args);
    ytdlp::push_address_arg(args, url);
    // The answer is the exit status alone; the output goes nowhere, so no pipe can fill up and stall it.
    process::SpawnOptions run{.program = program, .args = std::move(args)};
    run.working_dir = folder;
    run.stdout_sink = process::OutputSink::discard();
    run.stderr_sink = process::OutputSink::discard();
    run.time_limit = limit;
    auto ended = process::run_child(std::move(run));
    if (!ended) return error("falha ao executar yt-dlp: " + ended.error_text());
    if (ended->timed_out) return error(kProbeTimeoutText);
    return ended->success();
}

}  // namespace qv::live_monitor

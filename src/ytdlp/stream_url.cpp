/*
 * Turns a page address into a direct stream address by running yt-dlp to its end and picking one
 * line from its standard output. The address is checked before the program is looked up or
 * started, and the child's two output streams land in separate strings, so error text cannot be
 * taken for an address.
 */
#include "ytdlp/stream_url.h"

#include "base/ascii.h"
#include "base/utf8.h"
#include "process/spawn.h"
#include "tools/dependencies.h"
#include "ytdlp/address.h"

namespace qv::ytdlp {

namespace {

// The sink keeps a reference, so the string must outlive the child's run.
process::OutputSink collect(std::string& into) {
    return process::OutputSink::bytes([&into](std::string_view chunk) { into.append(chunk); });
}

}  // namespace

std::vector<std::string> stream_url_args(std::string_view url) {
    std::vector<std::string> args{"--get-url", "--no-warnings", "--no-playlist", "-f", "best"};
    tools::push_js_runtime_args(args);
    push_address_arg(args, url);
    return args;
}

std::optional<std::string> first_stream_line(std::string_view output) {
    while (!output.empty()) {
        const std::size_t end = output.find('\n');
        std::string_view line = trim_ascii(output.substr(0, end));
        if (line.starts_with("http")) return std::string(line);
        // At npos, end + 1 would wrap to 0, remove nothing and repeat this line forever.
        if (end == std::string_view::npos) break;
        output.remove_prefix(end + 1);
    }
    return std::nullopt;
}

Result<std::string> resolve_stream_url(std::string_view url) {
    if (!is_ytdlp_address(url)) return error(std::string(kInvalidAddressText));
    auto ytdlp = TRY(tools::resolve_tool_or_report("yt-dlp"));

    std::string out;
    std::string err;
    process::SpawnOptions run{.program = std::move(ytdlp), .args = stream_url_args(url)};
    run.stdout_sink = collect(out);
    run.stderr_sink = collect(err);
    auto ended = process::run_child(std::move(run));
    if (!ended) return error("Falha ao executar yt-dlp: " + ended.error_text());
    // The child ran but ended badly, so its own error output is the explanation.
    if (!ended->success())
        return error("yt-dlp falhou ao resolver o stream: " + std::string(trim_ascii(utf8_lossy(err))));
    auto line = first_stream_line(utf8_lossy(out));
    if (!line) return error("yt-dlp não retornou uma URL de stream");
    return std::move(*line);
}

}  // namespace qv::ytdlp

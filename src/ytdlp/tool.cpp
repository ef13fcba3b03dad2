/*
 * Finds yt-dlp in a given tools folder and supplies the argument pieces and the address check that
 * go with running it. A missing deno is passed over silently, while a missing yt-dlp is an error.
 */
#include "ytdlp/tool.h"

#include "base/utf8.h"
#include "shell/events.h"
#include "sites/web_address.h"
#include "tools/dependencies.h"

namespace qv::ytdlp {

namespace fs = std::filesystem;

Result<YtdlpTool> locate_ytdlp(const Result<fs::path>& tools_folder) {
    Result<fs::path> program = tools_folder ? tools::resolve_tool_in(*tools_folder, "yt-dlp")
                                            : Result<fs::path>(tools_folder.error());
    // An unknown folder and a missing program meet here, so either one sends the status event
    // before its error is returned.
    if (!program) {
        emit_event("dependencies://status",
                   tools::dependency_status_json(tools::read_dependency_status_in(tools_folder)));
        return program.error();
    }
    return YtdlpTool{std::move(program).value(), *tools_folder};
}

void push_js_runtime_args(std::vector<std::string>& args, const fs::path& tools_folder) {
    auto deno = tools::resolve_tool_in(tools_folder, "deno");
    if (deno) args.insert(args.end(), {"--js-runtimes", "deno:" + path_text_lossy(*deno)});
}

void push_address_arg(std::vector<std::string>& args, std::string_view url) {
    args.insert(args.end(), {"--", std::string(url)});
}

bool is_ytdlp_address(std::string_view url) {
    return sites::parse_web_address(url).has_value();
}

}  // namespace qv::ytdlp

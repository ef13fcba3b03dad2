#include "ytdlp/commands.h"

#include "ytdlp/formats.h"
#include "ytdlp/stream_url.h"

namespace qv::ytdlp {

namespace {

struct UrlArgs {
    std::string url;
};

}  // namespace

std::vector<CommandDef> ytdlp_commands(YtdlpCommandSite site) {
    auto extract_stream_url = [site](CommandContext&, const UrlArgs& args) -> Result<std::string> {
        return resolve_stream_url(site.tools_folder(), args.url);
    };
    auto list_formats_command = [site](CommandContext&, const UrlArgs& args) -> Result<Json> {
        return format_options_json(list_formats(site.tools_folder(), site.credentials(), args.url));
    };
    return {
        command<UrlArgs>("extract_stream_url", CommandKind::Async, extract_stream_url,
                         arg("url", &UrlArgs::url)),
        command<UrlArgs>("list_formats", CommandKind::Async, list_formats_command, arg("url", &UrlArgs::url)),
    };
}

}  // namespace qv::ytdlp

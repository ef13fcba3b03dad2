/*
 * Offers stream-address lookup and format listing as two asynchronous commands that share one
 * argument struct.
 */
#include "ytdlp/commands.h"

#include "ytdlp/formats.h"
#include "ytdlp/stream_url.h"

namespace qv::ytdlp {

namespace {

struct UrlArgs {
    std::string url;
};

Result<std::string> extract_stream_url(CommandContext&, const UrlArgs& args) {
    return resolve_stream_url(args.url);
}

}  // namespace

std::vector<CommandDef> ytdlp_commands(std::function<DownloadCredentials()> load_credentials) {
    auto list_formats_command = [load_credentials](CommandContext&, const UrlArgs& args) -> Result<Json> {
        // list_formats has no error to pass on, so a failed listing arrives as an empty array,
        // while extract_stream_url hands its Result through.
        return format_options_json(list_formats(load_credentials(), args.url));
    };
    return {
        command<UrlArgs>("extract_stream_url", CommandKind::Async, extract_stream_url,
                         arg("url", &UrlArgs::url)),
        command<UrlArgs>("list_formats", CommandKind::Async, list_formats_command, arg("url", &UrlArgs::url)),
    };
}

}  // namespace qv::ytdlp

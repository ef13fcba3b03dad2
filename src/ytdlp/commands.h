#pragma once
// "extract_stream_url" {url} and "list_formats" {url}, both asynchronous.
#include <filesystem>
#include <functional>
#include <vector>

#include "base/result.h"
#include "shell/command.h"
#include "ytdlp/credentials.h"

namespace qv::ytdlp {

// What the commands take from the program around them, asked afresh at every call.
struct YtdlpCommandSite {
    std::function<Result<std::filesystem::path>()> tools_folder;  // the tools folder, created when missing
    std::function<DownloadCredentials()> credentials;             // what is saved at the moment of the call
};

std::vector<CommandDef> ytdlp_commands(YtdlpCommandSite site);

}  // namespace qv::ytdlp

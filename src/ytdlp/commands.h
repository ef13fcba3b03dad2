#pragma once
// "extract_stream_url" {url} and "list_formats" {url}, both asynchronous.
#include <functional>
#include <vector>

#include "shell/command.h"
#include "ytdlp/credentials.h"

namespace qv::ytdlp {

// `load_credentials` gives what is saved at the moment of each call (the download-credentials store).
std::vector<CommandDef> ytdlp_commands(std::function<DownloadCredentials()> load_credentials);

}  // namespace qv::ytdlp

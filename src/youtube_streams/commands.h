#pragma once
// "yt_channel_lives" {input}: asynchronous, never an error, an array of live streams.
#include <vector>

#include "shell/command.h"
#include "youtube_streams/channel_lives.h"

namespace qv::youtube_streams {

// `load_credentials` gives what is saved at the moment of each call (the download-credentials store).
std::vector<CommandDef> youtube_streams_commands(CredentialsLoader load_credentials);

}  // namespace qv::youtube_streams

#pragma once
// The progress record of a tool or model install: the payload of "dependencies://progress" (and of the
// transcription installers' own event).
#include <cstdint>
#include <string>

#include "base/json.h"

namespace qv::tools_install {

struct InstallProgress {
    std::string step;              // "ffmpeg", "ytdlp", "deno"
    std::string phase;             // "download", "extract", "done"
    std::uint64_t downloaded = 0;  // bytes written so far; 0 outside the download phase
    std::uint64_t total = 0;       // the announced length; 0 when none (and outside the download phase)
};

// {"step","phase","downloaded","total"} in this order.
Json install_progress_json(const InstallProgress& progress);

}  // namespace qv::tools_install

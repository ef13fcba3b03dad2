#pragma once
// The merge command of the interface: "start_merge" checks the request and queues it as a library item
// for the dispatcher, which runs it with run_merge_job.
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "merge/segment.h"
#include "shell/command.h"
#include "shell/states.h"

namespace qv::merge {

struct StartMergeArgs {
    std::string title;
    std::vector<MergeSegment> segments;
    std::optional<MergeTarget> merge_target;
};

// Answers the new item's id.
Result<std::string> start_merge(ManagedStates& states, const StartMergeArgs& args);

std::vector<CommandDef> merge_commands();

}  // namespace qv::merge

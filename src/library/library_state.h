#pragma once
// The library's job bookkeeping: the running job of the dispatcher and the child processes of running
// recordings and imports, each behind its own lock.
#include <sys/types.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qv {

struct RunningJob {
    std::optional<std::string> item_id;
    std::optional<pid_t> child_pid;
};

class LibraryState {
public:
    std::mutex running_mutex;
    RunningJob running;

    std::mutex recording_children_mutex;
    std::map<std::string, std::vector<pid_t>> recording_children;

    std::mutex import_children_mutex;
    std::map<std::string, std::vector<pid_t>> import_children;
};

}  // namespace qv

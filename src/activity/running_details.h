#pragma once
// What a job runner collects for its item while the job runs, the printable command line of a child with
// its credentials hidden, and the capping of a long log before it is sealed.
//
//     activity::record_child_command(activity, item_id, spawn_options);          // before each child
//     activity::update_running_details(activity, item_id, {.log = text, .speed = 1.5f});
//     auto details = activity::take_activity_details(activity, item_id);
//     activity::finish_activity(activity, item_id, ActivityStatus::Success, {}, details.value_or({}));
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process/spawn.h"

namespace qv {
class ActivityState;
}

namespace qv::activity {

struct RunningDetails {
    std::optional<std::string> log{};
    std::optional<std::string> command{};
    std::optional<std::string> encoder{};
    std::optional<std::string> output{};
    std::optional<float> speed{};
    std::optional<float> fps{};
};

inline constexpr std::string_view kHiddenValue = "[oculto]";

struct CommandLine {
    std::string line;
    std::optional<std::string> encoder;
};

// Merges `update` into the item's record (texts joined by a blank line, values replaced when given).
void update_running_details(ActivityState& state, const std::string& item_id, RunningDetails update);
// The item's record, removed from the map; none when there is none.
std::optional<RunningDetails> take_activity_details(ActivityState& state, const std::string& item_id);
RunningDetails activity_details_with_output(RunningDetails details, std::optional<std::string> log);
// Adds the child's printable line to the item's command text and notes its video encoder.
void record_child_command(ActivityState& state, const std::string& item_id,
                          const process::SpawnOptions& child);

std::optional<std::string> merge_running_text(std::optional<std::string> current,
                                              std::optional<std::string> next);

CommandLine describe_command_line(const std::filesystem::path& program, const std::vector<std::string>& args);
std::string quote_command_arg(std::string_view arg);
std::string redact_query_piece(std::string_view piece);
// One argument (or one word of a log line) with credentials hidden: Authorization and Cookie headers,
// "--password=X" forms of the hidden options, and secret query parameters of http(s) addresses.
std::string redact_argument(std::string_view arg);
bool is_hidden_option(std::string_view arg);
// Every line of a log redacted like a command line: a word after a hidden option, header lines and
// addresses.
std::string redact_log(std::string_view log);

// A log longer than 65,536 bytes keeps its head and tail around a marker; shorter logs are kept whole.
std::string cap_activity_log(std::string log);

}  // namespace qv::activity

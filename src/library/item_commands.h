#pragma once
// Creating, stopping, removing and renaming items: "start_download" queues a download for the job
// dispatcher, "delete_item" and "cancel_download" stop the job that works on the item and remove it
// with its files and what other stores remember of it, "rename_item" changes the title only.
//
//     auto id = TRY(start_download(states, {.url = "https://…", .title = "Clipe"}));
//     TRY(delete_library_item(states, id));   // also once per item of a deleted library folder
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/command.h"
#include "shell/states.h"

namespace qv::library {

struct StartDownloadArgs {
    std::string url{};
    std::string title{};
    std::optional<std::string> cut_start{};
    std::optional<std::string> cut_end{};
    std::optional<std::uint32_t> max_height{};
    std::optional<std::vector<std::string>> chat_channels{};
    std::optional<std::string> automation_id{};
};

// The new item's id. Nothing is created for a refused address, cut or disk.
Result<std::string> start_download(ManagedStates& states, const StartDownloadArgs& args);

// Stops the dispatcher's job or the import that works on the item (giving it 300 ms to let go of its
// files), removes the item, then its job folder (or its single file and thumbnail), its remembered
// extract answers and its cached chat figures. Refused for a recording that is still recording.
Result<void> delete_library_item(ManagedStates& states, const std::string& id);

Result<void> rename_item(ManagedStates& states, const std::string& id, const std::string& new_title);

// A cut text as the tools take it: seconds, M:SS or H:MM:SS, not negative.
bool is_cut_time(std::string_view text);

// "start_download", "cancel_download", "delete_item", "rename_item".
std::vector<CommandDef> item_commands();

}  // namespace qv::library

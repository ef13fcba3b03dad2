#include "library/commands.h"

#include "library/folders.h"
#include "library/library_state.h"
#include "library/operations.h"

namespace qv::library {

namespace {

struct FolderIdArgs {
    std::string folder_id;
};

// Written from the list under its shared lock: no copy of the items and no tree of them.
Result<Json> get_library(CommandContext& context) {
    return context.state<LibraryState>().read_items([](const std::vector<LibraryItem>& items) {
        return written_answer(library_items_text(items, JsonForm::Compact));
    });
}

Result<Json> list_folders(CommandContext& context) {
    return records::write_json(context.state<FoldersState>().snapshot_folders());
}

// Items listed in the folder whose files lie elsewhere; the item lock is held only for the copy.
Result<Json> list_folder_strays_command(CommandContext& context, const FolderIdArgs& args) {
    auto items = context.state<LibraryState>().snapshot_items();
    return records::write_json(list_folder_strays(context.state<FoldersState>(), items, args.folder_id));
}

}  // namespace

std::vector<CommandDef> library_commands() {
    // The two that read every item run on the worker pool.
    return {
        command("get_library", CommandKind::Sync, get_library).on_pool(),
        command("list_folders", CommandKind::Sync, list_folders),
        command<FolderIdArgs>("list_folder_strays", CommandKind::Sync, list_folder_strays_command,
                              arg("folderId", &FolderIdArgs::folder_id))
            .on_pool(),
    };
}

}  // namespace qv::library

#pragma once
// The storage settings' command rows: the content folder, the storage figures, the disk state and
// clearing all content.
#include <vector>

#include "shell/command.h"
#include "storage/content_folder.h"

namespace qv::storage {

// `prepare` checks a folder offered as the new content folder.
std::vector<CommandDef> storage_commands(PrepareFolder prepare);

}  // namespace qv::storage

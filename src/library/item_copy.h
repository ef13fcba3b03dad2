#pragma once
// Duplicating a finished item into a folder (or the library's root): its job folder is copied under a
// numbered name ("Clip (2)") and a new item, first in the list, points at the copy.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "library/folders.h"
#include "library/library_state.h"

namespace qv::library {

// The new item's id. Detected chat moments and the item's jobs and automation are not carried over.
Result<std::string> copy_item_to_folder(LibraryState& library, const FoldersState& folders,
                                        std::string_view item_id,
                                        const std::optional<std::string>& target_folder_id);

}  // namespace qv::library

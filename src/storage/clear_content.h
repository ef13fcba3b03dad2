#pragma once
// Wiping the media library in one step: every running job is stopped, the library and its folder list
// are emptied, and only the entries of the content folder that the program created are deleted. The
// user's own files there, and item files kept in folders with a path of their own, stay.
#include <set>
#include <string>
#include <vector>

#include "base/result.h"
#include "library/item.h"
#include "library/library_state.h"
#include "shell/states.h"

namespace qv::storage {

// The top-level names of the content folder to delete: the library's own files and folders, and the
// first piece of the file and thumbnail names of every item whose files lie in the content folder.
std::set<std::string> content_deletion_set(const std::vector<library::LibraryItem>& items);

// Fires the running job's, recordings' and imports' stop signals and kills their children; the maps
// are emptied.
void stop_all_jobs(LibraryState& library);

// "clear_all_content". When "library.json" cannot be saved empty, the list in memory is read back
// from the file (which still holds it) and nothing is deleted.
Result<void> clear_all_content(ManagedStates& states);

}  // namespace qv::storage

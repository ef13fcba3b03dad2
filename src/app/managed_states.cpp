#include "app/managed_states.h"

#include "activity/activity_state.h"
#include "caption_prefs/caption_store.h"
#include "library/folders.h"
#include "library/library_json_move.h"
#include "library/library_state.h"
#include "shell/app_state.h"
#include "updater/updater.h"

namespace qv {

void create_managed_states(ManagedStates& states) {
    // Numbers are the places in the fixed order of creation; states of subsystems not built yet are
    // added in their place by those subsystems.
    states.emplace<AppState>();      // 1
    states.emplace<UpdaterState>();  // 6
    library::move_library_json_from_data_root();
    states.emplace<LibraryState>().reload_items();    // 10
    states.emplace<FoldersState>().reload_folders();  // 11
    states.emplace<CaptionStore>().load();              // 21
    states.emplace<ActivityState>().load_and_repair();  // 22
}

}  // namespace qv

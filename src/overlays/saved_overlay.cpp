/*
 * Ties the overlay record store to its file name, event name and data root.
 */
#include "overlays/saved_overlay.h"

#include "settings/paths.h"

namespace qv::overlays {

OverlaysState::OverlaysState()
    : RecordStore("overlays.json", "overlays", "overlays://changed", settings::in_data_root()) {}

}  // namespace qv::overlays

/*
 * Ties the record store to the fonts' file and change event.
 */
#include "fonts/saved_font.h"

#include "settings/paths.h"

namespace qv::fonts {

FontsState::FontsState() : RecordStore("fonts.json", "fontes", "fonts://changed", settings::in_data_root()) {}

}  // namespace qv::fonts

/*
 * Converts the preferences and the library filter to and from JSON through their json_record
 * descriptions, and sends the change event.
 */
#include "settings/ui_prefs.h"

#include "shell/events.h"

namespace qv::settings {

// The values come from the member initialisers, so a default is changed there and not here.
UiPrefs default_ui_prefs() {
    return UiPrefs{};
}

LibraryFilter default_library_filter() {
    return LibraryFilter{};
}

Result<UiPrefs> ui_prefs_from_json(const Json& value) {
    return records::read_json<UiPrefs>(value);
}

Result<LibraryFilter> library_filter_from_json(const Json& value) {
    return records::read_json<LibraryFilter>(value);
}

Json ui_prefs_to_json(const UiPrefs& prefs) {
    return records::write_json(prefs);
}

Json library_filter_to_json(const LibraryFilter& filter) {
    return records::write_json(filter);
}

Result<void> emit_ui_prefs_changed(const UiPrefs& prefs) {
    emit_event("ui-prefs://changed", ui_prefs_to_json(prefs));
    return {};
}

}  // namespace qv::settings

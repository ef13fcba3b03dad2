#include "library/library_state.h"

#include "records/fast_read.h"
#include "settings/paths.h"

namespace qv {

LibraryState::LibraryState() : LibraryState(settings::in_content_dir()) {}

LibraryState::LibraryState(records::StoreLocation where)
    : m_items("library.json", "library", std::move(where)) {}

void LibraryState::reload_items() {
    // The largest store: read straight from simdjson's form, without a JSON tree of the whole file.
    m_items.reload_with([](records::StoreFile& store) {
        return records::fast::load_store_array<library::LibraryItem>(store, library::read_library_item);
    });
}

}  // namespace qv

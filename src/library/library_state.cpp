#include "library/library_state.h"

#include "settings/paths.h"

namespace qv {

LibraryState::LibraryState() : LibraryState(settings::in_content_dir()) {}

LibraryState::LibraryState(records::StoreLocation where)
    : m_items("library.json", "library", std::move(where)) {}

void LibraryState::reload_items() {
    m_items.reload(library::read_library_item);
}

}  // namespace qv

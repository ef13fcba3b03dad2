#include "library/library_state.h"

#include "records/fast_read.h"
#include "settings/paths.h"

namespace qv {

LibraryState::LibraryState() : LibraryState(settings::in_content_dir()) {}

LibraryState::LibraryState(records::StoreLocation where)
    : m_items("library.json", "library", std::move(where)) {}

LibraryState::~LibraryState() {
    // A loading thread never handed its steps ends without them.
    if (m_loader.joinable()) {
        {
            std::lock_guard lock(m_loading_mutex);
            if (!m_loading_steps) m_loading_steps.emplace();
        }
        m_steps_handed.notify_one();
        m_loader.join();
    }
}

void LibraryState::load_on_worker() {
    m_items.hold();
    m_loader = std::jthread([this] {
        m_items.held_here();
        reload_items();
        std::function<void()> steps;
        {
            std::unique_lock lock(m_loading_mutex);
            m_steps_handed.wait(lock, [this] { return m_loading_steps.has_value(); });
            steps = std::move(*m_loading_steps);
        }
        if (steps) steps();
        m_items.let_go();
    });
}

void LibraryState::finish_loading(std::function<void()> steps) {
    if (!m_loader.joinable()) {
        if (steps) steps();
        return;
    }
    {
        std::lock_guard lock(m_loading_mutex);
        m_loading_steps = std::move(steps);
    }
    m_steps_handed.notify_one();
}

void LibraryState::reload_items() {
    // The largest store: read straight from simdjson's form, without a JSON tree of the whole file.
    m_items.reload_with([](records::StoreFile& store) {
        return records::fast::load_store_array<library::LibraryItem>(store, library::read_library_item);
    });
}

}  // namespace qv

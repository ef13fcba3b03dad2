/*
 * Keeps the item list and answers lookups by id or job folder from an index that is remade when
 * the list's version has changed. At start-up load_on_worker holds the list, and its thread reads
 * the file, waits for the steps from finish_loading, runs them and lets the list go. Once that
 * thread runs, finish_loading or the destructor has to hand it something, or it would wait for
 * ever.
 */
#include "library/library_state.h"

#include <unordered_map>

#include "library/item_paths.h"
#include "records/fast_read.h"
#include "settings/paths.h"

namespace qv {

// Positions in the list by id and by job folder (the first item of each), for one version of the list.
struct LibraryState::ItemIndex {
    // Readers share the list's lock, so two can find the index stale at once; this mutex lets one
    // remake it while the other waits.
    std::mutex mutex;
    std::optional<std::uint64_t> version;
    std::unordered_map<std::string_view, std::size_t> by_id;  // views into the items' own strings
    std::unordered_map<std::string, std::size_t> by_job_folder;
};

LibraryState::LibraryState() : LibraryState(settings::in_content_dir()) {}

LibraryState::LibraryState(records::StoreLocation where)
    : m_items("library.json", "library", std::move(where)), m_index(std::make_unique<ItemIndex>()) {}

template <class F>
auto LibraryState::with_index(F look) const {
    return m_items.read_with_version(
        [&](const std::vector<library::LibraryItem>& items, std::uint64_t version) {
            std::lock_guard lock(m_index->mutex);
            ItemIndex& index = *m_index;
            if (index.version != version) {
                index.by_id.clear();
                index.by_job_folder.clear();
                index.by_id.reserve(items.size());
                for (std::size_t at = 0; at < items.size(); ++at) {
                    // emplace leaves an existing key alone, so with duplicate ids the item nearest
                    // the front wins.
                    index.by_id.emplace(items[at].id, at);
                    if (!items[at].file_name) continue;
                    if (auto job = library::first_path_piece(*items[at].file_name))
                        index.by_job_folder.emplace(std::move(*job), at);
                }
                // Set last: if an allocation throws halfway, the old version stays and the next
                // lookup builds again.
                index.version = version;
            }
            // Both locks are still held here, so `look` must copy out what it needs and must not
            // call with_index again.
            return look(std::as_const(index), items);
        });
}

std::optional<library::LibraryItem> LibraryState::find_item(std::string_view id) const {
    return with_index([&](const ItemIndex& index, const std::vector<library::LibraryItem>& items) {
        const auto found = index.by_id.find(id);
        return found == index.by_id.end() ? std::nullopt : std::optional(items[found->second]);
    });
}

std::optional<std::string> LibraryState::files_folder_of_job(std::string_view job_folder) const {
    return with_index([&](const ItemIndex& index, const std::vector<library::LibraryItem>& items) {
        const auto found = index.by_job_folder.find(std::string(job_folder));
        return found == index.by_job_folder.end() ? std::nullopt : items[found->second].files_folder_id;
    });
}

LibraryState::~LibraryState() {
    // A loading thread never handed its steps ends without them.
    if (m_loader.joinable()) {
        {
            std::lock_guard lock(m_loading_mutex);
            // An empty function still counts as handed over, which ends the wait; steps already
            // handed are kept.
            if (!m_loading_steps) m_loading_steps.emplace();
        }
        m_steps_handed.notify_one();
        m_loader.join();
    }
}

void LibraryState::load_on_worker() {
    // Taken before the thread starts, so no other thread can reach the list in between.
    m_items.hold();
    m_loader = std::jthread([this] {
        m_items.held_here();
        reload_items();
        std::function<void()> steps;
        {
            std::unique_lock lock(m_loading_mutex);
            m_steps_handed.wait(lock, [this] { return m_loading_steps.has_value(); });
            // Moved out so that the steps run without m_loading_mutex.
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

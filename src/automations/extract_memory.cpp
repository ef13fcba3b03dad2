/*
 * Maintains the remembered extract answers as a list sorted by stamp and capped in size. Setting
 * an entry stamps it, replaces or inserts it, sorts, then trims, following its index through each
 * step so that it survives. That function reports a failed save, whereas forgetting an item and
 * clearing the list drop the result and keep the change in memory.
 */
#include "automations/extract_memory.h"

#include <algorithm>
#include <numeric>

#include "settings/paths.h"

namespace qv {

using automations::ExtractMemory;

ExtractMemoryState::ExtractMemoryState() : ExtractMemoryState(settings::in_data_root()) {}

ExtractMemoryState::ExtractMemoryState(records::StoreLocation where)
    : RecordStore("extract_memory.json", "memória de extração", automations::kExtractMemoryChangedEvent,
                  std::move(where)) {}

namespace automations {

namespace {

// Newest first by stamp, equal stamps in their order; answers where the entry at `tracked` went.
std::size_t sort_by_stamp(std::vector<ExtractMemory>& entries, std::size_t tracked) {
    // Indexes are sorted instead of entries, so the tracked one can be found again. Stamps 5, 9, 5
    // with tracked 0 give the order 1, 0, 2 and the answer 1.
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return entries[a].updated_at > entries[b].updated_at;
    });
    std::vector<ExtractMemory> sorted;
    sorted.reserve(entries.size());
    std::size_t tracked_at = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == tracked) tracked_at = i;
        // Each index occurs once, so no entry is moved from twice; the old list is not read again
        // before it is replaced.
        sorted.push_back(std::move(entries[order[i]]));
    }
    entries = std::move(sorted);
    return tracked_at;
}

}  // namespace

Result<void> set_extract_memory(ExtractMemoryState& state, ExtractMemory entry, std::int64_t now_ms) {
    entry.updated_at = now_ms;
    return state.update([&](std::vector<ExtractMemory>& entries) -> Result<Change> {
        std::size_t set_at = 0;
        auto found = std::find_if(entries.begin(), entries.end(), [&](const ExtractMemory& stored) {
            return stored.item_id == entry.item_id;
        });
        if (found != entries.end()) {
            *found = entry;
            set_at = static_cast<std::size_t>(found - entries.begin());
        } else {
            entries.insert(entries.begin(), entry);
        }
        // Needed after a replacement too, since the new stamp can move the entry away from its old
        // place.
        set_at = sort_by_stamp(entries, set_at);
        if (entries.size() > kExtractMemoryKept) {
            // With the clock set back, the new entry sorts behind older ones: it stays, they go.
            if (set_at >= kExtractMemoryKept) {
                // With 81 entries and the new one at index 80, it overwrites index 79 and the
                // resize drops the emptied slot. The order still holds, because its stamp is no
                // newer than those before it.
                entries[kExtractMemoryKept - 1] = std::move(entries[set_at]);
            }
            entries.resize(kExtractMemoryKept);
        }
        return Change::Save;
    });
}

void forget_item_in_extract_memory(ExtractMemoryState& state, const std::string& item_id) {
    (void)state.update(
        [&](std::vector<ExtractMemory>& entries) -> Result<Change> {
            bool changed =
                std::erase_if(entries, [&](const ExtractMemory& e) { return e.item_id == item_id; }) > 0;
            for (auto& entry : entries) {
                // The |= form runs both erasures for each entry; a short-circuiting || would skip
                // them once something had changed.
                changed |= std::erase(entry.targets, item_id) > 0;
                changed |= entry.answers.erase(item_id) > 0;
            }
            return changed ? Change::Save : Change::Keep;
        },
        FailedSave::KeepChange);
}

void clear_extract_memory(ExtractMemoryState& state) {
    (void)state.update(
        [](std::vector<ExtractMemory>& entries) -> Result<Change> {
            // An already empty list needs no write, so clearing twice saves once.
            if (entries.empty()) return Change::Keep;
            entries.clear();
            return Change::Save;
        },
        FailedSave::KeepChange);
}

}  // namespace automations

}  // namespace qv

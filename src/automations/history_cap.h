#pragma once
// The history caps of the runs and batches stores: finished records beyond the limit go, the ones
// nearest the end of the list first; unfinished records always stay, and so does the record that the
// change being capped has just stored.
#include <cstddef>
#include <vector>

namespace qv::automations {

// Walks from the last position towards the front removing finished records (other than the one at
// `just_stored`) until at most `limit` finished records are left; the kept records keep their order.
template <class T, class IsFinished>
void apply_history_cap(std::vector<T>& list, std::size_t limit, std::size_t just_stored,
                       IsFinished is_finished) {
    std::size_t finished = 0;
    for (const auto& record : list) finished += is_finished(record) ? 1 : 0;
    if (finished <= limit) return;
    std::size_t excess = finished - limit;
    std::vector<bool> drop(list.size(), false);
    for (std::size_t i = list.size(); i-- > 0 && excess > 0;) {
        if (i == just_stored || !is_finished(list[i])) continue;
        drop[i] = true;
        --excess;
    }
    std::vector<T> kept;
    kept.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!drop[i]) kept.push_back(std::move(list[i]));
    list = std::move(kept);
}

}  // namespace qv::automations

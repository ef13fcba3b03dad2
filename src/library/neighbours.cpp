/*
 * Passes each call on to a handler in one table shared by the whole process, and does nothing, or
 * answers with an empty value, where no handler is set. The slots are read without a lock, so they
 * have to be filled before other threads call in.
 */
#include "library/neighbours.h"

namespace qv::library {

NeighbourCalls& neighbour_calls() {
    // Made on first use, so it is ready even for code that fills it during static initialisation.
    static NeighbourCalls calls;
    return calls;
}

void emit_storage_stats(const std::vector<ItemMedia>& media) {
    if (const auto& call = neighbour_calls().emit_storage_stats) call(media);
}

void request_item_sprites(const std::string& item_id) {
    if (const auto& call = neighbour_calls().request_item_sprites) call(item_id);
}

void forget_chat_pulse(const std::string& item_id) {
    if (const auto& call = neighbour_calls().forget_chat_pulse) call(item_id);
}

void forget_detected_moments(const std::string& item_id) {
    if (const auto& call = neighbour_calls().forget_detected_moments) call(item_id);
}

void finish_chat_pulse(const std::string& item_id) {
    if (const auto& call = neighbour_calls().finish_chat_pulse) call(item_id);
}

void forget_item_in_extract_memory(const std::string& item_id) {
    if (const auto& call = neighbour_calls().forget_item_in_extract_memory) call(item_id);
}

void clear_extract_memory() {
    if (const auto& call = neighbour_calls().clear_extract_memory) call();
}

std::vector<Json> read_chat_file(const std::string& item_id) {
    if (const auto& call = neighbour_calls().read_chat_file) return call(item_id);
    // Without a handler the caller gets an empty list, the same as for a chat with no records.
    return {};
}

Result<void> append_chat_file(const std::string& item_id, const std::vector<Json>& values) {
    if (const auto& call = neighbour_calls().append_chat_file) return call(item_id, values);
    return {};
}

// With no handler the update is dropped, not kept for one set later.
void update_chat_pulse(const std::string& item_id, const std::vector<Json>& records, std::uint64_t bytes) {
    if (const auto& call = neighbour_calls().update_chat_pulse) call(item_id, records, bytes);
}

}  // namespace qv::library

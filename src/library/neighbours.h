#pragma once
// What the library asks of subsystems built on top of it. Each call is thin: it does nothing (or
// answers empty) until its subsystem installs the real one, once, while the states are created and
// before any task runs.
//
//     library::neighbour_calls().request_item_sprites = [&states](const std::string& id) { … };
//     library::request_item_sprites(id);   // from the dispatcher after a job ends done
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "library/item.h"

namespace qv::library {

struct NeighbourCalls {
    // Settings and app services: recompute the storage figures and emit "storage://changed".
    std::function<void(const std::vector<ItemMedia>& media)> emit_storage_stats;
    // Assets: queue the item's sprite sheets once its media file is complete.
    std::function<void(const std::string& item_id)> request_item_sprites;
    // Chat moments: drop the cached chat pulse statistics and the detected moments of a deleted item.
    std::function<void(const std::string& item_id)> forget_chat_pulse;
    std::function<void(const std::string& item_id)> forget_detected_moments;
    // Chat moments: a finished recording's pulse brought up to date from its "chat.jsonl", its moments
    // detected (forced), and both dropped from the caches.
    std::function<void(const std::string& item_id)> finish_chat_pulse;
    // Automations: remove a deleted item from the remembered extract answers (entries of the item,
    // and the id in other entries' targets and answers), saving and announcing when something changed.
    std::function<void(const std::string& item_id)> forget_item_in_extract_memory;
    // Automations: forget every remembered extract answer; a list that was empty is neither saved nor
    // announced, a failed save is dropped.
    std::function<void()> clear_extract_memory;
    // Chat sources: the item's "chat.jsonl" as JSON values, and appending values to it.
    std::function<std::vector<Json>(const std::string& item_id)> read_chat_file;
    std::function<Result<void>(const std::string& item_id, const std::vector<Json>& values)> append_chat_file;
    // Chat moments: bring the item's chat pulse up to date with records just appended to its
    // "chat.jsonl" (all of them, in order) and the bytes that append wrote. Reports nothing.
    std::function<void(const std::string& item_id, const std::vector<Json>& records, std::uint64_t bytes)>
        update_chat_pulse;
};

// Installed at start-up; read afterwards from any thread.
NeighbourCalls& neighbour_calls();

void emit_storage_stats(const std::vector<ItemMedia>& media);
void request_item_sprites(const std::string& item_id);
void forget_chat_pulse(const std::string& item_id);
void forget_detected_moments(const std::string& item_id);
void finish_chat_pulse(const std::string& item_id);
void forget_item_in_extract_memory(const std::string& item_id);
void clear_extract_memory();
std::vector<Json> read_chat_file(const std::string& item_id);
Result<void> append_chat_file(const std::string& item_id, const std::vector<Json>& values);
void update_chat_pulse(const std::string& item_id, const std::vector<Json>& records, std::uint64_t bytes);

}  // namespace qv::library

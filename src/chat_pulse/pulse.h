#pragma once
// An item's chat pulse: messages per second of its "chat.jsonl" and its notable chat events, folded in
// line by line and kept as compact "chat-pulse.json" beside the chat log. A pulse is a value; the
// cache that keeps pulses between calls is PulseState.
//
//     ChatPulse pulse = load_chat_pulse(folder).value_or(ChatPulse{});
//     if (ingest_chat_log(folder, pulse)) save_chat_pulse(folder, pulse);
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "shell/states.h"

namespace qv::chat_pulse {

enum class PulseEventKind { Sub, Gift, Cheer, Raid, Mod };

struct PulseEvent {
    double t = 0;  // never negative
    PulseEventKind kind = PulseEventKind::Sub;
    std::uint32_t size = 0;
    bool operator==(const PulseEvent&) const = default;
};

struct PendingGift {
    std::uint32_t left = 0;
    double until = 0;
    bool operator==(const PendingGift&) const = default;
};

struct ChatPulse {
    std::uint32_t version = 1;
    double slot = 1.0;
    std::vector<std::uint32_t> messages;
    std::vector<PulseEvent> events;
    std::uint64_t consumed = 0;  // whole lines of "chat.jsonl" folded in, newlines included
    std::uint64_t records = 0;
    double duration = 0;
    std::map<std::string, PendingGift> pending_gifts;
    bool operator==(const ChatPulse&) const = default;
};

// Beyond a week a "t" is not a time of the item: such a record counts in records only, so one bad
// value cannot size the messages list.
inline constexpr double kLatestChatTime = 604800.0;

// The folder that holds the item's chat files, found only through its confined "fileName"; none for
// an unknown id, an item without a file or a file name the library refuses.
std::optional<std::filesystem::path> resolve_item_folder(ManagedStates& states, std::string_view item_id);

// "chat-pulse.json" as written: compact, keys in their fixed order.
std::string chat_pulse_text(const ChatPulse& pulse);
Json chat_pulse_json(const ChatPulse& pulse);
// None for text that is not a pulse of version 1.
std::optional<ChatPulse> parse_chat_pulse(std::string_view text);
std::optional<ChatPulse> load_chat_pulse(const std::filesystem::path& folder);

// Hands each whole line after `offset` (without its line feed) to `on_line`, read through an 8 KiB
// buffer from the descriptor's position; stops at the end, at a read error and before a last line
// without its line feed. Answers the offset just after the last whole line.
std::uint64_t read_whole_lines(int fd, std::uint64_t offset,
                               const std::function<void(std::string_view)>& on_line);

// Folds one record into the pulse.
void apply_chat_record(ChatPulse& pulse, const Json& record);

// Folds the whole lines of the folder's "chat.jsonl" after consumed; a shorter log starts a new pulse.
// True when anything was read or reset.
bool ingest_chat_log(const std::filesystem::path& folder, ChatPulse& pulse);

// Writes "chat-pulse.json" while the folder exists; failures are dropped (the next save writes again).
void save_chat_pulse(const std::filesystem::path& folder, const ChatPulse& pulse);

}  // namespace qv::chat_pulse

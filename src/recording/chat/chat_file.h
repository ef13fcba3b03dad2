#pragma once
// An item's captured chat: "chat.jsonl" in the item's top folder, one record per line as compact JSON
// with its object keys sorted, in arrival order (not always the order of "t"). Any JSON value is a
// record; "t" (seconds from the start of the item) is the only key read here.
//
//     TRY(append_chat_file(states, item_id, records));    // one write; the chat pulse sees the records
//     std::vector<Json> all = read_chat_file(states, source_id);
//     std::vector<Json> part = read_chat_window(states, source_id, 10.0, 20.0);
//
// The file is found only through the item's "fileName" (after the library has confined it), never
// from the id. An id that no item has, or an item without a file, reads as empty and appends nothing.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "shell/states.h"

namespace qv::recording::chat {

// The top folder of the item whose file is `rel` (library-relative): "Live/live/playlist.m3u8" and
// "Clip/Clip.mp4" both give the "Live" or "Clip" folder in their base. Refused like
// resolve_library_path refuses.
Result<std::filesystem::path> recording_folder_path(ManagedStates& states, std::string_view rel);

// The item's "chat.jsonl"; none when no item has the id or the item has no file. Refused when the
// item's file name is (resolve_library_path's text).
Result<std::optional<std::filesystem::path>> chat_file_path(ManagedStates& states, std::string_view item_id);

// Appends the records, one line each, in one write, then hands them and the byte count to the chat
// pulse. An empty list touches nothing. Appends to one file never overlap; a failed write leaves the
// file as it was before ("Erro ao gravar chat: …"). Other failures: "Erro ao criar pasta do chat: …",
// "Erro ao abrir chat.jsonl: …".
Result<void> append_chat_file(ManagedStates& states, std::string_view item_id,
                              const std::vector<Json>& records);

// Every record in file order. Blank lines, lines that are not JSON and lines that are not UTF-8 are
// skipped; a file that cannot be read whole gives an empty list.
std::vector<Json> read_chat_file(ManagedStates& states, std::string_view item_id);

// The records with `from` <= t <= `to` in file order, the whole file streamed; a record without a
// numeric "t" counts as t 0. Lines are skipped as by read_chat_file; a read failure ends the list.
std::vector<Json> read_chat_window(ManagedStates& states, std::string_view item_id, double from, double to);

// The record on one line (without its line feed), or none for a line that is blank, not JSON or not
// UTF-8.
std::optional<Json> parse_chat_line(std::string_view line);

// The file itself, for readers of a path: the same rules as above.
std::vector<Json> read_chat_records_at(const std::filesystem::path& file);
std::vector<Json> read_chat_window_at(const std::filesystem::path& file, double from, double to);

}  // namespace qv::recording::chat

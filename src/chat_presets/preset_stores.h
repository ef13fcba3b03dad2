#pragma once
// The two chat stores of the data root, read afresh at every command: named channel lists
// ("chat_presets.json", key -> [channel]) and named chat-box designs ("chat_box_presets.json",
// name -> any JSON style). A file that is missing or of the wrong shape reads as empty; a damaged
// one is kept aside before the save that replaces it.
//
//     auto presets = load_chat_presets(file);   // file: chat_presets_file(settings::in_data_root())
//     presets["minha lista"] = {"twitch:foo"};
//     TRY(save_chat_presets(file, presets));
#include <map>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "records/store_file.h"

namespace qv::chat_presets {

using ChatPresets = std::map<std::string, std::vector<std::string>>;
using ChatBoxPresets = std::map<std::string, Json>;

inline constexpr const char* kPresetsFileName = "chat_presets.json";
inline constexpr const char* kDesignsFileName = "chat_box_presets.json";

records::StoreFile chat_presets_file(records::StoreLocation location);
records::StoreFile chat_box_presets_file(records::StoreLocation location);

ChatPresets load_chat_presets(records::StoreFile& file);
ChatBoxPresets load_chat_box_presets(records::StoreFile& file);

// The data root's text unchanged, "Erro ao serializar presets de chat: {}" or "Erro ao salvar
// presets de chat: {}" (designs: "... designs de chat: {}").
Result<void> save_chat_presets(records::StoreFile& file, const ChatPresets& presets);
Result<void> save_chat_box_presets(records::StoreFile& file, const ChatBoxPresets& designs);

// Blank keys are refused: "Chave de preset vazia". An empty list removes the key.
Result<void> set_chat_preset(records::StoreFile& file, std::string_view key,
                             const std::vector<std::string>& channels);
// Blank names are refused: "Nome do design vazio".
Result<void> save_chat_box_preset(records::StoreFile& file, std::string_view name, Json style);
// Writes only when the design was there; a blank or unknown name is no error.
Result<void> delete_chat_box_preset(records::StoreFile& file, std::string_view name);

}  // namespace qv::chat_presets

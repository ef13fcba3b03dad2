/*
 * Keeps two JSON object stores, each read whole into a sorted map and written back whole. The load
 * functions share one template and differ only in how they read an entry; the save functions build
 * a JSON object and pass it to one writer. The three editing functions take the file's lock first
 * and hold it through load, change and save, because an edit slipped in between would be
 * overwritten by the older map.
 */
#include "chat_presets/preset_stores.h"

#include "base/unicode_text.h"
#include "base/utf8.h"

namespace qv::chat_presets {

namespace {

// A store whose document is not an object (of lists of texts, for the presets) reads as empty.
template <class Map, class ReadEntry>
Map load_object(records::StoreFile& file, ReadEntry read_entry) {
    auto value = file.read_value();
    // No parsed value means no shape to judge, so this path answers an empty map without marking
    // damage.
    if (value.state != records::LoadState::Read) return {};
    Map map;
    bool whole = value.value.is_object();
    if (whole) {
        for (auto& [key, entry] : value.value.items())
            if (!read_entry(map, key, entry)) whole = false;
    }
    // One bad entry refuses the whole file: {"a": ["x"], "b": 3} as presets gives an empty map,
    // not just "a". Answering the good part would let the next save drop "b" unnoticed.
    if (!whole) {
        file.mark_damaged();
        return {};
    }
    return map;
}

Result<void> save_object(records::StoreFile& file, const Json& document, std::string_view what) {
    std::string text;
    // dump throws on a string that is not valid UTF-8. The text is complete before save_text is
    // called, so a failure here leaves the file as it was.
    try {
        text = document.dump(2);
    } catch (const Json::exception& failure) {
        return error("Erro ao serializar " + std::string(what) + ": " + failure.what());
    }
    return file.save_text(std::move(text));
}

}  // namespace

records::StoreFile chat_presets_file(records::StoreLocation location) {
    return records::StoreFile(kPresetsFileName, "presets de chat", std::move(location));
}

records::StoreFile chat_box_presets_file(records::StoreLocation location) {
    return records::StoreFile(kDesignsFileName, "designs de chat", std::move(location));
}

ChatPresets load_chat_presets(records::StoreFile& file) {
    return load_object<ChatPresets>(file, [](ChatPresets& map, const std::string& key, const Json& entry) {
        if (!entry.is_array()) return false;
        std::vector<std::string> channels;
        for (const auto& channel : entry) {
            if (!channel.is_string()) return false;
            channels.push_back(channel.get<std::string>());
        }
        map.emplace(key, std::move(channels));
        return true;
    });
}

ChatBoxPresets load_chat_box_presets(records::StoreFile& file) {
    return load_object<ChatBoxPresets>(file,
                                       [](ChatBoxPresets& map, const std::string& key, const Json& entry) {
                                           // Any JSON value is a design, so only a root that is
                                           // not an object counts as damaged here.
                                           map.emplace(key, entry);
                                           return true;
                                       });
}

Result<void> save_chat_presets(records::StoreFile& file, const ChatPresets& presets) {
    // Starting from an object makes an empty map save as {} and not as null, which the next load
    // would refuse.
    Json document = Json::object();
    for (const auto& [key, channels] : presets) document[key] = channels;
    return save_object(file, document, "presets de chat");
}

Result<void> save_chat_box_presets(records::StoreFile& file, const ChatBoxPresets& designs) {
    Json document = Json::object();
    for (const auto& [name, style] : designs) document[name] = style;
    return save_object(file, document, "designs de chat");
}

Result<void> set_chat_preset(records::StoreFile& file, std::string_view key,
                             const std::vector<std::string>& channels) {
    // "  Minha Lista " is stored as "minha lista". Only this path normalizes: save_chat_presets
    // writes the keys it is given.
    const std::string stored_key = unicode_lowercase(trim_white_space(key));
    if (stored_key.empty()) return error("Chave de preset vazia");
    auto cycle = file.lock();
    ChatPresets presets = load_chat_presets(file);
    if (channels.empty())
        presets.erase(stored_key);
    else
        presets[stored_key] = channels;
    return save_chat_presets(file, presets);
}

Result<void> save_chat_box_preset(records::StoreFile& file, std::string_view name, Json style) {
    // Only trimmed, not lowercased, so "Foo" and "foo" are two designs.
    const std::string stored_name = trim_white_space(name);
    if (stored_name.empty()) return error("Nome do design vazio");
    auto cycle = file.lock();
    ChatBoxPresets designs = load_chat_box_presets(file);
    designs[stored_name] = std::move(style);
    return save_chat_box_presets(file, designs);
}

Result<void> delete_chat_box_preset(records::StoreFile& file, std::string_view name) {
    auto cycle = file.lock();
    ChatBoxPresets designs = load_chat_box_presets(file);
    // The name is trimmed as in save_chat_box_preset, so the same input finds the design it
    // stored.
    if (designs.erase(trim_white_space(name)) == 0) return {};
    return save_chat_box_presets(file, designs);
}

}  // namespace qv::chat_presets

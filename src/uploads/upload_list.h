#pragma once
// The list stores of uploaded files (assets, overlays, fonts, audios) change the same way: every change
// is saved and then announced with the whole list, and a failed save keeps the change in memory for the
// next save. The record type has `id`, `name` and `file` members.
//
//     auto stored = TRY(uploads::store_uploaded_file(ensure_fonts_dir, args.ext, args.base64_data, texts));
//     SavedFont font{stored.id, name, stored.file_name, …};
//     TRY(uploads::insert_first(context.state<FontsState>(), font));
//     TRY(uploads::delete_upload(context.state<FontsState>(), id, fonts_dir));
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automations/record_store.h"
#include "base/result.h"
#include "uploads/uploaded_file.h"

namespace qv::uploads {

// Trimmed of white space at both ends; `empty_text` when nothing is left.
Result<std::string> trimmed_name(std::string_view name, std::string_view empty_text);

// The first record with the id (byte for byte), or null.
template <class T>
T* find_upload(std::vector<T>& list, std::string_view id) {
    auto found = std::ranges::find(list, id, &T::id);
    return found == list.end() ? nullptr : &*found;
}

// `change(list)` answers Result<void>; an error leaves the list as it was and nothing is written.
template <class T, class F>
Result<void> change_uploads(automations::RecordStore<T>& store, F&& change) {
    return store.update(
        [&](std::vector<T>& list) -> Result<automations::Change> {
            TRY(change(list));
            return automations::Change::Save;
        },
        automations::FailedSave::KeepChange);
}

// A new record goes to the front: lists are newest first.
template <class T>
Result<void> insert_first(automations::RecordStore<T>& store, const T& record) {
    return change_uploads(store, [&](std::vector<T>& list) -> Result<void> {
        list.insert(list.begin(), record);
        return {};
    });
}

// Every record with the id goes; an unknown id is no error (the store is written and announced all the
// same). The first record's file is removed only once the saved store no longer names it.
template <class T>
Result<void> delete_upload(automations::RecordStore<T>& store, std::string_view id,
                           const FolderLookup& folder) {
    std::optional<std::string> file;
    TRY(change_uploads(store, [&](std::vector<T>& list) -> Result<void> {
        if (const T* found = find_upload(list, id)) file = found->file;
        std::erase_if(list, [&](const T& record) { return record.id == id; });
        return {};
    }));
    if (file) remove_uploaded_file(folder(), *file);
    return {};
}

// The name is checked before the list is looked at: "Nome vazio" also for an unknown id.
template <class T>
Result<void> rename_upload(automations::RecordStore<T>& store, std::string_view id, std::string_view new_name,
                           std::string_view not_found_text) {
    const std::string name = TRY(trimmed_name(new_name, "Nome vazio"));
    return change_uploads(store, [&](std::vector<T>& list) -> Result<void> {
        T* record = find_upload(list, id);
        if (!record) return error(std::string(not_found_text));
        record->name = name;
        return {};
    });
}

}  // namespace qv::uploads

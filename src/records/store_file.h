#pragma once
// One JSON store file: where it lives, how it is read leniently or strictly, and how it is replaced.
//
//     // One StoreFile per store, owned by the store's state (its lock and its damage mark live here).
//     records::StoreFile file{"overlays.json", "overlays", settings::in_data_root()};
//
//     auto loaded = file.load_tolerant_list<SavedOverlay>();   // missing -> empty; bad elements dropped
//     std::vector<SavedOverlay> overlays = std::move(loaded.value);
//
//     auto cycle = file.lock();                                 // load-change-save, one at a time
//     overlays.insert(overlays.begin(), overlay);
//     if (auto saved = file.save(records::write_json(overlays)); !saved) return saved.error();
//     // "Erro ao salvar overlays: {cause}"
//
// A store that could not be read, or from which records were dropped, is copied aside as
// "<name>.corrupt-<ms>" before the first save that replaces it, so one bad value never silently
// erases what the user had. Never hold lock() across a network call.
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "records/parse.h"
#include "records/read.h"

namespace qv::records {

struct FileText {
    std::string text;
    int failure = 0;  // errno, 0 when read whole
};

// The file's whole content, or the errno that stopped the read.
FileText read_whole_file(const std::filesystem::path& path);

enum class Privacy {
    Ordinary,  // write_file_atomic
    Private,   // write_private_file_atomic: mode 0600
};

// The folder of a store, found afresh at every use: reading never creates it, writing does.
struct StoreLocation {
    std::function<Result<std::filesystem::path>()> find_folder;
    std::function<Result<std::filesystem::path>()> ensure_folder;

    // A fixed folder (tests, or a folder the caller already resolved).
    static StoreLocation fixed(std::filesystem::path folder);
};

enum class LoadState {
    Missing,  // no file (or no folder): an empty store, nothing to keep
    Read,     // read whole
    Damaged,  // unreadable, not JSON, refused, or records dropped: kept aside at the next save
};

template <class T>
struct Loaded {
    T value{};
    LoadState state = LoadState::Missing;
};

// Reads an array element by element; elements the reader refuses are dropped and counted.
template <class T, class Reader>
std::vector<T> read_tolerant_array(const Json& array, Reader read_element, std::size_t* dropped = nullptr) {
    std::vector<T> out;
    if (!array.is_array()) return out;
    out.reserve(array.size());
    for (const auto& element : array) {
        Result<T> item = read_element(element);
        if (item)
            out.push_back(std::move(item).value());
        else if (dropped)
            ++*dropped;
    }
    return out;
}

class StoreFile {
  public:
    // `label` names the store in save errors: "Erro ao salvar {label}: {cause}".
    StoreFile(std::string file_name, std::string label, StoreLocation location,
              Privacy privacy = Privacy::Ordinary);
    StoreFile(const StoreFile&) = delete;
    StoreFile& operator=(const StoreFile&) = delete;

    const std::string& file_name() const { return m_file_name; }
    const std::string& label() const { return m_label; }

    // The file's path (its folder is not created); the folder's error text otherwise.
    Result<std::filesystem::path> path() const;

    // Serialises load-change-save cycles on this store.
    [[nodiscard]] std::unique_lock<std::mutex> lock() { return std::unique_lock(m_cycle); }

    // The whole text; Missing when there is no file or folder, Damaged when it cannot be read.
    Loaded<std::string> read_text();
    // The text parsed as one JSON value; Damaged when it is not JSON.
    Loaded<Json> read_value(DuplicateKeys duplicates = DuplicateKeys::LastWins);

    // The whole document read as T; any refusal anywhere gives `fallback` and marks the store damaged.
    template <class T>
    Loaded<T> load_document(T fallback = T{}, DuplicateKeys duplicates = DuplicateKeys::LastWins) {
        auto value = read_value(duplicates);
        if (value.state != LoadState::Read) return {std::move(fallback), value.state};
        auto document = read_json<T>(value.value);
        if (!document) {
            mark_damaged();
            return {std::move(fallback), LoadState::Damaged};
        }
        return {std::move(document).value(), LoadState::Read};
    }

    // An array read element by element: refused elements are dropped (and the store marked damaged);
    // a value that is not an array gives an empty list.
    template <class T, class Reader>
    Loaded<std::vector<T>> load_tolerant_list(Reader read_element) {
        auto value = read_value();
        if (value.state != LoadState::Read) return {{}, value.state};
        std::size_t dropped = 0;
        auto list = read_tolerant_array<T>(value.value, read_element, &dropped);
        if (dropped > 0 || !value.value.is_array()) {
            mark_damaged();
            return {std::move(list), LoadState::Damaged};
        }
        return {std::move(list), LoadState::Read};
    }
    template <class T>
    Loaded<std::vector<T>> load_tolerant_list() {
        return load_tolerant_list<T>([](const Json& element) { return read_json<T>(element); });
    }

    // For owners with reading rules of their own: the next save keeps the current file aside first.
    void mark_damaged() { m_keep_aside = true; }
    bool damaged() const { return m_keep_aside; }

    // Replaces the file with `document` pretty-printed. Errors: the folder's text unchanged
    // ("HOME não disponível", "Erro ao criar diretório: {}"), else "Erro ao salvar {label}: {cause}".
    Result<void> save(const Json& document);
    Result<void> save_text(std::string_view text);

  private:
    Result<void> keep_damaged_copy(const std::filesystem::path& path);

    std::string m_file_name;
    std::string m_label;
    StoreLocation m_location;
    Privacy m_privacy;
    std::mutex m_cycle;
    std::mutex m_write;  // two saves never share the temporary file, even outside lock()
    std::atomic<bool> m_keep_aside{false};
};

// "<path>.corrupt-<ms>"
std::filesystem::path damaged_copy_path(const std::filesystem::path& path, std::int64_t epoch_ms);

}  // namespace qv::records

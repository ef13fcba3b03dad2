#include "recording/chat/chat_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "base/ascii.h"
#include "base/sorted_json.h"
#include "base/utf8.h"
#include "library/item_paths.h"
#include "library/library_state.h"
#include "library/neighbours.h"
#include "library/operations.h"
#include "process/unique_fd.h"
#include "records/parse.h"

namespace qv::recording::chat {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadChunkBytes = 64 * 1024;

enum class LinesRead { Whole, Failed };

// Calls `on_line` with every line of the file, without its line feed and one carriage return before
// it; a last line without a line feed counts too. Failed when the file cannot be opened or a read
// fails; the lines before a failed read have been handed over.
template <class OnLine>
LinesRead for_each_line(const fs::path& file, OnLine&& on_line) {
    process::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return LinesRead::Failed;
    auto emit = [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        on_line(line);
    };
    std::unique_ptr<char[]> chunk(new char[kReadChunkBytes]);
    std::string pending;  // the start of a line that the last chunk cut
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk.get(), kReadChunkBytes);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return LinesRead::Failed;
        if (got == 0) break;
        std::string_view rest(chunk.get(), static_cast<std::size_t>(got));
        while (const void* found = std::memchr(rest.data(), '\n', rest.size())) {
            const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - rest.data());
            if (pending.empty()) {
                emit(rest.substr(0, length));
            } else {
                pending.append(rest.data(), length);
                emit(pending);
                pending.clear();
            }
            rest.remove_prefix(length + 1);
        }
        pending.append(rest);
    }
    if (!pending.empty()) emit(pending);
    return LinesRead::Whole;
}

double record_time(const Json& record) {
    if (!record.is_object()) return 0;
    auto found = record.find("t");
    if (found == record.end() || !found->is_number()) return 0;
    return found->get<double>();
}

// The time record_time would read, found without building the record: a long chat is mostly lines
// outside the window asked for. None when the line is not plain enough to tell (an escaped key, a
// malformed line); such a line is parsed whole.
std::optional<double> scan_record_time(std::string_view line) {
    std::size_t at = 0;
    auto skip_blanks = [&] {
        while (at < line.size() && is_ascii_space(line[at])) ++at;
    };
    auto skip_string = [&] {  // from its opening quote to after its closing one
        for (++at; at < line.size();) {
            const char c = line[at++];
            if (c == '\\')
                ++at;
            else if (c == '"')
                return true;
        }
        return false;
    };
    auto skip_value = [&] {  // up to the "," or "}" that ends it
        int depth = 0;
        while (at < line.size()) {
            const char c = line[at];
            if (c == '"') {
                if (!skip_string()) return false;
                continue;
            }
            if (depth == 0 && (c == ',' || c == '}')) return true;
            if (c == '{' || c == '[') ++depth;
            if ((c == '}' || c == ']') && --depth < 0) return false;
            ++at;
        }
        return false;
    };
    skip_blanks();
    if (at >= line.size()) return std::nullopt;
    if (line[at] != '{') return 0.0;  // not an object: its time counts as 0
    ++at;
    skip_blanks();
    if (at < line.size() && line[at] == '}') return 0.0;
    double t = 0;  // the last "t" counts, as when the line is parsed
    for (;;) {
        skip_blanks();
        if (at >= line.size() || line[at] != '"') return std::nullopt;
        const std::size_t key_start = at + 1;
        if (!skip_string()) return std::nullopt;
        const std::string_view key = line.substr(key_start, at - 1 - key_start);
        if (key.find('\\') != std::string_view::npos) return std::nullopt;
        skip_blanks();
        if (at >= line.size() || line[at] != ':') return std::nullopt;
        ++at;
        skip_blanks();
        if (key == "t" && at < line.size() && (line[at] == '-' || (line[at] >= '0' && line[at] <= '9'))) {
            double value = 0;
            auto [end, failure] = std::from_chars(line.data() + at, line.data() + line.size(), value);
            if (failure != std::errc()) return std::nullopt;
            at = static_cast<std::size_t>(end - line.data());
            t = value;
        } else {
            if (key == "t") t = 0;
            if (!skip_value()) return std::nullopt;
        }
        skip_blanks();
        if (at >= line.size()) return std::nullopt;
        if (line[at] == '}') return t;
        if (line[at] != ',') return std::nullopt;
        ++at;
    }
}

// One lock per file: appends from the main thread and from job tasks never interleave, and each
// knows the file's size before its write.
std::mutex& append_lock_of(const fs::path& file) {
    static std::mutex registry_mutex;
    static std::map<std::string, std::unique_ptr<std::mutex>> locks;
    std::lock_guard lock(registry_mutex);
    auto& slot = locks[file.string()];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

// 0, or the errno of the write that failed.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return errno;
        if (wrote == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return 0;
}

std::string lines_of(const std::vector<Json>& records) {
    std::string buffer;
    for (const auto& record : records) {
        buffer += dump_sorted_compact(record);
        buffer += '\n';
    }
    return buffer;
}

}  // namespace

// The JSON reader refuses every byte sequence that is not UTF-8.
std::optional<Json> parse_chat_line(std::string_view line) {
    line = trim_ascii(line);
    if (line.empty()) return std::nullopt;
    auto non_ascii = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    auto parsed = non_ascii(line.front()) || non_ascii(line.back())
                      ? records::parse_json(trim_white_space(line))
                      : records::parse_json(line);
    if (!parsed) return std::nullopt;
    return std::move(parsed).value();
}

Result<fs::path> recording_folder_path(ManagedStates& states, std::string_view rel) {
    fs::path file = TRY(library::resolve_library_path(states, rel));
    return library::item_folder_from_file(std::move(file), rel);
}

Result<std::optional<fs::path>> chat_file_path(ManagedStates& states, std::string_view item_id) {
    auto item = library::find_library_item(states.get<LibraryState>(), item_id);
    if (!item || !item->file_name) return std::optional<fs::path>();
    fs::path folder = TRY(recording_folder_path(states, *item->file_name));
    return std::optional<fs::path>(folder / "chat.jsonl");
}

Result<void> append_chat_file(ManagedStates& states, std::string_view item_id,
                              const std::vector<Json>& records) {
    if (records.empty()) return {};
    const std::optional<fs::path> file = TRY(chat_file_path(states, item_id));
    if (!file) return {};

    std::error_code failure;
    fs::create_directories(file->parent_path(), failure);
    if (failure) return error("Erro ao criar pasta do chat: " + failure.message());

    const std::string buffer = lines_of(records);
    std::lock_guard lock(append_lock_of(*file));
    process::UniqueFd fd(::open(file->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!fd) return error(std::string("Erro ao abrir chat.jsonl: ") + std::strerror(errno));
    struct stat before {};
    if (::fstat(fd.get(), &before) != 0)
        return error(std::string("Erro ao gravar chat: ") + std::strerror(errno));
    if (const int code = write_all(fd.get(), buffer); code != 0) {
        // A part written before the failure would glue the next append onto half a line.
        (void)!::ftruncate(fd.get(), before.st_size);
        return error(std::string("Erro ao gravar chat: ") + std::strerror(code));
    }
    library::update_chat_pulse(std::string(item_id), records, buffer.size());
    return {};
}

std::vector<Json> read_chat_records_at(const fs::path& file) {
    std::vector<Json> records;
    auto read = for_each_line(file, [&](std::string_view line) {
        if (auto record = parse_chat_line(line)) records.push_back(std::move(*record));
    });
    if (read == LinesRead::Failed) return {};
    return records;
}

std::vector<Json> read_chat_window_at(const fs::path& file, double from, double to) {
    std::vector<Json> records;
    if (from > to) return records;
    // The file is in arrival order, not in order of "t": every line is looked at.
    (void)for_each_line(file, [&](std::string_view line) {
        if (auto seen = scan_record_time(line); seen && !(*seen >= from && *seen <= to)) return;
        auto record = parse_chat_line(line);
        if (!record) return;
        const double t = record_time(*record);
        if (t >= from && t <= to) records.push_back(std::move(*record));
    });
    return records;
}

std::vector<Json> read_chat_file(ManagedStates& states, std::string_view item_id) {
    auto file = chat_file_path(states, item_id);
    if (!file || !*file) return {};
    return read_chat_records_at(**file);
}

std::vector<Json> read_chat_window(ManagedStates& states, std::string_view item_id, double from, double to) {
    auto file = chat_file_path(states, item_id);
    if (!file || !*file) return {};
    return read_chat_window_at(**file, from, to);
}

}  // namespace qv::recording::chat

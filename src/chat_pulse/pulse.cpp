/*
 * Folds a chat log into per-second message counts and a list of notable events, and turns the
 * result to and from JSON. ingest_chat_log continues at the byte offset in consumed, cuts the new
 * bytes into lines and passes each parsed record to apply_chat_record. The counts and consumed
 * belong together: consumed says which bytes the counts already hold, so changing one without the
 * other counts lines twice or skips them. Nothing here locks; a caller that shares a pulse between
 * threads must guard it.
 */
#include "chat_pulse/pulse.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "library/item_paths.h"
#include "library/library_state.h"
#include "library/operations.h"
#include "process/unique_fd.h"
#include "recording/chat/chat_file.h"
#include "records/atomic_file.h"
#include "records/store_file.h"
#include "settings/paths.h"

namespace qv::chat_pulse {

namespace fs = std::filesystem;

namespace {

// Not a limit on line length: read_whole_lines gathers a longer line over several reads.
constexpr std::size_t kReadBufferBytes = 8192;
// Measured in the log's own "t" values, not in wall-clock time.
constexpr double kGiftBurstSeconds = 120.0;

// Indexed by the value of PulseEventKind, so the order must follow the enum. The names are also
// what the saved file holds: after a rename, parse_event refuses files with the old name.
constexpr std::array<const char*, 5> kKindNames = {"sub", "gift", "cheer", "raid", "mod"};

const char* kind_name(PulseEventKind kind) {
    return kKindNames[static_cast<std::size_t>(kind)];
}

std::optional<PulseEventKind> kind_from_name(std::string_view name) {
    for (std::size_t i = 0; i < kKindNames.size(); ++i)
        if (name == kKindNames[i]) return static_cast<PulseEventKind>(i);
    return std::nullopt;
}

// A JSON integer that is not negative, kept to its low 32 bits.
std::optional<std::uint32_t> whole_count(const Json& record, const char* key) {
    // The cast wraps instead of refusing: 4294967297 gives 1. Fractions, texts and negative
    // numbers give none.
    auto found = record.find(key);
    if (found == record.end()) return std::nullopt;
    if (found->is_number_unsigned()) return static_cast<std::uint32_t>(found->get<std::uint64_t>());
    // Parsed text holds non-negative integers as unsigned; this case takes those that code stored
    // in a signed type.
    if (found->is_number_integer() && found->get<std::int64_t>() >= 0)
        return static_cast<std::uint32_t>(found->get<std::int64_t>());
    return std::nullopt;
}

// The pointer leads into the record itself and is valid only while the record lives unchanged.
const std::string* text_at(const Json& record, const char* key) {
    auto found = record.find(key);
    if (found == record.end() || !found->is_string()) return nullptr;
    return found->get_ptr<const std::string*>();
}

// An empty nick counts as missing. Records with neither field share the empty key, and so one
// pending burst.
std::string gifter_of(const Json& record) {
    if (const std::string* nick = text_at(record, "nick"); nick && !nick->empty()) return *nick;
    if (const std::string* name = text_at(record, "name")) return *name;
    return {};
}

void apply_chat_event(ChatPulse& pulse, const Json& record, double t) {
    const std::string* type = text_at(record, "type");
    if (type == nullptr) return;
    // An event from before the start is placed at 0, while the burst window below works with the
    // unclamped t.
    const double at = std::max(t, 0.0);
    auto append = [&](PulseEventKind kind, std::uint32_t size) { pulse.events.push_back({at, kind, size}); };
    if (*type == "raid") {
        append(PulseEventKind::Raid, whole_count(record, "raiderCount").value_or(0));
    } else if (*type == "cheer") {
        append(PulseEventKind::Cheer, whole_count(record, "bits").value_or(0));
    } else if (*type == "superchat") {
        // The paid amount is not read; each superchat weighs 1.
        append(PulseEventKind::Cheer, 1);
    } else if (*type == "resub" || *type == "membership" || *type == "subscription") {
        append(PulseEventKind::Sub, 1);
    } else if (*type == "submysterygift") {
        // A missing count or a count of 0 still stands for one gift.
        const std::uint32_t size = std::max<std::uint32_t>(whole_count(record, "giftCount").value_or(1), 1);
        append(PulseEventKind::Gift, size);
        // A burst of 5 at t = 100 is one event of size 5 and leaves {5, 220}. The next five
        // subgift records of that gifter up to t = 220 use it up and add no event; a sixth is a
        // Gift of its own. A new burst by the same gifter replaces what was left.
        pulse.pending_gifts[gifter_of(record)] = {size, t + kGiftBurstSeconds};
    } else if (*type == "subgift") {
        auto burst = pulse.pending_gifts.find(gifter_of(record));
        // A saved pulse may hold a left of 0, and decrementing that would wrap to 4294967295, so
        // it is tested first.
        if (burst != pulse.pending_gifts.end() && burst->second.left > 0 && burst->second.until >= t) {
            if (--burst->second.left == 0) pulse.pending_gifts.erase(burst);
            return;  // one gift of a burst already counted
        }
        append(PulseEventKind::Gift, 1);
    }
}

template <class T>
std::optional<T> read_unsigned(const Json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_number_unsigned()) return std::nullopt;
    const auto value = found->get<std::uint64_t>();
    // Unlike whole_count, a value too large for T is refused and not cut down, since a saved pulse
    // must come back exactly.
    if (value > std::numeric_limits<T>::max()) return std::nullopt;
    return static_cast<T>(value);
}

std::optional<double> read_number(const Json& object, const char* key) {
    auto found = object.find(key);
    // Integers are accepted too: a duration written as 5 reads as 5.0.
    if (found == object.end() || !found->is_number()) return std::nullopt;
    return found->get<double>();
}

std::optional<PulseEvent> parse_event(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    auto t = read_number(value, "t");
    auto size = read_unsigned<std::uint32_t>(value, "size");
    const std::string* name = text_at(value, "kind");
    if (!t || !size || name == nullptr) return std::nullopt;
    auto kind = kind_from_name(*name);
    if (!kind) return std::nullopt;
    return PulseEvent{*t, *kind, *size};
}

// All or nothing: a pulse with some counts missing but consumed intact would never get them back,
// as the log before consumed is not read again. With none, the caller can start from an empty
// pulse and read the whole log.
std::optional<ChatPulse> parse_pulse_object(const Json& root) {
    if (!root.is_object()) return std::nullopt;
    ChatPulse pulse;
    auto version = read_unsigned<std::uint32_t>(root, "version");
    auto slot = read_number(root, "slot");
    auto consumed = read_unsigned<std::uint64_t>(root, "consumed");
    auto records = read_unsigned<std::uint64_t>(root, "records");
    auto duration = read_number(root, "duration");
    if (!version || *version != 1 || !slot || !consumed || !records || !duration) return std::nullopt;
    pulse.slot = *slot;
    pulse.consumed = *consumed;
    pulse.records = *records;
    pulse.duration = *duration;

    auto messages = root.find("messages");
    auto events = root.find("events");
    if (messages == root.end() || !messages->is_array() || events == root.end() || !events->is_array())
        return std::nullopt;
    pulse.messages.reserve(messages->size());
    for (const auto& count : *messages) {
        if (!count.is_number_unsigned() ||
            count.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
        pulse.messages.push_back(static_cast<std::uint32_t>(count.get<std::uint64_t>()));
    }
    for (const auto& value : *events) {
        auto event = parse_event(value);
        if (!event) return std::nullopt;
        pulse.events.push_back(*event);
    }
    // The one optional key: without it no burst is pending. When present, it must be fully valid
    // like the rest.
    if (auto gifts = root.find("pending_gifts"); gifts != root.end()) {
        if (!gifts->is_object()) return std::nullopt;
        for (const auto& [gifter, value] : gifts->items()) {
            if (!value.is_object()) return std::nullopt;
            auto left = read_unsigned<std::uint32_t>(value, "left");
            auto until = read_number(value, "until");
            if (!left || !until) return std::nullopt;
            pulse.pending_gifts[gifter] = {*left, *until};
        }
    }
    return pulse;
}

}  // namespace

std::optional<fs::path> resolve_item_folder(ManagedStates& states, std::string_view item_id) {
    auto item = library::find_library_item(states.get<LibraryState>(), item_id);
    if (!item || !item->file_name) return std::nullopt;
    auto folder = recording::chat::recording_folder_path(states, *item->file_name);
    if (!folder) return std::nullopt;
    std::error_code ignored;
    // The path is answered even when nothing exists there and the fallback below finds no better
    // one, so callers must cope with a missing folder.
    if (fs::exists(*folder, ignored)) return std::move(folder).value();
    // A folder not made yet lies in the content folder under the file name's first piece.
    auto content = settings::resolve_content_dir();
    auto first = library::first_path_piece(*item->file_name);
    if (!content || !first) return std::move(folder).value();
    if (auto joined = library::confined_join(*content, *first)) return *joined;
    return std::move(folder).value();
}

Json chat_pulse_json(const ChatPulse& pulse) {
    Json events = Json::array();
    for (const auto& event : pulse.events)
        events.push_back(Json{{"t", event.t}, {"kind", kind_name(event.kind)}, {"size", event.size}});
    Json gifts = Json::object();
    for (const auto& [gifter, gift] : pulse.pending_gifts)
        gifts[gifter] = {{"left", gift.left}, {"until", gift.until}};
    return Json{{"version", pulse.version},   {"slot", pulse.slot},
                {"messages", pulse.messages}, {"events", std::move(events)},
                {"consumed", pulse.consumed}, {"records", pulse.records},
                {"duration", pulse.duration}, {"pending_gifts", std::move(gifts)}};
}

std::string chat_pulse_text(const ChatPulse& pulse) {
    return dump_compact(chat_pulse_json(pulse));
}

std::optional<ChatPulse> parse_chat_pulse(std::string_view text) {
    auto root = parse_json(text);
    if (!root) return std::nullopt;
    return parse_pulse_object(*root);
}

std::optional<ChatPulse> load_chat_pulse(const fs::path& folder) {
    // A missing file, a read error and unusable text all answer none; the caller cannot tell them
    // apart.
    auto file = records::read_whole_file(folder / "chat-pulse.json");
    if (file.failure != 0) return std::nullopt;
    return parse_chat_pulse(file.text);
}

void apply_chat_record(ChatPulse& pulse, const Json& record) {
    // Counted before any check, so records includes values that are not objects and kinds that are
    // not known.
    pulse.records += 1;
    if (!record.is_object()) return;
    const std::string* kind = text_at(record, "kind");
    const double t = read_number(record, "t").value_or(0.0);
    // Must come before the cast to an index below: NaN, infinity or a huge value has no valid
    // second.
    if (!std::isfinite(t) || t > kLatestChatTime) return;
    // Comes before the kind is looked at, so a record of an unknown kind still lengthens the
    // pulse.
    if (t > pulse.duration) pulse.duration = t;
    if (kind == nullptr) return;
    if (*kind == "msg") {
        // A message from before the start is left out, whereas events and mod actions are moved to
        // 0.
        if (t < 0) return;
        // t = 3.7 counts in second 3; a shorter list grows to 4 entries, with zeros for the silent
        // seconds between.
        const auto second = static_cast<std::size_t>(t);
        if (pulse.messages.size() < second + 1) pulse.messages.resize(second + 1, 0);
        pulse.messages[second] += 1;
    } else if (*kind == "mod") {
        // Clearing the chat is not counted as a mod event.
        if (const std::string* action = text_at(record, "action"); action && *action == "clear") return;
        pulse.events.push_back({std::max(t, 0.0), PulseEventKind::Mod, 1});
    } else if (*kind == "event") {
        apply_chat_event(pulse, record, t);
    }
}

std::uint64_t read_whole_lines(int fd, std::uint64_t offset,
                               const std::function<void(std::string_view)>& on_line) {
    std::array<char, kReadBufferBytes> buffer;
    std::string pending;  // the start of a line that the buffer cut
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return offset;  // the end, or a read error: the whole lines so far stand
        std::string_view rest(buffer.data(), static_cast<std::size_t>(got));
        // With reads "ab\ncd" and "e\n", "ab" moves offset by 3, "cd" waits in pending, and "cde"
        // moves it by 4, to 7 in all. The view given to on_line points into buffer or pending, so
        // it is valid only during the call.
        while (const void* found = std::memchr(rest.data(), '\n', rest.size())) {
            const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - rest.data());
            if (pending.empty()) {
                on_line(rest.substr(0, length));
                offset += length + 1;
            } else {
                pending.append(rest.data(), length);
                on_line(pending);
                offset += pending.size() + 1;
                pending.clear();
            }
            rest.remove_prefix(length + 1);
        }
        // These bytes are not in offset yet. If no line feed follows, they are dropped on return
        // and read again by the next call that starts at that offset.
        pending.append(rest);
    }
}

bool ingest_chat_log(const fs::path& folder, ChatPulse& pulse) {
    process::UniqueFd fd(::open((folder / "chat.jsonl").c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return false;
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return false;
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size == pulse.consumed) return false;
    // A log shorter than what was consumed is not the one the counts came from. No seek is needed
    // then, as a descriptor just opened stands at 0.
    bool reset = size < pulse.consumed;
    if (!reset && ::lseek(fd.get(), static_cast<off_t>(pulse.consumed), SEEK_SET) < 0) {
        reset = true;
        if (::lseek(fd.get(), 0, SEEK_SET) < 0) return false;
    }
    // Clears consumed along with the counts, so the read below starts from byte 0.
    if (reset) pulse = ChatPulse{};

    const std::uint64_t start = pulse.consumed;
    const std::uint64_t offset = read_whole_lines(fd.get(), start, [&](std::string_view line) {
        // A line that does not parse adds nothing, yet its bytes count as consumed, so it is not
        // tried again.
        if (auto record = recording::chat::parse_chat_line(line)) apply_chat_record(pulse, *record);
    });
    pulse.consumed = offset;
    // When only an unfinished last line was added, offset stays at start and the answer is false.
    // A reset is reported even if no line was read, because the pulse changed.
    return reset || offset != start;
}

void save_chat_pulse(const fs::path& folder, const ChatPulse& pulse) {
    // A folder removed meanwhile (the item was deleted) is not brought back.
    std::error_code ignored;
    if (!fs::is_directory(folder, ignored)) return;
    (void)records::replace_file_atomic(folder / "chat-pulse.json", chat_pulse_text(pulse));
}

}  // namespace qv::chat_pulse

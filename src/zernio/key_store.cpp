/*
 * Keeps the publishing key in a JSON file under the data root and reports whether one is set.
 * Reading passes the bytes through a UTF-8 check, the JSON parser and the record, and a failure at
 * any of these steps counts as no key. Nothing is cached here, so each query reads the file again
 * and sees the latest save.
 */
#include "zernio/key_store.h"

#include "base/utf8.h"
#include "records/atomic_file.h"
#include "records/records.h"
#include "records/store_file.h"
#include "settings/paths.h"
#include "shell/events.h"

namespace qv::zernio {

namespace {

constexpr const char* kFileName = "zernio.json";

// The whole content of "zernio.json".
struct ZernioFile {
    std::optional<std::string> api_key;

    static constexpr auto json_record() {
        return records::record<ZernioFile>("ZernioFile", records::field("api_key", &ZernioFile::api_key));
    }
};

// One code point at `at` (valid UTF-8 assumed), and its length.
char32_t code_point_at(std::string_view text, std::size_t at, std::size_t& length) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80) return length = 1, lead;
    // The bytes C2 A0 give (0x02 << 6) | 0x20 = 0xA0, the no-break space, with length 2.
    if ((lead >> 5) == 0x6 && at + 1 < text.size())
        return length = 2, char32_t(((lead & 0x1F) << 6) | (byte(1) & 0x3F));
    if ((lead >> 4) == 0xE && at + 2 < text.size())
        return length = 3, char32_t(((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
    if ((lead >> 3) == 0x1E && at + 3 < text.size())
        return length = 4, char32_t(((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) |
                                    ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F));
    // A cut-off or stray byte counts as one unit, so the length is never 0 and a caller stepping
    // by it always advances.
    return length = 1, lead;
}

// Unicode's White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

}  // namespace

// One forward pass finds both ends: begin is fixed at the first code point that is not white
// space, while end moves on with each later one. For "  a b " they become 2 and 5, which keeps the
// inner space and gives "a b".
std::string trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = 0;  // one past the last code point that is not white space
    bool seen = false;
    for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
        // This call also sets length, which the loop's step depends on.
        if (!is_white_space(code_point_at(text, at, length))) {
            if (!seen) begin = at;
            seen = true;
            end = at + length;
        }
    }
    return seen ? std::string(text.substr(begin, end - begin)) : std::string();
}

Result<std::filesystem::path> zernio_file_path() {
    auto root = TRY(settings::resolve_data_root());
    return root / kFileName;
}

std::optional<std::string> load_zernio_key() {
    auto path = zernio_file_path();
    if (!path) return std::nullopt;
    // A folder or device in the file's place reads as a damaged store, never as an exception.
    auto file_text = records::read_whole_file(*path);
    if (file_text.failure != 0 || !is_valid_utf8(file_text.text)) return std::nullopt;
    auto parsed = records::parse_json(file_text.text, records::DuplicateKeys::Keep);
    if (!parsed) return std::nullopt;
    auto file = records::read_json<ZernioFile>(*parsed);
    if (!file) return std::nullopt;
    // Still none when the file is sound but holds no key, as after clearing.
    return std::move(file->api_key);
}

std::optional<std::string> zernio_api_key() {
    auto stored = load_zernio_key();
    if (!stored) return std::nullopt;
    // The file's text is returned untrimmed by load_zernio_key(), so a stored key of only white
    // space is turned into none here.
    std::string key = trim_white_space(*stored);
    if (key.empty()) return std::nullopt;
    return key;
}

bool zernio_key_set() {
    return zernio_api_key().has_value();
}

Result<void> save_zernio_key(const std::optional<std::string>& key) {
    auto root = TRY(settings::ensure_data_root());
    std::string text = records::write_pretty(ZernioFile{key});
    auto written = records::write_private_file_atomic(root / kFileName, std::move(text));
    if (!written) return error("Erro ao salvar zernio.json: " + written.error_text());
    return {};
}

Json zernio_status() {
    // Only the flag is given out, not the key, since this same object is also sent with the event.
    return Json{{"keySet", zernio_key_set()}};
}

void emit_zernio_auth_changed() {
    emit_event(kZernioAuthChanged, zernio_status());
}

}  // namespace qv::zernio

/*
 * Turns Base64 text from the interface into a file whose name is generated here, so the sender
 * influences only the extension. Data passes through the extension check, the decoder, the folder
 * lookup and the write, and the first refusal ends the chain. Callers supply the refusal texts and
 * the folder lookup, and no state is kept between calls. One plain-name check serves the write,
 * the removal and the reading of stored records alike.
 */
#include "uploads/uploaded_file.h"

#include <algorithm>
#include <system_error>

#include "base/base64.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "records/atomic_file.h"
#include "records/read.h"
#include "uploads/upload_list.h"

namespace qv::uploads {

namespace {

// Counted in bytes after normalization, so a two-byte UTF-8 letter uses two of the sixteen.
constexpr std::size_t kLongestExtension = 16;

// Where char is signed, a UTF-8 byte from 0x80 up would be negative and count as below 0x20; the
// cast keeps such bytes allowed.
bool is_unsafe_extension_byte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f;
}

}  // namespace

std::string normalize_extension(std::string_view ext) {
    std::string out = trim_white_space(ext);
    // Text that is empty or all full stops gives npos and is erased whole: ".." becomes "", while
    // ".tar.GZ" keeps its inner stop and ends as "tar.gz".
    out.erase(0, out.find_first_not_of('.') == std::string::npos ? out.size() : out.find_first_not_of('.'));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

Result<std::string> checked_extension(std::string_view ext, const UploadTexts& texts) {
    std::string normalized = normalize_extension(ext);
    if (normalized.empty()) return error(texts.empty_extension);
    if (normalized.size() > kLongestExtension || std::ranges::any_of(normalized, is_unsafe_extension_byte))
        return error(texts.unsafe_extension);
    return normalized;
}

Result<std::string> decode_upload(std::string_view base64_data, const UploadTexts& texts) {
    auto bytes = decode_base64_strict(base64_data);
    if (!bytes) return error(texts.decode_failed + bytes.error_text());
    if (bytes->empty()) return error(texts.empty_file);
    return std::move(bytes).value();
}

bool is_plain_file_name(std::string_view name) {
    // The explicit length 3 puts the NUL into the searched set; a view built from the bare literal
    // would end before it.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

Result<std::string> read_plain_file_name(const Json& value) {
    std::string name = TRY(records::read_json<std::string>(value));
    if (!is_plain_file_name(name)) return records::invalid_value(value, "a plain file name");
    return name;
}

Json write_file_name(const std::string& name) {
    return Json(name);
}

Result<std::filesystem::path> ensure_upload_folder(Result<std::filesystem::path> folder,
                                                   std::string_view failed_text) {
    if (!folder) return folder;
    // A folder that already exists is no error here, so this can run before every upload.
    std::error_code failure;
    std::filesystem::create_directories(*folder, failure);
    if (failure) return error(std::string(failed_text) + failure.message());
    return folder;
}

Result<void> replace_file_in_folder(const std::filesystem::path& folder, std::string_view name,
                                    std::string bytes) {
    // Checked before the join, because with `/` a ".." climbs out of the folder and an absolute
    // name replaces it altogether.
    if (!is_plain_file_name(name)) return error("Nome de arquivo inválido");
    return records::replace_file_atomic(folder / std::string(name), std::move(bytes));
}

Result<StoredUpload> store_uploaded_file(const FolderLookup& ensure_folder, std::string_view ext,
                                         std::string_view base64_data, const UploadTexts& texts) {
    const std::string extension = TRY(checked_extension(ext, texts));
    std::string bytes = TRY(decode_upload(base64_data, texts));
    return write_new_upload(ensure_folder, extension, std::move(bytes), texts);
}

// `extension` must already have passed checked_extension: it is joined as it stands, and the name
// check further down catches only separators and NUL, not control characters or length.
Result<StoredUpload> write_new_upload(const FolderLookup& ensure_folder, const std::string& extension,
                                      std::string bytes, const UploadTexts& texts) {
    const std::filesystem::path folder = TRY(ensure_folder());
    StoredUpload stored{new_uuid_v4(), extension, {}};
    stored.file_name = stored.id + "." + extension;
    auto written = replace_file_in_folder(folder, stored.file_name, std::move(bytes));
    if (!written) return error(texts.write_failed + written.error_text());
    return stored;
}

Result<std::string> trimmed_name(std::string_view name, std::string_view empty_text) {
    std::string trimmed = trim_white_space(name);
    if (trimmed.empty()) return error(std::string(empty_text));
    return trimmed;
}

// delete_upload calls this after the list is saved, so an interruption between the two leaves a
// stray file rather than a record without one.
void remove_uploaded_file(const Result<std::filesystem::path>& folder, std::string_view name) {
    if (!folder || !is_plain_file_name(name)) return;
    std::error_code ignored;
    // Not remove_all: a folder with content under that name makes the call fail, and it stays.
    std::filesystem::remove(*folder / std::string(name), ignored);
}

}  // namespace qv::uploads

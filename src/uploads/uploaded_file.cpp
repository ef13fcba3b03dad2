#include "uploads/uploaded_file.h"

#include <algorithm>

#include "base/base64.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "records/atomic_file.h"

namespace qv::uploads {

namespace {

constexpr std::size_t kLongestExtension = 16;

bool is_unsafe_extension_byte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f;
}

}  // namespace

std::string normalize_extension(std::string_view ext) {
    std::string out = trim_white_space(ext);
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
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

Result<void> replace_file_in_folder(const std::filesystem::path& folder, std::string_view name,
                                    std::string bytes) {
    if (!is_plain_file_name(name)) return error("Nome de arquivo inválido");
    return records::replace_file_atomic(folder / std::string(name), std::move(bytes));
}

Result<StoredUpload> store_uploaded_file(const std::function<Result<std::filesystem::path>()>& ensure_folder,
                                         std::string_view ext, std::string_view base64_data,
                                         const UploadTexts& texts) {
    const std::string extension = TRY(checked_extension(ext, texts));
    std::string bytes = TRY(decode_upload(base64_data, texts));
    const std::filesystem::path folder = TRY(ensure_folder());
    StoredUpload stored{new_uuid_v4(), extension, {}};
    stored.file_name = stored.id + "." + extension;
    auto written = replace_file_in_folder(folder, stored.file_name, std::move(bytes));
    if (!written) return error(texts.write_failed + written.error_text());
    return stored;
}

}  // namespace qv::uploads

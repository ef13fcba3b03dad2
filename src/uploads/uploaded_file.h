#pragma once
// Files the interface uploads into a folder of the data root (assets, overlays, fonts, audios): the
// Base64 text is decoded strictly and the bytes go to a new file "<uuid>.<ext>"; the caller then puts
// the record that names it first in its list store (automations::RecordStore), which saves and announces.
//
//     auto stored = TRY(uploads::store_uploaded_file(ensure_assets_dir, args.ext, args.base64_data, texts));
//     // SavedAsset{stored.id, name, stored.file_name, …} goes to the front of the list
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace qv::uploads {

// The refusals of one kind of upload, each naming the kind ("asset", "overlay", …).
struct UploadTexts {
    std::string empty_extension;   // "Extensão do asset vazia"
    std::string unsafe_extension;  // "Extensão do asset inválida"
    std::string decode_failed;     // "Erro ao decodificar asset: " (the decoder's text follows)
    std::string empty_file;        // "Arquivo de asset vazio"
    std::string write_failed;      // "Erro ao salvar arquivo do asset: " (the system's text follows)
};

// Trimmed, leading full stops removed, ASCII A-Z lower-cased; nothing else changes.
std::string normalize_extension(std::string_view ext);

// The normalized extension; empty is `empty_extension`, and one that could leave the folder or name
// something odd ("/", "\", NUL, a control character, more than 16 bytes) is `unsafe_extension`.
Result<std::string> checked_extension(std::string_view ext, const UploadTexts& texts);

// The decoded bytes; a decoder refusal is `decode_failed` + its text, no bytes is `empty_file`.
Result<std::string> decode_upload(std::string_view base64_data, const UploadTexts& texts);

// One plain name inside a folder: not empty, not "." or "..", no "/", "\" or NUL.
bool is_plain_file_name(std::string_view name);

// The "file" of a stored record: one plain name, else the record does not read, so no delete or
// overwrite can reach outside the folder.
Result<std::string> read_plain_file_name(const Json& value);
Json write_file_name(const std::string& name);

// `folder` created with its parents; `failed_text` + the system's text when that fails.
Result<std::filesystem::path> ensure_upload_folder(Result<std::filesystem::path> folder,
                                                   std::string_view failed_text);

// Replaces `folder`/`name` through a temporary file and a rename, so a failed write (a full disk)
// keeps the old content; a link at the name is replaced, never written through.
Result<void> replace_file_in_folder(const std::filesystem::path& folder, std::string_view name,
                                    std::string bytes);

struct StoredUpload {
    std::string id;         // a new UUID version 4
    std::string extension;  // normalized
    std::string file_name;  // "<id>.<ext>"
};

using FolderLookup = std::function<Result<std::filesystem::path>()>;

// Checks the extension, decodes, creates the folder (its error unchanged) and writes the new file
// (`write_failed` + the system's text), in that order; nothing is written on any refusal.
Result<StoredUpload> store_uploaded_file(const FolderLookup& ensure_folder, std::string_view ext,
                                         std::string_view base64_data, const UploadTexts& texts);

// The last two steps alone, for uploads whose bytes are checked between decoding and writing.
Result<StoredUpload> write_new_upload(const FolderLookup& ensure_folder, const std::string& extension,
                                      std::string bytes, const UploadTexts& texts);

// Removes a stored file from its folder once no record names it. Only a plain name is removed (a link
// there goes, never what it points to); a folder that cannot be found, a file already gone or any other
// failure is ignored.
void remove_uploaded_file(const Result<std::filesystem::path>& folder, std::string_view name);

}  // namespace qv::uploads

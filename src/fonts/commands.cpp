/*
 * Implements the commands that list, save, rename and delete the user's fonts and report their
 * folder. Saving checks the name, the extension, the base64 data and the font header in that
 * order, then writes the file and puts its record in FontsState. The shared upload helpers do the
 * file and list work, with the font texts handed to them from here. Each refusal returns early, so
 * a later step runs only when the earlier ones passed.
 */
#include "fonts/commands.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "fonts/folder.h"
#include "fonts/font_check.h"
#include "fonts/saved_font.h"
#include "library/naming.h"
#include "uploads/upload_list.h"
#include "uploads/uploaded_file.h"

namespace qv::fonts {

namespace {

const uploads::UploadTexts& font_upload_texts() {
    // Filled by position, so the texts have to stay in the field order of UploadTexts.
    static const uploads::UploadTexts texts{
        "Extensão da fonte vazia", "Extensão da fonte inválida",        "Erro ao decodificar fonte: ",
        "Arquivo de fonte vazio",  "Erro ao salvar arquivo da fonte: ",
    };
    return texts;
}

// In the order the refusal lists them.
constexpr std::array<std::string_view, 4> kFontExtensions{"ttf", "otf", "woff2", "woff"};

struct SaveArgs {
    std::string name;
    std::string ext;
    std::string base64_data;
};

struct IdArgs {
    std::string id;
};

struct RenameArgs {
    std::string id;
    std::string new_name;
};

// "Tipo de arquivo não suportado. Aceitos: TTF, OTF, WOFF2, WOFF"
std::string unsupported_type_text() {
    std::string accepted;
    for (std::string_view ext : kFontExtensions) {
        if (!accepted.empty()) accepted += ", ";
        // Only a to z change, so "woff2" becomes "WOFF2" with its digit kept.
        for (char c : ext) accepted += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return "Tipo de arquivo não suportado. Aceitos: " + accepted;
}

// Callers must go on with the returned text, not their own: it is the normalized form that matched
// kFontExtensions exactly, and save_font uses it for both the font check and the stored file.
Result<std::string> font_extension(std::string_view ext) {
    std::string extension = uploads::normalize_extension(ext);
    if (extension.empty()) return error(font_upload_texts().empty_extension);
    if (std::ranges::find(kFontExtensions, extension) == kFontExtensions.end())
        return error(unsupported_type_text());
    return extension;
}

Result<Json> list_fonts(CommandContext& context) {
    return records::write_json(context.state<FontsState>().snapshot());
}

Result<Json> get_fonts_path(CommandContext&) {
    // Goes through ensure_fonts_dir, so the folder exists by the time its path is answered.
    return Json(path_text_lossy(TRY(ensure_fonts_dir())));
}

// The extension is checked before the data, and the bytes before anything is written.
Result<Json> save_font(CommandContext& context, const SaveArgs& args) {
    std::string name = TRY(uploads::trimmed_name(args.name, "Nome da fonte vazio"));
    const std::string extension = TRY(font_extension(args.ext));
    std::string bytes = TRY(uploads::decode_upload(args.base64_data, font_upload_texts()));
    // Has to run while bytes still holds the data, since the next call moves it away.
    if (!is_font_of_kind(bytes, extension)) return error("Arquivo de fonte inválido");
    auto stored =
        TRY(uploads::write_new_upload(ensure_fonts_dir, extension, std::move(bytes), font_upload_texts()));
    // The file is already written here, so a failed write leaves no record behind. The id serves
    // twice: "abc" also gives the family "usr-abc".
    SavedFont font{stored.id, std::move(name), std::move(stored.file_name), "usr-" + stored.id,
                   library::now_rfc3339()};
    TRY(uploads::insert_first(context.state<FontsState>(), font));
    return records::write_json(font);
}

Result<Json> delete_font(CommandContext& context, const IdArgs& args) {
    // Passes fonts_dir, not ensure_fonts_dir, so looking up the folder for a delete does not
    // create it.
    TRY(uploads::delete_upload(context.state<FontsState>(), args.id, fonts_dir));
    return Json(nullptr);
}

Result<Json> rename_font(CommandContext& context, const RenameArgs& args) {
    TRY(uploads::rename_upload(context.state<FontsState>(), args.id, args.new_name, "Fonte não encontrada"));
    return Json(nullptr);
}

}  // namespace

std::vector<CommandDef> font_commands() {
    using K = CommandKind;
    using S = SaveArgs;
    // The texts given to arg are the call's argument names and differ in spelling from the
    // members: "newName" fills new_name. save_font, which decodes, checks and writes a whole file,
    // is the only Async row.
    return {
        command("list_fonts", K::Sync, list_fonts),
        command("get_fonts_path", K::Sync, get_fonts_path),
        command<S>("save_font", K::Async, save_font, arg("name", &S::name), arg("ext", &S::ext),
                   arg("base64Data", &S::base64_data)),
        command<IdArgs>("delete_font", K::Sync, delete_font, arg("id", &IdArgs::id)),
        command<RenameArgs>("rename_font", K::Sync, rename_font, arg("id", &RenameArgs::id),
                            arg("newName", &RenameArgs::new_name)),
    };
}

}  // namespace qv::fonts

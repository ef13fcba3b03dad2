/*
 * Implements the overlay commands as thin adapters between JSON arguments and the shared upload
 * helpers. Saving validates the name, writes the decoded file, then inserts a record into
 * OverlaysState, which is also what listing, renaming and deleting work on. overlay_commands binds
 * each handler to its command name, its argument names and the way it is run.
 */
#include "overlays/commands.h"

#include <string>

#include "base/utf8.h"
#include "library/naming.h"
#include "overlays/folder.h"
#include "overlays/saved_overlay.h"
#include "uploads/upload_list.h"
#include "uploads/uploaded_file.h"

namespace qv::overlays {

namespace {

// The texts are matched to UploadTexts by position, so their order must follow its fields. The
// static object keeps the returned reference valid between calls.
const uploads::UploadTexts& overlay_upload_texts() {
    static const uploads::UploadTexts texts{
        "Extensão do overlay vazia", "Extensão do overlay inválida",        "Erro ao decodificar overlay: ",
        "Arquivo de overlay vazio",  "Erro ao salvar arquivo do overlay: ",
    };
    return texts;
}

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

Result<Json> list_overlays(CommandContext& context) {
    return records::write_json(context.state<OverlaysState>().snapshot());
}

Result<Json> get_overlays_path(CommandContext&) {
    // Asking for the path also creates the folder, so the caller can open it even before the first
    // overlay is saved.
    return Json(path_text_lossy(TRY(ensure_overlays_dir())));
}

// Only "gif" moves; every other picture is an image (video overlays come from elsewhere).
Result<Json> save_overlay(CommandContext& context, const SaveArgs& args) {
    // Checked before anything is written, so an empty name leaves no file behind.
    std::string name = TRY(uploads::trimmed_name(args.name, "Nome do overlay vazio"));
    auto stored = TRY(uploads::store_uploaded_file(ensure_overlays_dir, args.ext, args.base64_data,
                                                   overlay_upload_texts()));
    const auto kind = stored.extension == "gif" ? editor::OverlayKind::Gif : editor::OverlayKind::Image;
    SavedOverlay overlay{std::move(stored.id), std::move(name), std::move(stored.file_name), kind,
                         library::now_rfc3339()};
    // The record is inserted only after its file was stored. It is not moved, because the same
    // object is written as the answer.
    TRY(uploads::insert_first(context.state<OverlaysState>(), overlay));
    return records::write_json(overlay);
}

Result<Json> delete_overlay(CommandContext& context, const IdArgs& args) {
    // Takes overlays_dir rather than ensure_overlays_dir: deleting has no need to create the
    // folder.
    TRY(uploads::delete_upload(context.state<OverlaysState>(), args.id, overlays_dir));
    return Json(nullptr);
}

Result<Json> rename_overlay(CommandContext& context, const RenameArgs& args) {
    TRY(uploads::rename_upload(context.state<OverlaysState>(), args.id, args.new_name,
                               "Overlay não encontrado"));
    return Json(nullptr);
}

}  // namespace

std::vector<CommandDef> overlay_commands() {
    using K = CommandKind;
    using S = SaveArgs;
    // The quoted argument names are the JSON keys callers send; renaming a struct member leaves
    // them unchanged, but changing a string breaks callers.
    return {
        command("list_overlays", K::Sync, list_overlays),
        command("get_overlays_path", K::Sync, get_overlays_path),
        // A GIF of many megabytes takes longer than a frame to decode and write: the worker pool's.
        command<S>("save_overlay", K::Async, save_overlay, arg("name", &S::name), arg("ext", &S::ext),
                   arg("base64Data", &S::base64_data)),
        command<IdArgs>("delete_overlay", K::Sync, delete_overlay, arg("id", &IdArgs::id)),
        command<RenameArgs>("rename_overlay", K::Sync, rename_overlay, arg("id", &RenameArgs::id),
                            arg("newName", &RenameArgs::new_name)),
    };
}

}  // namespace qv::overlays

/*
 * Answers the interface's requests on saved assets and their groups. The table at the end binds
 * JSON argument names to the members of small argument structs, and each handler receives its
 * struct filled. Asset handlers work on the list in AssetsState through the shared upload helpers,
 * while edits beyond a rename run as a callback on that list. Groups live in a separate store with
 * its own lock, which is held across each whole read or replacement. Handlers answer with JSON:
 * the record or list, a path, or null when there is nothing to report.
 */
#include "assets/commands.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "assets/folder.h"
#include "assets/saved_asset.h"
#include "base/utf8.h"
#include "library/naming.h"
#include "records/free_json.h"
#include "records/store_file.h"
#include "settings/paths.h"
#include "uploads/upload_list.h"
#include "uploads/uploaded_file.h"

namespace qv::assets {

namespace {

const uploads::UploadTexts& asset_upload_texts() {
    // Built once, on the first call. The strings are matched to the members of UploadTexts by
    // position alone, so their order matters.
    static const uploads::UploadTexts texts{
        "Extensão do asset vazia", "Extensão do asset inválida",        "Erro ao decodificar asset: ",
        "Arquivo de asset vazio",  "Erro ao salvar arquivo do asset: ",
    };
    return texts;
}

// Only name, ext and base64_data are plain members; whatever else is absent stays empty in the new
// record, except kind, which save_asset fills in.
struct SaveArgs {
    std::string name;
    std::string ext;
    std::optional<editor::AssetKind> kind;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::optional<AssetTransforms> transforms;
    std::optional<TextConfig> text_config;
    std::optional<ShapeConfig> shape_config;
    std::optional<ImageConfig> image_config;
    std::optional<AssetPosition> position;
    std::optional<std::string> accent_color;
    std::string base64_data;
};

struct IdArgs {
    std::string id;
};

struct RenameArgs {
    std::string id;
    std::string new_name;
};

// `transforms` is read as a plain record: null and a missing key are argument errors here.
struct TransformsArgs {
    std::string id;
    AssetTransforms transforms;
    std::optional<ImageConfig> image_config;
};

// An absent optional means "keep the stored value", so a caller can send a new picture alone. It
// also means these members cannot be used to clear a value; accent_color is the exception, see
// update_asset_file.
struct UpdateFileArgs {
    std::string id;
    std::string base64_data;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::optional<std::string> name;
    std::optional<TextConfig> text_config;
    std::optional<ShapeConfig> shape_config;
    std::optional<ImageConfig> image_config;
    std::optional<AssetTransforms> transforms;
    std::optional<AssetPosition> position;
    std::optional<std::string> accent_color;
};

// The elements stay raw JSON because the core knows no record type for a group and reads none of
// its keys.
struct GroupsArgs {
    std::vector<Json> groups;
};

using uploads::trimmed_name;

// Null when no asset has the id, which callers must test. The pointer refers into the list, so use
// it only inside the change callback.
SavedAsset* find_asset(std::vector<SavedAsset>& assets, const std::string& id) {
    return uploads::find_upload(assets, id);
}

template <class F>
Result<void> change_assets(CommandContext& context, F&& change) {
    return uploads::change_uploads(context.state<AssetsState>(), std::forward<F>(change));
}

Result<Json> list_assets(CommandContext& context) {
    return records::write_json(context.state<AssetsState>().snapshot());
}

Result<Json> get_assets_path(CommandContext&) {
    return Json(path_text_lossy(TRY(ensure_assets_dir())));
}

Result<Json> save_asset(CommandContext& context, const SaveArgs& args) {
    // Checked before the upload is stored, so a rejected name leaves no file behind.
    std::string name = TRY(trimmed_name(args.name, "Nome do asset vazio"));
    auto stored = TRY(
        uploads::store_uploaded_file(ensure_assets_dir, args.ext, args.base64_data, asset_upload_texts()));
    // Only the default kind depends on this: a "gif" upload sent with an explicit kind keeps the
    // kind that was sent.
    const bool gif = stored.extension == "gif";
    SavedAsset asset{std::move(stored.id),
                     std::move(name),
                     std::move(stored.file_name),
                     args.kind.value_or(gif ? editor::AssetKind::Gif : editor::AssetKind::Image),
                     library::now_rfc3339(),
                     args.width,
                     args.height,
                     args.transforms,
                     args.text_config,
                     args.shape_config,
                     args.image_config,
                     args.position,
                     args.accent_color};
    TRY(uploads::insert_first(context.state<AssetsState>(), asset));
    return records::write_json(asset);
}

Result<Json> delete_asset(CommandContext& context, const IdArgs& args) {
    // Passes assets_dir rather than ensure_assets_dir, since finding a file to delete gives no
    // reason to create the folder.
    TRY(uploads::delete_upload(context.state<AssetsState>(), args.id, assets_dir));
    return Json(nullptr);
}

Result<Json> rename_asset(CommandContext& context, const RenameArgs& args) {
    TRY(uploads::rename_upload(context.state<AssetsState>(), args.id, args.new_name, "Asset não encontrado"));
    return Json(nullptr);
}

Result<Json> update_asset_transforms(CommandContext& context, const TransformsArgs& args) {
    TRY(change_assets(context, [&](std::vector<SavedAsset>& assets) -> Result<void> {
        SavedAsset* asset = find_asset(assets, args.id);
        if (!asset) return error("Asset não encontrado");
        // Replaces the whole record instead of merging it: if flipX and opacity were stored and
        // only opacity is sent, flipX is gone afterwards.
        asset->transforms = args.transforms;
        // Unlike the transforms, an absent image config leaves the stored one in place.
        if (args.image_config) asset->image_config = args.image_config;
        return {};
    }));
    return Json(nullptr);
}

// The name is checked and the picture decoded before anything changes; the file is replaced through a
// temporary file, so a failed write keeps the old picture.
Result<Json> update_asset_file(CommandContext& context, const UpdateFileArgs& args) {
    std::optional<std::string> name;
    if (args.name) name = TRY(trimmed_name(*args.name, "Nome vazio"));
    std::string bytes = TRY(uploads::decode_upload(args.base64_data, asset_upload_texts()));
    // Carries a copy of the record out of the callback, because the pointer found there belongs to
    // the list and must not outlive the change.
    std::optional<SavedAsset> changed;
    TRY(change_assets(context, [&](std::vector<SavedAsset>& assets) -> Result<void> {
        SavedAsset* asset = find_asset(assets, args.id);
        if (!asset) return error("Asset não encontrado");
        const std::filesystem::path folder = TRY(ensure_assets_dir());
        // Runs before any member is assigned, so a failed write returns with the record as it was.
        // The stored file name is reused, so the asset keeps its name on disk even if the new
        // picture has another format.
        auto written = uploads::replace_file_in_folder(folder, asset->file, std::move(bytes));
        if (!written) return error("Erro ao gravar arquivo do asset: " + written.error_text());
        if (args.width) asset->width = args.width;
        if (args.height) asset->height = args.height;
        if (name) asset->name = *name;
        if (args.text_config) asset->text_config = args.text_config;
        if (args.shape_config) asset->shape_config = args.shape_config;
        if (args.image_config) asset->image_config = args.image_config;
        if (args.transforms) asset->transforms = args.transforms;
        if (args.position) asset->position = args.position;
        // Three cases: absent keeps the colour, "" removes it, and any other text replaces it. The
        // empty text is needed because absence already means "keep".
        if (args.accent_color) {
            if (args.accent_color->empty())
                asset->accent_color.reset();
            else
                asset->accent_color = args.accent_color;
        }
        changed = *asset;
        return {};
    }));
    // Set whenever this point is reached: TRY has returned on an error, and the callback fills it
    // on its only successful path.
    return records::write_json(*changed);
}

// The stored groups, or none when there is no readable array (then the file is kept aside at the next
// save).
std::optional<Json> read_asset_groups(records::StoreFile& store) {
    auto stored = store.read_value();
    // Valid JSON of another type, such as an object, fails this test and is marked damaged below;
    // a file that does not exist is not.
    if (stored.state == records::LoadState::Read && stored.value.is_array()) return std::move(stored.value);
    if (stored.state != records::LoadState::Missing) store.mark_damaged();
    return std::nullopt;
}

// Never fails: no file, an unreadable one or one that is not an array answers [].
Result<Json> get_asset_groups(CommandContext& context) {
    auto& store = context.state<AssetsState>().groups;
    // Held until the return, so the read and a possible damage mark form one step against a
    // concurrent save.
    auto cycle = store.lock();
    auto groups = read_asset_groups(store);
    return groups ? records::with_sorted_keys(*groups) : Json::array();
}

Result<Json> set_asset_groups(CommandContext& context, const GroupsArgs& args) {
    auto& store = context.state<AssetsState>().groups;
    // One lock spans the damage check and the save; released in between, another writer could
    // change the file after it was checked.
    auto cycle = store.lock();
    (void)read_asset_groups(store);  // what it replaces, if damaged, goes aside first
    Json groups = Json::array();
    // Sorted here as well as on reading, so the key order sent by the interface does not affect
    // the stored text. The order of the groups is kept.
    for (const Json& group : args.groups) groups.push_back(records::with_sorted_keys(group));
    TRY(store.save_text(dump_pretty(groups)));
    return Json(nullptr);
}

}  // namespace

// The quoted command and argument names are the interface's contract: changing one breaks its
// callers, while the struct members behind them can be renamed freely. A new argument needs both a
// member and an arg entry here.
std::vector<CommandDef> asset_commands() {
    using K = CommandKind;
    using S = SaveArgs;
    using U = UpdateFileArgs;
    using T = TransformsArgs;
    return {
        command("list_assets", K::Sync, list_assets),
        command("get_assets_path", K::Sync, get_assets_path),
        // Decoding and writing a large picture takes longer than a frame: both run on the worker pool.
        command<S>("save_asset", K::Async, save_asset, arg("name", &S::name), arg("ext", &S::ext),
                   arg("kind", &S::kind), arg("width", &S::width), arg("height", &S::height),
                   arg("transforms", &S::transforms), arg("textConfig", &S::text_config),
                   arg("shapeConfig", &S::shape_config), arg("imageConfig", &S::image_config),
                   arg("position", &S::position), arg("accentColor", &S::accent_color),
                   arg("base64Data", &S::base64_data)),
        command<IdArgs>("delete_asset", K::Sync, delete_asset, arg("id", &IdArgs::id)),
        command<RenameArgs>("rename_asset", K::Sync, rename_asset, arg("id", &RenameArgs::id),
                            arg("newName", &RenameArgs::new_name)),
        command<T>("update_asset_transforms", K::Sync, update_asset_transforms, arg("id", &T::id),
                   arg("transforms", &T::transforms), arg("imageConfig", &T::image_config)),
        command<U>("update_asset_file", K::Async, update_asset_file, arg("id", &U::id),
                   arg("base64Data", &U::base64_data), arg("width", &U::width), arg("height", &U::height),
                   arg("name", &U::name), arg("textConfig", &U::text_config),
                   arg("shapeConfig", &U::shape_config), arg("imageConfig", &U::image_config),
                   arg("transforms", &U::transforms), arg("position", &U::position),
                   arg("accentColor", &U::accent_color)),
        command("get_asset_groups", K::Sync, get_asset_groups),
        command<GroupsArgs>("set_asset_groups", K::Sync, set_asset_groups,
                            arg("groups", &GroupsArgs::groups)),
    };
}

}  // namespace qv::assets

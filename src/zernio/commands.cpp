/*
 * Answers the commands for the publishing key and the publishing service, and lists them in one
 * table with their argument names. Status, setting and clearing work on the key store; the other
 * three fetch the stored key through require_key() and build a ZernioApi for that single call, so
 * a changed key takes effect with the next command.
 */
#include "zernio/commands.h"

#include "zernio/api.h"
#include "zernio/key_store.h"
#include "zernio/upload_path.h"

namespace qv::zernio {

namespace {

struct SetKeyArgs {
    std::string key;
};

struct UploadArgs {
    std::string filename;
    std::string content_type;
};

struct CreatePostArgs {
    PostPayload payload;
};

Result<Json> get_zernio_status(CommandContext&) {
    return zernio_status();
}

Result<void> set_zernio_key(CommandContext&, const SetKeyArgs& args) {
    std::string key = trim_white_space(args.key);
    // Tested after trimming, so a key of nothing but white space cannot replace a stored one.
    if (key.empty()) return error("Chave vazia");
    TRY(save_zernio_key(key));
    // Must follow the save, because the event reads the status back from the file.
    emit_zernio_auth_changed();
    return {};
}

Result<void> clear_zernio_key(CommandContext&) {
    TRY(save_zernio_key(std::nullopt));
    emit_zernio_auth_changed();
    return {};
}

// A damaged or unreadable key file also ends as "missing_key".
Result<std::string> require_key() {
    auto key = zernio_api_key();
    if (!key) return error("missing_key");
    return std::move(*key);
}

Result<Json> zernio_resolve(CommandContext&) {
    std::string key = TRY(require_key());
    // The limit holds for each request, and resolve() makes two, so the call can take about 30
    // seconds.
    return ZernioApi(zernio_api_base(), std::move(key), kResolveTimeLimit).resolve();
}

Result<Json> zernio_upload_media(CommandContext& context, const UploadArgs& args) {
    std::string key = TRY(require_key());
    // The name serves twice: resolved to the file on disk, and unchanged as the name sent for
    // presigning.
    auto file = TRY(resolve_upload_path(context, args.filename));
    return ZernioApi(zernio_api_base(), std::move(key), kPublishTimeLimit)
        .upload_media(file, args.filename, args.content_type);
}

Result<Json> zernio_create_post(CommandContext&, const CreatePostArgs& args) {
    std::string key = TRY(require_key());
    return ZernioApi(zernio_api_base(), std::move(key), kPublishTimeLimit).create_post(args.payload);
}

}  // namespace

std::vector<CommandDef> zernio_commands() {
    return {
        command("get_zernio_status", CommandKind::Sync, get_zernio_status),
        command<SetKeyArgs>("set_zernio_key", CommandKind::Sync, set_zernio_key,
                            arg("key", &SetKeyArgs::key)),
        command("clear_zernio_key", CommandKind::Sync, clear_zernio_key),
        command("zernio_resolve", CommandKind::Async, zernio_resolve),
        command<UploadArgs>("zernio_upload_media", CommandKind::Async, zernio_upload_media,
                            arg("filename", &UploadArgs::filename),
                            arg("contentType", &UploadArgs::content_type)),
        command<CreatePostArgs>("zernio_create_post", CommandKind::Async, zernio_create_post,
                                arg("payload", &CreatePostArgs::payload)),
    };
}

}  // namespace qv::zernio

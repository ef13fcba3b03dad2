#include "shell/shell_commands.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/product.h"
#include "records/atomic_file.h"
#include "shell/app_state.h"

namespace qv {

namespace {

Result<Json> get_app_version(CommandContext&) {
    return Json(product::kVersion);
}

// Nothing here blocks start at login or updates; one body answers both names.
Result<Json> not_blocked(CommandContext&) {
    return Json(false);
}

Result<Json> get_backend_status(CommandContext& context) {
    return backend_status_json(context.state<AppState>().connected());
}

struct SaveFileBytesArgs {
    std::string path;
    std::vector<std::uint8_t> bytes;
};

// A whole new file or none: a failure part-way leaves the old file as it was.
Result<Json> save_file_bytes(CommandContext&, const SaveFileBytesArgs& args) {
    auto written = records::replace_file_atomic(args.path, std::string(args.bytes.begin(), args.bytes.end()));
    if (!written) return error("io:write:" + written.error_text());
    return Json(nullptr);
}

}  // namespace

std::vector<CommandDef> shell_commands() {
    return {
        command("get_app_version", CommandKind::Sync, get_app_version),
        command("autostart_blocked", CommandKind::Sync, not_blocked),
        command("update_blocked_by_location", CommandKind::Sync, not_blocked),
        command("get_backend_status", CommandKind::Sync, get_backend_status),
        command<SaveFileBytesArgs>("save_file_bytes", CommandKind::Sync, save_file_bytes,
                                   arg("path", &SaveFileBytesArgs::path),
                                   arg("bytes", &SaveFileBytesArgs::bytes)),
    };
}

}  // namespace qv

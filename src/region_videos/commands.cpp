/*
 * Exposes the region video folder as two commands: one stores a file and answers with its name and
 * path, the other turns a stored name back into a path. Errors from the folder functions pass
 * through unchanged.
 */
#include <string>

#include "base/utf8.h"
#include "region_videos/folder.h"

namespace qv::region_videos {

namespace {

struct SaveArgs {
    std::string src_path;
};

struct PathArgs {
    std::string file;
};

Result<Json> save_command(CommandContext&, const SaveArgs& args) {
    auto saved = TRY(save_region_video(args.src_path));
    Json answer = Json::object();
    answer["file"] = saved.file;
    // The path goes out as text for JSON; "file" is the value to keep and to pass to
    // region_video_path later.
    answer["path"] = path_text_lossy(saved.path);
    return answer;
}

Result<Json> path_command(CommandContext&, const PathArgs& args) {
    return Json(path_text_lossy(TRY(region_video_path(args.file))));
}

}  // namespace

std::vector<CommandDef> region_video_commands() {
    return {
        command<SaveArgs>("save_region_video", CommandKind::Async, save_command,
                          arg("srcPath", &SaveArgs::src_path)),
        command<PathArgs>("region_video_path", CommandKind::Sync, path_command, arg("file", &PathArgs::file)),
    };
}

}  // namespace qv::region_videos

#pragma once
// The embedded web UI: every file is stored as one Brotli stream and unpacked only when requested.
#include <optional>
#include <string>
#include <string_view>

namespace qv::desktop {

struct Asset {
    std::string path;          // the path that was found, e.g. "/live-clip/index.html"
    std::string content_type;  // from the file's extension
    std::string bytes;         // unpacked content
};

// "/" serves "/index.html"; a path ending in "/" serves its "index.html"; the query is not part of `path`.
std::optional<Asset> load_ui_asset(std::string_view path);

std::string content_type_for(std::string_view path);

}  // namespace qv::desktop

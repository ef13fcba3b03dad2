/*
 * Splits stored relative paths into pieces and refuses those that could lead out of their base.
 * confined_join relies on confined_relative_path, which judges the pieces made by path_pieces. All
 * of it works on the text of the path alone; the disk is not read.
 */
#include "library/item_paths.h"

namespace qv::library {

std::vector<std::string_view> path_pieces(std::string_view rel) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // For "a//b" the second slash gives end == start, so nothing is pushed; after the last piece
    // start is size + 1, which ends the loop.
    while (start <= rel.size()) {
        std::size_t end = rel.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = rel.size();
        if (end > start) pieces.push_back(rel.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::optional<std::string> first_path_piece(std::string_view rel) {
    auto pieces = path_pieces(rel);
    if (pieces.empty()) return std::nullopt;
    return std::string(pieces.front());
}

std::optional<std::filesystem::path> confined_relative_path(std::string_view rel) {
    // A leading "/" must go: joining an absolute path with operator/ would discard the base.
    if (rel.empty() || rel.front() == '/' || rel.find('\0') != std::string_view::npos) return std::nullopt;
    auto pieces = path_pieces(rel);
    if (pieces.empty()) return std::nullopt;
    // "." would make the first piece, the job folder, the base itself.
    for (auto piece : pieces)
        if (piece == ".." || piece == ".") return std::nullopt;
    return std::filesystem::path(rel);
}

std::optional<std::filesystem::path> confined_join(const std::filesystem::path& base, std::string_view rel) {
    auto inside = confined_relative_path(rel);
    if (!inside) return std::nullopt;
    return base / *inside;
}

std::filesystem::path item_folder_from_file(std::filesystem::path path, std::string_view rel) {
    std::size_t pieces = path_pieces(rel).size();
    // Zero pieces is handled apart because 0 - 1 would wrap round in size_t.
    for (std::size_t strip = pieces > 0 ? pieces - 1 : 0; strip > 0; --strip) {
        auto parent = path.parent_path();
        if (parent == path) break;
        path = std::move(parent);
    }
    return path;
}

bool is_m3u8_path(const std::filesystem::path& path) {
    const std::string extension = path.filename().extension().string();
    // Five characters exactly, so extension[i] below stays in range.
    if (extension.size() != 5) return false;
    static constexpr std::string_view wanted = ".m3u8";
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        char c = extension[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != wanted[i]) return false;
    }
    return true;
}

}  // namespace qv::library

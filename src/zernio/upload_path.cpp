/*
 * Turns an upload's name into a path under the content folder in two steps. The name is first
 * checked as text, then joined to the folder and checked again with links resolved, since a
 * harmless-looking name can pass through a link. Both refusals give the same message.
 */
#include "zernio/upload_path.h"

#include "settings/paths.h"

namespace qv::zernio {

namespace {

UserError outside_library(const std::string& filename) {
    return error("Arquivo fora da biblioteca: " + filename);
}

// Whether `inner` lies in `outer` once links and dots are resolved (missing tails are fine).
bool lies_within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    std::error_code failure;
    auto base = std::filesystem::weakly_canonical(outer, failure);
    if (failure) return false;
    auto full = std::filesystem::weakly_canonical(inner, failure);
    if (failure) return false;
    // Comparing whole components keeps "/a/lib2/x" out of "/a/lib", which a text prefix would let
    // in. The second condition refuses the folder itself.
    auto [base_end, full_at] = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
    return base_end == base.end() && full_at != full.end();
}

}  // namespace

bool is_confined_relative_name(const std::string& filename) {
    if (filename.empty() || filename.find('\0') != std::string::npos) return false;
    std::filesystem::path name(filename);
    if (name.is_absolute() || name.has_root_name() || name.has_root_directory()) return false;
    for (const auto& part : name)
        if (part == ".." || part == ".") return false;
    return true;
}

Result<std::filesystem::path> resolve_upload_path(CommandContext&, const std::string& filename) {
    if (!is_confined_relative_name(filename)) return outside_library(filename);
    auto content = TRY(settings::resolve_content_dir());
    auto file = content / filename;
    if (!lies_within(file, content)) return outside_library(filename);
    return file;
}

}  // namespace qv::zernio

/*
 * Builds the components' paths from the tools folder and tests which of them are present. The
 * helpers build on one another, and the checks look at the same paths the installers write to, so
 * a folder or file name is changed in one place. The checks drop file system errors and answer
 * only yes or no.
 */
#include "whisper/layout.h"

#include <algorithm>
#include <system_error>

#include "base/utf8.h"

namespace qv::whisper {

namespace fs = std::filesystem;

namespace {

bool exists_following_links(const fs::path& path) {
    // Passing the code selects the overload that does not throw. A missing path and a link to
    // nothing both give false.
    std::error_code failed;
    return fs::exists(fs::status(path, failed));
}

}  // namespace

fs::path whisper_dir(const fs::path& tools) {
    return tools / "whisper";
}

fs::path whisper_models_dir(const fs::path& tools) {
    return whisper_dir(tools) / "models";
}

fs::path whisper_model_path(const fs::path& tools, std::string_view id) {
    return whisper_models_dir(tools) / ("ggml-" + std::string(id) + ".bin");
}

fs::path vad_model_path(const fs::path& tools) {
    return whisper_models_dir(tools) / std::string(kVadModelFile);
}

fs::path whisper_cli_path(const fs::path& tools) {
    // The executable suffix is empty on this platform.
    return whisper_dir(tools) / "whisper-cli";
}

fs::path align_dir(const fs::path& tools) {
    return tools / "align";
}

fs::path align_lang_dir(const fs::path& tools, std::string_view lang) {
    return align_dir(tools) / std::string(lang);
}

fs::path onnxruntime_lib_path(const fs::path& tools) {
    return align_dir(tools) / std::string(kOnnxRuntimeLibFile);
}

bool whisper_binary_installed(const fs::path& tools) {
    std::error_code failed;
    return fs::is_regular_file(fs::status(whisper_cli_path(tools), failed));
}

bool whisper_model_installed(const fs::path& tools, std::string_view id) {
    return exists_following_links(whisper_model_path(tools, id));
}

bool vad_model_installed(const fs::path& tools) {
    return exists_following_links(vad_model_path(tools));
}

bool align_runtime_installed(const fs::path& tools) {
    return exists_following_links(onnxruntime_lib_path(tools));
}

std::vector<std::string> installed_align_langs(const fs::path& tools) {
    std::vector<std::string> langs;
    std::error_code failed;
    // A missing align folder sets `failed` and gives an empty list; an error midway ends the walk
    // with the names found so far.
    for (fs::directory_iterator it(align_dir(tools), failed), end; !failed && it != end;
         it.increment(failed)) {
        const fs::path path = it->path();
        std::error_code ignored;
        // Uses its own code, so one unreadable entry is skipped without ending the loop through
        // `failed`.
        if (!fs::is_directory(fs::status(path, ignored))) continue;
        // A language folder is created before its download, so the folder alone does not prove an
        // install; the model file must be there.
        if (!exists_following_links(path / std::string(kAlignModelFile))) continue;
        std::string name = path.filename().string();
        if (is_valid_utf8(name)) langs.push_back(std::move(name));
    }
    std::stable_sort(langs.begin(), langs.end());
    return langs;
}

bool is_valid_language_code(std::string_view lang) {
    const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    const auto alnum = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    const std::size_t dash = lang.find('-');
    // Without a dash `find` gives npos and the whole text is the base; "pt-BR" splits into "pt"
    // and "BR".
    const std::string_view base = lang.substr(0, dash);
    if (base.size() < 2 || base.size() > 3 || !std::all_of(base.begin(), base.end(), lower)) return false;
    if (dash == std::string_view::npos) return true;
    // Only the first dash splits. "pt-" leaves an empty region and fails on length, while
    // "pt-BR-x" leaves "BR-x" and fails on its dash.
    const std::string_view region = lang.substr(dash + 1);
    return region.size() >= 2 && region.size() <= 8 && std::all_of(region.begin(), region.end(), alnum);
}

std::string invalid_language_text(std::string_view lang) {
    return "Idioma inválido: " + std::string(lang);
}

}  // namespace qv::whisper

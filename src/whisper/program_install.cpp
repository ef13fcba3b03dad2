/*
 * Installs the whisper program from a downloaded archive and fetches the voice detector's model.
 * The archive is unpacked into a scratch folder, the program is searched for there, and it is
 * staged with the libraries beside it before being renamed into the whisper folder. Only then are
 * an older build's files removed, the variant marker written and the scratch files deleted. The
 * detector is tried last, and its failure does not fail the install. Sending the status is left to
 * the caller.
 */
#include "whisper/program_install.h"

#include <set>
#include <system_error>
#include <vector>

#include "base/ascii.h"
#include "base/utf8.h"
#include "records/atomic_file.h"
#include "tools_install/install_steps.h"
#include "tools_install/tool_files.h"
#include "whisper/layout.h"
#include "whisper/sources.h"

namespace qv::whisper {

namespace fs = std::filesystem;

namespace {

constexpr const char* kArchiveName = "whisper_bin.zip";  // the name is kept although it holds a .tar.gz
constexpr const char* kExtractName = "_extract";
constexpr const char* kStagedName = "_staged";
// The starting folder is depth 0, so folders down to depth 32 are read and deeper ones are passed
// over.
constexpr int kMaxSearchDepth = 32;

// Goes into each folder as it is met and stops at the first match. With several matches, the
// winner depends on the order in which the file system lists entries.
std::optional<fs::path> find_ignore_case_below(const fs::path& folder, std::string_view wanted, int depth) {
    if (depth > kMaxSearchDepth) return std::nullopt;
    std::error_code failed;
    for (fs::directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed)) {
        const fs::path path = it->path();
        std::error_code unreadable;
        // Links are not followed, so a link back to a parent folder cannot cause a loop. A link
        // with the wanted name is itself a match.
        const auto status = fs::symlink_status(path, unreadable);
        // An unreadable entry is skipped and the search goes on with the next.
        if (unreadable) continue;
        if (fs::is_directory(status)) {
            if (auto found = find_ignore_case_below(path, wanted, depth + 1)) return found;
            continue;
        }
        const std::string name = path.filename().string();
        if (is_valid_utf8(name) && ascii_lowercase(name) == ascii_lowercase(wanted)) return path;
    }
    return std::nullopt;
}

// Names of the shared libraries in `folder` (not folders, links judged as themselves).
Result<std::vector<std::string>> library_names_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code failed;
    fs::directory_iterator it(folder, failed);
    if (failed) return error("Erro ao ler pasta extraída: " + failed.message());
    for (fs::directory_iterator end; it != end; it.increment(failed)) {
        if (failed) return error("Erro ao ler pasta extraída: " + failed.message());
        const std::string name = it->path().filename().string();
        if (is_valid_utf8(name) && is_shared_library_name(name)) names.push_back(name);
    }
    return names;
}

// A copy of one library entry of the build folder in the staging folder; links keep their target text.
Result<void> stage_library(const fs::path& source, const fs::path& target, const std::string& name) {
    std::error_code failed;
    const auto status = fs::symlink_status(source, failed);
    if (failed) return error("Erro ao ler " + name + ": " + failed.message());
    // The link is recreated, not followed: libx.so pointing at libx.so.1 still resolves once both
    // have moved to the whisper folder, without a second full copy.
    if (fs::is_symlink(status)) {
        const fs::path link_target = fs::read_symlink(source, failed);
        if (failed) return error("Erro ao ler o atalho " + name + ": " + failed.message());
        // Library links name their sibling files; anything else would reach out of the folder.
        const std::string target_text = link_target.string();
        // "libx.so.1" passes; "../libx.so.1" and absolute paths fail on the slash.
        if (target_text.empty() || target_text.find('/') != std::string::npos || target_text == "." ||
            target_text == "..")
            return error("Erro ao criar o atalho " + name + ": o destino " + target_text + " sai da pasta");
        fs::create_symlink(link_target, target, failed);
        if (failed) return error("Erro ao criar o atalho " + name + ": " + failed.message());
        return {};
    }
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, failed);
    if (failed) return error("Erro ao copiar " + name + ": " + failed.message());
    return {};
}

// Removes what an older install left that the new build does not have: a "main" program and libraries.
void remove_stale_program_files(const fs::path& whisper_folder, const std::set<std::string>& installed) {
    std::error_code failed;
    // Paths are gathered first and removed after the walk, so the folder does not change under the
    // iterator.
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(whisper_folder, failed), end; !failed && it != end; it.increment(failed)) {
        const std::string name = it->path().filename().string();
        std::error_code unreadable;
        // Folders are left alone, which keeps the models folder and its downloads.
        if (fs::is_directory(fs::symlink_status(it->path(), unreadable)) || unreadable) continue;
        if (!is_valid_utf8(name) || installed.count(name)) continue;
        // Other files, such as the variant marker, stay.
        if (name == "main" || is_shared_library_name(name)) stale.push_back(it->path());
    }
    // A file that cannot be removed is left without failing the install.
    for (const auto& path : stale) fs::remove(path, failed);
}

}  // namespace

// Only the exact text "vulkan" selects that build; "Vulkan" or an unknown name gives "cpu".
std::string_view whisper_variant(std::string_view requested) {
    return requested == "vulkan" ? "vulkan" : "cpu";
}

// "libx.so" matches by its ending and "libx.so.1" by the ".so." inside it, while "libx.so1" does
// not match.
bool is_shared_library_name(std::string_view name) {
    return name.ends_with(".so") || name.ends_with(".dylib") || name.find(".so.") != std::string_view::npos;
}

std::optional<fs::path> find_file_ignore_case(const fs::path& folder, std::string_view name) {
    return find_ignore_case_below(folder, name, 0);
}

Result<void> extract_whisper_cli(const fs::path& extract_dir, const fs::path& archive,
                                 const fs::path& whisper_folder, std::string_view variant,
                                 const archive::ExtractLimits& limits) {
    TRY(tools_install::fresh_folder(extract_dir));
    TRY(archive::extract_archive(archive, extract_dir, limits));
    // "main" is tried only when no whisper-cli exists anywhere in the tree. Either one is
    // installed under the name "whisper-cli".
    auto program = find_file_ignore_case(extract_dir, "whisper-cli");
    if (!program) program = find_file_ignore_case(extract_dir, "main");
    if (!program) return error("Executável do whisper não encontrado no zip");
    // Libraries are taken from the program's own folder only; those elsewhere in the archive are
    // not installed.
    const fs::path build_folder = program->parent_path();
    if (build_folder.empty()) return error("Pasta do executável inválida");

    // Everything is staged first; only renames within the folder touch the installed program.
    const fs::path staged = whisper_folder / kStagedName;
    tools_install::TemporaryFiles staging{staged};
    TRY(tools_install::fresh_folder(staged));
    std::error_code failed;
    fs::copy_file(*program, staged / "whisper-cli", failed);
    if (failed) return error("Erro ao copiar executável: " + failed.message());
    TRY(tools_install::make_executable(staged / "whisper-cli"));
    const auto libraries = TRY(library_names_in(build_folder));
    for (const auto& name : libraries) TRY(stage_library(build_folder / name, staged / name, name));

    // Names the new build owns, which the later removal of stale files must spare.
    std::set<std::string> installed(libraries.begin(), libraries.end());
    installed.insert("whisper-cli");
    // Libraries go first and the program last, so a new whisper-cli appears only once every
    // library staged with it is in place.
    for (const auto& name : libraries) {
        fs::rename(staged / name, whisper_folder / name, failed);
        if (failed) return error("Erro ao copiar " + name + ": " + failed.message());
    }
    fs::rename(staged / "whisper-cli", whisper_folder / "whisper-cli", failed);
    if (failed) return error("Erro ao copiar executável: " + failed.message());
    // Must follow the renames: if one of them fails, the function has returned and the older
    // build's libraries are still there.
    remove_stale_program_files(whisper_folder, installed);

    // Without the marker the status shows no variant; the program itself is installed.
    (void)records::write_file_atomic(whisper_folder / std::string(kVariantFile), std::string(variant));
    // Reached only once the program is installed, so leftovers are not reported as a failure.
    fs::remove(archive, failed);
    fs::remove_all(extract_dir, failed);
    return {};
}

Result<void> install_whisper_build(const WhisperSetup& setup, std::string_view requested) {
    // Reduced to a known name first, so that the asset chosen below and the marker written later
    // agree.
    const std::string variant(whisper_variant(requested));
    const fs::path tools = TRY(setup.tools_dir());
    const fs::path folder = whisper_dir(tools);
    std::error_code failed;
    fs::create_directories(folder, failed);
    if (failed) return error("Erro ao criar diretório do whisper: " + failed.message());
    const fs::path archive = folder / kArchiveName;
    const fs::path extract_dir = folder / kExtractName;
    const auto platform = TRY(setup.platform());
    const auto& asset = variant == "vulkan" ? platform.whisper_vulkan : platform.whisper_cpu;

    TRY(download_to_file(setup, "binary", "o componente de transcrição", asset, archive));
    emit_install_phase(setup, "binary", "extract");
    TRY(tools_install::run_install_task("Erro na task de extração: ", [&] {
        return extract_whisper_cli(extract_dir, archive, folder, variant, setup.limits);
    }));
    // The program works without the detector; a transcription that needs it fetches it again.
    (void)ensure_vad_model(setup);
    emit_install_phase(setup, "binary", "done");
    return {};
}

// A folder that already exists is no error, so callers need not look first.
Result<fs::path> ensure_whisper_models_dir(const fs::path& tools) {
    const fs::path folder = whisper_models_dir(tools);
    std::error_code failed;
    fs::create_directories(folder, failed);
    if (failed) return error("Erro ao criar diretório de modelos: " + failed.message());
    return folder;
}

Result<fs::path> ensure_vad_model(const WhisperSetup& setup) {
    const fs::path tools = TRY(setup.tools_dir());
    const fs::path model = vad_model_path(tools);
    // A detector already there is returned without a download or an event, unlike the whisper
    // models, which are fetched again on every install.
    if (vad_model_installed(tools)) return model;
    TRY(ensure_whisper_models_dir(tools));
    // Only the part after the last dot is replaced: "ggml-silero-v5.1.2.bin" becomes
    // "ggml-silero-v5.1.2.part". The check above looks for the final name, so a half-finished file
    // does not count as installed.
    fs::path partial = model;
    partial.replace_extension("part");
    TRY(download_to_file(setup, "vad", "o detector de voz", vad_model_asset(), partial));
    std::error_code failed;
    fs::rename(partial, model, failed);
    if (failed) return error("Erro ao finalizar modelo VAD: " + failed.message());
    emit_install_phase(setup, "vad", "done");
    return model;
}

}  // namespace qv::whisper

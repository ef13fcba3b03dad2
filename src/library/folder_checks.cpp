/*
 * Refuses directories that media must not go into, and creates and write-tests the ones that pass.
 * Paths are first brought to one form by normalize_path and then compared by whole components, so
 * "/a/bc" does not count as lying under "/a/b". prepare_folder_dir runs the full sequence of
 * judging, creating, judging again and testing; its steps can also be called alone. Nothing is
 * kept between calls: the environment, the user's folder configuration and the data root are asked
 * again, so a verdict holds for that moment only.
 */
#include "library/folder_checks.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "records/store_file.h"
#include "settings/paths.h"
#include "tools/dependencies.h"

namespace qv::library {

namespace {

namespace fs = std::filesystem;

const char* const kInternalFolderText = "Essa é a pasta interna do programa. Escolha outro local.";
const char* const kWriteTestName = ".quorvanto-write-test";

// Touches only A to Z, so the bytes of accented UTF-8 characters pass through unchanged and the
// length stays the same.
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The named components, without the root and without empty pieces.
std::vector<std::string> named_components(const fs::path& path) {
    std::vector<std::string> names;
    for (const auto& piece : path.relative_path()) {
        std::string name = piece.string();
        // A trailing slash yields an empty last piece; dropping it gives "/a/b/" and "/a/b" the
        // same two names.
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

// Component-wise: `inner` is `outer` itself or lies below it.
bool inside_or_equal(const fs::path& inner, const fs::path& outer) {
    // An absolute and a relative path never match, even when their names are equal.
    if (inner.root_directory() != outer.root_directory()) return false;
    auto in = named_components(inner);
    auto out = named_components(outer);
    // This also keeps in[i] within range below. With inner "/home/ana/x" and outer "/home/ana" the
    // sizes are 3 and 2 and the first two names agree, so the answer is true. An outer of "/" has
    // no names and contains all absolute paths.
    if (out.size() > in.size()) return false;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (in[i] != out[i]) return false;
    return true;
}

// Compares names only and resolves no links, so callers pass paths that are already normalized or
// canonicalized.
bool same_components(const fs::path& a, const fs::path& b) {
    return a.root_directory() == b.root_directory() && named_components(a) == named_components(b);
}

// HOME counts only when it is absolute; otherwise the account's passwd entry is asked under the
// same condition. With neither, the result is none and the callers skip their rules about the home
// folder.
std::optional<fs::path> home_folder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return fs::path(home);
    if (const passwd* entry = ::getpwuid(::getuid());
        entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/')
        return fs::path(entry->pw_dir);
    return std::nullopt;
}

// The value of `XDG_<NAME>_DIR=` in "user-dirs.dirs": "$HOME/…" or an absolute path, quoted.
std::optional<fs::path> user_dir_from_config(const std::string& config_text, std::string_view name,
                                             const fs::path& home) {
    const std::string key = "XDG_" + std::string(name) + "_DIR=";
    std::size_t start = 0;
    std::optional<fs::path> found;
    // The scan goes on to the end of the text, so the last usable assignment wins, as it would if
    // a shell read the file.
    while (start < config_text.size()) {
        std::size_t end = config_text.find('\n', start);
        // The last line may lack its newline.
        if (end == std::string::npos) end = config_text.size();
        std::string_view line(config_text.data() + start, end - start);
        start = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (!line.starts_with(key)) continue;
        line.remove_prefix(key.size());
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        // The size test keeps a lone quote from being taken as both the opening and the closing
        // one.
        if (line.size() >= 2 && line.front() == '"' && line.back() == '"')
            line = line.substr(1, line.size() - 2);
        if (line == "$HOME") {
            found = home;
        } else if (line.starts_with("$HOME/")) {
            // Six characters are "$HOME/": with home "/home/ana", "$HOME/Vídeos" becomes
            // "/home/ana/Vídeos". A value of another form, such as a relative path, leaves an
            // earlier find in place.
            found = home / std::string(line.substr(6));
        } else if (line.starts_with("/")) {
            found = fs::path(std::string(line));
        }
    }
    return found;
}

std::vector<fs::path> standard_user_folders(const fs::path& home) {
    fs::path config_dir;
    // A relative XDG_CONFIG_HOME is ignored in favour of ".config" in the home folder.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
        config_dir = config;
    else
        config_dir = home / ".config";
    auto file = records::read_whole_file(config_dir / "user-dirs.dirs");
    // Without a readable file no standard folders are known, and the caller's rule about them
    // refuses nothing.
    if (file.failure != 0) return {};
    const std::string& text = file.text;
    std::vector<fs::path> folders;
    for (const char* name : {"VIDEOS", "DOCUMENTS", "DESKTOP", "DOWNLOAD", "PICTURES", "MUSIC"})
        if (auto folder = user_dir_from_config(text, name, home)) folders.push_back(*folder);
    return folders;
}

Result<void> refuse_disk_root(const char* sentence) {
    return error(std::string(sentence) + " Escolha ou crie uma subpasta dentro dele.");
}

// Rows 7 to 9: the root, disk roots and system folders, judged on the named components.
Result<void> validate_components(const fs::path& normalized) {
    const auto names = named_components(normalized);
    if (names.empty()) return refuse_disk_root("Não é possível usar a raiz do sistema.");
    const std::size_t n = names.size();
    const std::string& first = names.front();
    // The counts are the depth at which a folder lies below a mount point. "/mnt/disk" has 2 names
    // and is refused, "/mnt/disk/videos" has 3 and passes; "/run/media/ana/usb" has 4 and is
    // refused, one level deeper passes. For "home" and "Users" only the folder itself is refused
    // here.
    const bool disk_root = (first == "mnt" && n < 3) ||
                           (first == "run" && n >= 2 && names[1] == "media" && n < 5) ||
                           (first == "home" && n == 1) || (first == "media" && n < 4) ||
                           (first == "Users" && n == 1) || (first == "Volumes" && n < 3);
    if (disk_root) return refuse_disk_root("Não é possível usar a raiz de um disco.");
    // Only the first name is compared, so "/opt/videos" is refused while "/home/ana/opt" is not.
    static constexpr std::array<std::string_view, 21> kSystemFolders = {
        "System", "Library", "Applications", "private", "usr",  "bin",  "sbin",
        "etc",    "var",     "opt",          "boot",    "dev",  "proc", "sys",
        "lib",    "lib64",   "lib32",        "srv",     "root", "snap", "cores"};
    for (auto system : kSystemFolders)
        if (first == system)
            return error("Pasta protegida pelo sistema. Escolha outro local (não use /" + first + ").");
    return {};
}

}  // namespace

fs::path normalize_path(const fs::path& path) {
    std::error_code failure;
    // canonical fails for a path that does not exist yet; the text as written is then cleaned by
    // the loop below.
    fs::path base = fs::canonical(path, failure);
    if (failure) base = path;
    fs::path rebuilt = base.root_path();
    std::vector<fs::path> kept;
    for (const auto& piece : base.relative_path()) {
        if (piece.empty() || piece == ".") continue;
        if (piece == "..") {
            // At the root there is nothing left to take away, so "/a/../../b" becomes "/b".
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(piece);
    }
    for (const auto& piece : kept) rebuilt /= piece;
    return rebuilt;
}

bool opens_program_stores(const fs::path& directory) {
    auto root = settings::resolve_data_root();
    if (!root) return false;
    const fs::path path = normalize_path(directory);
    const fs::path data_root = normalize_path(*root);
    // Covers the data root itself and the folders above it, since the data root lies inside all of
    // them.
    if (inside_or_equal(data_root, path)) return true;
    // Inside the data root only these subfolders count: "logs/old" below it gives true, "assets"
    // gives false.
    for (const char* secret : {"auth", "logs", "tools"})
        if (inside_or_equal(path, data_root / secret)) return true;
    return false;
}

namespace {

// A hidden folder of the home (".ssh", ".config", ".local/…") holds keys and settings: a library folder
// there would hand its files to the web view. The data root, though hidden too, has rules of its own.
bool inside_hidden_home_folder(const fs::path& normalized, const fs::path& home) {
    const fs::path normalized_home = normalize_path(home);
    if (!inside_or_equal(normalized, normalized_home)) return false;
    const auto names = named_components(normalized);
    const std::size_t below = named_components(normalized_home).size();
    // names[below] is the first name under the home folder: for "/home/ana/.ssh/x", below is 2 and
    // names[2] is ".ssh". The size test excludes the home folder itself and keeps the index in
    // range. A dot folder deeper down, as in "/home/ana/videos/.old", does not count.
    if (names.size() <= below || !names[below].starts_with(".")) return false;
    auto root = settings::resolve_data_root();
    return !(root && inside_or_equal(normalized, normalize_path(*root)));
}

}  // namespace

// The order decides which sentence the user reads: checks on the bare text come first, then the
// home folder, the program's own folders, the system places and last the hidden folders. The first
// match returns.
Result<void> validate_custom_folder_path(std::string_view path_text) {
    // NUL would cut the path short where the disk sees it; no control character belongs in one.
    for (char c : path_text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return error("O caminho contém caracteres inválidos. Escolha outro local.");
    // The lowered copy serves the drive checks only; the path itself is built from the text as
    // given, because names here are case-sensitive.
    std::string lower = lower_ascii(path_text);
    std::string trimmed = lower;
    while (!trimmed.empty() && (trimmed.back() == '/' || trimmed.back() == '\\')) trimmed.pop_back();
    // "C:\" has become "c:" by now. These drive checks run before the absolute-path check, so such
    // a path gets the sentence that fits it.
    if (trimmed.size() == 2 && trimmed[1] == ':')
        return error("Não é possível usar a raiz de um drive. Crie uma subpasta primeiro.");
    for (const char* prefix : {"c:\\windows", "c:\\program files", "c:\\program files (x86)",
                               "c:\\programdata", "c:\\$recycle.bin", "c:\\system volume information"}) {
        if (lower.starts_with(prefix))
            return error(std::string("Pasta protegida pelo sistema. Escolha outro local (não use ") + prefix +
                         ").");
    }

    // Relative paths would land wherever the program happened to be started.
    if (!fs::path(std::string(path_text)).is_absolute())
        return error("Use o caminho completo da pasta, começando por \"/\". Escolha outro local.");
    const fs::path normalized = normalize_path(fs::path(std::string(path_text)));
    if (auto home = home_folder()) {
        const fs::path normalized_home = normalize_path(*home);
        // Refuses the home folder and the folders above it, such as "/home". The root has no names
        // and is left to validate_components, which has its own sentence for it.
        if (!named_components(normalized).empty() && inside_or_equal(normalized_home, normalized))
            return error(
                "Não é possível usar a pasta pessoal inteira. Escolha ou crie uma subpasta dentro dela.");
        // Only the standard folder itself is refused; a subfolder of it passes this rule.
        for (const auto& standard : standard_user_folders(*home))
            if (same_components(normalized, normalize_path(standard)))
                return error(
                    "Não é possível usar uma pasta pessoal padrão inteira (como Filmes, Documentos ou "
                    "Downloads). Escolha ou crie uma subpasta dentro dela.");
    }
    if (auto root = settings::resolve_data_root(); root && same_components(normalize_path(*root), normalized))
        return error(kInternalFolderText);
    if (auto tools = tools::tools_dir(); tools && inside_or_equal(normalized, normalize_path(*tools)))
        return error(kInternalFolderText);
    TRY(validate_components(normalized));
    // Serving such a folder to the web view would serve the program's secrets or everything beside them.
    if (opens_program_stores(normalized)) {
        // opens_program_stores answers only yes or no, so the data root is compared again to
        // choose the sentence. The data root itself was refused earlier, so a match here means a
        // folder above it.
        auto root = settings::resolve_data_root();
        if (root && inside_or_equal(normalize_path(*root), normalized))
            return error("Essa pasta contém a pasta interna do programa. Escolha outro local.");
        return error(kInternalFolderText);
    }
    if (auto home = home_folder(); home && inside_hidden_home_folder(normalized, *home))
        return error(
            "Não é possível usar uma pasta oculta da pasta pessoal (como .ssh ou .config). Escolha outro "
            "local.");
    return {};
}

Result<void> ensure_custom_folder_dir(std::string_view path_text) {
    const fs::path path{std::string(path_text)};
    struct stat info;
    // stat follows links, so a link to a directory counts as an existing directory. If stat fails
    // for whatever reason, creation is tried and supplies the cause.
    if (::stat(path.c_str(), &info) != 0) {
        std::error_code failure;
        fs::create_directories(path, failure);
        if (failure) return error("Não foi possível criar a pasta: " + failure.message());
        return {};
    }
    if (!S_ISDIR(info.st_mode)) return error("O caminho existe mas não é uma pasta.");
    return {};
}

// Really writes a file, because permission bits alone do not reveal a read-only or full file
// system. After a failed step the test file is removed before returning.
Result<void> check_folder_writable(const fs::path& directory) {
    const fs::path test_file = directory / kWriteTestName;
    // Reads errno at the moment of the call, so it has to run before close or unlink, which may
    // overwrite it.
    auto cause = [] { return std::error_code(errno, std::generic_category()).message(); };
    // O_TRUNC lets a test file left by an interrupted run be reused.
    int out = ::open(test_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) return error("Sem permissão de escrita nesse local: " + cause());
    static constexpr char kContent[] = "quorvanto";
    // A partial write counts as a failure; the 1 taken off leaves out the terminating NUL.
    const bool written =
        ::write(out, kContent, sizeof kContent - 1) == static_cast<ssize_t>(sizeof kContent - 1);
    const std::string write_cause = written ? std::string() : cause();
    ::close(out);
    if (!written) {
        ::unlink(test_file.c_str());
        return error("Sem permissão de escrita nesse local: " + write_cause);
    }
    int in = ::open(test_file.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[16];
    if (in < 0 || ::read(in, buffer, sizeof buffer) < 0) {
        const std::string read_cause = cause();
        if (in >= 0) ::close(in);
        ::unlink(test_file.c_str());
        return error("Não consegui ler de volta o arquivo de teste: " + read_cause);
    }
    ::close(in);
    // A directory where files can be made but not removed is refused as well.
    if (::unlink(test_file.c_str()) != 0) return error("Não consegui remover o arquivo de teste: " + cause());
    return {};
}

Result<void> prepare_folder_dir(std::string_view path_text) {
    TRY(validate_custom_folder_path(path_text));
    // Reached only when the first check passed, so a path refused there creates nothing on the
    // disk.
    TRY(ensure_custom_folder_dir(path_text));
    // Judged again now that it exists: a path through a link that did not exist before is only
    // resolved here.
    TRY(validate_custom_folder_path(path_text));
    return check_folder_writable(fs::path(std::string(path_text)));
}

fs::path strip_verbatim_prefix(const fs::path& path) {
    const std::string text = path.string();
    // The size test keeps text[4] and text[5] in range. "\\?\C:\v" becomes "C:\v", while
    // "\\?\UNC\s" stays whole because its sixth character is no colon.
    if (text.size() >= 6 && text.compare(0, 4, "\\\\?\\") == 0) {
        char letter = text[4];
        bool ascii_letter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
        if (ascii_letter && text[5] == ':') return fs::path(text.substr(4));
    }
    return path;
}

// None, unlike false, tells the caller that there was no first folder to compare.
std::optional<bool> same_folder_path(const std::optional<fs::path>& first, const fs::path& second) {
    if (!first) return std::nullopt;
    auto settle = [](const fs::path& path) {
        std::error_code failure;
        fs::path canonical = fs::canonical(path, failure);
        return strip_verbatim_prefix(failure ? path : canonical);
    };
    return same_components(settle(*first), settle(second));
}

}  // namespace qv::library

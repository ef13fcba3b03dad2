/*
 * Turns start at login on and off by writing or removing one desktop entry. The three public
 * operations find it through autostart_entry_path, so they agree on the file while the environment
 * stays the same. Enabling writes a temporary file first and renames it over the entry.
 */
#include "desktop/autostart.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "base/product.h"

namespace qv::desktop {

namespace fs = std::filesystem;

namespace {

std::string running_program() {
    std::error_code failed;
    // The link names the executable that is really running, whatever argv[0] says; if it cannot be
    // read the result is an empty string.
    fs::path self = fs::read_symlink("/proc/self/exe", failed);
    return failed ? std::string() : self.string();
}

// Desktop entries split Exec on blanks: a path with blanks or quotes must be quoted.
std::string exec_word(const std::string& program) {
    if (program.find_first_of(" \t\"'\\$`") == std::string::npos) return program;
    std::string quoted = "\"";
    for (char c : program) {
        // Inside the quotes these four characters keep a special meaning, so each gets a
        // backslash: /opt/my $app becomes "/opt/my \$app".
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

fs::path autostart_entry_path() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty XDG_CONFIG_HOME is ignored; without HOME either, the folder becomes
    // /.config.
    fs::path base = config && *config && fs::path(config).is_absolute()
                        ? fs::path(config)
                        : fs::path(std::getenv("HOME") ? std::getenv("HOME") : "/") / ".config";
    return base / "autostart" / (std::string(product::kName) + ".desktop");
}

std::string autostart_entry_text(const std::string& program) {
    std::string name = product::kName;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=" +
           name +
           "\n"
           "Comment=" +
           name +
           "startup script\n"
           "Exec=" +
           exec_word(program) +
           " \n"
           "StartupNotify=false\n"
           "Terminal=false\n";
}

Result<void> enable_autostart() {
    fs::path entry = autostart_entry_path();
    std::error_code failed;
    fs::create_directories(entry.parent_path(), failed);
    if (failed) return error("Não foi possível ativar a inicialização automática: " + failed.message());
    fs::path temporary = entry;
    temporary += ".tmp";
    {
        // The inner scope closes the stream before the rename, so the buffered text is out of the
        // stream by then.
        std::ofstream out(temporary, std::ios::trunc);
        out << autostart_entry_text(running_program());
        if (!out) return error("Não foi possível ativar a inicialização automática: erro de escrita");
    }
    fs::rename(temporary, entry, failed);
    if (failed) {
        fs::remove(temporary, failed);
        return error("Não foi possível ativar a inicialização automática: " + failed.message());
    }
    return {};
}

Result<void> disable_autostart() {
    std::error_code failed;
    // Removing an entry that does not exist sets no error, so disabling twice succeeds.
    fs::remove(autostart_entry_path(), failed);
    if (failed) return error("Não foi possível desativar a inicialização automática: " + failed.message());
    return {};
}

bool autostart_enabled() {
    std::error_code failed;
    // A lookup that fails counts as not enabled.
    return fs::exists(autostart_entry_path(), failed);
}

}  // namespace qv::desktop

/*
 * Passes addresses and paths to the desktop through GLib and D-Bus. Web-style addresses must pass
 * the scheme check before the default handler is launched. Paths go to the file manager's bus
 * interface first where an item is to be selected or a folder shown, and each failed step falls
 * through to a more general one. The bus calls block the calling thread, with a limit of 5000 ms
 * each.
 */
#include "opener/opener.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace qv::opener {

namespace fs = std::filesystem;

namespace {

// The default application for the address; the error is GLib's text.
Result<void> launch_default(const std::string& uri) {
    GError* failure = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &failure)) return {};
    // Copies the message while `failure` still owns it; g_clear_error frees it on the next line.
    std::string text = failure ? failure->message : "erro desconhecido";
    g_clear_error(&failure);
    return error(text);
}

// Adds the user-facing prefix to GLib's text. show_in_file_manager calls launch_default directly
// because it answers with the bare text.
Result<void> launch(const std::string& uri) {
    if (auto launched = launch_default(uri); !launched)
        return error("Não foi possível abrir: " + launched.error_text());
    return {};
}

// GLib accepts only absolute paths here; a relative one gives an empty text, which
// file_manager_call checks for.
std::string file_uri(const fs::path& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text = uri ? uri : "";
    g_free(uri);
    return text;
}

// `method` is "ShowItems" (select the path in its folder) or "ShowFolders" (open the folder itself).
bool file_manager_call(GDBusConnection* bus, const char* method, const fs::path& path) {
    std::string uri = file_uri(path);
    if (uri.empty()) return false;
    // The "^as" format reads a null-terminated array, so the closing nullptr is required.
    const gchar* uris[] = {uri.c_str(), nullptr};
    GError* failure = nullptr;
    GVariant* answer = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        method, g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &failure);
    g_clear_error(&failure);
    // No answer covers a missing service, an error reply and a timeout alike; the caller then
    // tries its next way.
    if (!answer) return false;
    g_variant_unref(answer);
    return true;
}

bool portal_open_directory(GDBusConnection* bus, const fs::path& path) {
    // O_PATH yields a handle that names the file without needing read permission on it.
    int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return false;
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    GError* failure = nullptr;
    // The 0 among the arguments is the index of the descriptor in `fds`, not a descriptor number.
    GVariant* answer = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.OpenURI", "OpenDirectory", g_variant_new("(sha{sv})", "", 0, &options),
        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, fds, nullptr, nullptr, &failure);
    g_object_unref(fds);
    g_clear_error(&failure);
    if (!answer) return false;
    g_variant_unref(answer);
    return true;
}

}  // namespace

bool is_openable_url(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

Result<void> open_url(const std::string& url) {
    if (!is_openable_url(url)) return error("Endereço não permitido: " + url);
    return launch(url);
}

Result<void> open_folder(const fs::path& folder) {
    // The error_code overload does not throw on a file system error; a folder that cannot be
    // examined is reported as not found.
    std::error_code failed;
    if (!fs::is_directory(folder, failed)) return error("Pasta não encontrada: " + folder.string());
    return launch(file_uri(folder));
}

Result<void> reveal_path(const fs::path& path) {
    std::error_code failed;
    if (!fs::exists(path, failed)) return error("Arquivo não encontrado: " + path.string());
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        // The portal is asked only when ShowItems failed, because || stops at the first success.
        bool shown = file_manager_call(bus, "ShowItems", path) || portal_open_directory(bus, path);
        g_object_unref(bus);
        if (shown) return {};
    }
    // For /a/b.txt this opens /a; a directory is opened itself.
    return open_folder(fs::is_directory(path, failed) ? path : path.parent_path());
}

Result<void> show_in_file_manager(const fs::path& path) {
    std::error_code failed;
    // A path that does not exist counts as a file here, so the fallback below opens its parent
    // folder.
    const bool folder = fs::is_directory(path, failed);
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        bool shown = file_manager_call(bus, folder ? "ShowFolders" : "ShowItems", path);
        g_object_unref(bus);
        if (shown) return {};
    }
    return launch_default(file_uri(folder ? path : path.parent_path()));
}

}  // namespace qv::opener

/*
 * Shows GTK message, confirmation and file dialogs without blocking: each call returns once the
 * dialog is shown, and the outcome of a question or file choice arrives later through the caller's
 * callback. Both file pickers go through one routine, which turns the JSON options into chooser
 * settings and the user's choice back into JSON. The callback lives on the heap between showing
 * the dialog and its response, and the response handler frees it. As with other GTK code, calls
 * belong on the main thread.
 */
#include "desktop/dialogs.h"

#include <filesystem>
#include <memory>

namespace qv::desktop {

namespace {

// A missing key and a value of another type both give an empty string, so callers test only for
// empty.
std::string text_of(const Json& options, const char* key) {
    auto it = options.find(key);
    return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flag_of(const Json& options, const char* key) {
    auto it = options.find(key);
    return it != options.end() && it->is_boolean() && it->get<bool>();
}

// Entries of the wrong type are skipped one by one, so a bad filter doesn't drop the rest. An
// extension comes without its dot: "png" becomes the pattern "*.png".
void add_filters(GtkFileChooser* chooser, const Json& options) {
    auto filters = options.find("filters");
    if (filters == options.end() || !filters->is_array()) return;
    for (const auto& filter : *filters) {
        if (!filter.is_object()) continue;
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, text_of(filter, "name").c_str());
        auto extensions = filter.find("extensions");
        if (extensions != filter.end() && extensions->is_array())
            for (const auto& extension : *extensions)
                if (extension.is_string())
                    gtk_file_filter_add_pattern(gtk_filter, ("*." + extension.get<std::string>()).c_str());
        // The chooser takes over the new filter's floating reference, so there is no unref here.
        gtk_file_chooser_add_filter(chooser, gtk_filter);
    }
}

// The shape follows the mode, not the count: one file picked in multiple mode is still an array,
// while single mode gives a plain string, or null when there is no local path.
Json chosen_paths(GtkFileChooser* chooser, bool multiple) {
    if (!multiple) {
        gchar* name = gtk_file_chooser_get_filename(chooser);
        Json path = name ? Json(name) : Json(nullptr);
        g_free(name);
        return path;
    }
    Json paths = Json::array();
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* item = names; item; item = item->next) paths.push_back(static_cast<char*>(item->data));
    // The JSON array holds its own copies by now, so both the list and its strings can go.
    g_slist_free_full(names, g_free);
    return paths;
}

void run_chooser(GtkWindow* parent, GtkFileChooserAction action, const Json& options,
                 std::function<void(Json)> answer) {
    std::string title = text_of(options, "title");
    GtkFileChooserNative* native = gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(),
                                                               parent, action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    // Only opening files honours "multiple"; a folder choice or a save answers with a single path.
    bool multiple = flag_of(options, "multiple") && action == GTK_FILE_CHOOSER_ACTION_OPEN;
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    std::string default_path = text_of(options, "defaultPath");
    if (!default_path.empty()) {
        std::filesystem::path path(default_path);
        std::error_code failed;
        // The error_code overload doesn't throw: a path that is missing or can't be read counts as
        // not a directory. When saving, "/home/u/clip.mp4" then opens /home/u with clip.mp4 filled
        // in, and a bare "clip.mp4" sets only the name.
        if (std::filesystem::is_directory(path, failed)) {
            gtk_file_chooser_set_current_folder(chooser, path.c_str());
        } else {
            if (path.has_parent_path())
                gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
            if (action == GTK_FILE_CHOOSER_ACTION_SAVE)
                gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
        }
    }
    add_filters(chooser, options);
    struct Pending {
        std::function<void(Json)> answer;
        bool multiple;
    };
    auto* pending = new Pending{std::move(answer), multiple};
    // The handler captures nothing, so it can be a plain C callback; its state travels through the
    // data pointer. Any response but accept answers null.
    g_signal_connect(native, "response",
                     G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                         auto* p = static_cast<Pending*>(data);
                         Json result = response == GTK_RESPONSE_ACCEPT
                                           ? chosen_paths(GTK_FILE_CHOOSER(dialog), p->multiple)
                                           : Json(nullptr);
                         p->answer(result);
                         delete p;
                         // Drops the reference from gtk_file_chooser_native_new, which no parent
                         // or container holds for us. It must come after the paths are read.
                         g_object_unref(dialog);
                     }),
                     pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace

void show_message_dialog(GtkWindow* parent, const std::string& text) {
    // The text goes in as an argument to "%s", so a percent sign in it is shown as it stands.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                               GTK_BUTTONS_OK, "%s", text.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

// Only OK answers true; Cancel, Escape and closing the dialog answer false.
void ask_confirmation(GtkWindow* parent, const std::string& text, std::function<void(bool)> answer) {
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_DESTROY_WITH_PARENT | GTK_DIALOG_MODAL),
                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, "%s", text.c_str());
    auto* pending = new std::function<void(bool)>(std::move(answer));
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                         auto* a = static_cast<std::function<void(bool)>*>(data);
                         (*a)(response == GTK_RESPONSE_OK);
                         delete a;
                         gtk_widget_destroy(GTK_WIDGET(d));
                     }),
                     pending);
    gtk_widget_show(dialog);
}

// A true "directory" option switches to choosing a folder.
void pick_file_to_open(GtkWindow* parent, const Json& options, std::function<void(Json)> answer) {
    run_chooser(
        parent,
        flag_of(options, "directory") ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
        options, std::move(answer));
}

void pick_file_to_save(GtkWindow* parent, const Json& options, std::function<void(Json)> answer) {
    run_chooser(parent, GTK_FILE_CHOOSER_ACTION_SAVE, options, std::move(answer));
}

}  // namespace qv::desktop

/*
 * Turns GTK's drag signals on a web view into the page's file-drag and file-drop events. The
 * addresses arrive in on_data and wait in FileDragState as local paths until on_drop takes them,
 * while on_motion and on_leave report only changes of the hover state. One heap-allocated Watch
 * per view joins that state to the sink and is passed to each handler as its data.
 */
#include "desktop/file_drop.h"

#include <memory>
#include <utility>

namespace qv::desktop {

std::vector<std::string> local_paths_of_uris(const std::vector<std::string>& uris) {
    std::vector<std::string> paths;
    for (const auto& uri : uris) {
        if (uri.rfind("file://", 0) != 0) continue;
        GError* error = nullptr;
        gchar* host = nullptr;
        gchar* path = g_filename_from_uri(uri.c_str(), &host, &error);
        // A file of another machine has no local path.
        bool local = host == nullptr || *host == '\0' || g_strcmp0(host, "localhost") == 0;
        if (path && local) paths.emplace_back(path);
        g_free(path);
        g_free(host);
        if (error) g_error_free(error);
    }
    return paths;
}

void FileDragState::set_uris(const std::vector<std::string>& uris) {
    paths_ = local_paths_of_uris(uris);
}

bool FileDragState::hover() {
    if (over_) return false;
    over_ = true;
    return true;
}

bool FileDragState::leave() {
    // Leaves paths_ alone: GTK signals the leave just before the drop, and clearing them here
    // would leave drop() nothing to announce.
    if (!over_) return false;
    over_ = false;
    return true;
}

std::vector<std::string> FileDragState::drop() {
    over_ = false;
    return std::exchange(paths_, {});
}

namespace {

struct Watch {
    FileDragState state;
    PageEventSink sink;
};

void tell_over(Watch& watch, bool over) {
    watch.sink("window://file-drag", Json{{"over", over}});
}

gboolean on_motion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer data) {
    auto& watch = *static_cast<Watch*>(data);
    // Motion signals repeat as the pointer moves; hover() is true for the first one only, so the
    // page is told once per entry.
    if (watch.state.hover()) tell_over(watch, true);
    return FALSE;  // the web view answers the drag itself
}

void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
    auto& watch = *static_cast<Watch*>(data);
    if (watch.state.leave()) tell_over(watch, false);
}

void on_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* selection, guint, guint,
             gpointer data) {
    gchar** uris = gtk_selection_data_get_uris(selection);
    if (!uris) return;
    std::vector<std::string> list;
    for (gchar** uri = uris; *uri; ++uri) list.emplace_back(*uri);
    g_strfreev(uris);
    static_cast<Watch*>(data)->state.set_uris(list);
}

gboolean on_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer data) {
    auto& watch = *static_cast<Watch*>(data);
    auto paths = watch.state.drop();
    if (!paths.empty()) watch.sink("window://file-drop", Json{{"paths", paths}});
    return FALSE;
}

}  // namespace

// Call it once per view: a second call would replace the data under the same key and delete the
// first Watch while its handlers stay connected.
void watch_file_drops(GtkWidget* view, PageEventSink sink) {
    auto* watch = new Watch{FileDragState{}, std::move(sink)};
    // The watch lives as long as the view.
    g_object_set_data_full(G_OBJECT(view), "qv-file-drops", watch,
                           [](gpointer data) { delete static_cast<Watch*>(data); });
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), watch);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), watch);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), watch);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), watch);
}

}  // namespace qv::desktop

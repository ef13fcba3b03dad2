#pragma once
// Files dragged from the desktop onto a window: the page hears "window://file-drag" {over} while they
// hover and "window://file-drop" {paths} with their local paths when they are dropped. The web view
// keeps its own drag handling; the page decides what a drop means.
#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "shell/command.h"

namespace qv::desktop {

// Local paths of the file addresses of a drag ("file://" URIs); other addresses are left out.
std::vector<std::string> local_paths_of_uris(const std::vector<std::string>& uris);

// What a drag over one window has told us so far, and what the page should hear of it.
class FileDragState {
  public:
    // The drag's file addresses arrived (during the hover, before the drop).
    void set_uris(const std::vector<std::string>& uris);
    // Entering or moving over the window: true when the page must hear that files hover it.
    bool hover();
    // Leaving the window (also just before a drop): true when the page must hear that they went.
    bool leave();
    // The drop: the paths to announce (empty for a drag without local files); forgets the drag.
    std::vector<std::string> drop();

  private:
    std::vector<std::string> paths_;
    bool over_ = false;
};

using PageEventSink = std::function<void(const std::string& event, Json payload)>;

// Follows the drags over one web view and hands the page's events to `sink` (main thread).
void watch_file_drops(GtkWidget* view, PageEventSink sink);

}  // namespace qv::desktop

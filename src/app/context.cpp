#include "app/context.h"

#include "base/product.h"

namespace qv {

AppContext build_app_context() {
    AppContext context;
    context.main_window.label = "main";
    context.main_window.url = "app://localhost/index.html";
    context.main_window.title = product::kName;
    context.main_window.width = 1280;
    context.main_window.height = 800;
    context.main_window.min_width = 600;
    context.main_window.min_height = 400;
    return context;
}

}  // namespace qv

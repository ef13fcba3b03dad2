#include "app/context.h"

#include "base/product.h"
#include "kick/hosts.h"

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
    // Twitch clips play from Twitch's file network; Kick videos, clips and live segments from Kick's.
    const kick::KickHosts kick = kick::kick_hosts();
    context.platform_media_origins = {"https://*.twitchcdn.net", "https://*." + kick.media_domain,
                                      "https://*." + kick.web_host};
    return context;
}

}  // namespace qv

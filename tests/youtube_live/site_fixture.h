#pragma once
// A loopback HTTPS stand-in for the main site, trusted through a throwaway CA and put in the service
// table as "youtube-web", with captured-shape pages.
#include <string>

#include "base/json.h"
#include "base/service_urls.h"
#include "support/stub_server.h"
#include "support/test_tls.h"

namespace qv::youtube_live {

class YoutubeSite {
  public:
    YoutubeSite() : server(ca.server_identity()) {
        apply_service_url_overrides(dump_compact(Json{{"youtube-web", server.base_url()}}).c_str());
    }

    testing::TrustedTestCa ca;
    testing::StubServer server;
};

// A page body as the platform writes it: scripts that assign the two JSON blobs and the client config.
inline std::string youtube_page(const std::string& initial_data, const std::string& player = "",
                                const std::string& config = "") {
    std::string page = "<html><script>var x = 1;</script><script>";
    if (!config.empty()) page += "ytcfg.set({" + config + "});";
    if (!initial_data.empty()) page += "window[\"ytInitialData\"] = " + initial_data + ";";
    if (!player.empty()) page += "var ytInitialPlayerResponse = " + player + ";var meta = {};";
    return page + "</script></html>";
}

inline std::string innertube_config(const std::string& key, const std::string& name,
                                    const std::string& version) {
    std::string config;
    const auto add = [&](const char* marker, const std::string& value) {
        if (value.empty()) return;
        if (!config.empty()) config += ",";
        config += std::string("\"") + marker + "\":\"" + value + "\"";
    };
    add("INNERTUBE_API_KEY", key);
    add("INNERTUBE_CLIENT_NAME", name);
    add("INNERTUBE_CLIENT_VERSION", version);
    return config;
}

}  // namespace qv::youtube_live

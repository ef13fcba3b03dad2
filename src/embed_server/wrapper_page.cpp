/*
 * Builds the HTML page that hosts the YouTube IFrame player and relays between it and the parent
 * frame through postMessage. The page is joined from two constant pieces with three script
 * variables between them, so the addresses are set before the script that reads them. In the
 * browser, ready, error and tick messages go up and seek, play and pause messages come down. The
 * video and the cookie choice come from the page's own query string, so one text serves every
 * video.
 */
#include "embed_server/wrapper_page.h"

#include "base/json.h"
#include "base/service_urls.h"
#include "embed_server/embed_http.h"

namespace qv::embed_server {

namespace {

// Ends inside an open function: the variables appended next stay local to it, and kPageScript has
// to follow to close it.
constexpr std::string_view kPageStart = R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>YouTube wrapper</title>
<style>
html, body { margin: 0; padding: 0; width: 100%; height: 100%; background: #000; overflow: hidden; }
#player { width: 100%; height: 100%; border: 0; }
</style>
</head>
<body>
<div id="player"></div>
<script>
(function () {
)";

// The id must be exactly 11 letters, digits, "_" or "-"; otherwise neither the API script nor a
// player is created, and nothing is posted. YouTube's API calls onYouTubeIframeAPIReady by that
// global name once it has loaded. Ticks run every 250 ms but post nothing until the player has its
// getCurrentTime method.
constexpr std::string_view kPageScript = R"(
  var params = new URLSearchParams(window.location.search);
  var videoId = params.get("v") || "";
  var noCookie = params.get("nocookie") === "1";
  var validId = /^[A-Za-z0-9_-]{11}$/.test(videoId);
  var player = null;

  function post(message) {
    try {
      message.source = "quorvanto-yt";
      window.parent.postMessage(message, APP_ORIGIN);
    } catch (e) {}
  }

  window.onYouTubeIframeAPIReady = function () {
    if (!validId) return;
    player = new YT.Player("player", {
      videoId: videoId,
      width: "100%",
      height: "100%",
      host: noCookie ? NO_COOKIE_HOST : PLAYER_HOST,
      playerVars: { rel: 0, modestbranding: 1, playsinline: 1 },
      events: {
        onReady: function () { post({ type: "ready" }); },
        onError: function (event) { post({ type: "error", code: event.data }); }
      }
    });
  };

  setInterval(function () {
    try {
      if (player && typeof player.getCurrentTime === "function") {
        post({ type: "tick", time: player.getCurrentTime(), duration: player.getDuration() });
      }
    } catch (e) {}
  }, 250);

  window.addEventListener("message", function (event) {
    try {
      if (!player || event.source !== window.parent || event.origin !== APP_ORIGIN) return;
      var data = event.data;
      if (!data || data.source !== "quorvanto") return;
      if (data.type === "seek" && typeof data.value === "number" && isFinite(data.value)) {
        player.seekTo(data.value, true);
      } else if (data.type === "play") {
        player.playVideo();
      } else if (data.type === "pause") {
        player.pauseVideo();
      }
    } catch (e) {}
  });

  if (validId) {
    var api = document.createElement("script");
    api.src = PLAYER_HOST + "/iframe_api";
    document.head.appendChild(api);
  }
})();
</script>
</body>
</html>
)";

// A JavaScript string literal; "<" is escaped so no value can close the script element.
std::string script_string(std::string_view text) {
    std::string literal = Json(std::string(text)).dump();
    std::string out;
    for (char c : literal) out += c == '<' ? std::string("\\u003c") : std::string(1, c);
    return out;
}

}  // namespace

std::string build_wrapper_page(std::string_view player_base, std::string_view no_cookie_base,
                               std::string_view app_origin) {
    std::string page(kPageStart);
    page += "  var APP_ORIGIN = " + script_string(app_origin) + ";\n";
    page += "  var PLAYER_HOST = " + script_string(player_base) + ";\n";
    page += "  var NO_COOKIE_HOST = " + script_string(no_cookie_base) + ";\n";
    page += kPageScript;
    return page;
}

const std::string& wrapper_page() {
    // Built on the first call; a service address that changes later is not picked up. C++
    // initializes a local static once even when several threads arrive together.
    static const std::string page =
        build_wrapper_page(service_url("youtube-web"), service_url("youtube-nocookie"), kAppOrigin);
    return page;
}

}  // namespace qv::embed_server

#pragma once
// Starting a release download (tools, models, runtimes) and turning every way it can fail into one
// Portuguese sentence naming what was being fetched. Each call builds its own client and keeps no state.
//
//     DownloadBody body{.on_start = [&](const DownloadHead& head) { total = head.total; return open_file();
//     },
//                       .on_chunk = [&](std::string_view bytes) { return write_bytes(bytes); }};
//     TRY(request_download("https://github.com/.../yt-dlp_linux", "o yt-dlp", body));
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.h"
#include "net/http_client.h"

namespace qv::downloads {

// No total limit (a large archive on a slow line may take long); a connect limit and a limit on silence,
// so a dead connection ends with the time-out text instead of hanging.
net::HttpTimeouts release_download_timeouts();

struct DownloadOptions {
    net::HttpTimeouts timeouts = release_download_timeouts();
    std::stop_token stop;
};

// The accepted answer (status 200 to 299, not a web page), before its body.
struct DownloadHead {
    long status = 0;
    std::uint64_t total = 0;  // the announced length, 0 when none was announced
    const net::HttpHeaders& headers;
};

// What the caller does with an accepted answer. An error returned by either callback ends the download
// and is answered unchanged.
struct DownloadBody {
    std::function<Result<void>(const DownloadHead&)> on_start;  // optional
    std::function<Result<void>(std::string_view chunk)> on_chunk;
};

// GET `url` with a client of its own (no user agent, redirects followed up to ten, certificates checked;
// a redirect from https to plain http is refused). `label` is the thing's name with its article
// ("o FFmpeg"). Failures before the body answer the texts below; a body that breaks off (a length that
// is not met included) answers `connection_dropped_text`.
Result<void> request_download(const std::string& url, std::string_view label, const DownloadBody& body,
                              const DownloadOptions& options = {});

// The text for a final status outside 200 to 299.
std::string download_status_text(long status, std::string_view label);
// "A conexão caiu no meio do download de {}. Tente de novo."
std::string connection_dropped_text(std::string_view label);
// Texts for failures before an answer arrived.
std::string download_timeout_text(std::string_view label);
std::string download_connect_text(std::string_view label);
// The captive-network text for an answer that is a web page.
std::string web_page_instead_text(std::string_view label);

// True when the failure, or any cause under it, is a time-out (the client's own limits, or the system's,
// such as a connect attempt that timed out).
bool is_timeout_failure(const net::HttpError& failure);

// True when a Content-Type value announces an HTML page: visible ASCII and tabs only, and "text/html"
// (lower case) after leading white space.
bool is_web_page_content_type(std::string_view value);

}  // namespace qv::downloads

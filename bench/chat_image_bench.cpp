// A 2,000,000-byte image through fetch_image_data_uri from a loopback stand-in, against a bare
// HttpClient GET of the same body plus one base64 encode.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "base/base64.h"
#include "base/decimal.h"
#include "chat_presets/image_fetch.h"
#include "support/stub_server.h"
#include "support/test_tls.h"

namespace {

using Clock = std::chrono::steady_clock;

// Returns the quickest of `rounds` runs in milliseconds, so one slow run does not move the figure.
// The start value 1e300 is larger than any real time, and comes back unchanged if `rounds` is 0.
double best_ms(int rounds, const std::function<void()>& run) {
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main() {
    using namespace qv;
    // The CA has to exist before the server, which takes its TLS identity from it.
    qv::testing::TrustedTestCa ca;
    qv::testing::StubServer server(ca.server_identity());
    qv::testing::StubResponse image;
    image.body = std::string(chat_presets::kMaxImageBytes, '\x5a');
    image.headers.emplace_back("Content-Type", "image/png");
    server.on("GET", "/big.png", image);
    const std::string url = server.url("/big.png");

    chat_presets::ImageFetchOptions options;
    // Only IPv4 addresses on the stub server's own port pass. The family is tested before
    // `sin_port` is read, because the cast holds only for AF_INET, and `ntohs` is needed since the
    // port is stored in network byte order.
    options.allow_address = [port = server.port()](const struct sockaddr* address) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        return address->sa_family == AF_INET && ntohs(v4->sin_port) == port;
    };
    // Adds up the output sizes of both sides, so each result is used and the printed total shows
    // that data came back. A failed run adds 0.
    std::size_t sink = 0;
    const double fetch_ms = best_ms(7, [&] {
        auto uri = chat_presets::fetch_image_data_uri(url, options);
        if (!uri) std::fprintf(stderr, "%s\n", uri.error_text().c_str());
        sink += uri ? uri->size() : 0;
    });
    net::HttpClient bare;
    const double bare_ms = best_ms(7, [&] {
        auto answer = bare.send(net::HttpRequest::get(url));
        sink += answer ? base64_encode(answer->body).size() : 0;
    });
    const std::string lines = "chat_image: fetch " + fixed_decimals(fetch_ms, 1) + " ms, bare GET + base64 " +
                              fixed_decimals(bare_ms, 1) + " ms (" + std::to_string(sink) + " bytes out)\n" +
                              "fetch_image_data_uri: ratio " + fixed_decimals(fetch_ms / bare_ms, 2) +
                              " (aim ≤ 1.2)\n";
    std::fputs(lines.c_str(), stdout);
}

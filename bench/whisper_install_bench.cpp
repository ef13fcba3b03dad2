// A model install (download with progress and its digest check, then the rename into place) against a
// bare streamed download of the same body to a file, both from one loopback HTTPS stand-in. Prints the
// time ratio and the progress events per second of the install.
//
//     bench_whisper_install [megabytes]      (default 512; QV_BENCH_WHISPER_MB works too)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/automation.h"
#include "base/decimal.h"
#include "base/json.h"
#include "net/http_client.h"
#include "support/stub_server.h"
#include "support/temp_dir.h"
#include "support/test_tls.h"
#include "whisper/component_stand_in.h"
#include "whisper/install_setup.h"
#include "whisper/layout.h"
#include "whisper/model_install.h"

using namespace qv;
using Clock = std::chrono::steady_clock;

namespace {

// The stub's route and the baseline's address share this path, so both downloads ask for the same
// body.
constexpr const char* kModelPath = "/ggerganov/whisper.cpp/resolve/main/ggml-large-v3.bin";

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The baseline: the same GET with a plain client, each chunk written to a file.
double bare_download(const std::string& url, const std::string& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    net::HttpClient client({.timeouts = {.total = std::chrono::milliseconds(0)}});
    auto request = net::HttpRequest::get(url);
    // The handler answers true only when the whole chunk was written; a short or failed write
    // answers false.
    request.on_chunk = [fd](std::string_view chunk) {
        return ::write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
    };
    // Opening the file is not timed, but flushing its data to disk is, because the time is taken
    // after fdatasync and close.
    const auto start = Clock::now();
    auto answer = client.send(request);
    ::fdatasync(fd);
    ::close(fd);
    const double took = seconds_since(start);
    if (!answer || !answer->ok()) std::fprintf(stderr, "baseline download failed\n");
    return took;
}

}  // namespace

int main(int argc, char** argv) {
    // The argument wins over the environment variable, which wins over 512.
    unsigned long megabytes = 512;
    if (const char* env = std::getenv("QV_BENCH_WHISPER_MB")) megabytes = std::strtoul(env, nullptr, 10);
    if (argc > 1) megabytes = std::strtoul(argv[1], nullptr, 10);

    testing::TrustedTestCa trust;
    testing::StubServer server{trust.server_identity()};
    testing::TempDir dir;
    // The shift turns MiB into bytes: 512 becomes 536,870,912. The handler shares ownership of
    // this one body and copies it into each response.
    auto body = std::make_shared<const std::string>(testing::sample_bytes(megabytes << 20, 11));
    server.on("GET", kModelPath, [body](const testing::RecordedRequest&) {
        testing::StubResponse response;
        response.body = *body;
        response.headers.emplace_back("Content-Type", "application/octet-stream");
        return response;
    });
    apply_service_url_overrides(("{\"model-hub\":\"" + server.base_url() + "\"}").c_str());
    // The body is generated, so its own SHA-256 is handed over under the model's file name,
    // replacing any value already in the environment. This has to happen before the install checks
    // the digest.
    set_automation_mode(true);
    ::setenv("QV_DOWNLOAD_DIGESTS",
             Json{{"ggml-large-v3.bin", whisper::test::sha256_hex(*body)}}.dump().c_str(), 1);

    // The bare file and the install's tools folder share one temporary directory, so both sides
    // write to the same place.
    const double baseline = bare_download(server.url(kModelPath), (dir / "bare.bin").string());

    whisper::WhisperSetup setup = whisper::default_whisper_setup();
    const auto tools = dir / "tools";
    // The install goes into the temporary folder instead of the default one. The path is captured
    // by value, so the callback keeps its own copy.
    setup.tools_dir = [tools]() -> Result<std::filesystem::path> { return tools; };
    std::size_t events = 0;
    // The counter is captured by reference and has to outlive the install; it is read only after
    // the install returns.
    setup.on_progress = [&events](const tools_install::InstallProgress&) { ++events; };
    setup.on_status = [] {};
    const auto start = Clock::now();
    auto installed = whisper::install_whisper_model(setup, "large-v3");
    const double install = seconds_since(start);
    if (!installed) {
        std::fprintf(stderr, "install failed: %s\n", installed.error_text().c_str());
        return 1;
    }

    // The event figure is a rate, not a comparison: 55 events over 5 s print 11.0.
    const std::string report = "model install vs bare download (" + std::to_string(megabytes) +
                               " MiB, digest included): ratio " + fixed_decimals(install / baseline, 2) +
                               " (aim ≤ 1.1)\n" + "progress events per second: ratio " +
                               fixed_decimals(double(events) / install, 1) + " (aim ≤ 11)\n";
    std::fputs(report.c_str(), stdout);
    return 0;
}

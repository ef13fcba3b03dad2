// The transcription components installed by the real program from a loopback HTTPS stand-in of their
// hosts, with the digest table of the test environment.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/app_fixture.h"
#include "support/test_tls.h"
#include "whisper/component_stand_in.h"

namespace qv::e2e {
namespace {

namespace fs = std::filesystem;
namespace test = whisper::test;

// Runs the real program against a loopback HTTPS server and asks its page for the Whisper status
// before and after two installs. Server addresses, digest table and CA file reach the program
// through its environment, so all three are built before start. The install of "tiny" must succeed
// and report its events in order, and the install of "base" must be refused for its digest. The
// second status shows that the refusal left the first model installed.
TEST_F(AppTest, TranscriptionModelsAreCheckedAgainstTheDigestTable) {
    testing::TrustedTestCa trust;
    testing::StubServer server{trust.server_identity()};
    test::serve_components(server);
    Json services = Json::parse(test::service_urls_json(server));
    services["account"] = "http://127.0.0.1:9";
    // The entry for "tiny" is computed from that model's own bytes and the one for "base" from
    // unrelated text, so one download can match and the other cannot.
    const Json digests{{"ggml-tiny.bin", test::sha256_hex(test::model_bytes("tiny"))},
                       {"ggml-base.bin", test::sha256_hex("something else")}};
    start({{"QV_SERVICE_URLS", services.dump()},
           {"QV_DOWNLOAD_DIGESTS", digests.dump()},
           {"SSL_CERT_FILE", trust.ca_file().string()}});

    const Json before = session->execute("return window.core.invoke('get_whisper_status')").value;
    EXPECT_EQ(before["binaryInstalled"], false);
    EXPECT_EQ(before["installedVariant"], nullptr);
    EXPECT_EQ(before["whisperPath"], (data_root() / "tools/whisper").string());
    ASSERT_EQ(before["models"].size(), 6u);

    // The status event follows the last progress event of the install.
    const Json installed =
        session
            ->execute(
                "const seen = []; const stops = ['whisper://progress', 'whisper://status'].map(name =>"
                "  window.core.listen(name, payload => seen.push([name, payload])));"
                "return window.core.invoke('install_whisper_model', {id: 'tiny'})"
                "  .then(answer => new Promise(resolve => setTimeout(() => {"
                "    stops.forEach(stop => stop()); resolve({answer, seen}); }, 300)))")
            .value;
    // The page goes on listening for 300 ms after the command answers, so events that arrive
    // behind the answer are still in the list.
    EXPECT_EQ(installed["answer"], nullptr);
    const Json& seen = installed["seen"];
    // Also guards the index size() - 2 below, which would wrap around on an empty list.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0][0], "whisper://progress");
    EXPECT_EQ(seen[0][1]["step"], "tiny");
    EXPECT_EQ(seen[seen.size() - 2][1]["phase"], "done");
    EXPECT_EQ(seen.back()[0], "whisper://status");
    EXPECT_EQ(seen.back()[1]["models"][0]["installed"], true);

    const Json refused = session
                             ->execute(
                                 "return window.core.invoke('install_whisper_model', {id: 'base'}).catch(e "
                                 "=> 'rejected: ' + e)")
                             .value;
    EXPECT_EQ(refused,
              "rejected: O arquivo baixado de o modelo Base não confere com o esperado. Tente de novo; se "
              "continuar, fale com o suporte.");
    const Json after = session->execute("return window.core.invoke('get_whisper_status')").value;
    EXPECT_EQ(after["models"][0]["installed"], true);
    EXPECT_EQ(after["models"][1]["installed"], false);
    // A refused download must not leave its partial file behind.
    EXPECT_FALSE(fs::exists(data_root() / "tools/whisper/models/ggml-base.part"));
}

}  // namespace
}  // namespace qv::e2e

/*
 * Tests updates at three levels: signature and version rules as plain calls, update checks against
 * a loopback server, and downloads that replace a program file in a temporary folder. The service
 * fixture points the account address at its own server and records state-change events, so a test
 * sets an answer with server.on, makes the call and then reads the state, the events or the file.
 * Each refused download is judged by the program file still holding its old text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/service_urls.h"
#include "process/spawn.h"
#include "shell/events.h"
#include "support/minisign_key.h"
#include "support/stub_server.h"
#include "support/temp_dir.h"
#include "updater/facility.h"
#include "updater/minisign.h"
#include "updater/updater.h"
#include "updater/version.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps package bytes exact. A missing file gives an empty string rather than an
// error, which still fails a comparison with "old" or with the package.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class UpdaterTest : public ::testing::Test {
  protected:
    // Runs once per suite. UpdaterServiceTest inherits it, so the service tests are skipped along
    // with these when the signing tool is absent.
    static void SetUpTestSuite() {
        if (!fs::exists("/usr/bin/minisign")) GTEST_SKIP() << "minisign is not installed";
    }
    testing::TempDir dir;
};

TEST_F(UpdaterTest, SignaturesAreCheckedOverTheExactBytes) {
    testing::MinisignKey key(dir.path() / "key");
    testing::MinisignKey other(dir.path() / "other");
    std::string package = "#!/bin/sh\necho new version\n";
    std::string signature = key.sign(package);

    EXPECT_TRUE(updater::verify_minisign(package, signature, key.public_key()));
    EXPECT_TRUE(
        updater::verify_minisign(package, testing::base64(signature), testing::base64(key.public_key())))
        << "key and signature may come as one Base64 line";

    // Byte 3 is the b of /bin; flipping its lowest bit makes it c. The length stays the same, so a
    // single bit decides the result.
    std::string flipped = package;
    flipped[3] ^= 1;
    EXPECT_FALSE(updater::verify_minisign(flipped, signature, key.public_key()));
    EXPECT_FALSE(updater::verify_minisign(package, signature, other.public_key()));
    // The trusted comment is signed as well, so changing it must fail even though the package is
    // intact. The text has to occur in what key.sign writes by default, because find would
    // otherwise give npos and replace would throw.
    std::string changed_comment = signature;
    changed_comment.replace(changed_comment.find("release package"), 15, "release pack4ge");
    EXPECT_FALSE(updater::verify_minisign(package, changed_comment, key.public_key()));
    EXPECT_FALSE(updater::verify_minisign(package, "garbage", key.public_key()));
}

TEST(UpdaterVersions, Ordering) {
    EXPECT_LT(updater::compare_versions("1.31.2", "1.32.0"), 0);
    EXPECT_LT(updater::compare_versions("1.31.2", "1.31.10"), 0);
    EXPECT_EQ(updater::compare_versions("1.31.2", "v1.31.2"), 0);
    EXPECT_GT(updater::compare_versions("2.0", "1.99.99"), 0);
    EXPECT_LT(updater::compare_versions("1.32.0-beta.1", "1.32.0"), 0);
}

class UpdaterServiceTest : public UpdaterTest {
  protected:
    void SetUp() override {
        apply_service_url_overrides(("{\"account\":\"" + server.base_url() + "\"}").c_str());
        // The sink captures this, so TearDown has to put the previous one back before the fixture
        // is destroyed. Payloads are appended under the mutex, and readers of events take the same
        // lock.
        previous_sink = set_event_sink([this](std::string name, Json payload) {
            if (std::string_view(name) != std::string_view("updater://state-changed")) return;
            std::lock_guard lock(mutex);
            events.push_back(std::move(payload));
        });
    }
    void TearDown() override { set_event_sink(previous_sink); }

    // The last path segment is the running version, the same 1.31.2 that the check reports as
    // currentVersion.
    std::string endpoint_path() const { return "/api/updates/linux-x86_64-bin/1.31.2"; }

    testing::StubServer server;
    EventSink previous_sink;
    std::mutex mutex;
    std::vector<Json> events;
};

TEST_F(UpdaterServiceTest, CheckOutcomes) {
    struct Row {
        testing::StubResponse answer;
        bool request_block;
        const char* status;
        Json available;
        Json error;
        bool block;
    };
    const std::string offer = R"({"version":"1.32.0","url":"http://127.0.0.1:1/p","signature":"s"})";
    const std::string older = R"({"version":"1.31.1","url":"http://127.0.0.1:1/p","signature":"s"})";
    // All rows share one state, so their order matters. Row 1 raises the block; row 2 does not ask
    // for it, but it holds while the offer stands; the 204 clears it, and row 4 offers again
    // without raising it. The last two rows ask for a block, yet an older version or a failed
    // check leaves it down.
    Row rows[] = {
        {testing::StubResponse::json(200, offer), true, "available", "1.32.0", nullptr, true},
        {testing::StubResponse::json(200, offer), false, "available", "1.32.0", nullptr,
         true},  // stays raised
        {testing::StubResponse::text(204, ""), false, "up-to-date", nullptr, nullptr, false},
        {testing::StubResponse::json(200, offer), false, "available", "1.32.0", nullptr,
         false},  // not raised
        {testing::StubResponse::json(200, older), true, "up-to-date", nullptr, nullptr, false},
        {testing::StubResponse::text(500, "x"), true, "error", nullptr,
         "Falha ao verificar atualizações: HTTP 500", false},
    };
    UpdaterState state;
    for (auto& row : rows) {
        server.on("GET", endpoint_path(), row.answer);
        // True is expected even for the HTTP 500 row: a failed check shows in the state, not in
        // the return value.
        ASSERT_TRUE(check_for_update(state, row.request_block));
        Json status = updater_status_json(state.snapshot());
        EXPECT_EQ(status["status"], row.status);
        EXPECT_EQ(status["currentVersion"], "1.31.2");
        if (row.error.is_null()) {
            EXPECT_EQ(status["availableVersion"], row.available);
        }
        EXPECT_EQ(status["error"], row.error);
        EXPECT_EQ(status["blockAtLaunch"], row.block);
        EXPECT_EQ(status["progress"], nullptr);
    }
    // At least two events are needed, because a check announces itself as checking before it
    // reports an outcome.
    std::lock_guard lock(mutex);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0]["status"], "checking");
}

TEST_F(UpdaterServiceTest, ASlowServiceTimesOut) {
    // The answer takes 1500 ms against a limit of 300 ms. Had the check waited, the 204 would have
    // meant up-to-date, so the error status shows that the limit ended it.
    server.on("GET", endpoint_path(), [](const testing::RecordedRequest&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return testing::StubResponse::text(204, "");
    });
    UpdaterState state;
    ASSERT_TRUE(check_for_update(state, true, std::chrono::milliseconds(300)));
    auto record = state.snapshot();
    EXPECT_EQ(record.status, UpdatePhase::Error);
    EXPECT_EQ(record.error, "Tempo esgotado ao verificar atualizações");
    EXPECT_FALSE(record.block_at_launch);
}

TEST_F(UpdaterServiceTest, InstallReplacesTheProgramOnlyWithASignedNewerPackage) {
    testing::MinisignKey key(dir.path() / "key");
    std::string package(200000, 'p');
    std::string signature = key.sign_release(package, "1.32.0");
    server.on("GET", "/package", testing::StubResponse::text(200, package, "application/octet-stream"));
    // A chunked answer carries no Content-Length, so the same bytes arrive without a known size.
    testing::StubResponse unsized = testing::StubResponse::text(200, package, "application/octet-stream");
    unsized.chunked = true;
    server.on("GET", "/unsized", unsized);

    fs::path program = dir.path() / "quorvanto";
    std::ofstream(program) << "old";
    updater::UpdateFacility facility({"", key.public_key(), "1.31.2", program.string()});

    // Chunk sizes are summed, while total keeps just the last reported length.
    std::uint64_t received = 0;
    std::optional<std::uint64_t> total;
    auto progress = [&](std::uint64_t chunk, std::optional<std::uint64_t> length) {
        received += chunk;
        total = length;
    };
    // The signature comes from the trusted key but covers a package that differs at byte 100, so
    // it does not match the bytes served.
    std::string flipped = package;
    flipped[100] = 'q';
    auto refused = facility.download_and_install(
        {"1.32.0", server.url("/package"), key.sign(flipped, "other")}, progress);
    EXPECT_FALSE(refused);
    EXPECT_EQ(read_file(program), "old") << "a package that fails its signature installs nothing";

    // The refused download may already have counted bytes, so the sum restarts before it is
    // compared with the 200000 of the package.
    received = 0;
    ASSERT_TRUE(facility.download_and_install({"1.32.0", server.url("/package"), signature}, progress));
    EXPECT_EQ(read_file(program), package);
    EXPECT_EQ(received, package.size());
    EXPECT_EQ(total, package.size());
    // The file written by the test has no execute bit, so 0755 must come from the install.
    struct stat info {};
    ASSERT_EQ(stat(program.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    EXPECT_FALSE(fs::exists(program.string() + ".update"));

    received = 0;
    // The facility still holds 1.31.2 as its current version, so the same offer counts as newer a
    // second time. The previous install left 200000 in total, so nullopt here was really passed to
    // the callback.
    ASSERT_TRUE(facility.download_and_install({"1.32.0", server.url("/unsized"), signature}, progress));
    EXPECT_EQ(total, std::nullopt) << "no Content-Length gives no total";
}

TEST_F(UpdaterServiceTest, OnlyTheSignedVersionThatWasOfferedAndIsNewerInstalls) {
    testing::MinisignKey key(dir.path() / "key");
    std::string package = "#!/bin/sh\necho release\n";
    server.on("GET", "/package", testing::StubResponse::text(200, package, "application/octet-stream"));
    fs::path program = dir.path() / "quorvanto";
    updater::UpdateFacility facility({"", key.public_key(), "1.31.2", program.string()});
    auto ignore = [](std::uint64_t, std::optional<std::uint64_t>) {};

    struct Row {
        const char* offered;
        std::string signature;
        const char* refusal;
    };
    // Each signature is valid for the package bytes, which leaves the version rules to refuse it:
    // signed version different from the offered one, version equal to the current one, and a
    // signature that names no version.
    const Row refused[] = {
        {"1.31.3", key.sign_release(package, "1.0.0"),
         "Atualização recusada: o pacote assinado é da versão 1.0.0, não da versão oferecida 1.31.3"},
        {"1.31.2", key.sign_release(package, "1.31.2"),
         "Atualização recusada: a versão 1.31.2 não é mais nova que a versão atual 1.31.2"},
        {"1.31.3", key.sign(package), "Atualização recusada: a assinatura do pacote não informa a versão"},
    };
    for (const auto& row : refused) {
        std::ofstream(program) << "old";
        auto answer =
            facility.download_and_install({row.offered, server.url("/package"), row.signature}, ignore);
        ASSERT_FALSE(answer) << row.offered;
        EXPECT_EQ(answer.error_text(), row.refusal);
        EXPECT_EQ(read_file(program), "old") << "a refused package leaves the program untouched";
        EXPECT_FALSE(fs::exists(program.string() + ".update"));
    }
    // With signed and offered version both 1.31.3 and the current one 1.31.2, the same facility
    // accepts the package, so the refusals above left nothing behind that blocks it.
    ASSERT_TRUE(facility.download_and_install(
        {"1.31.3", server.url("/package"), key.sign_release(package, "1.31.3")}, ignore));
    EXPECT_EQ(read_file(program), package);
}

TEST_F(UpdaterServiceTest, ReleaseNotes) {
    struct Row {
        testing::StubResponse answer;
        Json expected;
    };
    // A missing language becomes an empty string, but a null one voids the whole answer, as does a
    // missing version or missing notes. Text after the first JSON value is refused too, and the
    // 404 row shows that the status counts even when the body is well formed.
    Row rows[] = {
        {testing::StubResponse::json(200,
                                     R"({"release":{"version":"1.32.0","notes":{"pt":"Novo","en":"New"}}})"),
         Json{{"version", "1.32.0"}, {"notesPt", "Novo"}, {"notesEn", "New"}}},
        {testing::StubResponse::json(200, R"({"release":{"version":"1.32.0","notes":{"pt":"Só"},"x":1}})"),
         Json{{"version", "1.32.0"}, {"notesPt", "Só"}, {"notesEn", ""}}},
        {testing::StubResponse::json(200, R"({"release":null})"), nullptr},
        {testing::StubResponse::json(200, R"({})"), nullptr},
        {testing::StubResponse::json(200, R"({"release":{"notes":{}}})"), nullptr},
        {testing::StubResponse::json(200, R"({"release":{"version":"1"}})"), nullptr},
        {testing::StubResponse::json(200, R"({"release":{"version":"1","notes":{"pt":null}}})"), nullptr},
        {testing::StubResponse::json(200, R"({"release":null} {})"), nullptr},
        {testing::StubResponse::json(404, R"({"release":{"version":"1","notes":{}}})"), nullptr},
        {testing::StubResponse::json(500, "oops"), nullptr},
    };
    for (auto& row : rows) {
        server.on("GET", "/api/releases/latest", row.answer);
        EXPECT_EQ(fetch_release_notes(), row.expected) << row.answer.body;
    }
}

}  // namespace
}  // namespace qv

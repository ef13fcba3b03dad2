/*
 * Runs the installers against a loopback release server and checks the files left in the tools
 * folder, the progress events and the number of status refreshes. Each test works through one
 * InstallSetup, whose callbacks supply the folder and the asset table and record what is reported.
 * Tests swap server routes or plant old files first, then install and inspect the folder. The
 * ffmpeg.build marker links the cases: it decides whether an existing ffmpeg is kept or fetched
 * again.
 */
#include "tools_install/installers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <mutex>

#include "base/service_urls.h"
#include "support/archive_builder.h"
#include "support/stub_server.h"
#include "support/temp_dir.h"
#include "support/test_tls.h"
#include "tools/dependencies.h"
#include "tools_install/release_stand_in.h"

namespace qv::tools_install {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_test_file;
using testing::StubBodyPart;
using testing::StubResponse;
using testing::StubServer;
using testing::TarBuilder;
using testing::TempDir;
using testing::TrustedTestCa;
using testing::write_test_file;
using testing::ZipBuilder;

using test::binary;
using test::ffmpeg_archive;
using test::kDenoPath;
using test::kFfmpegPath;
using test::kYtdlpPath;
constexpr const char* kTop = test::kFfmpegTop;

// Holds everything an installer needs. Member order matters: server takes its identity from trust,
// and tools is a path below dir, so each must follow what it is built from.
class InstallersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        apply_service_url_overrides(("{\"code-host\":\"" + server.base_url() + "\"}").c_str());
        // The folder is created on demand, when an installer asks for it, so a test that plants no
        // files starts without one.
        setup.ensure_tools_dir = [this]() -> Result<fs::path> {
            fs::create_directories(tools);
            return tools;
        };
        setup.platform = platform_tools;
        // The lock covers the recording of events; the tests read the list without it, after the
        // installer has returned.
        setup.on_progress = [this](const InstallProgress& progress) {
            std::lock_guard lock(mutex);
            events.push_back(progress);
        };
        setup.refresh_status = [this] { ++status_refreshes; };
        // Five seconds bounds a stalled connection, so a broken download fails the test instead of
        // hanging it.
        setup.download.timeouts.connect = 5s;
        setup.download.timeouts.inactivity = 5s;
        serve_release("v2");
    }

    void serve_release(const std::string& version) { test::serve_release(server, version); }

    // "step:phase" with runs of download events folded into one.
    std::vector<std::string> phases() const {
        std::vector<std::string> out;
        for (const auto& event : events) {
            std::string name = event.step + ":" + event.phase;
            // Only neighbouring downloads of the same step are folded. A download that came back
            // after an extract, or a second "done", would still appear and break the comparison.
            if (out.empty() || out.back() != name || event.phase != "download") out.push_back(name);
        }
        return out;
    }

    // What the folder holds, sorted, so leftovers show up.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        // directory_iterator gives no particular order and throws if the folder is missing, hence
        // the sort and the need for an installer or a planted file to have created it first.
        for (const auto& entry : fs::directory_iterator(tools))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    void install_old_ffmpeg() {
        write_test_file(tools / "ffmpeg", "old ffmpeg");
        write_test_file(tools / "ffprobe", "old ffprobe");
        // With the expected build in the marker this ffmpeg counts as pinned; tests that want
        // install_dependencies to replace it overwrite the marker afterwards. The name before ::
        // is looked up only among namespaces and types, so tools:: is the namespace and not the
        // member.
        write_test_file(tools / "ffmpeg.build", std::string(tools::kExpectedFfmpegBuild));
    }

    TrustedTestCa trust;
    StubServer server{trust.server_identity()};
    TempDir dir;
    fs::path tools = dir / "data/tools";
    InstallSetup setup;
    std::mutex mutex;
    std::vector<InstallProgress> events;
    int status_refreshes = 0;
};

TEST_F(InstallersTest, AFreshInstallLeavesOnlyExecutableTools) {
    auto installed = install_dependencies(setup);
    ASSERT_TRUE(installed) << installed.error_text();
    EXPECT_EQ(phases(),
              (std::vector<std::string>{"ffmpeg:download", "ffmpeg:extract", "ffmpeg:done", "ytdlp:download",
                                        "ytdlp:done", "deno:download", "deno:extract", "deno:done"}));
    // The exact listing also proves that no downloaded archive or extraction folder stayed behind.
    EXPECT_EQ(listing(), (std::vector<std::string>{"deno", "ffmpeg", "ffmpeg.build", "ffprobe", "yt-dlp"}));
    for (const char* tool : {"ffmpeg", "ffprobe", "yt-dlp", "deno"}) {
        struct stat info {};
        // lstat does not follow links, so a tool installed as a symlink would fail the
        // regular-file check. The mask 07777 includes the setuid, setgid and sticky bits, so the
        // mode must be 0755 with none of them set.
        ASSERT_EQ(::lstat((tools / tool).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << tool;
        EXPECT_EQ(info.st_mode & 07777, 0755u) << tool;
    }
    EXPECT_EQ(read_test_file(tools / "ffmpeg"), "ffmpeg v2");
    EXPECT_EQ(read_test_file(tools / "ffprobe"), "ffprobe v2");
    EXPECT_EQ(read_test_file(tools / "ffmpeg.build"), "N-121938-g2456a39581");
    // One refresh for each of the three tools installed.
    EXPECT_EQ(status_refreshes, 3);
    EXPECT_TRUE(tools::read_dependency_status_in(tools).ffmpeg_pinned);

    // Byte counts belong to the download phase alone; extract and done report zero for both. These
    // assets have a known length, so the total is at least the bytes received so far.
    for (const auto& event : events) {
        if (event.phase == "download") {
            EXPECT_GT(event.downloaded, 0u);
            EXPECT_GE(event.total, event.downloaded);
        } else {
            EXPECT_EQ(event.downloaded, 0u);
            EXPECT_EQ(event.total, 0u);
        }
    }

    // Everything present and pinned: nothing is fetched and nothing announced.
    events.clear();
    // The request count is compared with its earlier value because the first install already made
    // requests.
    const auto requests = server.request_count();
    ASSERT_TRUE(install_dependencies(setup));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(server.request_count(), requests);
    EXPECT_EQ(status_refreshes, 3);
}

TEST_F(InstallersTest, AnUnpinnedFfmpegIsReinstalledAndTheOthersKept) {
    install_old_ffmpeg();
    // Another build in the marker is enough to reinstall ffmpeg although both binaries exist.
    // yt-dlp and Deno have no such check: being present is enough for them to be kept.
    write_test_file(tools / "ffmpeg.build", "N-000000-other");
    write_test_file(tools / "yt-dlp", "old yt-dlp");
    write_test_file(tools / "deno", "old deno");
    ASSERT_TRUE(install_dependencies(setup));
    EXPECT_EQ(phases(), (std::vector<std::string>{"ffmpeg:download", "ffmpeg:extract", "ffmpeg:done"}));
    EXPECT_EQ(read_test_file(tools / "ffmpeg"), "ffmpeg v2");
    EXPECT_EQ(read_test_file(tools / "yt-dlp"), "old yt-dlp");
    EXPECT_EQ(read_test_file(tools / "deno"), "old deno");
    EXPECT_EQ(listing(), (std::vector<std::string>{"deno", "ffmpeg", "ffmpeg.build", "ffprobe", "yt-dlp"}));

    // A missing ffprobe also counts as not pinned.
    fs::remove(tools / "ffprobe");
    // The marker written by the install above names the right build and ffmpeg is in place, so the
    // missing ffprobe alone must trigger this one.
    events.clear();
    ASSERT_TRUE(install_dependencies(setup));
    EXPECT_EQ(read_test_file(tools / "ffprobe"), "ffprobe v2");
}

TEST_F(InstallersTest, UpdateReinstallsByItsOwnNames) {
    ASSERT_TRUE(install_dependencies(setup));
    // The new content is served under the same paths. update_dependency fetches it although v2 is
    // installed and pinned, where install_dependencies would have skipped all three.
    serve_release("v3");
    events.clear();
    auto unknown = update_dependency(setup, "ytdlp");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error_text(), "Dependência desconhecida: ytdlp");
    EXPECT_TRUE(events.empty());

    const int refreshes = status_refreshes;
    ASSERT_TRUE(update_dependency(setup, "yt-dlp"));
    EXPECT_EQ(read_test_file(tools / "yt-dlp"), "yt-dlp v3");
    ASSERT_TRUE(update_dependency(setup, "deno"));
    EXPECT_EQ(read_test_file(tools / "deno"), "deno v3");
    ASSERT_TRUE(update_dependency(setup, "ffmpeg"));
    // ffmpeg and ffprobe come from one archive, so updating "ffmpeg" has to replace both.
    EXPECT_EQ(read_test_file(tools / "ffprobe"), "ffprobe v3");
    EXPECT_EQ(status_refreshes, refreshes + 3);
    EXPECT_EQ(listing(), (std::vector<std::string>{"deno", "ffmpeg", "ffmpeg.build", "ffprobe", "yt-dlp"}));
}

TEST_F(InstallersTest, AFailedDownloadInstallsNothing) {
    StubResponse cut = binary("");
    // Sends at most 3,000 bytes while announcing 90,000, so the connection ends at least 87,000
    // bytes short and the client can tell that the body is incomplete.
    cut.parts = {StubBodyPart{ffmpeg_archive("v2").substr(0, 3000), 0ms}};
    cut.content_length = 90000;
    struct Case {
        StubResponse response;
        std::string text;
    };
    const Case cases[] = {
        {cut, "A conexão caiu no meio do download de o FFmpeg. Tente de novo."},
        {StubResponse::text(401, "no"),
         "O servidor recusou o download de o FFmpeg (erro 401). Antivírus, firewall ou a rede da empresa "
         "costumam "
         "ser a causa."},
        {StubResponse::text(404, "no"),
         "o FFmpeg não está mais disponível no endereço que esta versão do Quorvanto usa (erro 404). Não é a "
         "sua "
         "internet: atualize o programa e, se já estiver na última versão, fale com o suporte."},
        {StubResponse::text(429, "later"),
         "O servidor pediu para esperar antes de baixar o FFmpeg (erro 429). Tente de novo em alguns "
         "minutos."},
        {StubResponse::text(502, "bad gateway"),
         "O servidor está com problema para entregar o FFmpeg (erro 502). Tente de novo mais tarde."},
        {StubResponse::text(200, "<!doctype html><title>Login</title>", "text/html"),
         "A rede devolveu uma página da web em vez de o FFmpeg. Isso costuma ser wifi com tela de login: "
         "entre na "
         "rede e tente de novo."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Every round plants the files again, because the previous one removed the marker. The
        // older build name then makes ffmpeg count as unpinned; otherwise nothing would be
        // requested and the prepared response would go unused.
        install_old_ffmpeg();
        write_test_file(tools / "ffmpeg.build", "N-000000-older");
        events.clear();
        server.on("GET", kFfmpegPath, c.response);
        auto result = install_dependencies(setup);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error_text(), c.text);
        EXPECT_EQ(read_test_file(tools / "ffmpeg"), "old ffmpeg");
        // The old binaries survive, but without the marker they count as unpinned, so the next
        // install tries ffmpeg again.
        EXPECT_EQ(listing(), (std::vector<std::string>{"ffmpeg", "ffprobe"}));  // the marker went first
        // The counter is not reset between rounds, so zero here means that none of the failures so
        // far refreshed the status.
        EXPECT_EQ(status_refreshes, 0);
        // A refused request may report no progress, so an empty list passes too; what must not
        // appear is an extract or done event.
        for (const auto& event : events) EXPECT_EQ(event.phase, "download");
        EXPECT_FALSE(fs::exists(tools / "yt-dlp"));  // stops at the first failure
    }
}

TEST_F(InstallersTest, ArchivesWithoutTheirToolsAreRefused) {
    // The archive is valid but lacks ffprobe. The marker must not be written in that case, since
    // it would describe an incomplete pair as the expected build.
    server.on("GET", kFfmpegPath,
              binary(TarBuilder().file(std::string(kTop) + "/bin/ffmpeg", "only ffmpeg", 0755).tar_xz()));
    auto no_probe = install_ffmpeg(setup);
    ASSERT_FALSE(no_probe);
    EXPECT_EQ(no_probe.error_text(), "ffprobe não encontrado no pacote");
    EXPECT_FALSE(fs::exists(tools / "ffmpeg.build"));

    // The binary has to sit at the root of the zip; the same file name one folder down is not
    // accepted.
    server.on("GET", kDenoPath, binary(ZipBuilder().file("deno-dir/deno", "nested").bytes()));
    auto nested = install_deno(setup);
    ASSERT_FALSE(nested);
    EXPECT_EQ(nested.error_text(), "deno não encontrado no zip");

    // This HTML is labelled application/octet-stream, so it gets through the download and is
    // refused only when its archive format is examined.
    server.on("GET", kFfmpegPath, binary("<html>not an archive</html>"));
    auto not_archive = install_ffmpeg(setup);
    ASSERT_FALSE(not_archive);
    EXPECT_EQ(not_archive.error_text(), "O pacote baixado não é um .zip, .tar.gz nem .tar.xz");
    for (const char* left : {"ffmpeg_temp.zip", "temp_ffmpeg", "deno_temp.zip", "temp_deno"})
        EXPECT_FALSE(fs::exists(tools / left)) << left;
}

TEST_F(InstallersTest, AToolThatIsALinkLeavesItsTargetAlone) {
    const fs::path canary = dir / "canary";
    write_test_file(canary, "precious");
    // Mode 0600 makes a chmod that followed the link visible, as the target would then become
    // 0755.
    ASSERT_EQ(::chmod(canary.c_str(), 0600), 0);
    install_old_ffmpeg();
    // The archive itself carries the link: bin/ffmpeg points at the canary outside the tools
    // folder, while ffprobe is an ordinary file.
    server.on("GET", kFfmpegPath,
              binary(TarBuilder()
                         .symlink(std::string(kTop) + "/bin/ffmpeg", canary.string())
                         .file(std::string(kTop) + "/bin/ffprobe", "probe", 0755)
                         .tar_xz()));
    auto result = install_ffmpeg(setup);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error_text(), "Erro ao instalar ffmpeg: o arquivo novo não é um arquivo comum");
    EXPECT_EQ(read_test_file(canary), "precious");
    struct stat info {};
    ASSERT_EQ(::stat(canary.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // The refusal comes without losing the installed tool, which is still the old regular file and
    // not a link.
    EXPECT_EQ(read_test_file(tools / "ffmpeg"), "old ffmpeg");
    ASSERT_EQ(::lstat((tools / "ffmpeg").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
}

TEST_F(InstallersTest, ADownloadWithoutLengthReportsTotalZero) {
    StubResponse unsized = binary("");
    const std::string body = "yt-dlp unsized";
    // The 14-byte body goes out as 6 bytes and then 8, chunked and without a length, so the client
    // cannot know the total in advance.
    unsized.parts = {StubBodyPart{body.substr(0, 6), 0ms}, StubBodyPart{body.substr(6), 20ms}};
    unsized.chunked = true;
    server.on("GET", kYtdlpPath, unsized);
    ASSERT_TRUE(install_ytdlp(setup));
    ASSERT_GE(events.size(), 2u);
    // Stops before the last event, which is "done". Writing i + 1 < size() avoids the unsigned
    // wrap that size() - 1 would give on an empty list.
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].phase, "download");
        EXPECT_EQ(events[i].total, 0u);
    }
    // The event just before "done" must account for the whole body, 14 bytes, even though the
    // total was unknown.
    EXPECT_EQ(events[events.size() - 2].downloaded, body.size());
    EXPECT_EQ(events.back().phase, "done");
    EXPECT_EQ(read_test_file(tools / "yt-dlp"), body);
}

TEST_F(InstallersTest, AKnownDigestThatDoesNotMatchInstallsNothing) {
    // Wraps the real table and changes only the yt-dlp digest, to one the served body does not
    // have. The local tools hides the fixture's path of the same name.
    setup.platform = []() -> Result<PlatformTools> {
        PlatformTools tools = TRY(platform_tools());
        tools.ytdlp.sha256 = std::string(64, '0');
        return tools;
    };
    auto result = install_ytdlp(setup);
    ASSERT_FALSE(result);
    EXPECT_EQ(
        result.error_text(),
        "O arquivo baixado de o yt-dlp não confere com o esperado. Tente de novo; se continuar, fale com o "
        "suporte.");
    // The folder was created for the download but must end up empty, so the rejected file is gone
    // under its temporary name as well.
    EXPECT_TRUE(listing().empty());
}

}  // namespace
}  // namespace qv::tools_install

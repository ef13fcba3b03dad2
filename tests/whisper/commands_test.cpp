// The transcription components installed, updated and removed through the real dispatcher, from a
// loopback HTTPS stand-in of their hosts, into a throwaway data root.
#include "whisper/commands.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "base/automation.h"
#include "downloads/file_download.h"
#include "process/spawn.h"
#include "support/command_harness.h"
#include "support/temp_dir.h"
#include "support/test_tls.h"
#include "whisper/component_stand_in.h"
#include "whisper/layout.h"

namespace qv::whisper {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_test_file;
using testing::ScopedEnv;
using testing::StubBodyPart;
using testing::StubResponse;
using testing::TarBuilder;
using testing::write_test_file;
using testing::ZipBuilder;

// Each test gets a fresh server, data root and dispatcher. Tests act through `call`, then look at
// the files under `tools`, the requests the server saw and the events the harness collected.
class WhisperCommandsTest : public ::testing::Test {
  protected:
    // Registers the default answers. A test that needs another one calls server.on for the same
    // path, which takes the place of the earlier answer.
    void SetUp() override { test::serve_components(server); }

    Result<Json> call(const std::string& name, Json args = Json::object()) {
        return harness.call(name, std::move(args));
    }

    // "step:phase" per progress event with runs of downloads folded, and "status" per status event.
    std::vector<std::string> take_phases() {
        std::vector<std::string> out;
        for (auto& [name, payload] : harness.take_events()) {
            std::string entry = name == "whisper://status" ? "status"
                                                           : payload["step"].get<std::string>() + ":" +
                                                                 payload["phase"].get<std::string>();
            if (name == "whisper://progress") progress.push_back(payload);
            if (out.empty() || out.back() != entry || !entry.ends_with(":download")) out.push_back(entry);
        }
        return out;
    }

    Json status() { return call("get_whisper_status").value(); }

    // Sorted because directory_iterator gives no fixed order. A missing folder throws, so
    // expecting an empty listing also demands that the folder exists.
    std::vector<std::string> listing(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The order of these members matters, as they are built from top to bottom: the server takes
    // its identity from `trust`, and `dir` must exist before XDG_DATA_HOME points into it, which
    // in turn happens before the harness is built. Destruction runs the other way, so the folder
    // outlives the harness.
    testing::TrustedTestCa trust;
    testing::StubServer server{trust.server_identity()};
    testing::TempDir dir;
    ScopedEnv data_home{"XDG_DATA_HOME", (dir / "data").string()};
    testing::CommandHarness harness{whisper_commands()};
    // Has to match the folder the commands derive from XDG_DATA_HOME; the layout functions build
    // the expected paths from it.
    fs::path tools = dir / "data/QuorVantoSoftware/tools";
    // Filled only by take_phases, so call that before reading it.
    std::vector<Json> progress;
};

TEST_F(WhisperCommandsTest, AFirstCpuInstallPutsTheProgramAndItsLibrariesInPlace) {
    // Leftovers of an earlier install: the library and the program under its old name must go, the
    // model must stay.
    write_test_file(whisper_dir(tools) / "libfoo.so.2", "old library");
    write_test_file(whisper_dir(tools) / "main", "old program");
    write_test_file(whisper_model_path(tools, "tiny"), "kept model");

    auto installed = call("install_whisper_binary", {{"variant", "cpu"}});
    ASSERT_TRUE(installed) << installed.error_text();
    EXPECT_EQ(*installed, nullptr);
    // The voice detector is fetched inside the program's install, so its steps come before
    // binary:done.
    EXPECT_EQ(take_phases(), (std::vector<std::string>{"binary:download", "binary:extract", "vad:download",
                                                       "vad:done", "binary:done", "status"}));

    const fs::path folder = whisper_dir(tools);
    // The exact listing also shows that the downloaded archive and the working folders are gone.
    EXPECT_EQ(listing(folder),
              (std::vector<std::string>{"libggml.dylib", "libwhisper.so", "libwhisper.so.1",
                                        "libwhisper.so.1.7.5", "models", "variant.txt", "whisper-cli"}));
    struct stat info {};
    // lstat does not follow links, so a whisper-cli that was only a link would fail the next
    // check.
    ASSERT_EQ(::lstat(whisper_cli_path(tools).c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // The mask takes in the set-id and sticky bits too, so the mode must be exactly 0755.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_TRUE(fs::is_symlink(folder / "libwhisper.so.1"));
    // The link keeps its relative target, so it still resolves inside the installed folder.
    EXPECT_EQ(fs::read_symlink(folder / "libwhisper.so.1"), "libwhisper.so.1.7.5");
    EXPECT_EQ(read_test_file(folder / "libwhisper.so.1.7.5"), "libwhisper 1.7.5 cpu");
    EXPECT_EQ(read_test_file(folder / "variant.txt"), "cpu");
    EXPECT_EQ(read_test_file(whisper_model_path(tools, "tiny")), "kept model");
    // The detector shares the folder with the transcription models.
    EXPECT_EQ(listing(whisper_models_dir(tools)),
              (std::vector<std::string>{"ggml-silero-v5.1.2.bin", "ggml-tiny.bin"}));

    std::string help;
    process::SpawnOptions run{.program = whisper_cli_path(tools), .args = {"--help"}};
    // Output may arrive in several pieces, so they are appended. `help` is captured by reference
    // and has to outlive the run.
    run.stdout_sink = process::OutputSink::bytes([&](std::string_view bytes) { help += bytes; });
    auto ended = process::run_child(std::move(run));
    ASSERT_TRUE(ended) << ended.error_text();
    EXPECT_TRUE(ended->success());
    EXPECT_NE(help.find("usage: whisper-cli"), std::string::npos);

    const Json answer = status();
    EXPECT_EQ(answer["binaryInstalled"], true);
    EXPECT_EQ(answer["installedVariant"], "cpu");
    EXPECT_EQ(answer["vadInstalled"], true);
    // Byte counts belong to the download phase alone; every other phase reports 0 of 0.
    for (const auto& event : progress) {
        if (event["phase"] == "download") {
            EXPECT_GT(event["downloaded"].get<std::uint64_t>(), 0u);
            EXPECT_GE(event["total"].get<std::uint64_t>(), event["downloaded"].get<std::uint64_t>());
        } else {
            EXPECT_EQ(event["downloaded"], 0);
            EXPECT_EQ(event["total"], 0);
        }
    }
}

// The match is exact and case-sensitive, so "Vulkan", "gpu" and an empty text all give the CPU
// build. The rows share one data root, so they also switch from one build to the other and back,
// through install and update alike.
TEST_F(WhisperCommandsTest, OnlyVulkanExactlyPicksTheVulkanBuild) {
    struct Case {
        const char* command;
        const char* variant;
        const char* path;
        const char* written;
    };
    const Case cases[] = {
        {"install_whisper_binary", "vulkan", test::kVulkanBuildPath, "vulkan"},
        {"update_whisper_binary", "cpu", test::kCpuBuildPath, "cpu"},
        {"update_whisper_binary", "", test::kCpuBuildPath, "cpu"},
        {"install_whisper_binary", "Vulkan", test::kCpuBuildPath, "cpu"},
        {"update_whisper_binary", "vulkan", test::kVulkanBuildPath, "vulkan"},
        {"install_whisper_binary", "gpu", test::kCpuBuildPath, "cpu"},
    };
    for (const auto& c : cases) {
        // The number of requests so far is the index of the next one, so requests[before] is the
        // first this call makes. That must be the program's archive; the detector may follow it.
        const auto before = server.request_count();
        ASSERT_TRUE(call(c.command, {{"variant", c.variant}})) << c.variant;
        const auto requests = server.requests();
        ASSERT_GT(requests.size(), before);
        EXPECT_EQ(requests[before].path, c.path) << c.variant;
        EXPECT_EQ(read_test_file(whisper_dir(tools) / "variant.txt"), c.written) << c.variant;
        // The script carries its build's name in a comment, which shows that the program itself
        // was replaced and not just variant.txt.
        EXPECT_NE(read_test_file(whisper_cli_path(tools)).find("# " + std::string(c.written)),
                  std::string::npos);
        EXPECT_EQ(status()["installedVariant"], c.written);
    }
    // The detector is fetched once and then kept.
    std::size_t detector_requests = 0;
    // Adds 1 for each match, as a bool converts to 0 or 1.
    for (const auto& request : server.requests()) detector_requests += request.path == test::kVadPath;
    EXPECT_EQ(detector_requests, 1u);
}

TEST_F(WhisperCommandsTest, ArchiveShapesOfTheProgram) {
    // Only bin/main: installed as whisper-cli.
    server.on("GET", test::kCpuBuildPath,
              test::binary(TarBuilder().file("bin/main", test::program_script("main"), 0755).tar_gz()));
    ASSERT_TRUE(call("install_whisper_binary", {{"variant", "cpu"}}));
    // The marker in the script tells which archive the installed program came from.
    EXPECT_NE(read_test_file(whisper_cli_path(tools)).find("# main"), std::string::npos);

    // A link loop beside the program cannot trap the search.
    server.on("GET", test::kCpuBuildPath,
              test::binary(TarBuilder()
                               .symlink("a/loop", ".")
                               .symlink("a/up", "..")
                               .file("z/whisper-cli", test::program_script("looped"), 0755)
                               .tar_gz()));
    ASSERT_TRUE(call("install_whisper_binary", {{"variant", "cpu"}}));
    EXPECT_NE(read_test_file(whisper_cli_path(tools)).find("# looped"), std::string::npos);
}

TEST_F(WhisperCommandsTest, AFailedInstallKeepsTheOldProgram) {
    ASSERT_TRUE(call("install_whisper_binary", {{"variant", "cpu"}}));
    const std::string old_program = read_test_file(whisper_cli_path(tools));
    // Drops the events of the successful install; its "status" would otherwise fail the loop at
    // the end of this test.
    harness.take_events();

    server.on("GET", test::kCpuBuildPath,
              test::binary(TarBuilder().file("docs/README", "no program here").tar_gz()));
    auto missing = call("install_whisper_binary", {{"variant", "cpu"}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error_text(), "Executável do whisper não encontrado no zip");
    // The archive and the unpacked folder stay behind after this failure, and the update below has
    // to work in spite of them.
    EXPECT_TRUE(fs::exists(whisper_dir(tools) / "whisper_bin.zip"));
    EXPECT_TRUE(fs::exists(whisper_dir(tools) / "_extract"));
    EXPECT_EQ(read_test_file(whisper_cli_path(tools)), old_program);

    // A library that cannot be copied stops the install before anything installed is touched.
    server.on("GET", test::kCpuBuildPath,
              test::binary(TarBuilder()
                               .file("bin/whisper-cli", test::program_script("new"), 0755)
                               .file("bin/libnew.so", "new library")
                               .directory("bin/libbroken.so")
                               .tar_gz()));
    // The archive holds a folder named like a library, so it is picked up as one and then fails to
    // copy.
    auto broken = call("update_whisper_binary", {{"variant", "cpu"}});
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error_text().starts_with("Erro ao copiar libbroken.so: ")) << broken.error_text();
    EXPECT_EQ(read_test_file(whisper_cli_path(tools)), old_program);
    EXPECT_EQ(read_test_file(whisper_dir(tools) / "libwhisper.so"), "libwhisper cpu");
    // libnew.so is an ordinary file in the same archive; its absence shows that libraries are not
    // put in place one by one before the whole set is ready.
    EXPECT_FALSE(fs::exists(whisper_dir(tools) / "libnew.so"));
    EXPECT_FALSE(fs::exists(whisper_dir(tools) / "_staged"));
    // Covers both failures, since no events were taken between them.
    for (const auto& entry : take_phases()) EXPECT_NE(entry, "status") << "no status after a failure";
}

TEST_F(WhisperCommandsTest, ADetectorThatCannotBeFetchedDoesNotFailTheProgram) {
    server.on("GET", test::kVadPath, StubResponse::text(404, "gone"));
    // The detector's failure is not reported as an error; the caller learns of it only from
    // vadInstalled in the status.
    ASSERT_TRUE(call("install_whisper_binary", {{"variant", "cpu"}}));
    const Json answer = status();
    EXPECT_EQ(answer["binaryInstalled"], true);
    EXPECT_EQ(answer["vadInstalled"], false);
}

TEST_F(WhisperCommandsTest, HostileProgramArchivesWriteNothingOutside) {
    const fs::path canary = tools.parent_path() / "canary";
    write_test_file(canary, "alive");
    // The entries climb with "..", use an absolute path, and write through a link the archive
    // itself created. A working program sits among them, so the refusal below cannot be put down
    // to a missing one.
    server.on("GET", test::kCpuBuildPath,
              test::binary(TarBuilder()
                               .file("../../canary", "overwritten")
                               .file("/abs/canary", "absolute")
                               .file("bin/whisper-cli", test::program_script("ok"), 0755)
                               .symlink("bin/out", "../../../..")
                               .file("bin/out/canary", "through a link")
                               .tar_gz()));
    auto installed = call("install_whisper_binary", {{"variant", "cpu"}});
    EXPECT_FALSE(installed);
    EXPECT_EQ(read_test_file(canary), "alive");
    EXPECT_FALSE(fs::exists("/abs/canary"));

    // Here the entry names are ordinary and only the library link's target leads outside. The
    // install must fail instead of placing that link beside the program.
    server.on("GET", test::kCpuBuildPath,
              test::binary(TarBuilder()
                               .file("bin/whisper-cli", test::program_script("ok"), 0755)
                               .symlink("bin/libout.so", "../../../../canary")
                               .tar_gz()));
    EXPECT_FALSE(call("install_whisper_binary", {{"variant", "cpu"}}));
    EXPECT_EQ(read_test_file(canary), "alive");
    EXPECT_FALSE(fs::exists(whisper_dir(tools) / "libout.so"));
}

TEST_F(WhisperCommandsTest, ModelsInstallAndRemoveByTheirIds) {
    ASSERT_TRUE(call("install_whisper_model", {{"id", "small"}}));
    EXPECT_EQ(take_phases(), (std::vector<std::string>{"small:download", "small:done", "status"}));
    EXPECT_EQ(read_test_file(whisper_model_path(tools, "small")), test::model_bytes("small"));
    EXPECT_EQ(listing(whisper_models_dir(tools)), std::vector<std::string>{"ggml-small.bin"});
    // The status lists models in a fixed order; "small" is at index 2.
    EXPECT_EQ(status()["models"][2]["installed"], true);
    EXPECT_EQ(status()["binaryInstalled"], false) << "a model needs no program";

    ASSERT_TRUE(call("remove_whisper_model", {{"id", "small"}}));
    EXPECT_FALSE(fs::exists(whisper_model_path(tools, "small")));
    ASSERT_TRUE(call("remove_whisper_model", {{"id", "small"}})) << "a missing model is no error";
    // Both removals announce a new status, including the one that found nothing to remove.
    EXPECT_EQ(take_phases(), (std::vector<std::string>{"status", "status"}));

    // Unknown ids are refused before any request or event, so both counts must stand still.
    const auto requests = server.request_count();
    for (const char* command : {"install_whisper_model", "remove_whisper_model"}) {
        auto unknown = call(command, {{"id", "huge"}});
        ASSERT_FALSE(unknown);
        EXPECT_EQ(unknown.error_text(), "Modelo desconhecido: huge");
    }
    EXPECT_EQ(server.request_count(), requests);
    EXPECT_TRUE(take_phases().empty());
}

TEST_F(WhisperCommandsTest, BrokenModelDownloads) {
    StubResponse cut = test::binary("");
    // The answer promises 6005 bytes but delivers at most 2000, so the download ends early.
    cut.parts = {StubBodyPart{test::model_bytes("small").substr(0, 2000), 0ms}};
    cut.content_length = 6005;
    server.on("GET", test::model_path("small"), cut);
    auto dropped = call("install_whisper_model", {{"id", "small"}});
    ASSERT_FALSE(dropped);
    EXPECT_EQ(dropped.error_text(), "A conexão caiu no meio do download de o modelo Small. Tente de novo.");
    // The partial file must not remain, or it could pass for an installed model.
    EXPECT_TRUE(listing(whisper_models_dir(tools)).empty());
    for (const auto& entry : take_phases()) EXPECT_NE(entry, "status");

    server.on("GET", test::model_path("large-v3-turbo"), StubResponse::text(404, "gone"));
    auto gone = call("install_whisper_model", {{"id", "large-v3-turbo"}});
    ASSERT_FALSE(gone);
    EXPECT_TRUE(gone.error_text().starts_with("o modelo Large v3 Turbo não está mais disponível"))
        << gone.error_text();

    // Without a length every event says total 0.
    StubResponse unsized = test::binary(test::model_bytes("base"));
    // A chunked answer carries no Content-Length, so the total cannot be known.
    unsized.chunked = true;
    server.on("GET", test::model_path("base"), unsized);
    // `progress` still holds the events of the cut download, whose length was announced.
    progress.clear();
    ASSERT_TRUE(call("install_whisper_model", {{"id", "base"}}));
    take_phases();
    ASSERT_FALSE(progress.empty());
    for (const auto& event : progress) EXPECT_EQ(event["total"], 0);
    // The last progress event is "done", which reports 0 bytes; the one before it is the final
    // download event and must carry the full size.
    EXPECT_EQ(progress[progress.size() - 2]["downloaded"], test::model_bytes("base").size());
}

// The body goes out as 32 parts of 2048 bytes with 15 ms each, about half a second in all. That is
// long enough for the throttle to drop events and short enough for the last part to fall inside
// its interval.
TEST_F(WhisperCommandsTest, ProgressIsThrottledAndTheLastChunkAlwaysSent) {
    const std::string body = testing::sample_bytes(64 * 1024, 9);
    StubResponse slow = test::binary("");
    for (std::size_t offset = 0; offset < body.size(); offset += 2048)
        slow.parts.push_back(StubBodyPart{body.substr(offset, 2048), 15ms});
    server.on("GET", test::model_path("tiny"), slow);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(call("install_whisper_model", {{"id", "tiny"}}));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    take_phases();
    std::vector<Json> downloads;
    for (const auto& event : progress)
        if (event["phase"] == "download") downloads.push_back(event);
    ASSERT_FALSE(downloads.empty());
    // Ten events a second plus two for the first and last: 0.5 s allows 7. The bound uses the
    // measured time, so a slow machine does not break it.
    EXPECT_LE(double(downloads.size()), seconds * 10 + 2) << "32 chunks in " << seconds << " s";
    // If the throttle swallowed the last part, the shown progress would stop short of the end.
    EXPECT_EQ(downloads.back()["downloaded"], body.size());
    EXPECT_EQ(downloads.back()["total"], body.size());
}

TEST_F(WhisperCommandsTest, DigestsOfTheTableAreChecked) {
    // The mode is shared by the whole process, so the destructor switches it off even when an
    // ASSERT leaves the test early; otherwise later tests would run in it.
    struct AutomationMode {
        AutomationMode() { set_automation_mode(true); }
        ~AutomationMode() { set_automation_mode(false); }
    } automation;
    // Keyed by file name, with three kinds of entry: a well-formed digest that does not match, the
    // right digest, and text that is no digest.
    const Json table{{"ggml-tiny.bin", std::string(64, '0')},
                     {"ggml-small.bin", test::sha256_hex(test::model_bytes("small"))},
                     {"ggml-base.bin", "not hex"}};
    ScopedEnv digests{"QV_DOWNLOAD_DIGESTS", table.dump()};
    auto refused = call("install_whisper_model", {{"id", "tiny"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error_text(), downloads::digest_mismatch_text("o modelo Tiny"));
    EXPECT_TRUE(listing(whisper_models_dir(tools)).empty()) << "nothing installed, nothing left";
    for (const auto& entry : take_phases()) EXPECT_NE(entry, "status");

    EXPECT_TRUE(call("install_whisper_model", {{"id", "small"}}));
    EXPECT_TRUE(call("install_whisper_model", {{"id", "base"}})) << "an entry that is no digest is ignored";
    EXPECT_EQ(listing(whisper_models_dir(tools)),
              (std::vector<std::string>{"ggml-base.bin", "ggml-small.bin"}));
}

TEST_F(WhisperCommandsTest, AlignmentInstallsTheRuntimeOnceAndEachLanguage) {
    ASSERT_TRUE(call("install_align_model", {{"lang", "pt"}}));
    // The runtime comes first and has its own step name. The second language below shows no
    // align-rt steps, because the library is already there.
    EXPECT_EQ(take_phases(),
              (std::vector<std::string>{"align-rt:download", "align-rt:extract", "align:download",
                                        "align:extract", "align:done", "status"}));
    // The library is stored under its plain name, without the version it carries in the archive.
    EXPECT_EQ(read_test_file(onnxruntime_lib_path(tools)), "onnxruntime library");
    EXPECT_EQ(listing(align_dir(tools)), (std::vector<std::string>{"libonnxruntime.so", "pt"}));
    EXPECT_EQ(listing(align_lang_dir(tools, "pt")),
              (std::vector<std::string>{"model.int8.onnx", "vocab.json"}));

    ASSERT_TRUE(call("install_align_model", {{"lang", "en"}}));
    EXPECT_EQ(take_phases(),
              (std::vector<std::string>{"align:download", "align:extract", "align:done", "status"}));
    Json answer = status();
    EXPECT_EQ(answer["alignRuntimeInstalled"], true);
    // In alphabetical order, although "pt" was installed first.
    EXPECT_EQ(answer["alignLangs"], Json::array({"en", "pt"}));

    ASSERT_TRUE(call("remove_align_model", {{"lang", "pt"}}));
    EXPECT_EQ(status()["alignLangs"], Json::array({"en"}));
    ASSERT_TRUE(call("remove_align_model", {{"lang", "es"}})) << "not installed is no error";
    // A null language means everything, the runtime included; leaving the argument out does the
    // same below.
    ASSERT_TRUE(call("remove_align_model", {{"lang", nullptr}}));
    EXPECT_FALSE(fs::exists(align_dir(tools)));
    // Puts a runtime and a language back, so the call without arguments has something to remove.
    ASSERT_TRUE(call("install_align_model", {{"lang", "es"}}));
    ASSERT_TRUE(call("remove_align_model"));
    answer = status();
    EXPECT_EQ(answer["alignRuntimeInstalled"], false);
    EXPECT_EQ(answer["alignLangs"], Json::array());
}

TEST_F(WhisperCommandsTest, BrokenAlignmentArchives) {
    // The library has the right name but lies outside the lib folder, so it is not accepted.
    server.on("GET", test::kRuntimePath,
              test::binary(TarBuilder().file("onnxruntime/libonnxruntime.so.1.22.0", "not in lib").tar_gz()));
    auto no_library = call("install_align_model", {{"lang", "pt"}});
    ASSERT_FALSE(no_library);
    EXPECT_EQ(no_library.error_text(), "libonnxruntime.so.1.22.0 não encontrada no pacote");
    // The language's folder is not made until the runtime is in place.
    EXPECT_FALSE(fs::exists(align_lang_dir(tools, "pt")));

    // With a runtime file present the install goes straight to the model, so the errors below come
    // from the model's archive.
    write_test_file(onnxruntime_lib_path(tools), "runtime");
    server.on("GET", test::align_model_path("pt"), test::binary("this is not a zip file at all"));
    auto not_zip = call("install_align_model", {{"lang", "pt"}});
    ASSERT_FALSE(not_zip);
    EXPECT_TRUE(not_zip.error_text().starts_with("Zip do modelo inválido: ")) << not_zip.error_text();
    // The folder outlives the failure, so the status must not take a bare folder for an installed
    // language.
    EXPECT_TRUE(fs::is_directory(align_lang_dir(tools, "pt")));
    EXPECT_EQ(status()["alignLangs"], Json::array());

    const fs::path canary = tools.parent_path() / "canary";
    write_test_file(canary, "alive");
    // This zip opens normally and fails only on the entry that climbs out, hence the extraction
    // message and not the one for an invalid zip.
    server.on("GET", test::align_model_path("pt"),
              test::binary(
                  ZipBuilder().file("model.int8.onnx", "m").file("../../../canary", "overwritten").bytes()));
    auto outside = call("install_align_model", {{"lang", "pt"}});
    ASSERT_FALSE(outside);
    EXPECT_TRUE(outside.error_text().starts_with("Erro ao extrair modelo: ")) << outside.error_text();
    EXPECT_EQ(read_test_file(canary), "alive");
}

TEST_F(WhisperCommandsTest, LanguageCodesCannotNameOtherFolders) {
    // Stands for the other tools that share this folder; a code that climbed out of the alignment
    // folder could reach it.
    write_test_file(tools / "ffmpeg", "tool");
    for (const char* command : {"install_align_model", "remove_align_model"}) {
        // The code becomes a folder name: ".." would mean the folder above, and "." or an empty
        // text the alignment folder itself. An empty text is therefore an error and not, like
        // null, a request to remove everything.
        for (const char* lang : {"..", ".", "../whisper", "/", "pt/x", ""}) {
            auto refused = call(command, {{"lang", lang}});
            ASSERT_FALSE(refused) << command << " " << lang;
            EXPECT_EQ(refused.error_text(), "Idioma inválido: " + std::string(lang));
        }
    }
    EXPECT_EQ(read_test_file(tools / "ffmpeg"), "tool");
    // The code is checked before anything is fetched.
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(WhisperCommandsTest, UninstallRemovesBothFolders) {
    ASSERT_TRUE(call("uninstall_whisper")) << "nothing installed is no error";
    EXPECT_EQ(take_phases(), std::vector<std::string>{"status"});

    ASSERT_TRUE(call("install_whisper_binary", {{"variant", "cpu"}}));
    ASSERT_TRUE(call("install_align_model", {{"lang", "pt"}}));
    // On Linux, deleting a file depends on its folder's permissions and not its own, so a
    // read-only file must not stop the uninstall.
    fs::permissions(vad_model_path(tools), fs::perms(0444));
    harness.take_events();
    ASSERT_TRUE(call("uninstall_whisper"));
    EXPECT_FALSE(fs::exists(whisper_dir(tools)));
    EXPECT_FALSE(fs::exists(align_dir(tools)));
    EXPECT_EQ(take_phases(), std::vector<std::string>{"status"});
}

TEST_F(WhisperCommandsTest, UninstallOnAReadOnlyMountGivesUpAfterFiveTries) {
    write_test_file(whisper_model_path(tools, "tiny"), "model");
    write_test_file(onnxruntime_lib_path(tools), "runtime");
    const std::string folder = whisper_dir(tools).string();
    // Mounts the folder onto itself, so that this folder alone can be made read-only. File
    // permissions would not do, because root ignores them.
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount here (needs root or CAP_SYS_ADMIN)";
    // Declared before the next ASSERT, so the mount is undone on an early return as well. As a
    // local it also goes before the fixture's temporary folder, which could not be deleted while
    // the mount stands. MNT_DETACH works even if the folder is still in use.
    struct Unmount {
        std::string folder;
        ~Unmount() { ::umount2(folder.c_str(), MNT_DETACH); }
    } unmount{folder};
    // A bind mount ignores MS_RDONLY when it is created, so the flag needs this second, remounting
    // call.
    ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);

    const auto started = std::chrono::steady_clock::now();
    auto refused = call("uninstall_whisper");
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error_text().starts_with("Erro ao desinstalar a transcrição: "))
        << refused.error_text();
    // The lower bound shows that the command waits and tries again instead of failing at once, the
    // upper one that it does give up.
    EXPECT_GE(waited, 1800ms);
    EXPECT_LT(waited, 10s);
    EXPECT_TRUE(fs::exists(whisper_model_path(tools, "tiny")));
    EXPECT_TRUE(fs::exists(onnxruntime_lib_path(tools))) << "the second folder is not tried";
    EXPECT_TRUE(take_phases().empty());
}

TEST_F(WhisperCommandsTest, OneInstallAtATime) {
    StubResponse slow = test::binary("");
    // Stretches the first install by 700 ms, the time in which the refusals below have to happen.
    slow.parts = {StubBodyPart{test::model_bytes("medium"), 700ms}};
    server.on("GET", test::model_path("medium"), slow);
    // std::launch::async forces a thread of its own. A deferred call would not start before get(),
    // and the loop waiting for the first request would never end. If an ASSERT leaves the test
    // early, the future's destructor still waits for the install, so its references stay valid.
    auto first = std::async(std::launch::async, [&] {
        return call("install_whisper_model", {{"id", "medium"}});
    });
    while (server.request_count() == 0) std::this_thread::sleep_for(5ms);
    // Models, the program, uninstalling and the alignment files share one slot, so each kind of
    // command is refused while a model is being installed.
    for (auto [command, args] :
         {std::pair{"install_whisper_model", Json{{"id", "tiny"}}},
          std::pair{"install_whisper_binary", Json{{"variant", "cpu"}}},
          std::pair{"uninstall_whisper", Json::object()}, std::pair{"remove_align_model", Json::object()}}) {
        auto refused = call(command, args);
        ASSERT_FALSE(refused) << command;
        EXPECT_EQ(refused.error_text(),
                  "Já existe uma instalação da transcrição em andamento. Aguarde ela terminar.");
    }
    EXPECT_EQ(status()["models"][3]["installed"], false) << "the status is answered meanwhile";
    // The refused commands must not have disturbed the running install. Once it has returned the
    // slot is free, so the next install goes through.
    ASSERT_TRUE(first.get());
    EXPECT_TRUE(call("install_whisper_model", {{"id", "tiny"}}));
}

}  // namespace
}  // namespace qv::whisper

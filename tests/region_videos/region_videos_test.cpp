/*
 * Checks the commands that copy a video into the program's region-videos folder under a name made
 * from its content, and that turn such a name back into a path. The fixture points XDG_DATA_HOME
 * into a temporary folder, so the program's data root lies there beside the source files. Expected
 * names come from the system's sha256sum and not from the code under test, and inode numbers tell
 * a reused file from a newly written one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "process/spawn.h"
#include "region_videos/folder.h"
#include "support/command_harness.h"
#include "support/media_clips.h"
#include "support/temp_dir.h"

namespace qv::region_videos {
namespace {

namespace fs = std::filesystem;
using qv::testing::read_test_file;
using qv::testing::write_test_file;

// The name the system's own sha256sum gives the file: its first 32 hex digits.
std::string sha256sum_name(const fs::path& file) {
    std::string out;
    process::SpawnOptions run{.program = "/usr/bin/sha256sum", .args = {file.string()}};
    // Output can arrive in several pieces, so the sink appends. The digest comes first on the
    // line, before the file name, which is why a plain cut from the start is enough.
    run.stdout_sink = process::OutputSink::bytes([&out](std::string_view bytes) { out.append(bytes); });
    EXPECT_TRUE(process::run_child(std::move(run)));
    return out.substr(0, 32);
}

class RegionVideosTest : public ::testing::Test {
  protected:
    fs::path root() const { return home / "data" / "QuorVantoSoftware"; }
    fs::path folder() const { return root() / "region-videos"; }

    // A refusal is recorded as a failure but does not end the test. The null value returned then
    // avoids reading an answer that is not there.
    Json call(const std::string& name, Json payload) {
        auto answer = harness.call(name, std::move(payload));
        EXPECT_TRUE(answer) << name << ": " << (answer ? "" : answer.error_text());
        return answer ? *answer : Json();
    }
    std::string refusal(const std::string& name, Json payload) {
        auto answer = harness.call(name, std::move(payload));
        EXPECT_FALSE(answer) << name;
        return answer ? "" : answer.error_text();
    }
    // A directory_iterator throws on a missing folder, so a folder that was never made counts as
    // zero files.
    std::size_t stored_files() const {
        if (!fs::exists(folder())) return 0;
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder()), fs::directory_iterator()));
    }

    // The order of these three members matters. The folder must exist before the variable can name
    // it, and the variable is set before the harness is built. Destruction runs in reverse, so the
    // folder outlives the other two.
    qv::testing::TempDir home;
    qv::testing::ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    qv::testing::CommandHarness harness{region_video_commands()};
};

TEST_F(RegionVideosTest, OneVideoFromTwoPathsIsStoredOnceByContent) {
    qv::testing::ClipSpec spec;
    spec.seconds = 0.4;
    spec.width = 32;
    spec.height = 32;
    fs::create_directories(home / "a");
    const fs::path clip = qv::testing::make_test_clip(home / "a" / "Clip.MOV", spec);
    fs::create_directories(home / "b");
    fs::copy_file(clip, home / "b" / "outro.mov");
    // The extension comes from the source in lower case, so Clip.MOV and outro.mov with equal
    // content lead to one and the same name.
    const std::string name = sha256sum_name(clip) + ".mov";

    const Json first = call("save_region_video", {{"srcPath", clip.string()}});
    EXPECT_EQ(first, (Json{{"file", name}, {"path", (folder() / name).string()}}));
    struct stat copied {};
    ASSERT_EQ(::stat((folder() / name).c_str(), &copied), 0);
    EXPECT_EQ(call("save_region_video", {{"srcPath", (home / "b" / "outro.mov").string()}}), first);
    // A new file renamed into place would have another inode, so the same number means the stored
    // file was left as it was.
    struct stat again {};
    ASSERT_EQ(::stat((folder() / name).c_str(), &again), 0);
    EXPECT_EQ(again.st_ino, copied.st_ino);  // not copied a second time
    EXPECT_EQ(read_test_file(folder() / name), read_test_file(clip));
    EXPECT_EQ(stored_files(), 1u);
    EXPECT_TRUE(harness.take_events().empty());

    // Blanks around the name are trimmed before the path is built.
    EXPECT_EQ(call("region_video_path", {{"file", " " + name + "\t"}}), (folder() / name).string());
}

TEST_F(RegionVideosTest, WrongSizeIsReplacedAndEmptyFilesAlwaysCopy) {
    // A source without an extension is stored as .mp4.
    write_test_file(home / "semext", "conteúdo do vídeo");
    const std::string name = sha256sum_name(home / "semext") + ".mp4";
    fs::create_directories(folder());
    // Puts 8 bytes under the name that belongs to a 19-byte content. A matching name alone is
    // therefore not enough to skip the copy.
    write_test_file(folder() / name, "truncado");
    EXPECT_EQ(call("save_region_video", {{"srcPath", (home / "semext").string()}})["file"], name);
    EXPECT_EQ(read_test_file(folder() / name), "conteúdo do vídeo");

    // Name and size, 0 bytes, both match on the second save, and the file is still copied again.
    // Empty files are the exception to the reuse shown in the test above.
    write_test_file(home / "vazio.webm", "");
    const std::string empty = sha256sum_name(home / "vazio.webm") + ".webm";
    call("save_region_video", {{"srcPath", (home / "vazio.webm").string()}});
    struct stat before {};
    ASSERT_EQ(::stat((folder() / empty).c_str(), &before), 0);
    call("save_region_video", {{"srcPath", (home / "vazio.webm").string()}});
    struct stat after {};
    ASSERT_EQ(::stat((folder() / empty).c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);  // a fresh copy renamed over the old one
    // Neither the replacement nor the repeated copies may leave a partly written file behind.
    for (const auto& entry : fs::directory_iterator(folder()))
        EXPECT_FALSE(entry.path().string().ends_with(".part"));
}

TEST_F(RegionVideosTest, SavesAtOnceTakeTurnsAndLeaveOneFile) {
    // 3 << 20 is 3,145,728 bytes, which makes it likelier that the four saves overlap.
    write_test_file(home / "grande.mkv", std::string(3 << 20, 'v'));
    std::optional<Result<Json>> answers[4];
    std::vector<std::thread> savers;
    // The loop variable refers to an array element that outlives the threads, so capturing it by
    // reference stays valid after the iteration. Each thread writes its own slot, and the slots
    // are read after the joins, so no lock is needed.
    for (auto& answer : answers)
        savers.emplace_back([&] {
            answer = harness.call("save_region_video", {{"srcPath", (home / "grande.mkv").string()}});
        });
    for (auto& saver : savers) saver.join();
    for (const auto& answer : answers) {
        ASSERT_TRUE(*answer) << answer->error_text();
        EXPECT_EQ(**answer, **answers[0]);
    }
    EXPECT_EQ(stored_files(), 1u);
    EXPECT_EQ(fs::file_size(folder() / (**answers[0])["file"].get<std::string>()), 3u << 20);
}

TEST_F(RegionVideosTest, RefusalsNameTheirCause) {
    fs::create_directories(home / "pasta");
    // Opening a FIFO for reading waits until a writer appears. The command therefore has to reject
    // it by file type before opening it, or this test would hang.
    ASSERT_EQ(::mkfifo((home / "fila.mp4").c_str(), 0600), 0);
    fs::create_directories(root() / "auth");
    write_test_file(root() / "auth" / "cookies.txt", "segredo");
    fs::create_directories(root() / "content" / "Live");
    write_test_file(root() / "content" / "Live" / "Live.mp4", "vídeo da biblioteca");
    struct Case {
        const char* command;
        Json payload;
        std::string text;
    };
    // The first three sources are a folder, a missing path and a FIFO, and they share one message
    // because none is a regular file. For region_video_path the checks run in steps: blank names
    // first, then names with a slash or backslash. A plain ".." holds neither, so it passes that
    // step and ends as not found.
    const Case cases[] = {
        {"save_region_video",
         {{"srcPath", (home / "pasta").string()}},
         "Arquivo não encontrado: " + (home / "pasta").string()},
        {"save_region_video",
         {{"srcPath", (home / "falta.mp4").string()}},
         "Arquivo não encontrado: " + (home / "falta.mp4").string()},
        {"save_region_video",
         {{"srcPath", (home / "fila.mp4").string()}},
         "Arquivo não encontrado: " + (home / "fila.mp4").string()},
        {"save_region_video",
         {{"srcPath", (root() / "auth" / "cookies.txt").string()}},
         "Erro ao ler vídeo da região: arquivo interno do programa"},
        {"region_video_path", {{"file", "  "}}, "Nome de arquivo vazio"},
        {"region_video_path", {{"file", "../x.mp4"}}, "Nome de arquivo inválido"},
        {"region_video_path", {{"file", "a\\b.mp4"}}, "Nome de arquivo inválido"},
        {"region_video_path", {{"file", ".."}}, "Vídeo de região não encontrado: .."},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(c.command, c.payload), c.text) << c.payload.dump();
    // Counted before the last save below, which does store a file.
    EXPECT_EQ(stored_files(), 0u);
    // A video of the library itself is the user's media, not the program's.
    EXPECT_TRUE(harness.call("save_region_video",
                             {{"srcPath", (root() / "content" / "Live" / "Live.mp4").string()}}));
}

}  // namespace
}  // namespace qv::region_videos

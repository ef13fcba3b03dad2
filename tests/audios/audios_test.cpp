/*
 * Runs the audio commands on a temporary store, using the shared fixture for upload stores, and
 * checks answers, files, stored text and events. Saving an audio asks ffprobe for its duration;
 * the tests decide whether the fixture's tools folder holds the real program, a small shell script
 * or nothing. Events are collected until they are taken, so the queue is emptied before the step
 * whose events are counted.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "audios/commands.h"
#include "audios/saved_audio.h"
#include "support/base64_text.h"
#include "support/media_clips.h"
#include "support/stub_server.h"
#include "support/upload_store_fixture.h"

namespace qv::audios {
namespace {

namespace fs = std::filesystem;
using qv::testing::read_test_file;
using qv::testing::to_base64;
using qv::testing::write_test_file;

// A real 3.5-second tone in a WAV file, made by ffmpeg.
std::string wav_bytes(const fs::path& folder) {
    // The clip helper also describes a picture, but -vn leaves it out, so the file holds only
    // uncompressed 16-bit sound.
    qv::testing::ClipSpec spec;
    spec.seconds = 3.5;
    spec.width = 16;
    spec.height = 16;
    spec.video_codec = {"-vn"};
    spec.audio_codec = {"-c:a", "pcm_s16le"};
    return read_test_file(qv::testing::make_test_clip(folder / "tone.wav", spec));
}

// Adds the audio payload and the replaceable ffprobe to the shared fixture, which supplies the
// calls, the paths and the reload.
class AudiosTest : public qv::testing::UploadStoreTest<AudiosState> {
  protected:
    AudiosTest() : UploadStoreTest(audio_commands(), "audios", "audios.json") {}

    // An upload that is accepted, with the given fields replacing or extending it, so a case shows
    // only what differs.
    Json save_payload(Json extra = Json::object()) {
        Json payload = {{"name", "Trilha"}, {"ext", "wav"}, {"base64Data", to_base64(wav)}};
        for (auto& [key, value] : extra.items()) payload[key] = value;
        return payload;
    }
    // Puts a shell script in the place of ffprobe, so a test controls what is printed and how the
    // program exits. The script must be made executable, or it could not be started at all.
    void stand_in_ffprobe(const std::string& script) {
        write_test_file(tools() / "ffprobe", "#!/bin/sh\n" + script);
        ::chmod((tools() / "ffprobe").c_str(), 0755);
    }

    // Built after the base class, whose temporary directory it needs for making the file.
    std::string wav = wav_bytes(home.path());
};

TEST_F(AudiosTest, SavedWavIsMeasuredAndFirstEverywhere) {
    // This test needs the real program, since it compares the measured length with the tone.
    qv::testing::link_system_ffmpeg(tools());
    call("save_audio", save_payload({{"name", "Antiga"}}));
    harness.take_events();
    const Json saved =
        call("save_audio", save_payload({{"name", " Tema "}, {"ext", ".WAV"}, {"volume", 0.8}}));
    const std::string id = saved["id"];
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(saved["name"], "Tema");
    EXPECT_EQ(saved["file"], id + ".wav");
    EXPECT_TRUE(saved["createdAt"].get<std::string>().ends_with("+00:00"));
    ASSERT_TRUE(saved["durationSeconds"].is_number()) << dump_compact(saved);
    // The tone lasts 3.5 seconds; the small tolerance leaves room for how the encoder cuts the
    // end.
    EXPECT_NEAR(saved["durationSeconds"].get<double>(), 3.5, 0.05);
    EXPECT_EQ(read_test_file(folder() / (id + ".wav")), wav);
    // Choices not given are left out, never written as null.
    EXPECT_FALSE(saved.contains("ranges"));
    EXPECT_FALSE(saved.contains("accentColor"));
    const std::string stored = read_test_file(store());
    // The volume is read as a 32-bit float. Widened to a double, 0.8 would print as
    // 0.800000011920929, so the text shows that the short form is written.
    EXPECT_NE(stored.find("\"volume\": 0.8\n"), std::string::npos) << stored;
    EXPECT_FALSE(stored.ends_with("\n"));

    const Json list = call("list_audios");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], saved);
    EXPECT_EQ(list[1]["name"], "Antiga");
    const auto events = harness.take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "audios://changed");
    EXPECT_EQ(events[0].second, list);
    EXPECT_EQ(reloaded(), list);
    EXPECT_EQ(call("get_audios_path"), Json(folder().string()));
}

// Whatever goes wrong with the probe, the audio is kept with its duration written as null.
TEST_F(AudiosTest, DurationIsNullWhenFfprobeGivesNone) {
    struct Case {
        const char* what;
        const char* script;  // empty: no ffprobe at all
        Json duration;
    };
    // The exit code counts as well as the output: "3.5" followed by exit 1 gives null. The output
    // has to be a number and nothing else, so "3.5 s" gives null too, while "12" becomes 12.0.
    const std::vector<Case> cases{
        {"missing", "", nullptr},
        {"N/A", "echo N/A\n", nullptr},
        {"failing", "echo 3.5; exit 1\n", nullptr},
        {"words after the number", "echo '3.5 s'\n", nullptr},
        {"whole seconds", "echo 12\n", 12.0},
    };
    for (const Case& c : cases) {
        // Takes away the script of the round before, so that the case with no script really runs
        // without ffprobe.
        fs::remove(tools() / "ffprobe");
        if (*c.script) stand_in_ffprobe(c.script);
        const Json saved = call("save_audio", save_payload());
        // The key itself must be there, because a missing field and a null one mean different
        // things in this record.
        ASSERT_TRUE(saved.contains("durationSeconds")) << c.what;
        EXPECT_EQ(saved["durationSeconds"], c.duration) << c.what;
        EXPECT_EQ(call("list_audios")[0], saved) << c.what;
        const auto events = harness.take_events();
        ASSERT_EQ(events.size(), 1u) << c.what;
        // The newest audio comes first in the announced list, so this is the one saved in this
        // round.
        EXPECT_EQ(events[0].second[0]["durationSeconds"], c.duration) << c.what;
        EXPECT_EQ(fs::exists(folder() / saved["file"].get<std::string>()), true) << c.what;
    }
    const std::string stored = read_test_file(store());
    // Checked as text because the JSON comparison above treats 12 and 12.0 as equal.
    EXPECT_NE(stored.find("\"durationSeconds\": 12.0\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"durationSeconds\": null"), std::string::npos) << stored;
}

TEST_F(AudiosTest, FfprobeOpensOnlyTheLocalFile) {
    // The script writes its arguments into a file next to itself and then prints a duration, so
    // the test can read how it was called.
    stand_in_ffprobe("echo \"$@\" > \"$(dirname \"$0\")/args.txt\"\necho 1.25\n");
    const Json saved = call("save_audio", save_payload());
    EXPECT_EQ(saved["durationSeconds"], 1.25);
    // The whitelist limits ffprobe to the file protocol. The echo joins the arguments with single
    // spaces and ends with a newline, which is why the expected text does too.
    EXPECT_EQ(read_test_file(tools() / "args.txt"),
              "-v error -protocol_whitelist file -show_entries format=duration -of "
              "default=noprint_wrappers=1:nokey=1 " +
                  (folder() / saved["file"].get<std::string>()).string() + "\n");

    // A playlist saved as an audio names a loopback segment: the real ffprobe never asks for it.
    fs::remove(tools() / "ffprobe");
    fs::remove(tools() / "args.txt");
    qv::testing::link_system_ffmpeg(tools());
    // The server could answer the request, so a missing connection cannot be explained by an
    // address with nobody behind it.
    qv::testing::StubServer server;
    server.on("GET", "/seg.ts", qv::testing::StubResponse::text(200, std::string(188, 'G'), "video/mp2t"));
    const std::string playlist =
        "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4.0,\n" + server.url("/seg.ts") + "\n#EXT-X-ENDLIST\n";
    // The save itself succeeds, with the playlist kept like any other upload and only its duration
    // left null.
    const Json hls = call("save_audio", save_payload({{"ext", "m3u8"}, {"base64Data", to_base64(playlist)}}));
    EXPECT_EQ(hls["durationSeconds"], nullptr);
    EXPECT_EQ(server.connection_count(), 0u);
}

TEST_F(AudiosTest, ChoicesAreKeptAsGivenAndEmptiesRemovedByAnUpdate) {
    // On saving, an empty list and an empty colour are kept as given; only an update takes them as
    // a wish to remove the choice.
    const Json saved = call("save_audio", save_payload({{"ranges", Json::array()}, {"accentColor", ""}}));
    EXPECT_EQ(saved["ranges"], Json::array());
    EXPECT_EQ(saved["accentColor"], "");
    EXPECT_FALSE(saved.contains("volume"));
    const std::string id = saved["id"];
    EXPECT_EQ(reloaded()[0], saved);
    harness.take_events();

    // Ranges are stored unchecked and in the order given; the numbers are read at their widths.
    const Json ranges = Json::array({{{"startSeconds", 4}, {"endSeconds", 1.5}, {"volume", 1.5}, {"x", 1}},
                                     {{"startSeconds", 0}, {"endSeconds", 2}, {"volume", -0.1}}});
    // The first range starts at 4 and ends at 1.5, and the volumes 1.5 and -0.1 are neither cut
    // nor refused. The unknown key x is dropped, and whole numbers come back as 4.0 and 1.0.
    const Json updated =
        call("update_audio", {{"id", id}, {"volume", 1}, {"ranges", ranges}, {"accentColor", "#f00"}});
    EXPECT_EQ(
        dump_compact(updated["ranges"]),
        R"([{"startSeconds":4.0,"endSeconds":1.5,"volume":1.5},{"startSeconds":0.0,"endSeconds":2.0,"volume":-0.1}])");
    EXPECT_EQ(dump_compact(updated["volume"]), "1.0");
    EXPECT_EQ(updated["accentColor"], "#f00");

    // Absent and null leave a choice alone; only the id answers the record unchanged, saved and announced.
    harness.take_events();
    EXPECT_EQ(call("update_audio", {{"id", id}, {"volume", nullptr}, {"name", nullptr}}), updated);
    EXPECT_EQ(call("update_audio", {{"id", id}}), updated);
    EXPECT_EQ(harness.take_events().size(), 2u);

    // The empty list and the empty colour remove their fields. The volume is not sent and keeps
    // its 1.0.
    const Json emptied = call("update_audio", {{"id", id}, {"ranges", Json::array()}, {"accentColor", ""}});
    EXPECT_FALSE(emptied.contains("ranges"));
    EXPECT_FALSE(emptied.contains("accentColor"));
    EXPECT_EQ(dump_compact(emptied["volume"]), "1.0");
    EXPECT_EQ(reloaded()[0], emptied);
    // Searching the text shows that the key is gone from the file, and not left there with an
    // empty value.
    EXPECT_EQ(read_test_file(store()).find("ranges"), std::string::npos);

    // A name may be changed through the update as well. The file name and the creation time stay
    // those of the first save.
    const Json renamed = call("update_audio", {{"id", id}, {"name", " Outra "}});
    EXPECT_EQ(renamed["name"], "Outra");
    EXPECT_EQ(renamed["file"], saved["file"]);
    EXPECT_EQ(renamed["createdAt"], saved["createdAt"]);
}

TEST_F(AudiosTest, RefusedUpdatesAndRenamesChangeNothing) {
    const Json saved = call("save_audio", save_payload({{"volume", 0.5}}));
    const std::string id = saved["id"];
    harness.take_events();
    // The whole text is kept for comparison, so even a rewrite with another layout would be
    // noticed.
    const std::string before = read_test_file(store());
    struct Case {
        const char* command;
        Json payload;
        const char* text;
    };
    // The two commands check in a different order. With an unknown id and a blank name,
    // update_audio reports the audio as not found, while rename_audio reports the empty name. The
    // first case also sends a good volume and colour, which must not be applied when the name is
    // refused.
    const std::vector<Case> cases{
        {"update_audio",
         {{"id", id}, {"name", "   "}, {"volume", 0.1}, {"accentColor", "#fff"}},
         "Nome vazio"},
        {"update_audio", {{"id", "nada"}, {"name", "   "}}, "Áudio não encontrado"},
        {"update_audio", {{"id", id.substr(0, 8)}, {"name", "Outra"}}, "Áudio não encontrado"},
        {"rename_audio", {{"id", "nada"}, {"newName", " \t "}}, "Nome vazio"},
        {"rename_audio", {{"id", "nada"}, {"newName", "Outra"}}, "Áudio não encontrado"},
        {"update_audio",
         {{"id", id}, {"volume", "alto"}},
         "invalid args `volume` for command `update_audio`: invalid type: string \"alto\", expected f32"},
        {"update_audio",
         {{"id", id}, {"ranges", Json::array({{{"startSeconds", 0}, {"endSeconds", 1}}})}},
         "invalid args `ranges` for command `update_audio`: missing field `volume`"},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(c.command, c.payload), c.text) << dump_compact(c.payload);
    EXPECT_EQ(call("list_audios")[0], saved);
    EXPECT_EQ(read_test_file(store()), before);
    EXPECT_TRUE(harness.take_events().empty());

    // The rename answers null and not the record, so the trimmed name is read from the list.
    EXPECT_EQ(call("rename_audio", {{"id", id}, {"newName", " Nova "}}), nullptr);
    EXPECT_EQ(call("list_audios")[0]["name"], "Nova");
}

TEST_F(AudiosTest, BadUploadsAreRefusedAndLeaveNothing) {
    const std::string data = to_base64(wav);
    struct Case {
        Json extra;
        std::string text;
    };
    // ". " is trimmed to a dot and then stripped to nothing, so it counts as empty, while a slash
    // or a backslash makes the extension invalid. The decoder refuses a data URL prefix and also a
    // single space inside otherwise good data.
    const std::vector<Case> cases{
        {{{"name", "   "}}, "Nome do áudio vazio"},
        {{{"name", " "}, {"base64Data", "%%%"}}, "Nome do áudio vazio"},  // the name is checked first
        {{{"ext", "..."}}, "Extensão do áudio vazia"},
        {{{"ext", ". "}}, "Extensão do áudio vazia"},
        {{{"ext", "wav/../x"}}, "Extensão do áudio inválida"},
        {{{"ext", "w\\av"}}, "Extensão do áudio inválida"},
        {{{"base64Data", ""}}, "Arquivo de áudio vazio"},
        {{{"base64Data", "data:audio/wav;base64," + data}}, "Erro ao decodificar áudio: "},
        {{{"base64Data", data.substr(0, 8) + " " + data.substr(8)}}, "Erro ao decodificar áudio: "},
    };
    for (const Case& c : cases) {
        const std::string text = refusal("save_audio", save_payload(c.extra));
        EXPECT_TRUE(text.starts_with(c.text)) << dump_compact(c.extra) << ": " << text;
        if (c.text.ends_with(": ")) {
            EXPECT_GT(text.size(), c.text.size()) << "the decoder says why";
        }
    }
    expect_untouched();
    // No list of extensions: any plain one is taken.
    EXPECT_TRUE(
        call("save_audio", save_payload({{"ext", "XyZ"}}))["file"].get<std::string>().ends_with(".xyz"));
}

TEST_F(AudiosTest, FilePathsAreLookedUpInTheFolderOrTakenWhole) {
    const Json saved = call("save_audio", save_payload());
    const std::string file = saved["file"];
    fs::create_directories(folder() / "pasta");
    write_test_file(home / "fora.wav", wav);
    // The answer holds either the expected path or the expected error, so one table covers both
    // outcomes.
    struct Case {
        std::string file;
        Result<Json> answer;
    };
    // Surrounding spaces are removed before the lookup, and the error shows the trimmed name.
    // "pasta" exists but is a folder, so it is reported as not found. A relative name with a
    // separator is invalid, whereas an absolute path is taken whole, even outside the audio
    // folder, as long as the file exists.
    const std::vector<Case> cases{
        {"  ", error("Nome de arquivo vazio")},
        {"a/b", error("Nome de arquivo inválido")},
        {"a\\b.mp3", error("Nome de arquivo inválido")},
        {"a.mp3", error("Áudio não encontrado: a.mp3")},
        {" pasta ", error("Áudio não encontrado: pasta")},
        {"..", error("Áudio não encontrado: ..")},
        {" " + file + " ", Json((folder() / file).string())},
        {(home / "fora.wav").string(), Json((home / "fora.wav").string())},
        {(home / "nada.wav").string(), error("Áudio não encontrado: " + (home / "nada.wav").string())},
    };
    // Success and error are checked apart, because only one of value and error text can be read
    // from an answer.
    for (const Case& c : cases) {
        auto answer = harness.call("audio_file_path", {{"file", c.file}});
        if (c.answer) {
            ASSERT_TRUE(answer) << c.file << ": " << answer.error_text();
            EXPECT_EQ(*answer, *c.answer) << c.file;
        } else {
            ASSERT_FALSE(answer) << c.file;
            EXPECT_EQ(answer.error_text(), c.answer.error_text()) << c.file;
        }
    }
}

TEST_F(AudiosTest, DeleteRemovesRecordAndFileAndAnUnknownIdIsNoError) {
    const Json first = call("save_audio", save_payload({{"name", "Um"}}));
    const Json second = call("save_audio", save_payload({{"name", "Dois"}}));
    harness.take_events();

    // An unknown id answers null like a real deletion and still announces the list, here with both
    // audios in it.
    EXPECT_EQ(call("delete_audio", {{"id", "nada"}}), nullptr);
    auto events = harness.take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].second.size(), 2u);
    EXPECT_EQ(files_in_folder(), 2u);

    EXPECT_EQ(call("delete_audio", {{"id", second["id"]}}), nullptr);
    EXPECT_FALSE(fs::exists(folder() / second["file"].get<std::string>()));
    // With its file already missing, the record must still be removed without an error.
    fs::remove(folder() / first["file"].get<std::string>());  // gone by hand
    EXPECT_EQ(call("delete_audio", {{"id", first["id"]}}), nullptr);
    EXPECT_EQ(call("list_audios"), Json::array());
    EXPECT_EQ(read_test_file(store()), "[]");
    events = harness.take_events();
    // One event for each of the two deletions; the unknown id had its own, taken above.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].second, Json::array());
}

TEST_F(AudiosTest, AStoreWithBadElementsLoadsTheOthersAndIsKeptAside) {
    const Json good = {{"id", "a"},
                       {"name", "Boa"},
                       {"file", "a.wav"},
                       {"createdAt", "2026-01-01T00:00:00+00:00"},
                       {"durationSeconds", 3.5}};
    // Each variant below starts from the good record and spoils one thing. A single range without
    // its volume costs the whole audio, as does a file name that climbs out of the folder. A null
    // volume reads as not given and an unknown key is ignored, so that record stays.
    Json no_created = good;
    no_created.erase("createdAt");
    Json bad_range = good;
    bad_range["ranges"] = Json::array({{{"startSeconds", 0}, {"endSeconds", 1}}});
    Json climbing = good;
    climbing["file"] = "../fora.wav";
    Json null_volume = good;
    null_volume["id"] = "b";
    null_volume["volume"] = nullptr;
    null_volume["extra"] = true;
    write_test_file(store(), Json::array({good, no_created, bad_range, climbing, null_volume}).dump(2));

    // A separate state is loaded first, to look at the readable records without touching the one
    // the commands use.
    AudiosState state;
    state.load();
    const Json loaded = records::write_json(state.snapshot());
    ASSERT_EQ(loaded.size(), 2u) << loaded.dump();
    EXPECT_EQ(loaded[0]["id"], "a");
    EXPECT_EQ(
        dump_compact(loaded[1]),
        R"({"id":"b","name":"Boa","file":"a.wav","createdAt":"2026-01-01T00:00:00+00:00","durationSeconds":3.5})");

    // The commands' state loads the same store: its next save keeps the damaged file aside.
    harness.states.get<AudiosState>().load();
    // Loading alone writes nothing; the copy is made by the first save, which the rename below
    // causes.
    EXPECT_EQ(kept_aside(), 0u);
    EXPECT_EQ(call("rename_audio", {{"id", "b"}, {"newName", "Nova"}}), nullptr);
    EXPECT_EQ(kept_aside(), 1u);
    EXPECT_EQ(reloaded().size(), 2u);
    // Only the null volume carried this key, so its absence shows that the store was rewritten
    // from the loaded records.
    EXPECT_EQ(read_test_file(store()).find("volume"), std::string::npos);
}

}  // namespace
}  // namespace qv::audios

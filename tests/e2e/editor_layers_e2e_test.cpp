// Media layers in the real program: in the editor's "Mídias" tab a picked PNG, a picked GIF and a
// text are placed at three times, in the "Áudio" tab a picked WAV becomes a music track and in the
// "Chat" tab a box replays the item's recorded chat; all are staged at "Renderizar" and ffmpeg draws
// and mixes them into the finished mp4, each in its place and only in its own window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/base64.h"
#include "base/decimal.h"
#include "e2e/app_fixture.h"
#include "support/media_clips.h"

namespace qv::e2e {
namespace {

constexpr int kW = 108;  // frames are read at a tenth of the 1080 × 1920 output
constexpr int kH = 192;

std::string file_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The frame at `seconds` as kW × kH RGB bytes.
std::string frame_at(const fs::path& video, double seconds) {
    return qv::testing::run_system_ffmpeg(
        {"-v", "error", "-ss", fixed_decimals(seconds, 3), "-i", video.string(), "-frames:v", "1", "-vf",
         "scale=108:192:flags=area", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
}

qv::testing::Rgb pixel(const std::string& frame, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * kW + x) * 3;
    if (frame.size() < i + 3) return {-1, -1, -1};
    return {static_cast<unsigned char>(frame[i]), static_cast<unsigned char>(frame[i + 1]),
            static_cast<unsigned char>(frame[i + 2])};
}

// The brightest grey level inside a box of the frame.
int brightest(const std::string& frame, int x0, int y0, int x1, int y1) {
    int best = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const auto p = pixel(frame, x, y);
            best = std::max(best, std::min({p.r, p.g, p.b}));
        }
    return best;
}

// The loudness (RMS) of what is above 2 kHz in the file's sound from `from` to `to` seconds: the
// music track's 3 kHz tone, without the source's 440 Hz one.
double treble_rms(const fs::path& video, double from, double to) {
    const std::string pcm = qv::testing::run_system_ffmpeg(
        {"-v", "error", "-i", video.string(), "-ss", fixed_decimals(from, 3), "-t",
         fixed_decimals(to - from, 3), "-vn", "-af", "highpass=f=2000,highpass=f=2000,highpass=f=2000", "-ac",
         "1", "-ar", "16000", "-f", "f32le", "-"});
    const std::size_t count = pcm.size() / sizeof(float);
    if (count == 0) return -1;
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        float sample = 0;
        std::memcpy(&sample, pcm.data() + i * sizeof(float), sizeof(float));
        sum += static_cast<double>(sample) * sample;
    }
    return std::sqrt(sum / static_cast<double>(count));
}

// A script that hands a file to the file input `arguments[3]`, as the file chooser does.
const char* const kPick = R"JS(
    const [name, type, data, selector] = arguments;
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const input = document.querySelector(selector);
    if (!input) return false;
    const files = new DataTransfer();
    files.items.add(new File([bytes], name, {type}));
    input.files = files.files;
    input.dispatchEvent(new Event('change', {bubbles: true}));
    return true;)JS";

std::string seek_to(double seconds) {
    const std::string t = fixed_decimals(seconds, 3);
    return "const v = document.querySelector('[data-testid=editor-video]');"
           "if (Math.abs(v.currentTime - " +
           t + ") > 0.01) { v.currentTime = " + t +
           "; return false; }"
           "return !v.seeking;";
}

TEST_F(AppTest, PictureGifTextMusicTrackAndChatBoxReachTheRenderInTheirWindows) {
    const fs::path work = home / "media";
    fs::create_directories(work);
    fs::create_directories(data_root() / "content" / "job-1");
    const fs::path source = data_root() / "content" / "job-1" / "video.mp4";
    qv::testing::make_test_clip(source, {.seconds = 3, .pattern = "color=c=black"});
    qv::testing::run_system_ffmpeg({"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=100x100",
                                    "-frames:v", "1", (work / "logo.png").string()});
    qv::testing::run_system_ffmpeg(
        {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=green:s=100x100:r=10:d=0.5", "-f", "lavfi", "-i",
         "color=c=blue:s=100x100:r=10:d=0.5", "-filter_complex",
         "[0][1]concat=n=2:v=1,split[a][b];[a]palettegen=reserve_transparent=0[p];[b][p]paletteuse", "-loop",
         "0", (work / "dance.gif").string()});
    qv::testing::run_system_ffmpeg({"-v", "error", "-y", "-f", "lavfi", "-i",
                                    "sine=frequency=3000:sample_rate=44100:duration=1",
                                    (work / "tune.wav").string()});
    std::ofstream(data_root() / "content" / "library.json")
        << R"([{"id":"done","title":"Partida","fileName":"job-1/video.mp4","type":"download",)"
        << R"("status":"complete","date":"2026-05-14T12:00:00+00:00","durationSeconds":3.0,)"
        << R"("width":320,"height":240,"chatChannels":["canal"]}])";
    // The recorded chat beside the video: three messages before the box's window opens.
    std::ofstream(data_root() / "content" / "job-1" / "chat.jsonl")
        << R"({"color":"#ffffff","kind":"msg","name":"Ana","nick":"ana","platform":"twitch","t":0.4,"text":"BOA JOGADA"})"
        << "\n"
        << R"({"color":"#ffffff","kind":"msg","name":"Bia","nick":"bia","platform":"twitch","t":1.1,"text":"QUE LANCE"})"
        << "\n"
        << R"({"color":"#ffffff","kind":"msg","name":"Caio","nick":"caio","platform":"twitch","t":2.0,"text":"GOLAÇO"})"
        << "\n";
    install_stand_in_tools();
    std::ofstream(data_root() / "config.json") << R"({"encoder":"cpu"})";
    start();

    ASSERT_TRUE(session->wait_until(
        click_until_shown("[data-card-id=\"done\"] [data-action=edit]", "[data-testid=adjust-step]"), 20000));
    ASSERT_TRUE(session->wait_until(
        "const v = document.querySelector('[data-testid=adjust-video]'); return !!v && v.readyState >= 1",
        20000));
    ASSERT_TRUE(session->wait_until(
        click_until_shown("[data-testid=adjust-continue]", "[data-testid=editor-screen]"), 10000));
    // Software video decoding on a loaded machine can take its time to show the first frame.
    ASSERT_TRUE(session->wait_until(
        "const v = document.querySelector('[data-testid=editor-video]'); return !!v && v.readyState >= 2 &&"
        " document.querySelectorAll('[data-testid=scene-card]').length === 1",
        60000));
    // The media tab, then a picture at 0 s, a GIF at 1 s and a text at 2 s (each 0.5 s long in 3 s).
    ASSERT_TRUE(session->wait_until(
        "const tab = [...document.querySelectorAll('.editor-tabs .segment')].find((b) => b.textContent === "
        "'Mídias'); tab?.click(); return !!document.querySelector('[data-testid=assets-panel]')",
        10000));
    const auto pick_into = [&](const char* input, const char* card, const char* name, const char* type,
                               const fs::path& file, std::size_t count) {
        ASSERT_EQ(
            session->execute(kPick, Json::array({name, type, base64_encode(file_text(file)), input})).value,
            true);
        ASSERT_TRUE(session->wait_until("return document.querySelectorAll('[data-testid=" +
                                            std::string(card) + "]').length === " + std::to_string(count),
                                        10000));
    };
    const auto pick = [&](const char* name, const char* type, const fs::path& file, std::size_t count) {
        pick_into("[data-testid=assets-file]", "layer-card", name, type, file, count);
    };
    pick("logo.png", "image/png", work / "logo.png", 1);
    ASSERT_TRUE(session->wait_until(seek_to(1.0), 10000));
    pick("dance.gif", "image/gif", work / "dance.gif", 2);
    // The GIF worker has decoded it: the preview draws its frame at the playhead.
    ASSERT_TRUE(session->wait_until(
        "const c = document.querySelector('[data-testid=gif-frames]'); return !!c && c.width === 100",
        10000));
    ASSERT_TRUE(session->wait_until(seek_to(2.0), 10000));
    ASSERT_TRUE(session->wait_until(
        click_until_shown("[data-testid=assets-add]", "[data-testid=chooser-text]"), 10000));
    session->execute("document.querySelector('[data-testid=chooser-text]').click(); return true");
    ASSERT_TRUE(session->wait_until(
        "return document.querySelectorAll('[data-testid=layer-card]').length === 3", 10000));
    // The text shows over the preview at the playhead.
    ASSERT_TRUE(
        session->wait_until("const img = document.querySelector('[data-testid=editor-layer] img'); return "
                            "!!img && img.complete &&"
                            " img.naturalWidth > 0",
                            10000));
    screenshot("editor-layers-1-media-tab");

    // The "Áudio" tab: the picked WAV becomes a track of its own length.
    ASSERT_TRUE(session->wait_until(
        click_until_shown("[data-testid=editor-tab-audio]", "[data-testid=audio-tracks]"), 10000));
    // The preview's hidden track players are kept where the test can see them.
    session->execute(
        "const Made = window.Audio; window.__tracks = [];"
        "window.Audio = function (...args) { const a = new Made(...args); window.__tracks.push(a); return a; "
        "};"
        "return true");
    pick_into("[data-testid=audio-file]", "track-card", "tune.wav", "audio/wav", work / "tune.wav", 1);
    // Placed from 1 s to 2 s through its time fields (the end first: the start stays 0.5 s before it).
    const auto set_time = [&](const char* field, const char* text) {
        const std::string selector = std::string("[data-testid=") + field + "]";
        ASSERT_EQ(session->execute(type_into(selector, text)).value, true);
        session->execute(
            "document.querySelector('" + selector +
            "').dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true})); return true");
        ASSERT_TRUE(session->wait_until(
            "return document.querySelector('" + selector + "').value === '" + text + "'", 10000));
    };
    set_time("track-end", "00:02.000");
    set_time("track-start", "00:01.000");
    // The preview hears the track in step: sought to 1.5 s it is 0.5 s in; played from 1.1 s it plays
    // along; past its end it stops.
    const std::string track_player =
        "const a = window.__tracks[window.__tracks.length - 1];"
        "const v = document.querySelector('[data-testid=editor-video]');";
    ASSERT_TRUE(session->wait_until(seek_to(1.5), 10000));
    ASSERT_TRUE(session->wait_until(
        track_player + "return !!a && a.paused && Math.abs(a.currentTime - 0.5) < 0.15", 10000));
    ASSERT_TRUE(session->wait_until(seek_to(1.1), 10000));
    // At half speed, so a slow poll still sees the track's window.
    session->execute(track_player + "v.playbackRate = 0.5; v.play(); return true");
    ASSERT_TRUE(session->wait_until(track_player +
                                        "return !v.paused && v.currentTime > 1.2 && v.currentTime < 1.95 && "
                                        "!a.paused && Math.abs(a.currentTime - (v.currentTime - 1)) < 0.25",
                                    20000))
        << session->execute(track_player + "return [v.paused, v.currentTime, a.paused, a.currentTime]")
               .value.dump();
    session->execute(track_player + "v.pause(); v.playbackRate = 1; return true");
    ASSERT_TRUE(session->wait_until(seek_to(2.5), 10000));
    ASSERT_TRUE(session->wait_until(track_player + "return a.paused", 10000));
    screenshot("editor-layers-2-audio-tab");

    // The "Chat" tab: a box from 2.5 s to the end replays the messages sent so far.
    ASSERT_TRUE(session->wait_until(
        click_until_shown("[data-testid=editor-tab-chat]", "[data-testid=chat-panel]"), 10000));
    ASSERT_TRUE(
        session->wait_until(click_until_shown("[data-testid=chat-add]", "[data-testid=chat-card]"), 10000));
    ASSERT_EQ(session->execute(type_into("[data-testid=chat-start]", "2.5")).value, true);
    // The preview draws the box only inside its window, with the three messages sent by then.
    ASSERT_TRUE(session->wait_until(seek_to(2.0), 10000));
    ASSERT_TRUE(
        session->wait_until("return !document.querySelector('[data-testid=chat-overlay-box]')", 10000));
    ASSERT_TRUE(session->wait_until(seek_to(2.75), 10000));
    ASSERT_TRUE(session->wait_until(
        "return !!document.querySelector('[data-testid=chat-overlay-box][data-messages=\"3\"]')", 10000));
    screenshot("editor-layers-3-chat-tab");

    const auto submit_error = submit_editor(20000);
    ASSERT_FALSE(submit_error) << *submit_error;
    const Json job = stored_item_besides("done");
    ASSERT_TRUE(job.is_object()) << "no edit item was stored";
    const Json& assets = job["editorJob"]["assets"];
    ASSERT_EQ(assets.size(), 3u) << job.dump();
    EXPECT_EQ(assets[0]["kind"], "image");
    EXPECT_EQ(assets[1]["kind"], "gif");
    EXPECT_EQ(assets[2]["kind"], "text");
    EXPECT_EQ(fs::path(assets[1]["ephemeralPath"].get<std::string>()).extension(), ".gif") << assets.dump();
    const Json& audios = job["editorJob"]["audios"];
    ASSERT_EQ(audios.size(), 1u) << job.dump();
    EXPECT_EQ(fs::path(audios[0]["ephemeralPath"].get<std::string>()).extension(), ".wav") << audios.dump();
    const double track_start = audios[0]["startSeconds"].get<double>();
    const double track_end = audios[0]["endSeconds"].get<double>();
    EXPECT_NEAR(track_start, 1.0, 0.05) << audios.dump();
    EXPECT_NEAR(track_end, 2.0, 0.1) << audios.dump();

    const std::string edited =
        "return window.core.invoke('get_library', {}).then((items) => items.find((i) => i.id !== 'done'))";
    ASSERT_TRUE(session->wait_until(edited + ".then((i) => !!i && ['complete', 'error'].includes(i.status))",
                                    180000));
    const Json item = session->execute(edited).value;
    ASSERT_EQ(item["status"], "complete") << item.dump();
    const Json info = session
                          ->execute("return window.core.invoke('get_item_file_info', {id: arguments[0]})",
                                    Json::array({item["id"]}))
                          .value;
    fs::path file = info["path"].get<std::string>();
    if (fs::is_directory(file))
        for (const auto& entry : fs::directory_iterator(file))
            if (entry.path().extension() == ".mp4") file = entry.path();
    ASSERT_EQ(file.extension(), ".mp4") << info.dump();
    screenshot("editor-layers-4-done");

    // The picture's box: x 0.35..0.65, y 0.35..0.519 (0.3 wide, square on the 9:16 frame).
    const int cx = 54, cy = 83;
    const auto red = pixel(frame_at(file, 0.25), cx, cy);
    EXPECT_GT(red.r, 200);
    EXPECT_LT(red.g, 60);
    EXPECT_LT(red.b, 60);
    const auto gif = pixel(frame_at(file, 1.2), cx, cy);
    EXPECT_LT(gif.r, 60);
    EXPECT_GT(std::max(gif.g, gif.b), 100) << gif.r << "," << gif.g << "," << gif.b;
    const std::string text = frame_at(file, 2.25);
    const auto gone = pixel(text, cx, cy);
    EXPECT_LT(std::max({gone.r, gone.g, gone.b}), 40);
    // The text's box: y 0.45..0.55; white letters inside it, nothing above it.
    EXPECT_GT(brightest(text, 11, 86, 97, 106), 180);
    EXPECT_LT(brightest(text, 0, 0, kW, 80), 40);
    EXPECT_LT(brightest(frame_at(file, 0.25), 11, 86, 97, 106), 40) << "the text is drawn outside its window";

    // The chat box: x 0.06..0.94, y 0.34..0.92; white messages inside it from 2.5 s, none before.
    EXPECT_GT(brightest(frame_at(file, 2.8), 7, 66, 101, 176), 180) << "no chat in the box's window";
    EXPECT_LT(brightest(frame_at(file, 1.8), 7, 66, 101, 176), 40) << "chat drawn before the box's window";
    EXPECT_LT(brightest(frame_at(file, 2.8), 0, 0, kW, 60), 40) << "chat drawn above its box";

    // The music track: its tone is heard from its start to its end and not around it.
    const double inside = treble_rms(file, track_start + 0.15, track_end - 0.15);
    const double before = treble_rms(file, 0.05, track_start - 0.15);
    const double after = treble_rms(file, track_end + 0.15, 2.9);
    EXPECT_GT(inside, 0.01) << "the track is not heard";
    EXPECT_GT(inside, 10 * before) << inside << " vs " << before;
    EXPECT_GT(inside, 10 * after) << inside << " vs " << after;
}

}  // namespace
}  // namespace qv::e2e

// The caption preview while a 1-hour edit plays in the real program, with a transcript of 10,000 words
// made by its own transcription pass (a stand-in for the transcription program writes the words), against
// the same edit playing before it has captions, in one run. Figures: the slowest frames (95th
// percentile of the frame intervals) with captions over 16.7 ms, and what the captions add to them over
// 16.7 ms. Run under Xvfb and a D-Bus session:
//   xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- build/bench/bench_caption_preview
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/json.h"
#include "e2e/webdriver.h"
#include "support/media_clips.h"
#include "support/temp_dir.h"
#include "timing.h"

using namespace qv;
namespace fs = std::filesystem;

namespace {

constexpr int kWords = 10000;
constexpr double kSeconds = 3600;
constexpr int kWordsPerSegment = 12;
constexpr double kFrameMs = 1000.0 / 60;

// whisper-cli's JSON for `kWords` words spread over the hour.
std::string whisper_output() {
    Json segments = Json::array();
    const double step = kSeconds / kWords;
    for (int first = 0; first < kWords; first += kWordsPerSegment) {
        Json tokens = Json::array();
        std::string text;
        for (int i = first; i < std::min(kWords, first + kWordsPerSegment); ++i) {
            const std::string word = " palavra" + std::to_string(i);
            text += word;
            const auto from = static_cast<long long>(i * step * 1000);
            const auto to = static_cast<long long>((i + 0.8) * step * 1000);
            tokens.push_back({{"text", word}, {"offsets", {{"from", from}, {"to", to}}}});
        }
        segments.push_back(
            {{"text", text},
             {"offsets",
              {{"from", tokens.front()["offsets"]["from"]}, {"to", tokens.back()["offsets"]["to"]}}},
             {"tokens", tokens}});
    }
    return Json{{"result", {{"language", "pt"}}}, {"transcription", segments}}.dump();
}

void executable(const fs::path& file, const std::string& text) {
    testing::write_test_file(file, text);
    fs::permissions(file, fs::perms(0755));
}

// A settled home: tools in place, the encoder chosen, a cookies file, the transcription program and a
// model, the caption preferences (model, language, CPU) and one complete 1-hour item.
void prepare(const fs::path& home) {
    const fs::path root = home / "data" / "QuorVantoSoftware";
    const fs::path tools = root / "tools";
    testing::link_system_ffmpeg(tools);
    testing::write_test_file(tools / "ffmpeg.build", "N-121938-g2456a39581\n");
    for (const char* name : {"yt-dlp", "deno"}) executable(tools / name, "#!/bin/sh\nexit 0\n");
    testing::write_test_file(root / "config.json", R"({"encoder":"cpu"})");
    testing::write_test_file(root / "auth" / "cookies.txt", "# Netscape HTTP Cookie File\n");
    fs::permissions(root / "auth" / "cookies.txt", fs::perms(0600));

    testing::write_test_file(home / "words.json", whisper_output());
    executable(tools / "whisper" / "whisper-cli",
               "#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = -of ] && out=\"$2\"; shift; done\n"
               "cp '" +
                   (home / "words.json").string() + "' \"$out.json\"\n");
    testing::write_test_file(tools / "whisper" / "models" / "ggml-tiny.bin", "stand-in");
    testing::write_test_file(
        root / "caption.json",
        R"({"model": {"model": "tiny", "language": "pt", "accel": "cpu"}, "style": null})");

    const fs::path video = root / "content" / "job-1" / "video.mp4";
    fs::create_directories(video.parent_path());
    testing::run_system_ffmpeg({"-v",
                                "error",
                                "-y",
                                "-f",
                                "lavfi",
                                "-i",
                                "color=c=0x203040:s=320x180:r=10",
                                "-f",
                                "lavfi",
                                "-i",
                                "anullsrc=r=16000:cl=mono",
                                "-t",
                                "3600",
                                "-c:v",
                                "libx264",
                                "-preset",
                                "ultrafast",
                                "-g",
                                "50",
                                "-pix_fmt",
                                "yuv420p",
                                "-c:a",
                                "aac",
                                "-b:a",
                                "16k",
                                video.string()});
    testing::write_test_file(
        root / "content" / "library.json",
        R"([{"id":"long","title":"Live de uma hora","fileName":"job-1/video.mp4","type":"download",)"
        R"("status":"complete","date":"2026-05-14T12:00:00+00:00","durationSeconds":3600.0,)"
        R"("width":320,"height":180}])");
}

// A script that clicks `selector` once it is there and enabled.
std::string click(const std::string& selector) {
    return "const e = document.querySelector('" + selector +
           "'); if (!e || e.disabled) return false; e.click(); return true;";
}

// Starts the editor's video muted from the middle of the hour.
const char* kPlay = R"JS(const video = document.querySelector('[data-testid=editor-video]');
video.muted = true; video.currentTime = 1800; void video.play(); return true;)JS";
const char* kPlaying = R"JS(const video = document.querySelector('[data-testid=editor-video]');
return !video.paused && video.currentTime > 1800.5;)JS";

// The 95th percentile and the median of the intervals between painted frames over three seconds of
// playback, in milliseconds, and whether a caption shows; the video is paused after.
const char* kTimeFrames = R"JS(return (async () => {
const frame = () => new Promise((done) => requestAnimationFrame(done));
const gaps = [];
let last = await frame();
const until = last + 3000;
while (last < until) { const now = await frame(); gaps.push(now - last); last = now; }
const shown = !!document.querySelector('[data-testid=caption-look]');
document.querySelector('[data-testid=editor-video]')?.pause();
gaps.sort((a, b) => a - b);
return {p95: gaps[Math.floor(gaps.length * 0.95)], median: gaps[Math.floor(gaps.length / 2)], frames: gaps.length, shown};
})().catch((e) => 'failed: ' + e);)JS";

}  // namespace

int main() {
    testing::TempDir home;
    prepare(home.path());
    auto session = e2e::WebDriverSession::start(
        std::string(QV_BUILD_DIR) + "/quorvanto",
        {{"HOME", home.path().string()},
         {"XDG_DATA_HOME", (home / "data").string()},
         {"XDG_CONFIG_HOME", (home / "config").string()},
         {"XDG_CACHE_HOME", (home / "cache").string()},
         {"QV_SERVICE_URLS", R"({"account":"http://127.0.0.1:9","zernio":"http://127.0.0.1:9",)"
                             R"("twitch-gql":"http://127.0.0.1:9","kick-api":"http://127.0.0.1:9",)"
                             R"("youtube-web":"http://127.0.0.1:9"})"}});
    if (!session) {
        std::fprintf(stderr, "no WebKitWebDriver session\n");
        return 1;
    }
    const auto step = [&](const char* what, const std::string& script, int timeout_ms) {
        if (session->wait_until(script, timeout_ms)) return true;
        std::fprintf(stderr, "stuck: %s\n", what);
        return false;
    };
    if (!step("the library", "return !!document.querySelector('[data-card-id=\"long\"]')", 30000)) return 1;
    // For the record: how fast this display paints an idle page at all.
    const Json home_frames = session->execute(kTimeFrames).value;
    std::fprintf(stderr, "idle home page frames: %s\n", home_frames.dump().c_str());
    if (!step("the library card", click("[data-card-id=\"long\"] [data-action=edit]"), 30000) ||
        !step("the adjust step", click("[data-testid=adjust-continue]"), 30000) ||
        !step(
            "the editor",
            "const v = document.querySelector('[data-testid=editor-video]'); return !!v && v.readyState >= 2",
            30000) ||
        !step("the captions tab",
              "const tab = [...document.querySelectorAll('.editor-tabs .segment')].find((b) => b.textContent "
              "=== "
              "'Legenda'); tab?.click(); return "
              "!!document.querySelector('[data-testid=caption-render-switch]')",
              10000) ||
        !step("the transcribe-now mode",
              "const s = document.querySelector('[data-testid=caption-render-switch]'); if (s.checked) "
              "s.click();"
              "return !!document.querySelector('[data-testid=caption-transcribe]')",
              10000))
        return 1;

    std::fprintf(stderr, "paused editor frames: %s\n", session->execute(kTimeFrames).value.dump().c_str());
    const auto timed = [&]() -> Json {
        // The lane's thumbnails of the hour are made first; their making would weigh on both figures.
        if (!session->wait_until("return !document.querySelector('.filmstrip-pending')", 300000))
            std::fprintf(stderr, "the thumbnails are still being made\n");
        session->execute(kPlay);
        if (!step("the playback", kPlaying, 60000)) return nullptr;
        return session->execute(kTimeFrames).value;
    };
    const Json bare = timed();
    if (!step("the transcription", click("[data-testid=caption-transcribe]"), 20000) ||
        !step("the caption editor", "return !!document.querySelector('[data-testid=caption-editor]')",
              300000))
        return 1;
    const Json captioned = timed();
    std::fprintf(stderr, "without captions: %s\nwith captions: %s\n", bare.dump().c_str(),
                 captioned.dump().c_str());
    if (!bare.is_object() || !captioned.is_object() || captioned["shown"] != true) {
        std::fprintf(stderr, "playback not timed: %s / %s\n", bare.dump().c_str(), captioned.dump().c_str());
        return 1;
    }
    const double without = bare["p95"].get<double>();
    const double with = captioned["p95"].get<double>();
    std::printf(
        "caption preview frames, 1-hour transcript of %d words (p95 %s ms over %s ms): ratio %s (aim ≤ "
        "1.00)\n",
        kWords, bench::fixed(with, 1).c_str(), bench::fixed(kFrameMs, 1).c_str(),
        bench::fixed(with / kFrameMs, 2).c_str());
    std::printf(
        "caption preview frames, added over the same edit without captions (p95 %s ms against %s ms, "
        "over %s ms): ratio %s (aim ≤ 1.00)\n",
        bench::fixed(with, 1).c_str(), bench::fixed(without, 1).c_str(), bench::fixed(kFrameMs, 1).c_str(),
        bench::fixed(std::max(0.0, with - without) / kFrameMs, 2).c_str());
    return 0;
}

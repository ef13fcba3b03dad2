// Frame times of the editor's preview while the video plays, in the real program: four zooming,
// graded regions under 30 media layers (20 pictures, 10 texts) against the one plain region the
// editor opens with, in one run. Run under Xvfb and a D-Bus session:
//   xvfb-run -a dbus-run-session -- build/bench/bench_editor_preview
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app_session.h"
#include "support/media_clips.h"
#include "timing.h"

namespace fs = std::filesystem;
using qv::bench::fixed;

namespace {

// The page plays the editor's video for 3 s and answers the median and 95th percentile of the gaps
// between turns of its event loop, in ms: each gap is the time one update of the preview held the page
// (WebKitGTK without a shown window under Xvfb hardly runs animation frames, so their spacing says
// nothing there).
const char* const kMeasure = R"JS(
    const video = document.querySelector('[data-testid=editor-video]');
    video.currentTime = 0.5;
    window.__measured = null;
    const play = () => video.play().catch(() => new Promise((r) => setTimeout(r, 200)).then(play));
    play().then(() => new Promise((done) => {
      const gaps = [];
      const channel = new MessageChannel();
      let last = performance.now();
      const started = last;
      channel.port1.onmessage = () => {
        const now = performance.now();
        gaps.push(now - last);
        last = now;
        if (now - started < 3000) channel.port2.postMessage(0);
        else {
          video.pause();
          gaps.sort((a, b) => a - b);
          done([gaps[Math.floor(gaps.length / 2)], gaps[Math.floor(gaps.length * 0.95)], gaps.length, gaps[gaps.length - 1], video.currentTime]);
        }
      };
      channel.port2.postMessage(0);
    })).then((answer) => { window.__measured = answer; });
    return true;)JS";

// A layout preset of two rows of two regions, each zooming in and out and graded, and a group of 30
// layers over one saved picture.
const char* const kSeed = R"JS(
    const key = (t, scale, x, y) => ({t, scale, x, y, ease: 'inOut'});
    const region = (x) => ({x, y: 0, width: 0.5, height: 1, weight: 1,
      grade: {brightness: 1.15, contrast: 1.1, saturation: 1.4, hue: 10, sepia: 0.1, invert: 0},
      zoom: {keys: [key(0, 1, 0.5, 0.5), key(4, 2.5, 0.3, 0.4), key(8, 1.5, 0.7, 0.6)]}});
    const rows = [{weight: 1, regions: [region(0), region(0.5)]}, {weight: 1, regions: [region(0.25), region(0)]}];
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 200;
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = '#e0457b';
    ctx.fillRect(0, 0, 200, 200);
    const png = canvas.toDataURL('image/png').split(',')[1];
    return window.core.invoke('save_keyframe_preset', {name: 'Quatro', rows, overlay: null, accentColor: null,
                                                       outW: 1080, outH: 1920, durSeconds: 10})
      .then(() => window.core.invoke('save_asset', {name: 'Quadro', ext: 'png', kind: 'image', width: 200,
          height: 200, transforms: null, textConfig: null, shapeConfig: null, imageConfig: null, position: null,
          accentColor: null, base64Data: png}))
      .then((saved) => {
        const items = [];
        for (let i = 0; i < 30; i++) {
          const text = i % 3 === 2;
          const box = {x: (i % 6) * 0.16, y: Math.floor(i / 6) * 0.18, width: 0.15, height: 0.1};
          items.push({file: saved.file, kind: text ? 'text' : 'image', startOffset: 0, duration: 10,
            snapshot: {name: 'L' + i, kind: text ? 'text' : 'image', ...box, flipX: false, flipY: false,
              rotationDeg: i * 7, opacity: 0.9, objectFit: 'contain', cropTop: 0, cropRight: 0, cropBottom: 0,
              cropLeft: 0, borderRadius: 0.2, shadowColor: '#000000', shadowBlur: 24, shadowOffsetX: 0,
              shadowOffsetY: 16, shadowOpacity: 0.5,
              ...(text ? {text: 'Camada ' + i, fontFamily: 'sans-serif', fontSize: 96, fontWeight: 700,
                          textColor: '#ffffff', textAlign: 'center'} : {})}});
        }
        return window.core.invoke('set_asset_groups', {groups: [{id: 'grp-bench', name: 'Trinta', items}]});
      })
      .then(() => true, (e) => 'failed: ' + e);)JS";

// Starts the measure and waits for its answer (a page held for long stretches answers late).
qv::Json measure(qv::e2e::WebDriverSession& session) {
    // The call comes back as soon as the script reaches its return true, while the playback goes
    // on in the page. The script clears window.__measured first, so the second measure cannot pick
    // up the answer of the first.
    session.execute(kMeasure);
    // After three minutes without an answer the result is a JSON null, which main tells apart from
    // a measurement by is_array.
    if (!session.wait_until("return !!window.__measured", 180000)) return nullptr;
    // The answer is an array in a fixed order that main reads by index: 0 the median gap, 1 the
    // 95th percentile, 2 the number of gaps, 3 the longest gap, 4 the video position in seconds at
    // the end.
    return session.execute("return window.__measured").value;
}

// The script must return true once the wanted state holds; it may also act on the page to bring
// that state about. The text in what completes the message printed when the time limit, in ms,
// runs out, so a failed run names the step it stopped at.
bool step(qv::e2e::WebDriverSession& session, const std::string& script, const char* what, int ms = 20000) {
    if (session.wait_until(script, ms)) return true;
    std::fprintf(stderr, "%s did not happen\n", what);
    return false;
}

// The test for the shown element comes before the click, so a button is not pressed again once its
// result is there. A button that is not on the page yet is passed over by the optional call and
// the script answers false. Both selectors land inside single-quoted JavaScript strings, so they
// may hold double quotes but no single ones.
std::string click_until(const std::string& button, const std::string& shown) {
    return "if (document.querySelector('" + shown + "')) return true; document.querySelector('" + button +
           "')?.click(); return false;";
}

}  // namespace

int main() {
    // The path is the same on every run, so a folder left by a run that returned early is cleared
    // first. Without that, create_symlink below would throw on the links that already exist.
    const fs::path home = fs::temp_directory_path() / "qv-bench-editor-preview";
    fs::remove_all(home);
    const fs::path root = home / "data" / "QuorVantoSoftware";
    // Everything the program should find at its start is written below this root before start_app
    // is called; the preset and the layers are added later through the running page.
    fs::create_directories(root / "content" / "job-1");
    fs::create_directories(root / "tools");
    // Length and size agree with the library row written below. Ten seconds also leave room for
    // the measure, which starts at 0.5 s and plays for about 3 s.
    qv::testing::make_test_clip(root / "content" / "job-1" / "video.mp4",
                                {.seconds = 10, .width = 1280, .height = 720});
    fs::create_symlink("/usr/bin/ffmpeg", root / "tools" / "ffmpeg");
    fs::create_symlink("/usr/bin/ffprobe", root / "tools" / "ffprobe");
    std::ofstream(root / "tools" / "ffmpeg.build") << "N-121938-g2456a39581\n";
    // Both files are shell scripts that end with success at once. The temporary stream closes at
    // the end of its statement, and the execute bits are set afterwards because a newly created
    // stream file does not have them.
    for (const char* name : {"yt-dlp", "deno"}) {
        std::ofstream(root / "tools" / name) << "#!/bin/sh\nexit 0\n";
        fs::permissions(root / "tools" / name, fs::perms(0755));
    }
    std::ofstream(root / "config.json") << R"({"encoder":"cpu"})";
    // The id "done" is what the card selector in the first step looks for, and fileName is the
    // clip's path relative to the content folder.
    std::ofstream(root / "content" / "library.json")
        << R"([{"id":"done","title":"Partida","fileName":"job-1/video.mp4","type":"download",)"
        << R"("status":"complete","date":"2026-05-14T12:00:00+00:00","durationSeconds":10.0,)"
        << R"("width":1280,"height":720}])";

    auto session = qv::bench::start_app(home, {{"QV_SERVICE_URLS", qv::bench::kClosedServices}});
    if (!session) return 1;
    // The seeding script ends in true or in a string starting with "failed: ", so one comparison
    // with true catches a refused call and the message can be printed as it came.
    const auto seeded = session->execute(kSeed).value;
    if (seeded != true) {
        std::fprintf(stderr, "seeding failed: %s\n", seeded.dump().c_str());
        return 1;
    }
    // The steps are joined by ||, so the first one that fails ends the chain and no later click
    // runs on a screen that never opened. The last one waits for a readyState of at least 2, which
    // means the current frame is available, and for exactly one scene card.
    if (!step(*session,
              click_until("[data-card-id=\"done\"] [data-action=edit]", "[data-testid=adjust-step]"),
              "the adjust step") ||
        !step(*session, click_until("[data-testid=adjust-continue]", "[data-testid=editor-screen]"),
              "the editor") ||
        !step(*session,
              "const v = document.querySelector('[data-testid=editor-video]'); return !!v && v.readyState >= "
              "2 &&"
              " document.querySelectorAll('[data-testid=scene-card]').length === 1",
              "the loaded video"))
        return 1;

    // Measured before the preset is applied, in the same page and session as the heavy case, so
    // that both figures share machine, window and clip.
    const auto plain = measure(*session);

    // The preset onto the scene, then the group of 30 layers at the playhead.
    if (!step(*session, click_until("[data-testid=open-presets]", "[data-testid=preset-row]"),
              "the presets") ||
        !step(*session,
              "document.querySelectorAll('[data-testid=preset-row] button')[1].click();"
              "return !document.querySelector('[data-testid=presets-dialog]')",
              "the preset on the scene") ||
        !step(
            *session,
            "const v = document.querySelector('[data-testid=editor-video]'); if (v.currentTime > 0) "
            "v.currentTime = 0;"
            "return !v.seeking && document.querySelector('[data-testid=editor-time]').textContent.startsWith("
            "'00:00.000')",
            "the playhead at 0") ||
        !step(*session,
              "const tab = [...document.querySelectorAll('.editor-tabs .segment')].find((b) => b.textContent "
              "==="
              " 'Mídias'); tab?.click(); return !!document.querySelector('[data-testid=assets-panel]')",
              "the media tab") ||
        !step(*session, click_until("[data-testid=assets-add]", "[data-testid=saved-group] button"),
              "the chooser") ||
        !step(*session,
              "document.querySelector('[data-testid=saved-group] button').click();"
              "return document.querySelectorAll('[data-testid=layer-card]').length === 30",
              "the 30 layers") ||
        !step(*session,
              "return document.querySelectorAll('[data-testid=editor-layer] img').length === 30 &&"
              " [...document.querySelectorAll('[data-testid=editor-layer] img')].every((i) => i.complete)",
              "the drawn layers")) {
        // On a failed step the page's state is printed: number of layers, number of layer
        // pictures, the time shown, the first two inputs of the layer cards and the width of the
        // layer area. Layers without pictures point at drawing, no layers at all at the group or
        // the playhead.
        std::fprintf(
            stderr, "%s\n",
            session
                ->execute(
                    "return [document.querySelectorAll('[data-testid=editor-layer]').length,"
                    " document.querySelectorAll('[data-testid=editor-layer] img').length,"
                    " document.querySelector('[data-testid=editor-time]')?.textContent,"
                    " [...document.querySelectorAll('[data-testid=layer-card] input')].slice(0, 2).map((i) "
                    "=> i.value),"
                    " document.querySelector('[data-testid=editor-layers]')?.getBoundingClientRect().width]")
                .value.dump()
                .c_str());
        return 1;
    }
    // The playhead was put back to 0 before the group was added, since the first measure leaves it
    // some seconds into the clip. The layers last 10 s from there, so they cover the whole stretch
    // from 0.5 s on, and the zooms are on their way from scale 1 to 2.5 during it.
    const auto heavy = measure(*session);
    // A measure that timed out is null here, and the indexing below needs real arrays.
    if (!plain.is_array() || !heavy.is_array()) {
        std::fprintf(stderr, "measuring failed: %s %s\n", plain.dump().c_str(), heavy.dump().c_str());
        return 1;
    }
    // The gaps are sorted, so the entry at 95 % of their count is taken: of 200 gaps, the one at
    // index 190.
    const double plain_p95 = plain[1].get<double>();
    const double heavy_p95 = heavy[1].get<double>();
    // The position played to tells whether the video kept up: from 0.5 s, three seconds at full
    // speed end near 3.5 s, and a clearly lower value means that playback lagged behind the clock.
    std::printf(
        "editor_preview_update_p95: %s ms, one region %s ms (longest %s / %s ms, played to %s s) (aim <= "
        "16.7 ms)\n",
        fixed(heavy_p95, 2).c_str(), fixed(plain_p95, 2).c_str(), fixed(heavy[3].get<double>(), 1).c_str(),
        fixed(plain[3].get<double>(), 1).c_str(), fixed(heavy[4].get<double>(), 2).c_str());
    // A heavy value of 12 ms against a plain one of 10 ms prints 1.20, above the aim. The aims are
    // only printed; missing one does not change the exit code.
    std::printf("editor_preview_vs_one_region: ratio %s (aim <= 1.1)\n",
                fixed(heavy_p95 / plain_p95, 2).c_str());
    // The session is let go before its home folder is deleted, so the folder is not pulled away
    // from under it.
    session.reset();
    fs::remove_all(home);
    return 0;
}

// The run engine in the real program: a 50-card profile of rename and condition cards run on a real
// library item, time per step against a bare "upsert_automation_run" of the same run, measured in the
// same page and run. Run under Xvfb and a D-Bus session:
//   xvfb-run -a dbus-run-session -- build/bench/bench_automation_runs
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app_session.h"
#include "timing.h"

// Prepares a private home with one library item, starts the program on it and lets a single script
// do all the timing inside the page. The script builds the chain of cards, runs it five times
// through the engine and, after each run, writes the finished run back through the bare command;
// it keeps the fastest time of each side. Only two numbers return to C++, milliseconds per step
// and per bare write, and the printed figures come from them. The library must be on disk before
// the program starts.
int main() {
    namespace fs = std::filesystem;
    // The folder has a fixed name, and a run that ends early leaves it behind, so it is emptied
    // first. Two runs at the same time would share it.
    const fs::path home = fs::temp_directory_path() / "qv-bench-automation-runs";
    fs::remove_all(home);
    const fs::path content = home / "data" / "QuorVantoSoftware" / "content";
    fs::create_directories(content / "Aula");
    std::ofstream(content / "Aula" / "aula.mp4") << "not a real video: only renamed";
    // "fileName" is relative to the content folder and must match the file written above, which
    // the rename cards act on. The 30 s duration is what makes each "above 10" condition true.
    std::ofstream(content / "library.json")
        << R"([{"id":"v-1","title":"Aula","fileName":"Aula/aula.mp4","type":"download",)"
           R"("status":"complete","date":"2026-01-02T03:04:05+00:00","durationSeconds":30}])";
    auto session = qv::bench::start_app(home, {{"QV_SERVICE_URLS", qv::bench::kClosedServices}});
    if (!session) return 1;
    // Cards alternate rename and condition (duration above 10, true for the 30 s item), one chain.
    const char* script = R"JS(
        return (async () => {
          const m = await window.__qvAutomationEngine();
          const cards = [{ id: 'trigger', kind: 'trigger', x: 0, y: 0, config: {} }];
          const links = [];
          for (let i = 0; i < 50; i++) {
            const id = 'c' + i;
            cards.push(i % 2 === 0
              ? { id, kind: 'rename', x: i, y: 0, config: { pattern: 'Aula ' + i } }
              : { id, kind: 'condition', x: i, y: 0, config: { condField: 'condDuration', condOp: 'condGt', condSeconds: '10' } });
            links.push({ id: 'l' + i, from: i === 0 ? 'trigger' : 'c' + (i - 1), to: id });
          }
          const profile = { id: 'bench', name: 'Bench', context: 'upload', cards, links };
          let items = await window.core.invoke('get_library');
          window.core.listen('library://changed', (list) => { if (Array.isArray(list)) items = list; });
          const base = m.coreEngineContext(() => items);
          const ctx = { ...base, profiles: () => [profile], runs: { ...base.runs, recordActivity: async () => {} } };
          const rounds = 5;
          let engine = 1e300, bare = 1e300, steps = 0;
          for (let round = 0; round < rounds; round++) {
            const run = m.makeRun(profile, items[0], 'end');
            // Not stored as pending first: the home screen's own engine would take it.
            let t = performance.now();
            await m.runAutomation(run, ctx);
            engine = Math.min(engine, performance.now() - t);
            const done = m.currentRuns().find((r) => r.id === run.id);
            if (!done || done.status !== 'success') return { failed: JSON.stringify(done) };
            steps = done.steps.length;
            // The same finished run written back as often as the engine wrote it (twice per step).
            t = performance.now();
            for (let i = 0; i < 2 * steps; i++) await window.core.invoke('upsert_automation_run', { run: done });
            bare = Math.min(bare, (performance.now() - t) / 2);
          }
          return [engine / steps, bare / steps];
        })();
    )JS";
    // A finished script answers with an array. A run that did not end in success answers with an
    // object holding its state instead, so the array check is also the check that each round
    // succeeded.
    auto answer = session->execute(script).value;
    if (!answer.is_array()) {
        std::fprintf(stderr, "benchmark script failed: %s\n", answer.dump().c_str());
        return 1;
    }
    // The bare side timed two writes per step and halved the total, so this is the cost of one
    // write: with 50 steps, 100 writes in 200 ms give 100 / 50 = 2 ms.
    const double per_step = answer[0].get<double>(), upsert = answer[1].get<double>();
    using qv::bench::fixed;
    std::printf("automation_step_vs_upsert: ratio %s (per step %s ms, bare upsert %s ms)\n",
                fixed(per_step / upsert, 2).c_str(), fixed(per_step, 2).c_str(), fixed(upsert, 2).c_str());
    // The ratio compares a whole step with one write, while this is the difference: 6 ms a step
    // against 2 ms a write gives a ratio of 3.00 and an overhead of 4.00 ms.
    std::printf("automation_step_overhead: %s ms per step (aim ≤ 50)\n", fixed(per_step - upsert, 2).c_str());
    fs::remove_all(home);
    return 0;
}

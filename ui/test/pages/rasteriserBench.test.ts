// Figures of the caption rasteriser, printed for the record and run only on
// request (QV_BENCH=1; QV_BENCH_BROWSER=webkit for WebKitGTK, the app's web
// view, under a display): an hour of highlighted captions drawn by
// `rasterizeCaptionFrames` against a bare loop that draws the same words with
// fillText and encodes as many PNGs on one canvas per lane, in the same run;
// and the base64 size of the single attach call.
import { describe, expect, inject, it } from "vitest";
import { openPage, usePages } from "./harness";
import type { PageRunner } from "./rasteriserSuite";
import { openWebKit } from "./webkit";

usePages();

const WORDS = Number(process.env.QV_BENCH_WORDS ?? 10_000);

describe.runIf(process.env.QV_BENCH === "1")("caption rasteriser benchmark", () => {
  it("draws an hour of highlighted captions close to a bare drawing loop", { timeout: 1_800_000 }, async () => {
    const webkit = process.env.QV_BENCH_BROWSER === "webkit" ? await openWebKit(1_800_000) : null;
    let run: PageRunner;
    if (webkit) {
      await webkit.goto(`${inject("baseUrl")}/__fixtures/rasterisers.html`);
      while (!(await webkit.run(() => document.body?.dataset.ready === "1"))) await new Promise((resolve) => setTimeout(resolve, 100));
      run = (fn, arg) => webkit.run(fn, arg as never);
    } else {
      const { page } = await openPage({ path: "/__fixtures/rasterisers.html", scenario: null });
      await page.waitForSelector("body[data-ready='1']", { state: "attached" });
      run = (fn, arg) => page.evaluate(fn as never, arg) as never;
    }
    const figures = await run(async (count: number) => {
      const r = window.__raster;
      const vocabulary = ["então", "galera", "hoje", "vamos", "jogar", "muito", "partida", "boa", "demais", "olha", "isso", "aqui"];
      const words = Array.from({ length: count }, (_, i) => ({ text: `${vocabulary[i % vocabulary.length]}${i}`, start: i * 0.36, end: i * 0.36 + 0.3 }));
      const style = {
        fontFamily: "'Oswald Variable'",
        fontSize: 56,
        fontWeight: 700,
        uppercase: true,
        baseColor: "#ffffff",
        highlightColor: "#22c55e",
        borderWidth: 10,
        borderColor: "#000000",
        highlightScale: 1,
      };
      const recipe = { segments: [{ start: 0, end: count * 0.36, text: "", words }], style, keyframes: [], wordsPerChunk: 3, maxLines: 1, highlight: true };
      await r.ensureFontLoaded(r.captionFont(style, 56));

      const t0 = performance.now();
      const answer = await r.rasterizeCaptionFrames(recipe, 1080, 1920);
      const rasteriser = performance.now() - t0;
      const distinct = new Set(answer.frames.map((f) => f.base64)).size;

      // The bare loop: the same cues' words, one canvas per lane, as many encodes.
      const lanes = Math.max(2, Math.min(8, navigator.hardwareConcurrency || 4));
      const cues: string[][] = [];
      for (let i = 0; i < words.length; i += 3) cues.push(words.slice(i, i + 3).map((w) => w.text.toUpperCase()));
      const jobs: { cue: string[]; active: number }[] = [];
      cues.forEach((cue) => cue.forEach((_, active) => jobs.push({ cue, active })));
      jobs.length = Math.min(jobs.length, distinct);
      const t1 = performance.now();
      let next = 0;
      await Promise.all(
        Array.from({ length: lanes }, async () => {
          const canvas = document.createElement("canvas");
          canvas.width = 1080;
          canvas.height = 1920;
          const ctx = canvas.getContext("2d")!;
          while (next < jobs.length) {
            const job = jobs[next++]!;
            ctx.clearRect(0, 0, 1080, 1920);
            ctx.font = r.captionFont(style, 56);
            ctx.textBaseline = "middle";
            ctx.lineWidth = 10;
            ctx.lineJoin = "round";
            let x = 300;
            job.cue.forEach((text, i) => {
              ctx.strokeText(text, x, 1632);
              ctx.fillStyle = i === job.active ? "#22c55e" : "#ffffff";
              ctx.fillText(text, x, 1632);
              x += ctx.measureText(`${text} `).width;
            });
            await r.encode(canvas);
          }
        }),
      );
      const bare = performance.now() - t1;
      // The attach call's JSON, counted without building it.
      const attachBytes = answer.frames.reduce((sum, f) => sum + f.base64.length + JSON.stringify({ base64: "", start: f.start, end: f.end }).length + 1, answer.blank.length + 40);
      return { rasteriser, bare, frames: answer.frames.length, distinct, encodes: jobs.length, attachBytes };
    }, WORDS);
    await webkit?.close();
    const ratio = figures.rasteriser / figures.bare;
    console.log(`ui_rasterisers caption ${WORDS} words: ${figures.frames} frames, ${figures.distinct} distinct; rasteriser ${figures.rasteriser.toFixed(0)} ms, bare loop ${figures.bare.toFixed(0)} ms`);
    console.log(`ui_rasterisers caption: ratio ${ratio.toFixed(2)} (aim ≤ 1.2)`);
    console.log(`ui_rasterisers attach call base64: ${(figures.attachBytes / 1e6).toFixed(1)} MB`);
    // Every word differs: as many distinct pictures as frames.
    expect(figures.distinct).toBe(figures.frames);
    expect(figures.encodes).toBe(figures.distinct);
  });
});

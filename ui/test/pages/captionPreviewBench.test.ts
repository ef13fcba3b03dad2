// Figures of the caption preview, printed for the record: the intervals between painted frames while
// the built editor plays with a transcript of 10,000 words over an hour shown over the player, against
// the same edit playing before it has captions, in one page. Checked loosely: absolute times depend on
// the machine. (The real program's figure is bench/caption_preview_bench.cpp.)
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { whisperReady } from "../../src/testing/whisperStatus";
import { usePages } from "./harness";
import { continueToScenes, EDITOR_OPEN_ANSWERS, libraryScenario, openEditorAdjust, READY_VIDEO } from "./library.fixtures";

usePages();

const WORDS = 10_000;
const HOUR = 3600;

function hourTranscript() {
  const step = HOUR / WORDS;
  const segments = [];
  for (let first = 0; first < WORDS; first += 12) {
    const words = [];
    for (let i = first; i < Math.min(WORDS, first + 12); i += 1) words.push({ start: i * step, end: (i + 0.8) * step, text: `palavra${i}` });
    segments.push({ start: words[0]!.start, end: words[words.length - 1]!.end, text: words.map((w) => w.text).join(" "), words });
  }
  return { language: "pt", durationSeconds: HOUR, segments };
}

const STATUS = whisperReady();

/** The 95th percentile of the frame intervals over two seconds of muted playback from 1 s, in ms. */
function playAndTime(page: Page): Promise<{ p95: number; shown: boolean }> {
  return page.evaluate(async () => {
    const video = document.querySelector<HTMLVideoElement>("[data-testid=editor-video]")!;
    video.muted = true;
    video.currentTime = 1;
    await new Promise((done) => video.addEventListener("seeked", done, { once: true }));
    await video.play();
    const frame = () => new Promise<number>((done) => requestAnimationFrame(done));
    for (let i = 0; i < 10; i += 1) await frame();
    const gaps: number[] = [];
    let last = await frame();
    const until = last + 2000;
    while (last < until) {
      const now = await frame();
      gaps.push(now - last);
      last = now;
    }
    const shown = document.querySelector("[data-testid=caption-overlay] [data-testid=caption-look]") !== null;
    video.pause();
    gaps.sort((a, b) => a - b);
    return { p95: gaps[Math.floor(gaps.length * 0.95)]!, shown };
  });
}

describe("caption preview on an hour of words", () => {
  it("plays with 10,000 words of captions over the player about as smoothly as without", async () => {
    const opened = await openEditorAdjust({ ...libraryScenario([READY_VIDEO]), answers: { ...EDITOR_OPEN_ANSWERS, get_whisper_status: STATUS, transcribe_video: hourTranscript() } });
    const { page } = opened;
    await continueToScenes(page);
    await page.getByRole("button", { name: "Legenda" }).click();
    await page.getByTestId("caption-render-switch").uncheck();
    await page.getByTestId("caption-language").selectOption("pt");

    const bare = await playAndTime(page);
    await page.getByTestId("caption-transcribe").click();
    await page.getByTestId("caption-editor").waitFor();
    const captioned = await playAndTime(page);
    expect(bare.shown).toBe(false);
    expect(captioned.shown).toBe(true);
    const added = Math.max(0, captioned.p95 - bare.p95);
    console.log(`caption preview frames, ${WORDS} words over an hour (p95 ${captioned.p95.toFixed(1)} ms over 16.7 ms): ratio ${(captioned.p95 / 16.7).toFixed(2)} (aim ≤ 1.00)`);
    console.log(
      `caption preview frames, added over the same edit without captions (p95 ${captioned.p95.toFixed(1)} ms against ${bare.p95.toFixed(1)} ms, over 16.7 ms): ratio ${(added / 16.7).toFixed(2)} (aim ≤ 1.00)`,
    );
    // Loose: a shared machine painting in software; the figure above is the record.
    expect(captioned.p95).toBeLessThan(Math.max(250, bare.p95 * 4));
    expect(opened.errors).toEqual([]);
  }, 180_000);
});

// Figures of the editor's preview while playing, printed for the record: the
// frame gaps with a chat box replaying a busy chat and two music tracks, as a
// ratio to the same preview without them, in the same page. Checked loosely:
// absolute times depend on the machine.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, it, onTestFinished } from "vitest";
import type { LibraryItem } from "../../src/domains/library/model";
import { usePages } from "./harness";
import { continueToScenes, EDITOR_OPEN_ANSWERS, libraryScenario, openEditorAdjust } from "./library.fixtures";

usePages();

const LONG: LibraryItem = {
  id: "long",
  title: "Longo",
  type: "recording",
  status: "complete",
  date: "2024-05-14T12:00:00Z",
  fileName: "job-long/video.mp4",
  durationSeconds: 30,
  width: 96,
  height: 54,
  chatChannels: ["twitch:canal"],
};

/** The median and 95th percentile of the gaps between painted frames while the player plays. */
function frameGaps(page: Page): Promise<{ median: number; p95: number }> {
  return page.evaluate(async () => {
    const frame = () => new Promise<number>((resolve) => requestAnimationFrame((t) => resolve(t)));
    const gaps: number[] = [];
    let last = await frame();
    for (let i = 0; i < 90; i += 1) {
      const now = await frame();
      gaps.push(now - last);
      last = now;
    }
    gaps.sort((a, b) => a - b);
    return { median: gaps[Math.floor(gaps.length / 2)]!, p95: gaps[Math.floor(gaps.length * 0.95)]! };
  });
}

async function playAndMeasure(page: Page): Promise<{ median: number; p95: number }> {
  await page.getByTestId("editor-play").click();
  await page.waitForFunction(() => !document.querySelector<HTMLVideoElement>("[data-testid=editor-video]")!.paused);
  const gaps = await frameGaps(page);
  await page.getByTestId("editor-play").click();
  await page.keyboard.press("ArrowLeft");
  await page.keyboard.press("ArrowLeft");
  return gaps;
}

describe("editor preview with chat and tracks", () => {
  it("plays a chat box over 3,000 messages and two tracks at about the frame rate of the bare preview", async () => {
    const dir = mkdtempSync(join(tmpdir(), "qv-bench-"));
    onTestFinished(() => rmSync(dir, { recursive: true, force: true }));
    const wav = join(dir, "Música.wav");
    execFileSync(process.env.FFMPEG_PATH ?? "ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=330:duration=20", "-ar", "8000", wav]);
    const records = Array.from({ length: 3000 }, (_, i) => ({ kind: "msg", t: i * 0.01, platform: "twitch", id: `m${i}`, nick: `pessoa${i % 97}`, color: "#88ddff", text: `mensagem ${i} com algumas palavras a mais` }));
    const opened = await openEditorAdjust({ ...libraryScenario([LONG], { chatRecords: { long: records } as never }), answers: EDITOR_OPEN_ANSWERS }, "long");
    const { page } = opened;
    await continueToScenes(page);

    const bare = await playAndMeasure(page);

    await page.getByTestId("editor-tab-audio").click();
    await page.getByTestId("audio-file").setInputFiles(wav);
    await page.getByTestId("track-card").waitFor();
    await page.getByTestId("audio-file").setInputFiles(wav);
    await expect.poll(() => page.getByTestId("track-card").count()).toBe(2);
    await page.getByTestId("editor-tab-chat").click();
    await page.getByTestId("chat-add").click();
    await page.getByTestId("editor-tab-keyframes").click();
    const busy = await playAndMeasure(page);

    console.log(
      `editor preview playing with a chat box over 3000 messages and 2 tracks: median frame ${busy.median.toFixed(1)} ms (95th percentile ${busy.p95.toFixed(1)}), bare ${bare.median.toFixed(1)} ms (${bare.p95.toFixed(1)}): ratio ${(busy.median / bare.median).toFixed(2)} (aim ≤ 1 frame of 16.7 ms)`,
    );
    // Loose: a shared machine painting in software; the figure above is the record.
    expect(busy.median).toBeLessThan(Math.max(120, bare.median * 6));
    expect(opened.errors).toEqual([]);
  }, 180_000);
});

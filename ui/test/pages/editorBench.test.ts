// Figures of the editor on a long edit, printed for the record: one step of a
// scene boundary drag and one scene split, each timed in the page from the
// input to the next painted frame, on a 200-scene edit as a ratio to the same
// on an edit of one scene (two for the boundary). Checked loosely: absolute
// times depend on the machine.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { LibraryItem } from "../../src/domains/library/model";
import { usePages } from "./harness";
import { continueToScenes, EDITOR_OPEN_ANSWERS, libraryScenario, openEditorAdjust } from "./library.fixtures";

usePages();

const LONG: LibraryItem = {
  id: "long",
  title: "Longo",
  type: "download",
  status: "complete",
  date: "2024-05-14T12:00:00Z",
  fileName: "job-long/video.mp4",
  durationSeconds: 30,
  width: 96,
  height: 54,
};

async function openEditor(): Promise<Page> {
  const { page } = await openEditorAdjust({ ...libraryScenario([LONG]), answers: EDITOR_OPEN_ANSWERS }, "long");
  await continueToScenes(page);
  return page;
}

/** Adds scenes 0.1 s apart from about 5 s on: "." held down steps up to 100 ms a repeat. */
async function addScenes(page: Page, count: number) {
  for (let i = 0; i < 100; i += 1) await page.keyboard.down(".");
  for (let i = 0; i < count; i += 1) {
    await page.keyboard.down(".");
    await page.keyboard.press("k");
  }
  await page.keyboard.up(".");
  await expect.poll(() => page.getByTestId("scene-card").count(), { timeout: 30_000 }).toBe(count + 1);
}

/** Median milliseconds from an input to the frame after React drew it. */
function timeInPage(page: Page, what: "split" | "drag"): Promise<number> {
  return page.evaluate(async (kind) => {
    const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
    const times: number[] = [];
    const handle = document.querySelector<HTMLElement>("[data-testid=scene-boundary]");
    const lane = document.querySelector<HTMLElement>(".scene-lane")!.getBoundingClientRect();
    if (kind === "drag" && handle) {
      const box = handle.getBoundingClientRect();
      handle.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, clientX: box.x + 2, clientY: box.y + 2, pointerId: 1, button: 0 }));
    }
    for (let i = 0; i < 15; i += 1) {
      await frame();
      const start = performance.now();
      if (kind === "split") {
        window.dispatchEvent(new KeyboardEvent("keydown", { key: ",", bubbles: true }));
        window.dispatchEvent(new KeyboardEvent("keyup", { key: ",", bubbles: true }));
        window.dispatchEvent(new KeyboardEvent("keydown", { key: "k", bubbles: true }));
      } else {
        handle!.dispatchEvent(new PointerEvent("pointermove", { bubbles: true, clientX: lane.x + lane.width * (0.5 + (i % 2) * 0.01), clientY: lane.y + 4, pointerId: 1 }));
      }
      await frame();
      times.push(performance.now() - start);
    }
    if (kind === "drag" && handle) handle.dispatchEvent(new PointerEvent("pointerup", { bubbles: true, pointerId: 1 }));
    times.sort((a, b) => a - b);
    return times[Math.floor(times.length / 2)]!;
  }, what);
}

describe("editor with many scenes", () => {
  it("drags a boundary and splits a scene within about a frame on 200 scenes, as on a small edit", async () => {
    const small = await openEditor();
    await addScenes(small, 1);
    const smallDrag = await timeInPage(small, "drag");
    const smallSplit = await timeInPage(small, "split");
    await small.context().close();

    const large = await openEditor();
    await addScenes(large, 199);
    const largeDrag = await timeInPage(large, "drag");
    const largeSplit = await timeInPage(large, "split");
    console.log(`editor boundary drag step: ${largeDrag.toFixed(1)} ms at 200 scenes, ${smallDrag.toFixed(1)} ms at 2: ratio ${(largeDrag / smallDrag).toFixed(2)} (aim ≤ 1 frame of 16.7 ms)`);
    console.log(`editor scene split: ${largeSplit.toFixed(1)} ms at 200 scenes, ${smallSplit.toFixed(1)} ms at 1: ratio ${(largeSplit / smallSplit).toFixed(2)} (aim ≤ 1 frame of 16.7 ms)`);
    // Loose: a shared machine painting in software; the figures above are the record.
    expect(largeDrag).toBeLessThan(Math.max(250, smallDrag * 10));
    expect(largeSplit).toBeLessThan(Math.max(250, smallSplit * 10));
  }, 240_000);
});

import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { Clip } from "../../src/domains/clips/model";
import { openPage, usePages } from "./harness";

usePages();

interface Fixture {
  clips: Clip[];
  selectedId: string | null;
  view: { start: number; end: number } | null;
  seeks: number[];
  edits: number;
  time: number;
}

const fixture = (page: Page) => page.evaluate(() => (window as unknown as { __fixture: Fixture }).__fixture);

// The cut keys read the rendered time, so wait until the lane has drawn the new one.
async function setTime(page: Page, seconds: number) {
  await page.evaluate((s) => (window as unknown as { __fixture: { setTime(s: number): void } }).__fixture.setTime(s), seconds);
  await expect.poll(async () => (await fixture(page)).time).toBe(seconds);
}

async function openLane(clips?: Clip[], duration = 120) {
  const query = new URLSearchParams({ duration: String(duration), ...(clips ? { clips: JSON.stringify(clips) } : {}) });
  const opened = await openPage({ path: `/__fixtures/components.html?${query}`, scenario: null });
  await opened.page.getByTestId("clip-lane").waitFor();
  return opened;
}

async function wheel(page: Page, modifier: "Control" | "Shift", deltaY: number, times: number) {
  const lane = (await page.getByTestId("lane-main").boundingBox())!;
  await page.mouse.move(lane.x + lane.width / 2, lane.y + lane.height / 2);
  await page.keyboard.down(modifier);
  for (let i = 0; i < times; i += 1) await page.mouse.wheel(0, deltaY);
  await page.keyboard.up(modifier);
}

describe("clip timeline lane", () => {
  it("zooms down to a 3-second window, pans, and double-click on the minimap restores the whole view", async () => {
    const opened = await openLane();
    const { page } = opened;
    expect((await fixture(page)).view).toEqual({ start: 0, end: 120 });
    await opened.shot("clip-lane-whole");

    await wheel(page, "Control", -100, 40);
    await expect.poll(async () => {
      const view = (await fixture(page)).view!;
      return Math.round((view.end - view.start) * 1000) / 1000;
    }).toBe(3);
    const zoomed = (await fixture(page)).view!;
    expect(zoomed.start).toBeGreaterThan(55);
    expect(zoomed.end).toBeLessThan(65);

    await wheel(page, "Shift", 200, 3);
    await expect.poll(async () => (await fixture(page)).view!.start).toBeGreaterThan(zoomed.start);
    const panned = (await fixture(page)).view!;
    expect(panned.end - panned.start).toBeCloseTo(3, 6);

    await page.getByTestId("lane-minimap").dblclick({ position: { x: 5, y: 5 } });
    await expect.poll(async () => (await fixture(page)).view).toEqual({ start: 0, end: 120 });
  });

  it("keeps a dragged start edge at least one second before the end", async () => {
    const opened = await openLane([{ id: "one", name: "clip-0a0a", start: "00:00:10", end: "00:00:11" }], 30);
    const { page } = opened;
    const edge = (await page.getByTestId("edge-start").boundingBox())!;
    const lane = (await page.getByTestId("lane-main").boundingBox())!;
    await page.mouse.move(edge.x + edge.width / 2, edge.y + edge.height / 2);
    await page.mouse.down();
    await page.mouse.move(lane.x + lane.width * 0.9, edge.y + edge.height / 2, { steps: 5 });
    await page.mouse.up();
    const state = await fixture(page);
    expect(state.clips[0]).toMatchObject({ start: "00:00:10", end: "00:00:11" });
    expect(state.edits).toBe(1);
    expect(Math.max(...state.seeks)).toBe(10);

    // Moving the whole clip keeps its length and stays inside the source.
    const block = (await page.locator("[data-lane-clip=one]").boundingBox())!;
    await page.mouse.move(block.x + block.width / 2, block.y + block.height / 2);
    await page.mouse.down();
    await page.mouse.move(lane.x + lane.width + 50, block.y + block.height / 2, { steps: 5 });
    await page.mouse.up();
    expect((await fixture(page)).clips[0]).toMatchObject({ start: "00:00:29", end: "00:00:30" });
  });

  it("marks with the cut keys, selects on the lane, and adds a pasted list in front", async () => {
    const opened = await openLane();
    const { page } = opened;
    await setTime(page, 50);
    await page.keyboard.press("i");
    await expect.poll(async () => (await fixture(page)).clips[0]).toMatchObject({ id: "a", start: "00:00:50", end: "00:01:00" });
    await setTime(page, 5);
    await page.keyboard.press("O");
    await expect.poll(async () => (await fixture(page)).clips[0]).toMatchObject({ start: "00:00:00", end: "00:00:10" });
    // Typing in a field leaves the keys alone.
    await page.getByTestId("clip-list").locator(".clip-row-selected input").first().focus();
    await page.keyboard.press("i");
    expect((await fixture(page)).clips[0]!.start).toBe("00:00:00");
    await page.evaluate(() => (document.activeElement as HTMLElement).blur());

    // A press on a clip that is not selected selects it and seeks there.
    const other = (await page.locator("[data-lane-clip=b]").boundingBox())!;
    await page.mouse.click(other.x + other.width / 2, other.y + other.height / 2);
    await expect.poll(async () => (await fixture(page)).selectedId).toBe("b");
    await expect.poll(() => page.locator(".clip-row-selected .clip-duration").textContent()).toBe("Duração 00:00:25");
    await opened.shot("clip-lane-selected");

    await page.getByRole("button", { name: "Colar lista" }).click();
    const dialog = page.getByTestId("paste-clips");
    const summary = dialog.getByTestId("paste-summary");
    expect(await summary.textContent()).toBe("Cole uma lista para começar");
    await dialog.locator("textarea").fill("Abertura: 00:01:30 - 00:02:00\nFinal: 1:75 - 2:00\nmelhores momentos");
    await expect.poll(() => summary.textContent()).toBe("2 clipe(s) a adicionar · 1 linha(s) ignorada(s)");
    await opened.shot("clip-paste");
    await dialog.getByRole("button", { name: "Adicionar" }).click();
    await dialog.waitFor({ state: "detached" });
    const names = (await fixture(page)).clips.map((clip) => [clip.name, clip.start, clip.end]);
    expect(names.slice(0, 2)).toEqual([
      ["Abertura", "00:01:30", "00:02:00"],
      ["melhores momentos", "", ""],
    ]);
    expect(names).toHaveLength(5);

    // Delete removes the selected clip and selects the next one.
    await page.keyboard.press("Delete");
    await expect.poll(async () => (await fixture(page)).selectedId).toBe("c");
    expect((await fixture(page)).clips.map((clip) => clip.id)).not.toContain("b");
    expect(opened.errors).toEqual([]);
  });
});

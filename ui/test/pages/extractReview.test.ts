import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { AutomationProfile } from "../../src/domains/automations/model";
import type { LibraryItem } from "../../src/domains/library/model";
import { openPage, pageReady, usePages } from "./harness";

usePages();

const profile: AutomationProfile = {
  id: "p",
  name: "Corte pronto",
  context: "extraction",
  cards: [
    { id: "t", kind: "trigger", x: 0, y: 0, config: {} },
    { id: "fade", kind: "transition", x: 50, y: 0, config: { data: { seam: { kind: "fade", duration: 0.5 } } } },
    { id: "scene", kind: "editPreset", x: 100, y: 0, config: { confirmBefore: true } },
    { id: "pub", kind: "publish", x: 300, y: 0, config: { pubMode: "pubReview", networks: "" } },
  ],
  links: [
    { id: "l0", from: "t", to: "fade" },
    { id: "l1", from: "fade", to: "scene" },
    { id: "l2", from: "scene", to: "pub" },
  ],
};
const live = (id: string, extra: Partial<LibraryItem> = {}): LibraryItem => ({ id, title: id.toUpperCase(), type: "recording", status: "processing", date: "2026-01-01T00:00:00Z", width: 96, height: 54, ...extra });

const cutOrder = (page: Page) => page.getByTestId("extract-cut").evaluateAll((rows) => rows.map((row) => row.getAttribute("data-cut")));

async function openPanel() {
  const opened = await openPage({
    path: "/live-clip/?id=rec&title=REC&play=/__media/content/job-long/video.mp4",
    scenario: {
      state: {
        window: { label: "live-clip-popout-rec", maximized: false, minimized: false, closed: false, focused: true },
        automations: [profile],
        automationsSeeded: true,
        library: [live("rec", { coExtractIds: ["rec2"], automation: { extract: "p", end: null, overrides: null, batch: null } }), live("rec2")],
        fileUrlBase: "/__media",
      },
    },
  });
  await pageReady(opened);
  await opened.fire("library://recording-progress", { id: "rec", elapsedSeconds: 28 });
  await opened.fire("library://recording-progress", { id: "rec2", elapsedSeconds: 25 });
  return opened;
}

describe("extract dialog", () => {
  it("joins two live cuts in the chosen order, with undo and redo of the order, a live-edge length and the per-cut review", async () => {
    const opened = await openPanel();
    const { page } = opened;
    await page.getByRole("button", { name: "Adicionar clipe" }).click();
    await page.getByTestId("live-clip-extract").click();
    const dialog = page.getByTestId("extract-dialog");
    await dialog.waitFor();
    await dialog.getByText("Esta extração vai gerar 4 corte(s). Escolha como eles saem.").waitFor();
    await opened.shot("extract-dialog-mode");
    await dialog.locator("[data-option=all]").click();
    await dialog.getByRole("button", { name: "Próxima" }).click();
    await dialog.getByTestId("extract-trim").waitFor();
    expect(await dialog.getByTestId("extract-final").textContent()).toMatch(/^3 emenda\(s\) de 00:00:00 · Duração final 00:00:/);
    const before = await cutOrder(page);
    expect(before).toHaveLength(4);

    // Drag the last cut onto the first (after a 4-pixel move).
    const rows = dialog.getByTestId("extract-cut");
    const from = (await rows.nth(3).boundingBox())!;
    const to = (await rows.nth(0).boundingBox())!;
    await page.mouse.move(from.x + 20, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + 20, from.y + from.height / 2 - 6, { steps: 3 });
    await page.mouse.move(to.x + 20, to.y + 4, { steps: 12 });
    await page.mouse.up();
    await expect.poll(() => cutOrder(page)).toEqual([before[3], before[0], before[1], before[2]]);
    await dialog.locator(".modal-title").click();
    await page.keyboard.press("Control+z");
    await expect.poll(() => cutOrder(page)).toEqual(before);
    await page.keyboard.press("Control+y");
    await expect.poll(() => cutOrder(page)).toEqual([before[3], before[0], before[1], before[2]]);

    // A live-edge cut keeps its end and takes a new length; it shows "Ajustado".
    await rows.filter({ hasText: "Da borda ao vivo" }).first().click();
    const length = dialog.getByTestId("extract-length");
    await length.fill("abc");
    await length.press("Tab");
    expect(await length.inputValue()).not.toBe("abc");
    await length.fill("5");
    await length.press("Enter");
    await dialog.getByTestId("badge-edited").first().waitFor();
    // Ctrl+Z while typing in a field does not undo the trim.
    await length.focus();
    await page.keyboard.press("Control+z");
    expect(await dialog.getByTestId("badge-edited").count()).toBe(1);
    await opened.shot("extract-dialog-trim");

    // An unreadable start leaves the primary cut as it was.
    await rows.filter({ hasNotText: "Da borda ao vivo" }).first().click();
    const start = dialog.getByTestId("extract-start");
    const stored = await start.inputValue();
    await start.fill("12:xx");
    await start.press("Tab");
    expect(await start.inputValue()).toBe(stored);

    await dialog.getByRole("button", { name: "Próxima" }).click();
    await dialog.getByTestId("extract-review").first().waitFor();
    for (let i = 0; i < 4; i += 1) await dialog.getByRole("button", { name: "Próxima" }).click();
    await dialog.getByTestId("review-publish").waitFor();
    await opened.shot("extract-dialog-publish");
    await dialog.getByRole("button", { name: "Confirmar e extrair" }).click();
    await dialog.waitFor({ state: "detached" });

    await expect.poll(async () => (await opened.state()).automationBatches.length).toBe(1);
    const state = await opened.state();
    const batch = state.automationBatches[0]!;
    expect(batch).toMatchObject({ title: "REC", status: "waiting", seam: { kind: "fade", duration: 0.5 }, profileId: "p" });
    expect(batch.memberIds).toHaveLength(4);
    const clips = state.library.filter((item) => item.type === "edit");
    expect(clips.every((clip) => clip.automation?.batch === batch.id && clip.automation?.end === "p")).toBe(true);
    expect(state.extractMemory[0]).toMatchObject({ itemId: "rec", profileId: "p", mode: "join", grouping: "all" });
    expect(opened.errors).toEqual([]);
  });
});

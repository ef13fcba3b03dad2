import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { AutomationProfile } from "../../src/domains/automations/model";
import type { LibraryItem } from "../../src/domains/library/model";
import { framedProfile, reviewProfile } from "../../src/testing/reviewProfiles";
import { invokes, openPage, pageReady, usePages } from "./harness";

usePages();

const profile = reviewProfile("Corte pronto", "extraction", [
  ["fade", "transition", { data: { seam: { kind: "fade", duration: 0.5 } } }, [50, 0]],
  ["scene", "editPreset", { confirmBefore: true }, [100, 0]],
  ["pub", "publish", { pubMode: "pubReview", networks: "" }],
]);
const live = (id: string, extra: Partial<LibraryItem> = {}): LibraryItem => ({ id, title: id.toUpperCase(), type: "recording", status: "processing", date: "2026-01-01T00:00:00Z", width: 96, height: 54, ...extra });

const cutOrder = (page: Page) => page.getByTestId("extract-cut").evaluateAll((rows) => rows.map((row) => row.getAttribute("data-cut")));

/** Drags one cut row onto another, first moving 4 pixels up so the drag starts. */
async function dragCut(page: Page, fromIndex: number, toIndex: number) {
  const rows = page.getByTestId("extract-cut");
  const from = (await rows.nth(fromIndex).boundingBox())!;
  const to = (await rows.nth(toIndex).boundingBox())!;
  await page.mouse.move(from.x + 20, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(from.x + 20, from.y + from.height / 2 - 6, { steps: 3 });
  await page.mouse.move(to.x + 20, to.y + 4, { steps: 12 });
  await page.mouse.up();
}

const PIXEL = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==", "base64");

const framed = framedProfile("extraction");

async function openPanel(given: AutomationProfile = profile, coExtractIds = ["rec2"]) {
  const opened = await openPage({
    path: "/live-clip/?id=rec&title=REC&play=/__media/content/job-long/video.mp4",
    scenario: {
      state: {
        window: { label: "live-clip-popout-rec", maximized: false, minimized: false, closed: false, focused: true },
        automations: [given],
        automationsSeeded: true,
        library: [live("rec", { coExtractIds, automation: { extract: "p", end: null, overrides: null, batch: null } }), live("rec2")],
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
    const panelVideo = page.locator("[data-testid=live-clip-panel] .live-clip-player video");
    const panelPaused = () => panelVideo.evaluate((video: HTMLVideoElement) => video.paused);
    // Playing: started again should the automatic start have lost a race with the loading.
    const playing = () => panelVideo.evaluate((video: HTMLVideoElement) => (video.paused && void video.play().catch(() => {}), !video.paused));
    await expect.poll(playing, { timeout: 10_000 }).toBe(true);
    await page.getByTestId("live-clip-extract").click();
    const dialog = page.getByTestId("extract-dialog");
    await dialog.waitFor();
    await dialog.getByText("Esta extração vai gerar 4 corte(s). Escolha como eles saem.").waitFor();
    // The panel's player stops behind the dialog, and neither Space nor the cut keys reach it there.
    expect(await panelPaused()).toBe(true);
    await dialog.locator("[data-option=perTarget]").focus();
    await page.keyboard.press("Space");
    await page.keyboard.press("c");
    expect(await dialog.locator("[data-option=perTarget]").getAttribute("aria-checked")).toBe("true");
    expect(await panelPaused()).toBe(true);
    expect(await page.locator("[data-testid=live-clip-panel] [data-clip-id]").count()).toBe(2);
    await opened.shot("extract-dialog-mode");
    // A focused option that is not the chosen one wears a ring of its own, never the chosen option's look.
    await dialog.locator("[data-option=perTarget]").focus();
    await page.keyboard.press("Shift+Tab");
    expect(await dialog.locator("[data-option=separate]").evaluate((option) => option === document.activeElement && option.matches(":focus-visible"))).toBe(true);
    const looks = await dialog.locator("[data-option]").evaluateAll((options) =>
      options.map((option) => {
        const style = getComputedStyle(option);
        return { id: option.getAttribute("data-option"), chosen: option.getAttribute("aria-checked") === "true", border: style.borderColor, ring: style.outlineStyle, ringColor: style.outlineColor };
      }),
    );
    const chosen = looks.find((look) => look.chosen)!;
    const focused = looks.find((look) => look.id === "separate")!;
    expect(focused.chosen).toBe(false);
    expect(chosen.ring).toBe("none");
    expect(focused.ring).toBe("dashed");
    expect(focused.ringColor).not.toBe(chosen.border);
    expect(focused.border).not.toBe(chosen.border);
    await opened.shot("extract-dialog-mode-focus");
    await dialog.locator("[data-option=all]").click();
    await dialog.getByRole("button", { name: "Próxima" }).click();
    await dialog.getByTestId("extract-trim").waitFor();
    expect(await dialog.getByTestId("extract-final").textContent()).toMatch(/^3 emenda\(s\) de 00:00:00 · Duração final 00:00:/);
    const before = await cutOrder(page);
    expect(before).toHaveLength(4);

    // Drag the last cut onto the first (after a 4-pixel move).
    await dragCut(page, 3, 0);
    await expect.poll(() => cutOrder(page)).toEqual([before[3], before[0], before[1], before[2]]);
    await dialog.locator(".modal-title").click();
    await page.keyboard.press("Control+z");
    await expect.poll(() => cutOrder(page)).toEqual(before);
    await page.keyboard.press("Control+y");
    await expect.poll(() => cutOrder(page)).toEqual([before[3], before[0], before[1], before[2]]);

    // A live-edge cut keeps its end and takes a new length; it shows "Ajustado".
    const rows = dialog.getByTestId("extract-cut");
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

  it("draws a long list of cuts only near the view, and its order still drags, undoes and redoes", async () => {
    const opened = await openPanel();
    const { page } = opened;
    for (let i = 0; i < 20; i += 1) await page.getByRole("button", { name: "Adicionar clipe" }).click();
    await page.getByTestId("live-clip-extract").click();
    const dialog = page.getByTestId("extract-dialog");
    await dialog.getByText("Esta extração vai gerar 42 corte(s). Escolha como eles saem.").waitFor();
    await dialog.locator("[data-option=all]").click();
    await dialog.getByRole("button", { name: "Próxima" }).click();
    const scroller = dialog.getByTestId("extract-cuts-scroll");
    await scroller.waitFor();
    expect(await dialog.getByText("42 corte(s)").count()).toBe(1);
    const drawn = await dialog.getByTestId("extract-cut").count();
    expect(drawn).toBeGreaterThan(4);
    expect(drawn).toBeLessThan(42);
    await dialog.getByTestId("extract-final").waitFor();

    // Scrolled to the end, the last rows are drawn.
    await scroller.evaluate((node) => (node.scrollTop = node.scrollHeight));
    await dialog.locator("[data-testid=extract-cut] .badge", { hasText: /^42$/ }).waitFor();
    await scroller.evaluate((node) => (node.scrollTop = 0));
    await dialog.locator("[data-testid=extract-cut] .badge", { hasText: /^1$/ }).waitFor();

    const first = async () => (await cutOrder(page)).slice(0, 3);
    const before = await first();
    await dragCut(page, 2, 0);
    await expect.poll(first).toEqual([before[2], before[0], before[1]]);
    await opened.shot("extract-dialog-long-list");
    await dialog.locator(".modal-title").click();
    await page.keyboard.press("Control+z");
    await expect.poll(first).toEqual(before);
    await page.keyboard.press("Control+y");
    await expect.poll(first).toEqual([before[2], before[0], before[1]]);
    expect(opened.errors).toEqual([]);
  });

  it("frames the cut at a moment of its own video, and uploads an overlay that the framing shows and the clip gets", async () => {
    const opened = await openPanel(framed, []);
    const { page } = opened;
    await page.getByTestId("live-clip-extract").click();
    const dialog = page.getByTestId("extract-dialog");
    await dialog.getByTestId("extract-review").waitFor();
    expect(await dialog.getByTestId("extract-bar").textContent()).toMatch(/^Cena \/ /);
    const moment = dialog.getByRole("slider", { name: "Momento" });
    const [low, high] = [Number(await moment.getAttribute("min")), Number(await moment.getAttribute("max"))];
    expect(high - low).toBeGreaterThan(0.5);
    expect(Number(await moment.inputValue())).toBeCloseTo((low + high) / 2, 1);
    // The output shows the frame at the moment, taken from the video.
    const slot = dialog.locator("[data-testid=framing-output] .scene-framing-slot img").first();
    await expect.poll(() => slot.getAttribute("src")).toMatch(/^data:image\/jpeg/);
    const still = await slot.getAttribute("src");
    await moment.fill(String(low));
    // A seek and a new frame of the video: slow under a loaded machine.
    await expect.poll(() => slot.getAttribute("src"), { timeout: 15_000 }).not.toBe(still);
    await dialog.getByRole("button", { name: "Inverter na horizontal" }).click();
    await dialog.getByRole("button", { name: "Próxima" }).click();

    expect(await dialog.getByTestId("extract-bar").textContent()).toMatch(/^Sobreposição \/ /);
    await dialog.getByTestId("review-add-file").click();
    const upload = page.getByTestId("automation-upload");
    await upload.getByText("Adicionar sobreposição").waitFor();
    await upload.getByTestId("automation-upload-file").setInputFiles({ name: "moldura.png", mimeType: "image/png", buffer: PIXEL });
    await upload.getByRole("button", { name: "Salvar" }).click();
    await upload.waitFor({ state: "detached" });
    await dialog.getByRole("radio", { name: "moldura", checked: true }).waitFor();
    expect(await dialog.getByTestId("framing-overlay").getAttribute("src")).toContain("overlay-1.png");
    await opened.shot("extract-dialog-overlay");
    await dialog.getByRole("button", { name: "Confirmar e extrair" }).click();
    await dialog.waitFor({ state: "detached" });

    await expect.poll(async () => (await invokes(opened, "set_item_automation")).length).toBe(1);
    const [call] = await invokes(opened, "set_item_automation");
    expect(call!.overrides).toMatchObject({ "__overlay:o": "overlay-1", __reviewed: true });
    const rows = (call!.overrides as Record<string, unknown>)["__sceneRows:s"] as { regions: Record<string, unknown>[] }[];
    expect(rows[0]!.regions[0]).toMatchObject({ flipX: true });
    expect(rows[0]!.regions[0]).not.toHaveProperty("uid");
    expect(opened.errors).toEqual([]);
  });
});

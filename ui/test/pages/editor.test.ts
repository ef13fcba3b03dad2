// The edit flow in the built interface over a real generated video: the
// adjust step, the editor with its preview drawn from the video, scenes, the
// queued job, and the join list over a very large library.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { LibraryItem } from "../../src/domains/library/model";
import { invokes, pixelsOf, usePages } from "./harness";
import { continueToScenes, EDITOR_OPEN_ANSWERS, libraryScenario, openEditorAdjust, READY_VIDEO } from "./library.fixtures";

usePages();

const LONG_TEST_MS = 120_000;

const EDITOR_ANSWERS = {
  start_editor: "edit-1",
  ...EDITOR_OPEN_ANSWERS,
  list_assets: [],
  get_assets_path: "/data/assets",
  get_asset_groups: [],
  stage_editor_file: "/tmp/editor/asset-1.png",
};

const openEditorFlow = (library: LibraryItem[]) => openEditorAdjust({ ...libraryScenario(library), answers: EDITOR_ANSWERS });

/** How many of a sample of preview pixels are not black: the canvas shows the video. */
const litPixels = (page: Page) =>
  page.evaluate(() => {
    const canvas = document.querySelector<HTMLCanvasElement>("[data-testid=editor-preview] canvas");
    const ctx = canvas?.getContext("2d");
    if (!canvas || !ctx || canvas.width < 2) return 0;
    const data = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
    let lit = 0;
    for (let i = 0; i < data.length; i += 4 * 97) if (data[i]! + data[i + 1]! + data[i + 2]! > 60) lit += 1;
    return lit;
  });

describe("edit flow", () => {
  it("adjusts, opens the editor on the item's file, adds a scene and queues the edit", async () => {
    const opened = await openEditorFlow([READY_VIDEO]);
    const { page } = opened;
    await opened.shot("editor-adjust");
    expect(await page.getByTestId("adjust-card").count()).toBe(1);
    await page.getByTestId("adjust-continue").click();
    await page.getByTestId("editor-screen").waitFor();
    await page.getByTestId("scene-card").first().waitFor();
    expect(await page.getByTestId("output-badge").textContent()).toBe("Saída 1080×1920 (9:16)");
    await page.waitForFunction(() => {
      const canvas = document.querySelector<HTMLCanvasElement>("[data-testid=editor-preview] canvas");
      return !!canvas && canvas.width > 2;
    });
    await expect.poll(() => litPixels(page), { timeout: 15_000 }).toBeGreaterThan(5);
    await opened.shot("editor-open");

    // Scenes: "k" at 5 s splits the timeline; the one-second lane view keeps both blocks drawn.
    await page.locator("body").click({ position: { x: 5, y: 5 } }).catch(() => undefined);
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("k");
    await expect.poll(() => page.getByTestId("scene-card").count()).toBe(2);
    expect(await page.getByTestId("scene-block").count()).toBe(2);
    await opened.shot("editor-two-scenes");

    // The region dialog holds the scene: its own preview, the scene played in a loop, the time given back on close.
    const before = await page.getByTestId("editor-time").textContent();
    await page.getByTestId("region-chip").first().getByTitle("Ajustes da região").click();
    await page.getByTestId("region-dialog").waitFor();
    expect(await page.getByTestId("region-dialog").getByTestId("editor-preview").count()).toBe(1);
    await page.getByTestId("region-loop").click();
    await page.getByTestId("region-loop").click();
    await opened.shot("editor-region-dialog");
    // The looks are shown on the region's own picture, the zoom tab's frame view on the source frame.
    const dialog = page.getByTestId("region-dialog");
    await dialog.getByRole("button", { name: "Cor", exact: true }).click();
    await expect.poll(() => dialog.getByTestId("look-swatch").first().evaluate((el) => (el as HTMLElement).style.background)).toContain("data:image/jpeg");
    await dialog.getByRole("button", { name: "Zoom", exact: true }).click();
    await expect.poll(() => dialog.getByTestId("zoom-frame").evaluate((el) => (el as HTMLElement).style.background)).toContain("data:image/jpeg");
    expect(await dialog.getByTestId("zoom-camera").count()).toBe(1);
    await opened.shot("editor-region-zoom-frame");
    await page.getByRole("button", { name: "Concluir" }).click();
    await page.getByTestId("region-dialog").waitFor({ state: "detached" });
    await expect.poll(() => page.getByTestId("editor-time").textContent()).toBe(before);

    // Ctrl+wheel zooms the timeline around the pointer down to a one-second window (a sixth of the minimap).
    const lane = (await page.locator(".scene-lane").boundingBox())!;
    await page.mouse.move(lane.x + lane.width / 2, lane.y + lane.height / 2);
    await page.keyboard.down("Control");
    for (let i = 0; i < 25; i += 1) await page.mouse.wheel(0, -100);
    await page.keyboard.up("Control");
    const windowShare = () =>
      page.evaluate(() => parseFloat(document.querySelector<HTMLElement>("[data-testid=scene-timeline] .lane-minimap-window")!.style.width));
    await expect.poll(windowShare).toBeCloseTo(100 / 6, 1);
    await page.getByTestId("lane-minimap").last().dblclick();
    await expect.poll(windowShare).toBe(100);

    // "Capturar imagem": the composed frame saved where the save dialog says; a refused write says so.
    await page.evaluate(() => {
      (window as unknown as { __standIn: { state: { saveAnswer: string } } }).__standIn.state.saveAnswer = "/home/user/Imagens/quadro.png";
    });
    await page.getByTestId("editor-screenshot").click();
    await page.getByTestId("screenshot-save").click();
    await page.locator("[data-sonner-toast]", { hasText: "Imagem salva" }).waitFor();
    const saved = (await opened.state()).written.at(-1)!;
    expect(saved.path).toBe("/home/user/Imagens/quadro.png");
    expect(saved.size).toBeGreaterThan(1000);
    const saveDialog = (await opened.log()).filter((entry) => entry.kind === "shell" && entry.name === "dialog|save").at(-1);
    expect((saveDialog?.args as { defaultPath: string }).defaultPath).toMatch(/^Vídeo-pronto-–-Editado-\d{4}-\d{2}-\d{2}-\d{6}\.png$/);
    await page.evaluate(() => {
      (window as unknown as { __qvScenario: { refuse?: Record<string, string> } }).__qvScenario.refuse = { save_file_bytes: "Permissão negada" };
    });
    await page.getByTestId("screenshot-dialog").waitFor({ state: "detached" });
    await page.getByTestId("editor-screenshot").click();
    await page.getByTestId("screenshot-save").click();
    await page.locator("[data-sonner-toast]", { hasText: "Falha ao salvar a imagem" }).waitFor();
    await page.keyboard.press("Escape");
    await page.getByTestId("screenshot-dialog").waitFor({ state: "detached" });
    await page.evaluate(() => {
      delete (window as unknown as { __qvScenario: { refuse?: Record<string, string> } }).__qvScenario.refuse;
    });

    await page.getByTestId("editor-submit").click();
    await page.getByTestId("editor-flow").waitFor({ state: "detached" });
    const [job] = (await invokes(opened, "start_editor")) as Array<Record<string, unknown>>;
    expect(job).toMatchObject({ title: "Vídeo pronto – Editado", sourceRel: "job-1/video.mp4", preserveOriginal: false, chatPending: false });
    const keyframes = job!.keyframes as Array<{ startSeconds: number; endSeconds: number }>;
    expect(keyframes.map((k) => [k.startSeconds, Math.round(k.endSeconds)])).toEqual([
      [0, 5],
      [5, 6],
    ]);
    expect(await invokes(opened, "compile_editor_source")).toEqual([]);
    expect(opened.errors).toEqual([]);
  }, LONG_TEST_MS);

  it("places a text layer with 'm', moves it and turns it in steps of 15° with Shift in the preview, and stages it", async () => {
    const opened = await openEditorFlow([READY_VIDEO]);
    const { page } = opened;
    await continueToScenes(page);
    await page.locator(".editor-tabs .segment", { hasText: "Mídias" }).click();
    await page.locator("body").click({ position: { x: 5, y: 5 } }).catch(() => undefined);
    await page.keyboard.press("m");
    await page.getByTestId("chooser-text").click();
    const layer = page.getByTestId("editor-layer");
    await layer.locator("img").waitFor();
    const box = (await layer.boundingBox())!;
    const style = () => layer.evaluate((element: HTMLElement) => ({ left: parseFloat(element.style.left), transform: element.style.transform }));
    const start = await style();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 20, box.y + box.height / 2, { steps: 4 });
    await page.mouse.move(box.x + box.width / 2 + 40, box.y + box.height / 2, { steps: 4 });
    await page.mouse.up();
    await expect.poll(async () => (await style()).left - start.left).toBeGreaterThan(30);

    // The rotate handle follows the pointer; with Shift the angle is a multiple of 15°.
    const handle = (await page.locator(".moveable-rotation-control").first().boundingBox())!;
    const centre = { x: box.x + 40 + box.width / 2, y: box.y + box.height / 2 };
    await page.keyboard.down("Shift");
    await page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2);
    await page.mouse.down();
    await page.mouse.move(centre.x + 60, centre.y - 70, { steps: 6 });
    await page.mouse.move(centre.x + 90, centre.y - 20, { steps: 6 });
    await page.mouse.up();
    await page.keyboard.up("Shift");
    const angle = async () => Number(/rotate\((-?[\d.]+)deg\)/.exec((await style()).transform)?.[1] ?? NaN);
    await expect.poll(angle).not.toBe(0);
    expect((await angle()) % 15).toBe(0);
    await opened.shot("editor-text-layer");

    await page.getByTestId("editor-submit").click();
    await page.getByTestId("editor-flow").waitFor({ state: "detached" });
    const [stage] = (await invokes(opened, "stage_editor_file")) as Array<{ scope: string; ext: string; base64Data: string }>;
    expect(stage).toMatchObject({ scope: "asset", ext: "png" });
    expect(stage!.base64Data.length).toBeGreaterThan(100);
    const [job] = (await invokes(opened, "start_editor")) as Array<{ assets: Array<Record<string, number | string>> }>;
    expect(job!.assets).toHaveLength(1);
    expect(job!.assets[0]).toMatchObject({ kind: "text", file: "", ephemeralPath: "/tmp/editor/asset-1.png", width: 0.8, height: 0.1 });
    expect(job!.assets[0]!.y as number).toBeCloseTo(0.45, 3);
    expect(job!.assets[0]!.x as number).toBeGreaterThan(0.1);
    expect(Math.abs(job!.assets[0]!.rotationDeg as number) % 15).toBe(0);
    expect(job!.assets[0]!.rotationDeg).not.toBe(0);
    expect(opened.errors).toEqual([]);
  }, LONG_TEST_MS);

  it("takes a picture dropped on the media tab, draws its border per side in the preview and stages it with its frame", async () => {
    const opened = await openEditorFlow([READY_VIDEO]);
    const { page } = opened;
    await continueToScenes(page);
    await page.locator(".editor-tabs .segment", { hasText: "Mídias" }).click();
    // A green square PNG dropped as the desktop drops a file.
    const transfer = await page.evaluateHandle(async () => {
      const canvas = document.createElement("canvas");
      canvas.width = 64;
      canvas.height = 64;
      const ctx = canvas.getContext("2d")!;
      ctx.fillStyle = "#00ff00";
      ctx.fillRect(0, 0, 64, 64);
      const blob = await new Promise<Blob>((resolve) => canvas.toBlob((b) => resolve(b!), "image/png"));
      const data = new DataTransfer();
      data.items.add(new File([blob], "quadrado.png", { type: "image/png" }));
      return data;
    });
    await page.getByTestId("assets-panel").dispatchEvent("dragover", { dataTransfer: transfer });
    await page.getByTestId("assets-drop-hint").waitFor();
    await page.getByTestId("assets-panel").dispatchEvent("drop", { dataTransfer: transfer });
    const layer = page.getByTestId("editor-layer");
    await layer.locator("img").waitFor();
    expect(await page.getByTestId("layer-card").textContent()).toContain("quadrado");

    // Only the top border, 30 px of a 1920-pixel-high frame, in red.
    await page.getByTestId("layer-settings").click();
    await page.getByTestId("layer-per-side").check();
    await page.getByTestId("layer-border-top").fill("30");
    await page.getByTestId("layer-border-color-top").fill("#ff0000");
    await page.getByTestId("layer-confirm").click();
    await page.getByTestId("layer-dialog").waitFor({ state: "detached" });
    const box = (await layer.boundingBox())!;
    const image = await pixelsOf(page, await page.screenshot({ clip: box }));
    const at = (x: number, y: number) => {
      const index = (Math.round(y) * image.width + Math.round(x)) * 4;
      return image.data.slice(index, index + 3);
    };
    // Clear of the selection's outline and handles: the top band is about 6 px high here.
    const colours = { top: at(image.width * 0.3, 4), middle: at(image.width * 0.3, image.height / 2), bottom: at(image.width * 0.3, image.height - 5) };
    expect(colours.top[0]).toBeGreaterThan(200);
    expect(colours.top[1]).toBeLessThan(60);
    expect(colours.middle[1]).toBeGreaterThan(200);
    expect(colours.bottom[1]).toBeGreaterThan(200);
    expect(colours.bottom[0]).toBeLessThan(60);
    await opened.shot("editor-dropped-picture");

    await page.getByTestId("editor-submit").click();
    await page.getByTestId("editor-flow").waitFor({ state: "detached" });
    const stages = (await invokes(opened, "stage_editor_file")) as Array<{ ext: string }>;
    // The picture, then its square mask and its frame: the render draws the frame only over a mask.
    expect(stages.map((stage) => stage.ext)).toEqual(["png", "png", "png"]);
    const [job] = (await invokes(opened, "start_editor")) as Array<{ assets: Array<Record<string, unknown>> }>;
    expect(job!.assets[0]).toMatchObject({ kind: "image", borderWidth: 30, radiusTL: 0, maskEphemeralPath: "/tmp/editor/asset-1.png", borderEphemeralPath: "/tmp/editor/asset-1.png" });
    expect(opened.errors).toEqual([]);
  }, LONG_TEST_MS);

  it("lists 10,000 library items in the join list, drawing only the rows in view while it scrolls", async () => {
    const many: LibraryItem[] = Array.from({ length: 10_000 }, (_, i) => ({
      ...READY_VIDEO,
      id: `item-${i}`,
      title: `Vídeo número ${i}`,
      date: new Date(Date.UTC(2024, 0, 1) + i * 60_000).toISOString(),
    }));
    const opened = await openEditorFlow([READY_VIDEO, ...many]);
    const { page } = opened;
    await page.getByTestId("adjust-join").click();
    await page.getByTestId("join-list").waitFor();
    const figures = await page.evaluate(async () => {
      const list = document.querySelector<HTMLElement>("[data-testid=join-list]")!;
      const gaps: number[] = [];
      let last = performance.now();
      let rowsSeen = 0;
      const idle: number[] = [];
      for (let frame = 0; frame < 60; frame += 1) {
        await new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
        const now = performance.now();
        idle.push(now - last);
        last = now;
      }
      idle.sort((a, b) => a - b);
      for (let frame = 0; frame < 120; frame += 1) {
        list.scrollTop += 400;
        await new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
        const now = performance.now();
        gaps.push(now - last);
        last = now;
        rowsSeen = Math.max(rowsSeen, list.querySelectorAll("[data-testid=join-row]").length);
      }
      gaps.sort((a, b) => a - b);
      return { rowsSeen, p95: gaps[Math.floor(gaps.length * 0.95)]!, idle95: idle[Math.floor(idle.length * 0.95)]!, scrolled: list.scrollTop };
    });
    console.log(`join list over 10001 items: ${figures.rowsSeen} rows drawn at most, 95th percentile frame ${figures.p95.toFixed(1)} ms (idle ${figures.idle95.toFixed(1)} ms)`);
    expect(figures.scrolled).toBeGreaterThan(40_000);
    expect(figures.rowsSeen).toBeLessThan(40);
    // Loose: headless Chromium paints in software here, and the machine is shared.
    expect(figures.p95).toBeLessThan(Math.max(150, figures.idle95 * 8));
    await opened.shot("editor-join-list");
    expect(opened.errors).toEqual([]);
  }, LONG_TEST_MS);
});

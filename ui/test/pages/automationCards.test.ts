import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { AutomationCard, AutomationProfile } from "../../src/domains/automations/model";
import type { LibraryItem } from "../../src/domains/library/model";
import type { Scenario } from "../../src/testing/standInCore";
import { openPage, pageReady, usePages } from "./harness";
import { EVERY_STATE, libraryScenario } from "./library.fixtures";

usePages();

// A finished recording: the live-clip panel opens the automations with it as the reference video.
const VOD: LibraryItem = EVERY_STATE.find((item) => item.id === "vod")!;

// A 1 × 1 PNG, as a picked file.
const PIXEL = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==", "base64");

const card = (id: string, kind: string, x: number, config: Record<string, unknown> = {}): AutomationCard => ({ id, kind, x, y: 120, config });

function profileOf(cards: AutomationCard[]): AutomationProfile {
  const all = [card("t", "trigger", 0), ...cards];
  return { id: "p1", name: "Cortes", context: "extraction", cards: all, links: cards.map((entry, index) => ({ id: `l${index}`, from: all[index]!.id, to: entry.id })) };
}

async function openWithReference(cards: AutomationCard[], extra: Scenario["state"] = {}, scenario: Partial<Scenario> = {}) {
  const base = libraryScenario([VOD], { automationsSeeded: true, automations: [profileOf(cards)], ...extra });
  const opened = await openPage({ scenario: { ...base, ...scenario } });
  await pageReady(opened);
  const { page } = opened;
  await page.locator('[data-card-id="vod"]').getByRole("button", { name: "Recortar" }).click();
  await page.getByTestId("live-clip-dialog").waitFor();
  await page.getByTestId("automation-button-extraction").click();
  const dialog = page.getByTestId("automation-dialog");
  await dialog.getByText("Cortes").first().waitFor();
  return { opened, page, dialog };
}

const select = async (page: Page, id: string) => {
  await page.locator(`.react-flow__node[data-id="${id}"]`).click();
  return page.getByTestId("automation-inspector");
};

/** Closes the profile dialog (sending the pending saves) and reads the stored card. */
async function storedCard(opened: Awaited<ReturnType<typeof openWithReference>>["opened"], page: Page, id: string) {
  await page.getByTestId("automation-dialog").getByRole("button", { name: /^(Usar esta automação|Concluir)$/ }).click();
  await page.getByTestId("automation-dialog").waitFor({ state: "detached" });
  await page.waitForFunction(() => true);
  return (await opened.state()).automations[0]!.cards.find((entry) => entry.id === id)!;
}

describe("automation card editor", () => {
  it("grades a card on the reference video: the 'Depois' frame shows it and the profile stores it", async () => {
    const { opened, page } = await openWithReference([card("g", "grade", 260)]);
    const inspector = await select(page, "g");
    expect(await inspector.getByTestId("card-preview-after").getAttribute("data-filter")).toBe("none");
    await inspector.getByRole("button", { name: "Personalizar" }).click();
    const editor = page.getByTestId("card-editor");
    await editor.getByText("Personalizar: Coloração").waitFor();
    await editor.getByText("VOD de ontem").waitFor();
    await editor.getByTestId("grade-brightness").fill("150");
    await opened.shot("automation-card-editor-grade");
    await editor.getByRole("button", { name: "Concluir" }).click();
    await editor.waitFor({ state: "detached" });
    expect(await inspector.getByTestId("card-preview-after").getAttribute("data-filter")).toContain("brightness(1.5000)");
    await inspector.getByText("Personalizado nesta automação.").waitFor();
    const stored = await storedCard(opened, page, "g");
    expect(stored.config).toEqual({ data: { grade: { brightness: 1.5, contrast: 1, saturation: 1, hue: 0, sepia: 0, invert: 0 } } });
    expect(opened.errors).toEqual([]);
  });

  it("frames a scene card: adds a row, resizes from a handle, flips, fits and removes a box", async () => {
    const { opened, page } = await openWithReference([card("sc", "editPreset", 260, { confirmBefore: true })]);
    const inspector = await select(page, "sc");
    await inspector.getByRole("button", { name: "Personalizar" }).click();
    const editor = page.getByTestId("card-editor");
    await editor.getByRole("radio", { name: "9:16" }).click();
    await editor.getByRole("button", { name: "Adicionar abaixo" }).click();
    const regions = editor.getByTestId("framing-region");
    expect(await regions.count()).toBe(2);
    const frame = (await editor.getByTestId("scene-framing").boundingBox())!;
    const handle = (await editor.locator(".scene-framing-region.is-selected [data-handle=se]").boundingBox())!;
    await page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2);
    await page.mouse.down();
    await page.mouse.move(handle.x - frame.width, handle.y - frame.height, { steps: 6 });
    await page.mouse.up();
    await editor.getByRole("button", { name: "Inverter na horizontal" }).click();
    const border = (await editor.getByTestId("framing-row-border").boundingBox())!;
    const output = (await editor.getByTestId("framing-output").boundingBox())!;
    await page.mouse.move(border.x + border.width / 2, border.y + border.height / 2);
    await page.mouse.down();
    await page.mouse.move(border.x + border.width / 2, output.y + output.height * 0.75, { steps: 6 });
    await page.mouse.up();
    await opened.shot("automation-card-editor-scene");
    await editor.getByRole("button", { name: "Concluir" }).click();
    let stored = await storedCard(opened, page, "sc");
    let rows = (stored.config.data as { rows: { weight: number; regions: Record<string, number | boolean>[] }[] }).rows;
    expect(stored.config.data).toMatchObject({ preserveSource: false, outW: 1080, outH: 1920 });
    expect(rows).toHaveLength(2);
    expect(rows[0]!.weight).toBeCloseTo(1.5, 1);
    expect(rows[1]!.weight).toBeCloseTo(0.5, 1);
    // The new row's region shrank to its smallest from the corner handle and is flipped.
    expect(rows[1]!.regions[0]).toMatchObject({ width: 0.05, height: 0.05, flipX: true });

    await page.getByTestId("automation-button-extraction").click();
    await select(page, "sc");
    await page.getByTestId("automation-inspector").getByRole("button", { name: "Personalizar" }).click();
    await editor.getByTestId("framing-region").first().click();
    await editor.getByRole("button", { name: "Ajustar à fatia" }).click();
    await editor.getByTestId("framing-region").nth(1).click();
    await editor.getByRole("button", { name: "Remover caixa" }).click();
    expect(await editor.getByRole("button", { name: "Remover caixa" }).isDisabled()).toBe(true);
    await editor.getByRole("button", { name: "Concluir" }).click();
    stored = await storedCard(opened, page, "sc");
    rows = (stored.config.data as { rows: { weight: number; regions: Record<string, number>[] }[] }).rows;
    expect(rows).toHaveLength(1);
    // A 1080-wide slot three quarters of 1920 high, over a 16:9 source at full height: width 0.421875.
    expect(rows[0]!.regions[0]!.height).toBeCloseTo(1, 6);
    expect(rows[0]!.regions[0]!.width).toBeCloseTo((1080 / 1440) * (1080 / 1920), 6);
  });

  it("sets the seam between joined cuts on a transition card", async () => {
    const { opened, page } = await openWithReference([card("tr", "transition", 260)]);
    const inspector = await select(page, "tr");
    await inspector.getByRole("button", { name: "Personalizar" }).click();
    const seam = page.getByTestId("card-editor-seam");
    await seam.getByRole("radio", { name: "Dissolver" }).click();
    await seam.getByRole("slider").fill("1.25");
    await page.getByTestId("card-editor").getByRole("button", { name: "Concluir" }).click();
    const stored = await storedCard(opened, page, "tr");
    expect(stored.config).toEqual({ data: { seam: { kind: "dissolve", duration: 1.25 } } });
  });

  it("adds a picture with 'Adicionar' and chooses the saved media at its default box", async () => {
    const { opened, page } = await openWithReference([card("m", "media", 260, { asset: "", confirmBefore: true })]);
    const inspector = await select(page, "m");
    await inspector.getByText("Nada salvo por aqui ainda. Salve no app e ele aparece nesta lista.").waitFor();
    await inspector.getByRole("button", { name: "Adicionar" }).click();
    const upload = page.getByTestId("automation-upload");
    await upload.getByText("Adicionar mídia").waitFor();
    await upload.getByTestId("automation-upload-file").setInputFiles({ name: "selo.png", mimeType: "image/png", buffer: PIXEL });
    expect(await upload.getByRole("textbox").inputValue()).toBe("selo");
    await upload.getByRole("button", { name: "Salvar" }).click();
    await upload.waitFor({ state: "detached" });
    const list = inspector.locator("select").first();
    await page.waitForFunction(() => (document.querySelector("[data-testid=automation-inspector] select") as HTMLSelectElement | null)?.value === "asset-1");
    expect(await list.locator("option").allTextContents()).toEqual(["Nenhuma", "selo"]);
    const state = await opened.state();
    expect(state.savedAssets).toEqual([{ id: "asset-1", name: "selo", file: "asset-1.png", kind: "image", width: 1, height: 1 }]);
    const saves = (await opened.log()).filter((entry) => entry.kind === "invoke" && entry.name === "save_asset");
    expect(saves[0]!.args).toMatchObject({ name: "selo", ext: "png", kind: "image", base64Data: PIXEL.toString("base64"), position: null });
    const stored = await storedCard(opened, page, "m");
    expect(stored.config).toEqual({ asset: "asset-1", confirmBefore: true, data: { x: 0.25, y: 0.4, width: 0.5, height: 0.2 } });
  });

  it("reports an overlay that fails to save and chooses nothing", async () => {
    const { opened, page } = await openWithReference([card("o", "overlay", 260, { overlayAsset: "", confirmBefore: true })], {}, { refuse: { save_overlay: "Formato de imagem não suportado" } });
    const inspector = await select(page, "o");
    await inspector.getByRole("button", { name: "Adicionar" }).click();
    const upload = page.getByTestId("automation-upload");
    await upload.getByText("Adicionar sobreposição").waitFor();
    await upload.getByTestId("automation-upload-file").setInputFiles({ name: "moldura.png", mimeType: "image/png", buffer: PIXEL });
    await upload.getByRole("button", { name: "Salvar" }).click();
    await page.locator("[data-sonner-toast]", { hasText: "Não foi possível salvar o arquivo: Formato de imagem não suportado" }).waitFor();
    await upload.getByRole("button", { name: "Cancelar" }).click();
    const stored = await storedCard(opened, page, "o");
    expect(stored.config).toEqual({ overlayAsset: "", confirmBefore: true });
  });

  it("lists saved text assets and overlays, takes over the asset's words, and shows a legacy name's entry", async () => {
    const savedAssets = [
      { id: "a1", name: "Chamada", file: "a1.png", kind: "text" as const, textConfig: { text: "Olá", fontFamily: "sans-serif", fontSize: 80, fontWeight: 700, textColor: "#ffcc00", textAlign: "center" } },
      { id: "a2", name: "Foto", file: "a2.png", kind: "image" as const },
    ];
    const savedOverlays = [{ id: "ov1", name: "Moldura", file: "ov1.png", kind: "image" as const }];
    const { opened, page } = await openWithReference([card("x", "text", 260, { textAsset: "", content: "{canal}", confirmBefore: true }), card("o", "overlay", 520, { overlayAsset: "Moldura", confirmBefore: true })], {
      savedAssets,
      savedOverlays,
    });
    let inspector = await select(page, "o");
    expect(await inspector.locator("select").first().inputValue()).toBe("ov1");
    expect(await inspector.getByTestId("card-preview").locator("img.card-preview-overlay").getAttribute("src")).toContain("ov1.png");
    inspector = await select(page, "x");
    const list = inspector.locator("select").first();
    expect(await list.locator("option").allTextContents()).toEqual(["Escolher", "Chamada"]);
    await list.selectOption("a1");
    await inspector.getByTestId("layer-look").getByText("Olá").waitFor();
    expect(await inspector.getByTestId("layer-look").evaluate((node) => getComputedStyle(node).color)).toBe("rgb(255, 204, 0)");
    const stored = await storedCard(opened, page, "x");
    expect(stored.config).toMatchObject({ textAsset: "a1", content: "Olá", data: { x: 0.25, text: { text: "Olá", fontSize: 80, textColor: "#ffcc00", borderWidth: 0 } } });
  });

  it("drags a layer box over the reference frame and keeps it inside", async () => {
    const { opened, page } = await openWithReference([card("s", "shape", 260, { shapeAsset: "", confirmBefore: true })]);
    const inspector = await select(page, "s");
    await inspector.getByRole("button", { name: "Personalizar" }).click();
    const editor = page.getByTestId("card-editor");
    const frame = (await editor.getByTestId("box-over-frame").boundingBox())!;
    const box = (await editor.getByTestId("frame-box").boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + frame.width, box.y + box.height / 2 - frame.height, { steps: 6 });
    await page.mouse.up();
    await editor.getByTestId("shape-style").locator("select").selectOption("circle");
    await opened.shot("automation-card-editor-shape");
    await editor.getByRole("button", { name: "Concluir" }).click();
    const stored = await storedCard(opened, page, "s");
    const data = stored.config.data as Record<string, number | Record<string, unknown>>;
    expect([data.x, data.y, data.width, data.height]).toEqual([0.5, 0, 0.5, 0.2]);
    expect(data.shape).toMatchObject({ variant: "circle", color: "#3b82f6" });
  });

  it("previews and frames an older scene card from the saved scene it names", async () => {
    const saved = { id: "k1", name: "Vertical dupla", createdAt: "", rows: [{ weight: 1, regions: [{ x: 0.25, y: 0, width: 0.5, height: 1 }] }, { weight: 1, regions: [{ x: 0, y: 0, width: 1, height: 1 }] }], outW: 1080, outH: 1920 };
    const { opened, page } = await openWithReference([card("s", "editPreset", 260, { preset: "Vertical dupla", confirmBefore: true })], {}, { answers: { list_keyframe_presets: [saved] } });
    const inspector = await select(page, "s");
    const frame = inspector.getByTestId("card-preview").locator(".card-preview-frame");
    await frame.locator(".scene-framing-slot").nth(1).waitFor();
    expect(await frame.evaluate((node) => (node as HTMLElement).style.aspectRatio)).toBe("1080 / 1920");
    await opened.shot("automation-legacy-scene-preview");
    await inspector.getByRole("button", { name: "Personalizar" }).click();
    const editor = page.getByTestId("card-editor");
    expect(await editor.getByRole("radio", { name: "9:16" }).getAttribute("aria-checked")).toBe("true");
    await expect.poll(() => editor.locator(".scene-framing-slot").count()).toBe(2);
    expect(opened.errors).toEqual([]);
  });

  it("styles and places a caption card's design over the reference video; the inspector's preview plays it and the profile stores it", async () => {
    const { opened, page } = await openWithReference([card("cap", "caption", 260, { confirmBefore: true })]);
    const inspector = await select(page, "cap");
    await inspector.getByRole("button", { name: "Personalizar" }).click();
    const editor = page.getByTestId("card-editor");
    await editor.getByText("Personalizar: Legenda").waitFor();
    await editor.getByTestId("caption-setup").waitFor();
    await editor.getByTestId("caption-words").selectOption("1");
    await editor.getByTestId("caption-glow").locator("legend input").check();
    await editor.getByTestId("caption-glow-intensity").fill("80");
    // Dragged by the pointer a quarter of the frame up.
    const frame = await editor.getByTestId("caption-design-frame").boundingBox();
    const caption = await editor.getByTestId("card-preview-caption").boundingBox();
    const from = { x: caption!.x + caption!.width / 2, y: caption!.y + caption!.height / 2 };
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x, from.y - frame!.height / 4, { steps: 5 });
    await page.mouse.up();
    await opened.shot("automation-card-editor-caption");
    await editor.getByRole("button", { name: "Concluir" }).click();
    const look = inspector.getByTestId("card-preview-caption").getByTestId("caption-look");
    await page.waitForFunction(() => (document.querySelector("[data-testid=automation-inspector] [data-testid=caption-look]")?.textContent ?? "").trim().split(/\s+/).length === 1);
    expect(await look.locator(":scope > span > span").first().evaluate((node) => getComputedStyle(node).textShadow)).toContain("rgba(34, 211, 238");
    const stored = await storedCard(opened, page, "cap");
    const design = (stored.config.data as { design: { position: { x: number; y: number } } }).design;
    expect(design).toMatchObject({ wordsPerChunk: 1, glow: { enabled: true, radius: 80 } });
    expect(design.position.x).toBeCloseTo(0.5, 1);
    expect(design.position.y).toBeCloseTo(0.6, 1);
    expect(opened.errors).toEqual([]);
  });

  it("previews a legacy card's saved look, an intro's video, and a chat design imported as a copy", async () => {
    const grade = { brightness: 1, contrast: 1, saturation: 0, hue: 0, sepia: 0, invert: 0 };
    const { opened, page } = await openWithReference(
      [card("g", "grade", 260, { gradePreset: "Cinza" }), card("i", "addIntro", 520, { video: "VOD de ontem" }), card("c", "chatOverlay", 780, { confirmBefore: true })],
      { regionPresets: { grades: [{ id: "g1", name: "Cinza", createdAt: "", grade }], transitions: [], moves: [] }, chatBoxPresets: { Escuro: { bgColor: "#102030", bgOpacity: 1, x: 0.5, width: 0.4 } } },
    );
    let inspector = await select(page, "g");
    await page.waitForFunction(() => document.querySelector("[data-testid=card-preview-after]")?.getAttribute("data-filter")?.includes("saturate(0.0000)"));
    inspector = await select(page, "i");
    expect(await inspector.getByTestId("card-preview").locator("img").getAttribute("src")).toContain("job-1/thumb.jpg");
    inspector = await select(page, "c");
    await inspector.getByRole("button", { name: "Personalizar" }).click();
    const editor = page.getByTestId("card-editor");
    await editor.getByText("O vídeo de referência não tem chat gravado, então a caixa aparece vazia.", { exact: false }).waitFor();
    await editor.getByRole("combobox", { name: "Base" }).selectOption("Escuro");
    await editor.getByText("Importar traz uma cópia. O item salvo nunca é alterado.").waitFor();
    await editor.getByTestId("chat-controls-messages").waitFor();
    await opened.shot("automation-card-editor-chat");
    await editor.getByRole("button", { name: "Concluir" }).click();
    expect(await inspector.getByTestId("card-preview-chat").evaluate((node) => getComputedStyle(node).backgroundColor)).toBe("rgb(16, 32, 48)");
    const stored = await storedCard(opened, page, "c");
    expect(stored.config.data).toMatchObject({ box: { name: "chat", startSeconds: 0, endSeconds: 3600, bgColor: "#102030", x: 0.5, width: 0.4, fontSize: 32 } });
    expect(opened.errors).toEqual([]);
  });
});

describe("automation profile edits", () => {
  it("adds under a selected condition as yes, no, then yes, and with nothing selected 260 right of the right-most card", async () => {
    const { opened, page, dialog } = await openWithReference([card("k", "condition", 260, {})]);
    const add = async (kind: string) => {
      await dialog.getByTestId("automation-add-card").click();
      await page.getByTestId("automation-palette").locator(`[data-kind=${kind}]`).click();
      await page.getByTestId("automation-palette").waitFor({ state: "detached" });
    };
    for (let round = 0; round < 3; round++) {
      await select(page, "k");
      await add("wait");
    }
    await dialog.locator(".react-flow__pane").click({ position: { x: 5, y: 5 } });
    await dialog.getByText("Nenhum card selecionado").waitFor();
    await add("rename");
    await dialog.getByRole("button", { name: "Usar esta automação" }).click();
    const stored = (await opened.state()).automations[0]!;
    const added = stored.cards.slice(2);
    expect(added.map((c) => [c.kind, c.x, c.y])).toEqual([
      ["wait", 520, 120],
      ["wait", 520, 220],
      ["wait", 520, 320],
      ["rename", 780, 120],
    ]);
    expect(stored.links.slice(1).map((l) => [l.from, l.to, l.branch])).toEqual([
      ["k", added[0]!.id, "yes"],
      ["k", added[1]!.id, "no"],
      ["k", added[2]!.id, "yes"],
      [added[0]!.id, added[3]!.id, undefined],
    ]);
  });

  it("sends one save for keys typed in a burst, at once when the dialog closes", async () => {
    const { opened, page, dialog } = await openWithReference([card("r", "rename", 260, { pattern: "" })]);
    const inspector = await select(page, "r");
    await inspector.getByRole("textbox", { name: "Padrão do nome" }).pressSequentially("abc", { delay: 40 });
    await dialog.getByRole("button", { name: "Usar esta automação" }).click();
    await dialog.waitFor({ state: "detached" });
    const saves = (await opened.log()).filter((entry) => entry.kind === "invoke" && entry.name === "save_automation");
    expect(saves).toHaveLength(1);
    expect((await opened.state()).automations[0]!.cards[1]!.config).toEqual({ pattern: "abc" });
  });
});


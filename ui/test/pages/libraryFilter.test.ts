import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { Folder } from "../../src/domains/folders/model";
import type { LibraryItem } from "../../src/domains/library/model";
import { defaultUiPrefs } from "../../src/domains/uiPrefs/model";
import { openPage, pageReady, usePages, type OpenedPage } from "./harness";
import { libraryScenario } from "./library.fixtures";

usePages();

// Many steps in one page; a busy machine runs several browsers at once.
const LONG_TEST_MS = 90_000;

const shownIds = (page: Page) => page.$$eval("[data-card-id]", (cards) => cards.map((card) => card.getAttribute("data-card-id")));
const uiPrefsSent = async (opened: OpenedPage) =>
  (await opened.log()).filter((entry) => entry.kind === "invoke" && entry.name === "set_ui_prefs").map((entry) => entry.args);

const item = (id: string, fields: Partial<LibraryItem> = {}): LibraryItem => ({
  id,
  title: id,
  type: "download",
  status: "complete",
  date: "2024-05-01T12:00:00Z",
  fileName: "job-1/video.mp4",
  durationSeconds: 60,
  ...fields,
});

const folder = (id: string, name: string): Folder => ({
  id,
  name,
  color: "neutral",
  fill: "solid",
  icon: "Folder",
  iconColor: "neutral",
  customPath: null,
  createdAt: 0,
  sortOrder: 0,
});

const LIBRARY = [
  item("rec", { title: "Gravando agora", type: "recording", status: "processing", fileName: null, durationSeconds: null, date: "2024-05-09T12:00:00Z" }),
  item("queued", { title: "Na fila", status: "queued", fileName: null, durationSeconds: null, date: "2024-05-08T12:00:00Z" }),
  item("vod", { title: "FINAL do torneio", type: "recording", durationSeconds: 900, date: "2024-05-07T12:00:00Z" }),
  item("short", { title: "Curto", durationSeconds: 5, date: "2024-05-06T09:00:00-03:00" }),
  item("long", { title: "Longo", durationSeconds: 5000, date: "2024-05-06T11:00:00Z" }),
  item("inside", { title: "A final em pasta", folderId: "f1", filesFolderId: "f1", date: "2024-05-05T12:00:00Z" }),
];

describe("filters and sorting", () => {
  it("edits the main grid's filter through the core and shows it when the change event returns", async () => {
    const opened = await openPage({ scenario: libraryScenario(LIBRARY, { uiPrefs: defaultUiPrefs(), folders: [folder("f1", "Torneio")] }) });
    await pageReady(opened);
    const { page } = opened;
    await page.waitForSelector("[data-card-id]");
    // Default order: queued, processing, complete, then newest first, dates compared as times ("short" is
    // 12:00 UTC written with an offset, "long" 11:00 UTC); folder cards first; folder items never here.
    expect(await page.$$eval("[data-folder-id]", (cards) => cards.map((c) => c.textContent))).toEqual(["Torneio1 item"]);
    expect(await shownIds(page)).toEqual(["queued", "rec", "vod", "short", "long"]);

    await page.getByRole("button", { name: "Filtros e ordenação" }).click();
    const dialog = page.getByTestId("library-filter");
    await dialog.waitFor();
    expect(await dialog.locator(".check-row").allTextContents()).toEqual([
      "Download",
      "Gravação em andamento",
      "VOD (gravação finalizada)",
      "Edição",
      "Upload",
      "Pastas",
      "Na fila",
      "Processando",
      "Concluído",
      "Com erro",
      "Cancelado",
    ]);
    expect(await dialog.getByTestId("criteria").locator("li").evaluateAll((rows) => rows.map((r) => r.getAttribute("data-key")))).toEqual([
      "status",
      "date",
    ]);
    expect(await dialog.getByText("Ordem dos cards abaixo").count()).toBe(1);
    expect(await dialog.getByRole("button", { name: "Mais recente primeiro" }).textContent()).toBe("DESC");
    expect(await dialog.getByTestId("status-order").locator("li").allTextContents()).toEqual([
      "1Na fila",
      "2Processando",
      "3Concluído",
      "4Com erro",
      "5Cancelado",
    ]);
    await opened.shot("library-filter");

    // Unticking VOD hides finished recordings, not running ones; the whole record goes to the core.
    await dialog.getByLabel("VOD (gravação finalizada)").click();
    await page.waitForSelector('[data-card-id="vod"]', { state: "detached" });
    expect(await shownIds(page)).toContain("rec");
    const [sent] = (await uiPrefsSent(opened)) as Array<{ uiPrefs: Record<string, unknown> }>;
    expect(Object.keys(sent!.uiPrefs)).toEqual(Object.keys(defaultUiPrefs()));
    expect((sent!.uiPrefs.libraryFilter as { showKinds: { vod: boolean } }).showKinds.vod).toBe(false);

    // Duration descending: items without one stay last.
    await dialog.getByRole("button", { name: "Remover critério" }).first().click();
    await dialog.getByRole("button", { name: "Remover critério" }).first().click();
    await dialog.getByTestId("no-criteria").waitFor();
    expect(await dialog.getByTestId("no-criteria").textContent()).toBe("Nenhum critério ativo, a lista usa a ordem do backend.");
    await page.waitForFunction(() => document.querySelector("[data-card-id]")?.getAttribute("data-card-id") === "rec");
    expect(await shownIds(page)).toEqual(["rec", "queued", "short", "long"]);
    await dialog.getByTestId("add-criteria").getByRole("button", { name: "Duração" }).click();
    await dialog.getByRole("button", { name: "Mais curto primeiro" }).click();
    await dialog.getByRole("button", { name: "Mais longo primeiro" }).waitFor();
    await page.waitForFunction(() => document.querySelector("[data-card-id]")?.getAttribute("data-card-id") === "long");
    expect(await shownIds(page)).toEqual(["long", "short", "rec", "queued"]);

    // Every key once: the add row goes, and a removed key's chip comes back.
    for (const name of ["Status", "Tipo", "Data", "Título", "Plataforma"]) {
      await dialog.getByTestId("add-criteria").getByRole("button", { name }).click();
    }
    await dialog.getByTestId("add-criteria").waitFor({ state: "detached" });
    expect(await dialog.getByTestId("kind-order").count()).toBe(1);
    await dialog.getByTestId("criteria").locator('[data-key="title"]').getByRole("button", { name: "Remover critério" }).click();
    await dialog.getByTestId("add-criteria").getByRole("button", { name: "Título" }).waitFor();

    // Dragging the first criterion past the pointer threshold onto the third reorders them.
    const rows = dialog.getByTestId("criteria").locator("li");
    const from = (await rows.nth(0).boundingBox())!;
    const to = (await rows.nth(2).boundingBox())!;
    await page.mouse.move(from.x + 60, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + 60, from.y + from.height / 2 + 3);
    await page.mouse.move(to.x + 60, to.y + to.height / 2, { steps: 4 });
    await page.mouse.up();
    await expect
      .poll(() => rows.evaluateAll((list) => list.map((r) => r.getAttribute("data-key"))))
      .toEqual(["status", "kind", "duration", "date", "platform"]);

    await dialog.getByRole("button", { name: "Restaurar padrão" }).click();
    await expect.poll(() => rows.evaluateAll((list) => list.map((r) => r.getAttribute("data-key")))).toEqual(["status", "date"]);
    await page.waitForSelector('[data-card-id="vod"]');
    expect(opened.errors).toEqual([]);
  }, LONG_TEST_MS);

  it("leaves the filter as it was when the core refuses the change", async () => {
    const scenario = libraryScenario(LIBRARY);
    scenario.refuse = { set_ui_prefs: "Erro ao salvar: disco cheio" };
    const opened = await openPage({ scenario });
    await pageReady(opened);
    const { page } = opened;
    await page.waitForSelector('[data-card-id="vod"]');
    await page.getByRole("button", { name: "Filtros e ordenação" }).click();
    await page.getByTestId("library-filter").getByLabel("VOD (gravação finalizada)").click();
    await expect.poll(async () => (await uiPrefsSent(opened)).length).toBe(1);
    expect(await page.getByTestId("library-filter").getByLabel("VOD (gravação finalizada)").isChecked()).toBe(true);
    expect(await shownIds(page)).toContain("vod");
  });
});

describe("search and the empty grid", () => {
  it("finds titles in and out of folders, unfiltered, and clears when closed", async () => {
    const prefs = defaultUiPrefs();
    prefs.libraryFilter.showKinds.vod = false;
    const opened = await openPage({ scenario: libraryScenario(LIBRARY, { uiPrefs: prefs, folders: [folder("f1", "Torneio")] }) });
    await pageReady(opened);
    const { page } = opened;
    await page.waitForSelector("[data-card-id]");
    expect(await shownIds(page)).not.toContain("vod");

    await page.getByRole("button", { name: "Pesquisar vídeos" }).click();
    const search = page.getByTestId("search-dialog");
    await search.waitFor();
    expect(await search.getByText("Digite acima para pesquisar entre todos os vídeos, dentro e fora de pastas.").count()).toBe(1);
    const field = search.getByPlaceholder("Pesquisar por título…");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("placeholder"))).toBe("Pesquisar por título…");
    await field.fill("final");
    await search.getByTestId("search-count").waitFor();
    expect(await search.getByTestId("search-count").textContent()).toBe("2 resultados");
    expect(await search.locator("[data-card-id]").evaluateAll((cards) => cards.map((c) => c.getAttribute("data-card-id")))).toEqual([
      "vod",
      "inside",
    ]);
    // Cards behave as on the home grid, with their own selection bar.
    await search.locator('[data-card-id="vod"] .card-title').click({ modifiers: ["Control"] });
    await search.getByTestId("selection-bar").waitFor();
    await opened.shot("library-search");
    await field.fill("xyz");
    await search.getByTestId("search-none").waitFor();
    expect(await search.getByTestId("search-none").textContent()).toBe(
      'Nenhum resultado para "xyz".Tente outro termo ou verifique a ortografia.',
    );
    await search.getByRole("button", { name: "Limpar pesquisa" }).click();
    expect(await field.inputValue()).toBe("");
    await page.keyboard.press("Escape");
    await search.waitFor({ state: "detached" });
    await page.getByRole("button", { name: "Pesquisar vídeos" }).click();
    expect(await page.getByTestId("search-dialog").getByPlaceholder("Pesquisar por título…").inputValue()).toBe("");
  });

  it("shows the empty state when only folder items exist and the folder kind is hidden", async () => {
    const prefs = defaultUiPrefs();
    prefs.libraryFilter.showKinds.folders = false;
    const opened = await openPage({
      scenario: libraryScenario([item("inside", { folderId: "f1" })], { uiPrefs: prefs, folders: [folder("f1", "Torneio")] }),
    });
    await pageReady(opened);
    const { page } = opened;
    const empty = page.getByTestId("grid-empty");
    await empty.waitFor();
    expect(await empty.locator(".empty-button").textContent()).toBe(
      "Nenhum vídeo ainda.Clique aqui para enviar, baixar ou gravar o primeiro.Adicionar conteúdo",
    );
    await opened.shot("library-empty");
    await empty.locator(".empty-button").click();
    // Without a cookies file the new-content dialog opens on the credentials setup.
    await page.getByTestId("download-setup").waitFor();
  });

  it("shows placeholder cards until the core answers", async () => {
    const scenario = libraryScenario([item("a")]);
    scenario.hold = ["get_library"];
    const opened = await openPage({ scenario });
    await pageReady(opened);
    const { page } = opened;
    expect(await page.getByTestId("grid-loading").locator(".card-placeholder").count()).toBe(6);
    // Every component that shows the library shares one read of it.
    expect(await opened.heldCount("get_library")).toBe(1);
    await opened.release("get_library");
    await page.waitForSelector('[data-card-id="a"]');
  });
});

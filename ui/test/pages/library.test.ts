import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { LibraryItem } from "../../src/domains/library/model";
import { invokes, type OpenedPage, openPage, pageReady, usePages } from "./harness";
import { EVERY_STATE, libraryScenario } from "./library.fixtures";

usePages();

// Many steps in one page; a busy machine runs several browsers at once.
const LONG_TEST_MS = 90_000;

const card = (page: Page, id: string) => page.locator(`[data-card-id="${id}"]`);
const badgeOf = (page: Page, id: string) => card(page, id).getByTestId("state-badge").textContent();
const buttonsOf = (page: Page, id: string) =>
  card(page, id)
    .locator(".card-button")
    .evaluateAll((buttons) => buttons.map((b) => `${b.textContent}${(b as HTMLButtonElement).disabled ? " (off)" : ""}`));
const toast = (page: Page, text: string) => page.locator("[data-sonner-toast]", { hasText: text });

const frames = (page: Page) =>
  page.evaluate(() => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve()))));

async function menuOf(page: Page, id: string) {
  // Scrolling closes a menu, so the card is brought into view first.
  await card(page, id).scrollIntoViewIfNeeded();
  await frames(page);
  await card(page, id).click({ button: "right", position: { x: 30, y: 60 } });
  const menu = page.getByTestId("context-menu");
  await menu.waitFor();
  const header = await menu.locator(".context-menu-header").textContent();
  const items = await menu.getByRole("menuitem").evaluateAll((entries) =>
    entries.map((e) => `${e.textContent}${e.classList.contains("context-menu-danger") ? " !" : ""}`),
  );
  return { header, items };
}

async function closeMenu(page: Page) {
  await page.keyboard.press("Escape");
  await page.getByTestId("context-menu").waitFor({ state: "detached" });
}

async function openLibrary(library: LibraryItem[], extra: Parameters<typeof libraryScenario>[1] = {}): Promise<OpenedPage> {
  const opened = await openPage({ scenario: libraryScenario(library, extra) });
  await pageReady(opened);
  if (library.some((item) => !item.folderId)) await opened.page.waitForSelector("[data-card-id]");
  return opened;
}

describe("cards", () => {
  it("show type and state badges, finalising and warming recordings, progress and its end", async () => {
    const opened = await openLibrary(EVERY_STATE, {
      momentCounts: { "rec-live": { total: 3, unseen: 2 } },
      auth: {
        signedIn: true,
        user: { id: "u1", email: "maria@example.com", name: "Maria Souza", image: null, emailVerified: true },
        flow: null,
      },
    });
    const { page } = opened;
    expect(await page.getByTestId("greeting").textContent()).toBe("Olá, Maria");
    expect(await page.locator(".home-toolbar button").evaluateAll((buttons) => buttons.map((b) => b.getAttribute("aria-label")))).toEqual([
      "Pesquisar vídeos",
      "Novo conteúdo",
      "Nova pasta",
      "Destaques",
      "Monitoramento",
      "Filtros e ordenação",
      "Configurações",
    ]);

    const types = await page.$$eval("[data-card-id] .type-badge", (badges) => badges.map((b) => b.textContent));
    expect(types).toEqual(["Download", "Download", "Gravação", "Gravação", "Gravação", "VOD", "Download", "Editado", "Upload", "Download", "Download", "Download"]);
    const states: Record<string, string> = {
      queued: "Na fila",
      processing: "Processando",
      "rec-final": "Finalizando",
      "rec-warm": "Finalizando",
      vod: "Concluído",
      done: "Concluído",
      edit: "Concluído",
      upload: "Concluído",
      error: "Erro",
      cancelled: "Cancelado",
      moving: "Movendo",
    };
    for (const [id, text] of Object.entries(states)) expect(await badgeOf(page, id), id).toBe(text);
    // A finalising recording keeps its picture blank, even with a thumbnail.
    expect(await card(page, "rec-live").locator("img").count()).toBe(0);
    expect(await card(page, "done").locator("img").count()).toBe(1);

    // Warming up: the first elapsed tick shows a percentage that rises locally between ticks.
    await opened.fire("library://recording-progress", { id: "rec-warm", elapsedSeconds: 5 });
    await page.waitForFunction(() => document.querySelector('[data-card-id="rec-warm"] [data-badge=warming]') !== null);
    const first = Number((await badgeOf(page, "rec-warm"))!.replace("%", ""));
    expect(first).toBeGreaterThanOrEqual(25);
    await page.waitForFunction(
      (start) => Number(document.querySelector('[data-card-id="rec-warm"] [data-badge]')?.textContent?.replace("%", "")) > start,
      first,
    );
    expect(await card(page, "rec-warm").locator(".live-dot").getAttribute("style")).toContain("#53fc18");
    // With a thumbnail a recording is recording at once.
    await opened.fire("library://recording-progress", { id: "rec-live", elapsedSeconds: 40 });
    await page.waitForFunction(() => document.querySelector('[data-card-id="rec-live"] [data-badge]')?.textContent === "Gravando");
    expect(await card(page, "rec-live").locator(".duration-badge").textContent()).toBe("00:40");
    expect(await card(page, "rec-live").locator(".moments-badge").textContent()).toBe("2 destaques");
    expect(await page.getByTestId("moments-dot").count()).toBe(1);

    // Progress with one decimal and the eta under the title, gone with the list event after completion.
    await opened.fire("library://progress", { id: "processing", progress: 42.25, eta: "3 min" });
    await page.waitForFunction(() => document.querySelector('[data-card-id="processing"] [data-badge]')?.textContent === "42.3%");
    expect(await card(page, "processing").locator(".card-sub").textContent()).toBe("3 min");
    await opened.shot("library-badges");
    const finished = EVERY_STATE.map((item) =>
      item.id === "processing" ? { ...item, status: "complete" as const, fileName: "job-1/video.mp4", durationSeconds: 6 } : item,
    );
    await opened.fire("library://changed", finished);
    await page.waitForFunction(() => document.querySelector('[data-card-id="processing"] [data-badge]')?.textContent === "Concluído");
    expect(await card(page, "processing").locator(".card-sub").textContent()).toMatch(/19 de mai\.? de 2024/);
    expect(await card(page, "processing").locator(".duration-badge").textContent()).toBe("00:06");
    // Outside text stays text.
    expect(await card(page, "queued").locator(".card-title").textContent()).toBe("Na fila: <b>aula</b>");
    expect(await card(page, "queued").locator("b").count()).toBe(0);
    expect(opened.errors).toEqual([]);
  }, LONG_TEST_MS);

  it("offer the buttons and menus of their state", async () => {
    const opened = await openLibrary(EVERY_STATE);
    const { page } = opened;
    await opened.fire("library://recording-progress", { id: "rec-live", elapsedSeconds: 40 });
    await opened.fire("library://recording-progress", { id: "rec-warm", elapsedSeconds: 2 });
    await page.waitForFunction(() => document.querySelector('[data-card-id="rec-live"] [data-badge]')?.textContent === "Gravando");

    expect(await buttonsOf(page, "queued")).toEqual(["Cancelar"]);
    expect(await buttonsOf(page, "processing")).toEqual(["Cancelar"]);
    expect(await buttonsOf(page, "rec-final")).toEqual([]);
    expect(await buttonsOf(page, "rec-warm")).toEqual(["Parar"]);
    expect(await buttonsOf(page, "rec-live")).toEqual(["Recortar", "Parar"]);
    expect(await buttonsOf(page, "vod")).toEqual(["Recortar", "Renomear", "Excluir"]);
    expect(await buttonsOf(page, "done")).toEqual(["Baixar", "Publicar", "Renomear", "Editar", "Excluir"]);
    expect(await buttonsOf(page, "error")).toEqual(["Baixar (off)", "Publicar (off)", "Renomear", "Editar (off)", "Excluir"]);

    const menus: Record<string, string[]> = {
      queued: ["Remover da fila !"],
      processing: ["Cancelar !"],
      "rec-final": ["Excluir !"],
      "rec-warm": ["Parar gravação… !"],
      "rec-live": ["Extrair clip", "Chat gravado", "Parar gravação… !"],
      vod: ["Extrair clip", "Chat gravado", "Renomear", "Mover para pasta…", "Propriedades", "Excluir !"],
      done: ["Renomear", "Mover para pasta…", "Propriedades", "Excluir !"],
      error: ["Renomear", "Excluir !"],
      cancelled: ["Renomear", "Excluir !"],
      moving: ["Excluir !"],
    };
    for (const [id, items] of Object.entries(menus)) {
      const menu = await menuOf(page, id);
      expect(menu.items, id).toEqual(items);
      if (id === "vod") {
        expect(await page.getByTestId("context-menu").locator(".context-menu-separator").count()).toBe(2);
        await opened.shot("library-menu-vod");
      }
      await closeMenu(page);
    }
    expect((await menuOf(page, "queued")).header).toBe("Na fila: <b>aula</b>");
    await closeMenu(page);
    expect(opened.errors).toEqual([]);
  }, LONG_TEST_MS);
});

const complete = (id: string, title = id): LibraryItem => ({
  id,
  title,
  type: "download",
  status: "complete",
  date: "2024-05-01T12:00:00Z",
  fileName: "job-1/video.mp4",
  durationSeconds: 6,
});
const queued = (id: string): LibraryItem => ({ ...complete(id), status: "queued", fileName: null, durationSeconds: null });

describe("selection", () => {
  const LIST = [complete("c1"), queued("q1"), complete("c2"), queued("q2"), complete("c3"), { ...complete("e1"), status: "error" as const }];
  const selected = (page: Page) => page.$$eval("[data-card-id][aria-selected=true]", (cards) => cards.map((c) => c.getAttribute("data-card-id")));

  it("keeps one group: Ctrl toggles, Shift takes the clicked card's group, Escape clears", async () => {
    const opened = await openLibrary(LIST);
    const { page } = opened;
    await card(page, "c1").click({ modifiers: ["Control"] });
    await card(page, "e1").click({ modifiers: ["Control"] });
    expect(await selected(page)).toEqual(["e1"]);

    await card(page, "c1").click({ modifiers: ["Control"] });
    await card(page, "c3").click({ modifiers: ["Shift"] });
    expect(await selected(page)).toEqual(["c1", "c2", "c3"]);
    const bar = page.getByTestId("selection-bar");
    expect(await bar.locator(".selection-count").textContent()).toBe("3 itens selecionados");
    expect(await bar.locator("[data-group-action]").allTextContents()).toEqual(["Mover para pasta", "Excluir 3 itens"]);
    await opened.shot("library-selection");

    const menu = await menuOf(page, "c2");
    expect(menu).toEqual({ header: "3 itens selecionados", items: ["Mover para pasta…", "Excluir 3 itens !"] });
    await closeMenu(page);
    // A plain click does nothing to the selection; a Shift-click from an anchor of another group starts afresh.
    await card(page, "c2").locator(".card-title").click();
    expect(await selected(page)).toEqual(["c1", "c2", "c3"]);
    await card(page, "q2").click({ modifiers: ["Shift"] });
    expect(await selected(page)).toEqual(["q2"]);
    await page.keyboard.press("Escape");
    expect(await selected(page)).toEqual([]);
    expect(await bar.count()).toBe(0);
  }, LONG_TEST_MS);

  it("deletes a selection with Delete after confirming, counting what was really deleted", async () => {
    const opened = await openLibrary(LIST);
    const { page } = opened;
    await card(page, "c1").click({ modifiers: ["Control"] });
    await card(page, "c3").click({ modifiers: ["Shift"] });
    // c2 vanishes from the core behind the page's back: its delete fails.
    await page.evaluate(() => {
      const state = (window as unknown as { __standIn: { state: { library: { id: string }[] } } }).__standIn.state;
      state.library = state.library.filter((item) => item.id !== "c2");
    });
    await page.keyboard.press("Delete");
    const confirm = page.getByTestId("group-delete-confirm");
    await confirm.waitFor();
    expect(await confirm.getByRole("heading").textContent()).toBe("Excluir 3 itens?");
    expect(await invokes(opened, "delete_item")).toEqual([]);
    await confirm.getByRole("button", { name: "Excluir" }).click();
    await toast(page, "2 itens excluídos").waitFor();
    expect(await invokes(opened, "delete_item")).toEqual([{ id: "c1" }, { id: "c2" }, { id: "c3" }]);
    await page.waitForSelector('[data-card-id="c3"]', { state: "detached" });
    expect(await selected(page)).toEqual([]);

    // Queued items leave the queue at once with the same key.
    await card(page, "q1").click({ modifiers: ["Control"] });
    await card(page, "q2").click({ modifiers: ["Control"] });
    await page.keyboard.press("Backspace");
    await toast(page, "2 itens excluídos").nth(1).waitFor();
    expect((await invokes(opened, "delete_item")).slice(3)).toEqual([{ id: "q1" }, { id: "q2" }]);
    expect(await page.getByTestId("group-delete-confirm").count()).toBe(0);
  }, LONG_TEST_MS);
});

describe("job errors and single actions", () => {
  it("opens the cookie dialog for a refused cookie and toasts other failures as text", async () => {
    const opened = await openLibrary(EVERY_STATE);
    const { page } = opened;
    await opened.fire("library://error", {
      id: "queued",
      title: "Na fila",
      reason: "Não foi possível autenticar com os cookies: o site recusou a sessão",
    });
    const dialog = page.getByTestId("cookie-failure");
    await dialog.waitFor();
    expect(await dialog.getByRole("heading").textContent()).toBe("Não foi possível autenticar com os cookies");
    expect(await page.locator("[data-sonner-toast]").count()).toBe(0);
    await opened.shot("library-cookie-failure");
    await dialog.getByTestId("cookie-file").setInputFiles({ name: "cookies.txt", mimeType: "text/plain", buffer: Buffer.from("# Netscape\nx") });
    await toast(page, "Cookies salvos. Tente baixar de novo.").waitFor();
    expect(await invokes(opened, "set_cookies")).toEqual([{ content: "# Netscape\nx" }]);
    await dialog.waitFor({ state: "detached" });

    await opened.fire("library://error", { id: "rec-live", title: "<img src=x onerror=\"window.__owned=1\">", reason: "<b>ffmpeg</b> saiu com 1" });
    const failure = toast(page, "Falha ao gravar");
    await failure.waitFor();
    expect(await failure.locator("strong").textContent()).toBe('<img src=x onerror="window.__owned=1">');
    expect(await failure.textContent()).toContain("Não foi possível gravar <img");
    expect(await failure.locator(".job-error-reason").textContent()).toBe("<b>ffmpeg</b> saiu com 1");
    expect(await failure.locator("img, b").count()).toBe(0);
    await opened.fire("library://error", { id: "gone", title: "Sumiu", reason: "erro" });
    await toast(page, "Falha ao baixar").waitFor();
    expect(await page.evaluate(() => (window as unknown as { __owned?: number }).__owned)).toBeUndefined();
  }, LONG_TEST_MS);

  it("renames, deletes, stops, cancels and saves a copy through the core", async () => {
    const opened = await openLibrary(EVERY_STATE, { saveAnswer: "/home/user/Vídeos/pronto.mp4" });
    const { page } = opened;

    await card(page, "done").getByRole("button", { name: "Renomear" }).click();
    const rename = page.getByTestId("rename-dialog");
    const field = rename.getByLabel("Novo nome");
    const save = rename.getByRole("button", { name: "Salvar" });
    expect(await field.inputValue()).toBe("Vídeo pronto");
    expect(await save.isDisabled()).toBe(true);
    await field.fill("   ");
    expect(await save.isDisabled()).toBe(true);
    await field.fill("  Final do campeonato  ");
    await field.press("Enter");
    await page.waitForFunction(() => document.querySelector('[data-card-id="done"] .card-title')?.textContent === "Final do campeonato");
    expect(await invokes(opened, "rename_item")).toEqual([{ id: "done", newTitle: "Final do campeonato" }]);

    // From the menu; the core makes a taken title unique and the card shows what it stored.
    await opened.fire("library://recording-progress", { id: "rec-live", elapsedSeconds: 40 });
    await menuOf(page, "vod");
    await page.getByRole("menuitem", { name: "Renomear" }).click();
    await page.getByTestId("rename-dialog").getByLabel("Novo nome").fill("Falhou");
    await page.getByTestId("rename-dialog").getByRole("button", { name: "Salvar" }).click();
    await page.waitForFunction(() => document.querySelector('[data-card-id="vod"] .card-title')?.textContent === "Falhou (2)");

    await card(page, "error").getByRole("button", { name: "Excluir" }).click();
    const remove = page.getByTestId("delete-confirm");
    expect(await remove.textContent()).toContain('O vídeo "Falhou" será apagado do disco permanentemente e não poderá ser recuperado.');
    await remove.getByRole("button", { name: "Remover" }).click();
    await page.waitForSelector('[data-card-id="error"]', { state: "detached" });

    await card(page, "rec-live").getByRole("button", { name: "Parar" }).click();
    const stop = page.getByTestId("stop-confirm");
    expect(await stop.textContent()).toContain('A gravação "Live no ar" será encerrada e processada como VOD. Não é possível retomar depois.');
    await stop.getByRole("button", { name: "Encerrar" }).click();
    await page.waitForFunction(() => document.querySelector('[data-card-id="rec-live"] .type-badge')?.textContent === "VOD");
    expect(await invokes(opened, "stop_recording")).toEqual([{ id: "rec-live" }]);

    await card(page, "queued").getByRole("button", { name: "Cancelar" }).click();
    await page.waitForSelector('[data-card-id="queued"]', { state: "detached" });
    expect(await invokes(opened, "cancel_download")).toEqual([{ id: "queued" }]);

    await card(page, "done").getByRole("button", { name: "Baixar" }).click();
    const saved = toast(page, "foi baixado com sucesso.");
    await saved.waitFor();
    expect(await saved.textContent()).toContain("O arquivo Final do campeonato.mp4 foi baixado com sucesso.");
    expect(await saved.locator("strong").textContent()).toBe("Final do campeonato.mp4");
    expect(await invokes(opened, "copy_library_file")).toEqual([{ filename: "job-1/video.mp4", destPath: "/home/user/Vídeos/pronto.mp4" }]);
    const saveDialog = (await opened.log()).find((entry) => entry.kind === "shell" && entry.name === "dialog|save");
    expect(saveDialog?.args).toEqual({ defaultPath: "Final do campeonato.mp4", filters: [{ name: "MP4", extensions: ["mp4"] }] });
    await page.waitForFunction(() => document.querySelector('[data-card-id="done"] [data-action=download]')?.querySelector(".lucide-check"));

    // Screens owned elsewhere open with the card's values.
    // Publishing (its own tests follow the card's values): without a key it asks for one first.
    await card(page, "done").getByRole("button", { name: "Publicar" }).click();
    await page.getByTestId("zernio-setup").waitFor();
    await page.keyboard.press("Escape");
    await page.getByTestId("zernio-setup").waitFor({ state: "detached" });
    await card(page, "vod").getByRole("button", { name: "Recortar" }).click();
    const liveClip = page.getByTestId("live-clip-dialog");
    await liveClip.waitFor();
    expect(await liveClip.locator(".modal-title").textContent()).toBe("Extrair clipe da gravação — Falhou (2)");
    // A finished playlist opens on one clip over the whole video.
    const times = liveClip.locator(".clip-row-selected .clip-row-times input");
    expect([await times.nth(0).inputValue(), await times.nth(1).inputValue()]).toEqual(["00:00:00", "01:00:00"]);
    expect(await liveClip.getByRole("button", { name: "Janela própria" }).count()).toBe(0);
    await opened.shot("live-clip-dialog");
    await liveClip.getByRole("button", { name: "Fechar", exact: true }).click();
    await liveClip.waitFor({ state: "detached" });
    // The moments pop-out asks the main window to go to a moment.
    await opened.fire("moments://goto", { itemId: "vod", seconds: 42 });
    await liveClip.waitFor();
    expect(await liveClip.locator(".modal-title").textContent()).toBe("Extrair clipe da gravação — Falhou (2)");
    expect(opened.errors).toEqual([]);
  }, LONG_TEST_MS);
});

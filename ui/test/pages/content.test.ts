import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { Folder } from "../../src/domains/folders/model";
import type { LibraryItem } from "../../src/domains/library/model";
import type { Scenario } from "../../src/testing/standInCore";
import { invokes, type OpenedPage, openPage, pageReady, usePages } from "./harness";
import { libraryScenario } from "./library.fixtures";

usePages();

const LONG_TEST_MS = 90_000;

const DEFAULT_MEDIA = {
  twitchVod: "/__media/hls-source/full.m3u8",
  twitchLive: "/__media/hls-source/full.m3u8",
  twitchClip: "/__media/content/job-1/video.mp4",
  kick: "/__media/content/job-1/video.mp4",
  kickLive: "/__media/hls-source/full.m3u8",
};

const toast = (page: Page, text: string) => page.locator("[data-sonner-toast]", { hasText: text });
async function openHome(state: Scenario["state"] = {}): Promise<OpenedPage> {
  const opened = await openPage({ scenario: libraryScenario([], { cookiesSet: true, ...state }) });
  await pageReady(opened);
  return opened;
}

async function openNewContent(opened: OpenedPage, tab?: string) {
  await opened.page.getByRole("button", { name: "Novo conteúdo" }).click();
  const modal = opened.page.getByTestId("content-modal");
  await modal.waitFor();
  if (tab) await modal.getByRole("tab", { name: tab }).click();
  return modal;
}

const selectedTimes = (page: Page) => page.locator(".clip-row-selected .clip-time input").evaluateAll((inputs) => inputs.map((i) => (i as HTMLInputElement).value));

describe("credentials gate", () => {
  it("stands in front of the dialog until Concluir, takes only .txt drops, and comes back when cookies are cleared", async () => {
    const opened = await openHome({ cookiesSet: false, cookieFiles: { "/home/u/COOKIES.TXT": "# Netscape HTTP Cookie File\n.youtube.com\tTRUE\t/\tTRUE\t0\tSID\tx" } });
    const { page } = opened;
    await page.getByRole("button", { name: "Novo conteúdo" }).click();
    const setup = page.getByTestId("download-setup");
    await setup.waitFor();
    expect(await setup.getByRole("heading").textContent()).toBe("Configure o acesso");
    const finish = setup.getByRole("button", { name: "Concluir" });
    expect(await finish.isDisabled()).toBe(true);

    await opened.fire("window://file-drop", { paths: ["/home/u/cookies.json"] });
    await toast(page, "Envie o arquivo cookies.txt exportado pela extensão.").waitFor();
    expect(await invokes(opened, "set_cookies_from_path")).toEqual([]);

    // The first dropped path is taken.
    await opened.fire("window://file-drop", { paths: ["/home/u/COOKIES.TXT", "/home/u/other.txt"] });
    // The web view's own drop event of the same drop is not taken a second time.
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData("text/uri-list", "file:///home/u/COOKIES.TXT\r\nfile:///home/u/other.txt");
      document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
    });
    await toast(page, "Cookies salvos").waitFor();
    expect(await invokes(opened, "set_cookies_from_path")).toEqual([{ path: "/home/u/COOKIES.TXT" }]);
    // Saving alone does not end the setup.
    await setup.getByText("Arquivo enviado").waitFor();
    expect(await finish.isEnabled()).toBe(true);
    await opened.shot("download-setup-done");
    await finish.click();
    await page.getByTestId("content-modal").waitFor();
    expect(await page.getByRole("tab", { selected: true }).textContent()).toBe("Gravar");

    await page.keyboard.press("Escape");
    await page.getByTestId("content-modal").waitFor({ state: "detached" });
    await page.getByRole("button", { name: "Novo conteúdo" }).click();
    await page.getByTestId("content-modal").waitFor();
    await page.keyboard.press("Escape");

    // Cleared in the settings: the next opening shows the setup again.
    await opened.fire("download-auth://changed", { cookiesSet: false, twitchTokenSet: false });
    await page.getByRole("button", { name: "Novo conteúdo" }).click();
    await setup.waitFor();

    // The extension picker opens the store page in the system browser.
    await setup.getByRole("button", { name: "Instalar extensão" }).click();
    const picker = page.getByTestId("extension-picker");
    expect(await picker.locator(".browser-tile").allTextContents()).toEqual(["CChrome", "EEdge", "BBrave", "OOpera", "VVivaldi", "FFirefox", "ZZen", "LLibreWolf", "Waterfox", "FFloorp"]);
    await picker.getByRole("button", { name: "Firefox", exact: true }).click();
    await picker.waitFor({ state: "detached" });
    expect((await opened.state()).openedUrls).toEqual(["https://addons.mozilla.org/firefox/addon/get-cookies-txt-locally/"]);
    // The tutorial's outside frame cannot load offline; the test's own scripts fail inside its error page.
    expect(opened.errors.filter((error) => !error.includes("sessionStorage"))).toEqual([]);
  }, LONG_TEST_MS);

  it("reports an unreadable cookies file as the core says", async () => {
    const opened = await openHome({ cookiesSet: false, openAnswer: "/tmp/sumiu.txt" });
    const { page } = opened;
    await page.getByRole("button", { name: "Novo conteúdo" }).click();
    await page.getByTestId("cookies-drop").click();
    await toast(page, "Erro ao ler o arquivo de cookies: No such file or directory (os error 2)").waitFor();
    const picked = (await opened.log()).find((entry) => entry.kind === "shell" && entry.name === "dialog|open");
    expect(picked?.args).toEqual({ filters: [{ name: "cookies.txt", extensions: ["txt"] }] });
  });
});

describe("download tab", () => {
  it("hands live links to the Record tab once, and a live YouTube video too", async () => {
    const opened = await openHome({ liveVideos: ["dQw4w9WgXcQ"] });
    const { page } = opened;
    const modal = await openNewContent(opened, "Baixar");
    const field = modal.locator("#download-url");
    await field.fill("https://www.twitch.tv/gaules");
    expect(await modal.getByTestId("platform").textContent()).toBe("Twitch");
    expect(await modal.textContent()).toContain("Isso parece o link de um canal ao vivo");
    await modal.getByTestId("redirect-note").waitFor();
    expect(await modal.getByTestId("redirect-note").textContent()).toBe("Transmissão ao vivo. Você está agora na aba Gravar.");
    expect(await page.getByRole("tab", { selected: true }).textContent()).toBe("Gravar");
    expect(await modal.locator("#record-url").inputValue()).toBe("https://www.twitch.tv/gaules");

    // By hand back to Download, the same link again: the field empties, the tab stays.
    await modal.getByRole("tab", { name: "Baixar" }).click();
    await field.fill("https://www.twitch.tv/gaules");
    await page.waitForFunction(() => (document.querySelector("#download-url") as HTMLInputElement | null)?.value === "");
    expect(await page.getByRole("tab", { selected: true }).textContent()).toBe("Baixar");

    // A "directory" page is no channel: it stays.
    await field.fill("https://www.twitch.tv/directory");
    await page.waitForTimeout(1200);
    expect(await field.inputValue()).toBe("https://www.twitch.tv/directory");

    await field.fill("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    await page.waitForFunction(() => document.querySelector('[role=tab][aria-selected=true]')?.textContent === "Gravar");
    // The Download tab asks once; the Gravar tab then runs its own live probe on the handed link.
    const asked = await invokes(opened, "yt_channel_for_video");
    expect(asked[0]).toEqual({ input: "https://www.youtube.com/watch?v=dQw4w9WgXcQ" });
    expect(asked.length).toBeLessThanOrEqual(2);
    expect(opened.errors).toEqual([]);
  }, LONG_TEST_MS);

  it("defaults the quality, checks clips, starts them last to first and replays the VOD's chat", async () => {
    const comments = [5, 30, 400].map((offset, index) => ({ id: `c${index}`, offset, login: "fã", text: `<b>oi ${index}</b>` }));
    const opened = await openHome({
      formats: { "https://www.twitch.tv/videos/555": [720, 1080, 1440, 2160].map((height) => ({ height, label: `${height}p` })) },
      twitchVods: { "555": { login: "Gaules", ownerId: "9", lengthSeconds: 6, comments } },
    });
    const { page } = opened;
    const modal = await openNewContent(opened, "Baixar");
    await modal.locator("#download-url").fill("https://www.twitch.tv/videos/555");
    expect(await modal.textContent()).toContain("Se o canal restringir a VOD apenas para inscritos");
    const quality = modal.getByRole("combobox", { name: "Qualidade" });
    await quality.waitFor();
    expect(await quality.locator("option").allTextContents()).toEqual(["Melhor disponível", "2160p", "1440p", "1080p", "720p"]);
    expect(await quality.inputValue()).toBe("1080");
    await quality.selectOption("2160");
    await modal.getByText("Conteúdos em maior qualidade (2K/4K)").waitFor();
    await quality.selectOption("1080");

    // The VOD plays through the core's byte proxy; its duration fills the lone clip.
    await page.waitForFunction(() => {
      const inputs = [...document.querySelectorAll<HTMLInputElement>(".clip-row-selected .clip-time input")];
      return inputs[1]?.value === "00:00:06";
    });
    expect(await selectedTimes(page)).toEqual(["00:00:00", "00:00:06"]);
    const fetched = await invokes(opened, "twitch_media_fetch");
    expect(fetched.length).toBeGreaterThan(1);
    expect(fetched.every((args) => String(args.url).includes("/__media/hls-source/"))).toBe(true);

    await modal.getByRole("button", { name: "Adicionar clipe" }).click();
    await modal.getByRole("button", { name: "Adicionar clipe" }).click();
    expect(await modal.locator(".clip-row").count()).toBe(3);
    const start = modal.getByTestId("start-download");
    expect(await start.textContent()).toBe("Baixar 3 clipes");
    // The newest clip is on top and selected: give it a broken time.
    await page.locator(".clip-row-selected .clip-time input").first().fill("1:xx");
    await start.click();
    expect(await modal.getByTestId("content-error").textContent()).toBe("Clipe 1 — tempo inválido, use HH:MM:SS, MM:SS ou segundos.");
    expect(await invokes(opened, "start_download")).toEqual([]);
    await page.locator(".clip-row-selected .clip-time input").first().fill("00:00:01");
    await page.locator(".clip-row-selected .clip-time input").nth(1).fill("00:00:03");

    await modal.getByRole("switch").check();
    await modal.getByText("Baixar o chat aumenta o tempo total do download").waitFor();
    await opened.shot("download-tab-ready");
    await start.click();
    await modal.waitFor({ state: "detached" });
    const started = await invokes(opened, "start_download");
    expect(started.map(({ title, ...rest }) => ({ clip: String(title).startsWith("clip-"), ...rest }))).toEqual([
      { clip: true, url: "https://www.twitch.tv/videos/555", cutStart: null, cutEnd: null, maxHeight: 1080, chatChannels: ["twitch:gaules"], automationId: null },
      { clip: true, url: "https://www.twitch.tv/videos/555", cutStart: expect.any(String), cutEnd: expect.any(String), maxHeight: 1080, chatChannels: ["twitch:gaules"], automationId: null },
      { clip: true, url: "https://www.twitch.tv/videos/555", cutStart: "00:00:01", cutEnd: "00:00:03", maxHeight: 1080, chatChannels: ["twitch:gaules"], automationId: null },
    ]);
    // Every clip gets the chat of its window (±180 s), timed from the clip's start; 400 s lies past both windows.
    await page.waitForFunction(() => {
      const state = (window as unknown as { __standIn: { state: { chatRecords: Record<string, unknown[]> } } }).__standIn.state;
      return (state.chatRecords["dl-1"]?.length ?? 0) === 2 && (state.chatRecords["dl-3"]?.length ?? 0) === 2;
    });
    const records = (await opened.state()).chatRecords["dl-3"] as Array<{ id: string; t: number; text: string }>;
    expect(records.map((record) => [record.id, record.t, record.text])).toEqual([
      ["c0", 4, "<b>oi 0</b>"],
      ["c1", 29, "<b>oi 1</b>"],
    ]);
    expect(opened.errors).toEqual([]);
  }, LONG_TEST_MS);

  it("previews a Twitch clip without the byte proxy, and resolves a failing VOD once more only", async () => {
    const opened = await openHome({ media: { ...DEFAULT_MEDIA, twitchVod: "/__media/hls-source/missing.m3u8" } });
    const { page } = opened;
    const modal = await openNewContent(opened, "Baixar");
    await modal.locator("#download-url").fill("https://clips.twitch.tv/FunnySlug");
    await page.waitForFunction(() => [...document.querySelectorAll<HTMLInputElement>(".clip-row-selected .clip-time input")][1]?.value === "00:00:06");
    expect(await invokes(opened, "fetch_twitch_clip_media")).toEqual([{ slug: "FunnySlug" }]);
    expect(await invokes(opened, "twitch_media_fetch")).toEqual([]);
    expect(await modal.locator("video").getAttribute("crossorigin")).toBeNull();

    await modal.locator("#download-url").fill("https://www.twitch.tv/videos/777");
    await page.waitForFunction(async () => {
      const log = (window as unknown as { __standIn: { log: Array<{ name: string }> } }).__standIn.log;
      return log.filter((entry) => entry.name === "twitch_vod_media").length === 2;
    });
    // The second failure keeps the failing player: no third resolution.
    await page.waitForTimeout(1500);
    expect((await invokes(opened, "twitch_vod_media")).length).toBe(2);
    expect(opened.errors).toEqual([]);
  }, LONG_TEST_MS);

  it("shows a failing start above the button and keeps the dialog", async () => {
    const opened = await openPage({ scenario: { ...libraryScenario([], { cookiesSet: true }), refuse: { start_download: "yt-dlp não encontrado" } } });
    await pageReady(opened);
    const modal = await openNewContent(opened, "Baixar");
    await modal.locator("#download-url").fill("https://vimeo.com/123");
    await modal.getByTestId("preview-none").waitFor();
    expect(await modal.getByTestId("preview-none").textContent()).toContain("O download funciona normalmente, defina os cortes");
    const start = modal.getByTestId("start-download");
    await opened.page.waitForFunction(() => !(document.querySelector("[data-testid=start-download]") as HTMLButtonElement).disabled);
    await start.click();
    expect(await modal.getByTestId("content-error").textContent()).toBe("yt-dlp não encontrado");
    expect(await modal.isVisible()).toBe(true);
  });
});

describe("upload tab", () => {
  it("takes dropped videos once, refuses other files, and imports each clip", async () => {
    const opened = await openHome();
    const { page } = opened;
    const modal = await openNewContent(opened, "Enviar");
    await modal.getByTestId("upload-drop").waitFor();

    await opened.fire("window://file-drop", { paths: ["/home/u/notas.txt"] });
    expect(await modal.getByTestId("upload-message").textContent()).toBe("Arquivo não é um vídeo suportado");
    expect(await modal.getByTestId("start-upload").isDisabled()).toBe(true);

    await opened.fire("window://file-drop", { paths: ["/content/job-1/video.mp4", "/home/u/notas.txt"] });
    expect(await modal.getByTestId("upload-message").textContent()).toBe("1 arquivo(s) ignorado(s) por não serem vídeos suportados");
    await opened.fire("window://file-drop", { paths: ["/content/job-1/video.mp4"] });
    expect(await modal.locator("[data-file-id]").count()).toBe(1);
    expect(await modal.getByTestId("upload-message").count()).toBe(0);

    await page.waitForFunction(() => [...document.querySelectorAll<HTMLInputElement>(".clip-row-selected .clip-time input")][1]?.value === "00:00:06");
    await modal.getByRole("button", { name: "Adicionar clipe" }).click();
    expect(await modal.getByTestId("start-upload").textContent()).toBe("Enviar 2 clipes");
    await modal.getByTestId("start-upload").click();
    await modal.waitFor({ state: "detached" });
    const started = await invokes(opened, "start_upload");
    expect(started.map((args) => [args.sourcePath, args.cutStart === null])).toEqual([
      // Last clip first: the lone clip of the whole file, then the one added on top.
      ["/content/job-1/video.mp4", true],
      ["/content/job-1/video.mp4", false],
    ]);
    expect(opened.errors).toEqual([]);
  }, LONG_TEST_MS);
});

describe("dropping on the page", () => {
  it("takes a file address the web view hands to the page, and a drop nowhere leaves the page as it is", async () => {
    const opened = await openHome();
    const { page } = opened;
    const drop = (uri: string) =>
      page.evaluate((address) => {
        const data = new DataTransfer();
        data.setData("text/uri-list", `# dropped\r\n${address}`);
        const event = new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true });
        document.body.dispatchEvent(event);
        return event.defaultPrevented;
      }, uri);
    // No screen takes drops on the home grid; the page must not be replaced by the file.
    expect(await drop("file:///home/u/notas.txt")).toBe(true);
    const modal = await openNewContent(opened, "Enviar");
    expect(await drop("file:///content/job-1/v%C3%ADdeo%20final.mp4")).toBe(true);
    // The shell announces the same drop: it is taken once.
    await opened.fire("window://file-drop", { paths: ["/content/job-1/vídeo final.mp4"] });
    await modal.locator("[data-file-id]").waitFor();
    expect(await modal.locator(".file-chip-name").first().textContent()).toBe("vídeo final.mp4 1 na fila");
  });
});

const folder = (id: string, name: string, extra: Partial<Folder> = {}): Folder => ({
  id,
  name,
  color: "neutral",
  fill: "solid",
  icon: "Folder",
  iconColor: "neutral",
  customPath: `/content/folders/${id}`,
  createdAt: 1,
  sortOrder: 1,
  ...extra,
});

const item = (id: string, extra: Partial<LibraryItem> = {}): LibraryItem => ({
  id,
  title: id,
  type: "download",
  status: "complete",
  date: "2024-05-01T12:00:00Z",
  fileName: "job-1/video.mp4",
  thumbnailFile: "job-1/thumb.jpg",
  durationSeconds: 6,
  width: 320,
  height: 180,
  ...extra,
});

describe("folders", () => {
  it("creates a folder, saves settings on close, and guards deleting an empty folder", async () => {
    const opened = await openHome();
    const { page } = opened;
    await page.getByRole("button", { name: "Nova pasta" }).click();
    const create = page.getByTestId("create-folder");
    await create.waitFor();
    const submit = create.getByRole("button", { name: "Criar pasta" });
    expect(await submit.isDisabled()).toBe(true);
    expect(await create.getByText("Estilo do fundo").count()).toBe(0);
    await create.getByRole("radio", { name: "Vermelho" }).first().click();
    await create.getByRole("radio", { name: "Blur multi-tom" }).click();
    expect(await create.locator("[data-testid=folder-preview] [data-fill]").getAttribute("data-fill")).toBe("blur");
    // Back to neutral: the style goes and the card is solid even with blur chosen.
    await create.getByRole("radio", { name: "Neutro" }).first().click();
    expect(await create.getByText("Estilo do fundo").count()).toBe(0);
    expect(await create.locator("[data-testid=folder-preview] [data-fill]").getAttribute("data-fill")).toBe("solid");
    await create.locator("#folder-name").fill("  Highlights  ");
    await submit.click();
    await create.waitFor({ state: "detached" });
    expect(await invokes(opened, "create_folder")).toEqual([
      { args: { name: "Highlights", color: "neutral", fill: "blur", icon: "Folder", iconColor: "neutral" } },
    ]);
    const card = page.locator('[data-folder-id="fld-1"]');
    await card.waitFor();

    await card.getByRole("button", { name: "Configurações" }).click();
    const settings = page.getByTestId("folder-settings");
    await settings.locator("#folder-name").fill("Melhores");
    await page.keyboard.press("Escape");
    await settings.waitFor({ state: "detached" });
    await page.waitForFunction(() => document.querySelector('[data-folder-id="fld-1"] .card-title')?.textContent === "Melhores");
    expect((await invokes(opened, "update_folder")).at(-1)).toEqual({
      args: { id: "fld-1", name: "Melhores", color: "neutral", fill: "blur", icon: "Folder", iconColor: "neutral", customPath: "/content/folders/fld-1" },
    });

    await card.getByRole("button", { name: "Configurações" }).click();
    await settings.getByRole("button", { name: "Excluir pasta" }).click();
    const remove = page.getByTestId("delete-folder");
    expect(await remove.getByRole("heading").textContent()).toBe('Excluir "Melhores"?');
    expect(await remove.textContent()).toContain("Essa pasta está vazia. Tem certeza que quer removê-la?");
    expect(await remove.getByRole("button", { name: /Excluir a pasta \+ 0 item\(ns\)/ }).isDisabled()).toBe(true);
    await remove.getByRole("button", { name: /Manter os itens/ }).click();
    await card.waitFor({ state: "detached" });
    expect(await invokes(opened, "delete_folder")).toEqual([{ args: { id: "fld-1", mode: "keepItems" } }]);
    expect(opened.errors).toEqual([]);
  }, LONG_TEST_MS);

  it("organizes strays, shows a folder's view and properties, and an item whose file is gone", async () => {
    const opened = await openHome({
      folders: [folder("f1", "Torneio"), folder("f2", "Arrumada")],
      library: [
        item("solto", { title: "Solto <i>na grade</i>" }),
        item("fora", { title: "Fora da pasta", folderId: "f1", filesFolderId: null }),
        item("ocupado", { title: "Em andamento", folderId: "f1", status: "processing" }),
        item("dentro", { title: "Dentro", folderId: "f2", filesFolderId: "f2" }),
      ],
      itemSizes: { fora: 2 * 1024 * 1024, dentro: 1024 },
      missingFiles: ["solto"],
    });
    const { page } = opened;
    const torneio = page.locator('[data-folder-id="f1"]');
    await torneio.waitFor();
    expect(await torneio.locator(".card-sub").textContent()).toBe("2 itens · 2 fora");
    await torneio.getByRole("button", { name: "2 itens desta pasta estão gravados fora dela. Clique para organizar." }).click();
    const organize = page.getByTestId("organize-folder");
    await organize.locator("[data-stray-id]").first().waitFor();
    expect(await organize.locator("[data-stray-id]").allTextContents()).toEqual(["Fora da pasta2.0 MB", "Em andamentoem andamento"]);
    expect(await organize.getByTestId("organize-summary").textContent()).toBe("/content/folders/f1 · 1 item selecionado, 2.0 MB");
    await organize.getByRole("button", { name: "Mover" }).click();
    await toast(page, "1 item movido para a pasta.").waitFor();
    await organize.waitFor({ state: "detached" });
    expect(await invokes(opened, "organize_folder_files")).toEqual([{ folderId: "f1", itemIds: ["fora"] }]);

    const arrumada = page.locator('[data-folder-id="f2"]');
    await arrumada.click({ button: "right" });
    await page.getByRole("menuitem", { name: "Propriedades" }).click();
    const folderProps = page.getByTestId("folder-properties");
    await folderProps.getByText("1.0 KB").waitFor();
    expect(await folderProps.getByTestId("properties-path").textContent()).toBe("/content/folders/f2");
    await folderProps.getByRole("button", { name: "Mostrar na pasta" }).click();
    await page.keyboard.press("Escape");

    // A folder whose files all lie inside it.
    await page.evaluate(() => undefined);
    await arrumada.click();
    const view = page.getByTestId("folder-view");
    await view.waitFor();
    expect(await view.getAttribute("data-grid-surface")).toBe("");
    expect(await view.locator("[data-card-id]").count()).toBe(1);
    expect(await view.textContent()).toContain("1 itens");
    await page.keyboard.press("Escape");

    const solto = page.locator('[data-card-id="solto"]');
    await solto.click({ button: "right", position: { x: 30, y: 60 } });
    await page.getByRole("menuitem", { name: "Propriedades" }).click();
    const itemProps = page.getByTestId("item-properties");
    await itemProps.getByText("Arquivo não encontrado no disco.").waitFor();
    expect(await itemProps.getByRole("heading").textContent()).toBe("Solto <i>na grade</i>");
    expect(await itemProps.getByRole("button", { name: "Mostrar na pasta" }).isDisabled()).toBe(true);
    expect(await itemProps.locator(".stat-tile").allTextContents()).toEqual(["Tamanho—", "Duração00:06", "Resolução320×180"]);
    expect((await opened.state()).revealed).toEqual(["folder:f2"]);
    expect(opened.errors).toEqual([]);
  }, LONG_TEST_MS);
});

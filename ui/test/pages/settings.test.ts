import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { LibraryItem } from "../../src/domains/library/model";
import type { Scenario } from "../../src/testing/standInCore";
import { openPage, pageReady, usePages, type OpenedPage } from "./harness";

usePages();

const SIGNED_IN = {
  signedIn: true,
  user: { id: "u1", email: "ana@exemplo.com", name: "ana souza", image: null, emailVerified: true },
  flow: null,
};

const item = (id: string, fields: Partial<LibraryItem>): LibraryItem => ({
  id,
  title: id,
  type: "download",
  status: "complete",
  date: "2024-05-01T12:00:00Z",
  fileName: null,
  thumbnailFile: null,
  durationSeconds: null,
  sourceUrl: null,
  ...fields,
});

async function openSettings(scenario: Scenario = {}, tab?: string): Promise<OpenedPage> {
  const opened = await openPage({ scenario });
  await pageReady(opened);
  await opened.page.locator(".home-toolbar").getByRole("button", { name: "Configurações" }).click();
  await opened.page.getByTestId("settings-dialog").waitFor();
  if (tab) await opened.page.getByRole("tab", { name: tab }).click();
  return opened;
}

const dialog = (page: Page) => page.getByTestId("settings-dialog");
const toast = (page: Page, text: string) => page.locator("[data-sonner-toast]", { hasText: text }).first();
const switchIn = (page: Page, testId: string) => page.getByTestId(testId).getByRole("switch");
const invokedWith = async (opened: OpenedPage, name: string) =>
  (await opened.log()).filter((entry) => entry.kind === "invoke" && entry.name === name).map((entry) => entry.args);

describe("settings dialog", () => {
  it("lists the six tabs, opens on the account and signs in by device code", async () => {
    const opened = await openSettings();
    const { page } = opened;
    expect(await dialog(page).getByRole("tab").allTextContents()).toEqual([
      "Conta",
      "Geral",
      "Sistema",
      "Desempenho",
      "Monitoramento",
      "Suporte",
    ]);
    expect(await page.getByRole("tab", { name: "Conta" }).getAttribute("aria-selected")).toBe("true");
    const panel = page.getByTestId("sign-in-panel");
    await page.getByRole("button", { name: "Conectar com o navegador" }).click();
    await panel.and(page.locator("[data-state=pending]")).waitFor();
    expect(await page.getByTestId("sign-in-code").textContent()).toBe("ABCD-EFGH");
    expect(await panel.textContent()).toContain("https://example.invalid/device");
    await opened.shot("settings-sign-in-pending");

    // The poller refuses: the panel says so and a new try cancels the old flow first.
    await opened.fire("auth://state-changed", { signedIn: false, user: null, flow: { status: "denied" } });
    await page.getByText("Acesso recusado").waitFor();
    await opened.fire("auth://state-changed", { signedIn: false, user: null, flow: { status: "error", error: "<b>falhou</b>" } });
    expect(await page.locator(".sign-in-failure p").textContent()).toBe("<b>falhou</b>");
    await page.getByRole("button", { name: "Tentar novamente" }).click();
    await page.getByTestId("sign-in-code").waitFor();
    const names = (await opened.log()).filter((entry) => entry.kind === "invoke").map((entry) => entry.name);
    expect(names.slice(-2)).toEqual(["auth_cancel_login", "auth_start_login"]);

    await opened.fire("auth://state-changed", SIGNED_IN);
    await page.getByTestId("account-profile").waitFor();
    expect(await page.getByTestId("account-name").textContent()).toBe("ana souza");
    expect(await page.locator(".account-avatar-letter").textContent()).toBe("A");
    await page.getByRole("button", { name: "Sair", exact: true }).click();
    await page.getByTestId("sign-in-panel").waitFor();
    expect(opened.errors).toEqual([]);
  });

  it("captures the global shortcuts, refusing conflicts and keys without a modifier", async () => {
    const opened = await openSettings({}, "Geral");
    const { page } = opened;
    const themeKey = page.getByTestId("shortcut-key-theme");
    expect(await themeKey.textContent()).toBe("Ctrl + T");
    await themeKey.click();
    expect(await themeKey.textContent()).toBe("Pressione as teclas…");
    await page.keyboard.press("Control+KeyI");
    expect(await page.getByTestId("shortcut-hint").textContent()).toBe("Essa combinação já é o atalho da outra ação.");
    await page.keyboard.press("Shift+KeyT");
    expect(await page.getByTestId("shortcut-hint").textContent()).toBe(
      "Use Ctrl, Alt ou Super junto com a tecla, senão o atalho dispararia sozinho.",
    );
    // Escape goes to the capture, not to the dialog.
    expect(await themeKey.textContent()).toBe("Pressione as teclas…");
    await page.keyboard.press("Control+Shift+KeyT");
    expect(await themeKey.textContent()).toBe("Ctrl + Shift + T");
    expect(JSON.parse((await page.evaluate(() => localStorage.getItem("quorvanto.shortcuts")))!).theme).toEqual({
      ctrl: true,
      alt: false,
      shift: true,
      meta: false,
      code: "KeyT",
    });
    await themeKey.click();
    await page.keyboard.press("Escape");
    expect(await themeKey.textContent()).toBe("Ctrl + Shift + T");
    await expect(dialog(page).isVisible()).resolves.toBe(true);
    await page.getByTestId("shortcut-language").getByRole("button", { name: "Desativar" }).click();
    expect(await page.getByTestId("shortcut-key-language").textContent()).toBe("Desligado");
    await page.getByRole("button", { name: "Restaurar padrão" }).click();
    expect(await themeKey.textContent()).toBe("Ctrl + T");
    await opened.shot("settings-general");
  });
});

describe("system tab", () => {
  it("puts the start-at-login switch back when the system refuses, and reads a refused query as off", async () => {
    const opened = await openSettings({ refuse: { "autostart|is_enabled": "sem suporte", "autostart|enable": "negado" } }, "Sistema");
    const { page } = opened;
    const autostart = switchIn(page, "autostart-row");
    await page.waitForFunction(() => !document.querySelector("[data-testid=autostart-row] [role=switch]")?.hasAttribute("disabled"));
    expect(await autostart.getAttribute("aria-checked")).toBe("false");
    await autostart.click();
    await toast(page, "negado").waitFor();
    expect(await autostart.getAttribute("aria-checked")).toBe("false");
  });

  it("follows the core for switches and stores single keys in lower case", async () => {
    const opened = await openSettings({}, "Sistema");
    const { page } = opened;
    expect(await page.getByTestId("settings-version").textContent()).toBe("v1.31.2");
    const autostart = switchIn(page, "autostart-row");
    await page.waitForFunction(() => !document.querySelector("[data-testid=autostart-row] [role=switch]")?.hasAttribute("disabled"));
    await autostart.click();
    await page.waitForFunction(() => document.querySelector("[data-testid=autostart-row] [role=switch]")?.getAttribute("aria-checked") === "true");
    expect((await opened.state()).autostart).toBe(true);

    await switchIn(page, "modal-esc-trim").click();
    await page.waitForFunction(() => document.querySelector("[data-testid=modal-esc-trim] [role=switch]")?.getAttribute("aria-checked") === "true");
    expect(await invokedWith(opened, "set_modal_esc")).toEqual([{ modalEsc: { segment: false, merge: false, trim: true, editor: false } }]);

    const key = page.getByTestId("key-cutAddClipKey").getByRole("button");
    expect(await key.textContent()).toBe("C");
    await key.click();
    expect(await key.textContent()).toBe("Pressione…");
    await page.keyboard.press("F5");
    expect(await key.textContent()).toBe("Pressione…");
    await page.keyboard.press("Shift+KeyQ");
    await page.waitForFunction(() => document.querySelector("[data-testid=key-cutAddClipKey] button")?.textContent === "Q");
    expect((await opened.state()).uiPrefs.cutAddClipKey).toBe("q");
    await opened.shot("settings-system");
  });

  it("shows a refused cookies file under its own title and keeps the state unset; saves a Twitch token", async () => {
    const opened = await openSettings({ refuse: { set_cookies: "Formato de cookies inválido" } }, "Sistema");
    const { page } = opened;
    const cookies = page.getByTestId("cookies-row");
    await page.getByTestId("cookies-input").setInputFiles({ name: "cookies.txt", mimeType: "text/plain", buffer: Buffer.from("x") });
    const failed = toast(page, "Falha ao salvar cookies");
    await failed.waitFor();
    expect(await failed.textContent()).toContain("Formato de cookies inválido");
    expect(await cookies.textContent()).toContain("Não configurado");

    await page.getByTestId("token-row").getByRole("button", { name: "Configurar" }).click();
    const tokenDialog = page.getByTestId("token-dialog");
    const save = tokenDialog.getByRole("button", { name: "Salvar" });
    await tokenDialog.locator("input").fill("   ");
    expect(await save.isDisabled()).toBe(true);
    await tokenDialog.locator("input").fill("  abc123  ");
    await tokenDialog.locator("input").press("Enter");
    await toast(page, "Token salvo").waitFor();
    expect(await invokedWith(opened, "set_twitch_token")).toEqual([{ token: "abc123" }]);
    await page.getByTestId("token-row").getByText("Configurado", { exact: true }).waitFor();
  });
});

describe("content folder and storage", () => {
  it("disables every path and delete button while a download waits", async () => {
    const opened = await openSettings({ state: { library: [item("q", { status: "queued" })] } }, "Sistema");
    const { page } = opened;
    const folder = page.getByTestId("content-folder-section");
    await page.getByTestId("content-folder-busy").waitFor();
    expect(await folder.getByRole("button", { name: "Alterar" }).isDisabled()).toBe(true);
    expect(await folder.getByRole("button", { name: "Restaurar" }).isDisabled()).toBe(true);
    const storage = page.getByTestId("storage-section");
    expect(await storage.getByRole("button", { name: "Limpar" }).isDisabled()).toBe(true);
    expect(await storage.getByRole("button", { name: "Escolher…" }).isDisabled()).toBe(true);
    expect(await page.getByTestId("clear-busy").textContent()).toBe(
      "Há downloads na fila ou uma gravação/processo em andamento. Encerre-os antes de limpar.",
    );
  });

  it("changes the folder through the confirmation and ignores the current folder", async () => {
    const current = "/home/user/.local/share/QuorVantoSoftware/content";
    const opened = await openSettings({ state: { openAnswer: current } }, "Sistema");
    const { page } = opened;
    const folder = page.getByTestId("content-folder-section");
    await page.getByTestId("content-path").filter({ hasText: current }).waitFor();
    expect(await folder.getByRole("button", { name: "Restaurar" }).isDisabled()).toBe(true);
    await folder.getByRole("button", { name: "Alterar" }).click();
    await page.waitForTimeout(200);
    expect(await page.getByTestId("content-path-confirm").count()).toBe(0);

    await page.evaluate(() => {
      (window as unknown as { __standIn: { state: { openAnswer: string } } }).__standIn.state.openAnswer = "/mnt/videos";
    });
    await folder.getByRole("button", { name: "Alterar" }).click();
    const confirm = page.getByTestId("content-path-confirm");
    expect(await confirm.getByTestId("confirm-path").textContent()).toBe("/mnt/videos");
    await confirm.getByRole("button", { name: "Trocar" }).click();
    await toast(page, "Pasta de conteúdo alterada").waitFor();
    expect(await page.getByTestId("content-path").textContent()).toBe("/mnt/videos");
    expect(await invokedWith(opened, "set_content_path")).toEqual([{ path: "/mnt/videos" }]);
    expect(await folder.getByRole("button", { name: "Restaurar" }).isEnabled()).toBe(true);
  });

  it("shows the share of the drive, or neither share nor total when the drive size is unknown", async () => {
    const GIB = 1024 ** 3;
    const opened = await openSettings({ state: { storage: { usedBytes: 12 * GIB, totalBytes: 480 * GIB, freeBytes: 120 * GIB, breakdown: [] } } }, "Sistema");
    const { page } = opened;
    await page.getByTestId("storage-used").filter({ hasText: "12.0 GB (3%)" }).waitFor();
    expect(await page.getByTestId("storage-free").textContent()).toBe("120.0 GB / 480.0 GB");
    await opened.fire("storage://changed", { usedBytes: 2 * GIB, totalBytes: 0, freeBytes: 0, breakdown: [] });
    await page.getByTestId("storage-used").filter({ hasText: /^2\.0 GB$/ }).waitFor();
    expect(await page.getByTestId("storage-free").textContent()).toBe("0 GB");
    expect(await page.getByTestId("storage-section").getByRole("progressbar").getAttribute("aria-valuenow")).toBe("0");
  });

  it("deletes exactly what the selective delete counts", async () => {
    const library = [
      item("vod", { type: "recording", status: "complete" }),
      item("d1", { folderId: "f1" }),
      item("d2", {}),
      item("e1", { type: "edit", folderId: "f1" }),
      item("u1", { type: "upload", folderId: "f2" }),
    ];
    const folders = [
      { id: "f1", name: "Cortes", color: "", fill: "", icon: "", iconColor: "", customPath: null, createdAt: 0, sortOrder: 0 },
      { id: "f2", name: "Envios", color: "", fill: "", icon: "", iconColor: "", customPath: null, createdAt: 0, sortOrder: 1 },
    ];
    const opened = await openSettings({ state: { library, folders } }, "Sistema");
    const { page } = opened;
    await page.getByTestId("storage-section").getByRole("button", { name: "Escolher…" }).click();
    const selective = page.getByTestId("selective-delete");
    const run = selective.getByTestId("selective-delete-run");
    expect(await run.isDisabled()).toBe(true);
    expect(await switchIn(page, "delete-kind-recording").isDisabled()).toBe(true);
    expect(await switchIn(page, "delete-folders-too").isDisabled()).toBe(true);
    await switchIn(page, "delete-folder-f1").click();
    await switchIn(page, "delete-kind-download").click();
    expect(await run.textContent()).toBe("Limpar 3 item(ns)");
    await opened.shot("settings-selective-delete");
    await run.click();
    await toast(page, "Conteúdo apagado").waitFor();
    await selective.waitFor({ state: "detached" });
    const state = await opened.state();
    expect(state.library.map((entry) => entry.id)).toEqual(["vod", "u1"]);
    expect(state.folders.map((entry) => entry.id)).toEqual(["f2"]);
    expect(await invokedWith(opened, "delete_folder")).toEqual([{ args: { id: "f1", mode: "deleteItems" } }]);
    expect(await invokedWith(opened, "delete_item")).toEqual([{ id: "d2" }]);
  });

  it("stops at the first failed deletion and keeps the dialog open", async () => {
    const library = [item("a", {}), item("b", {})];
    const opened = await openSettings({ state: { library }, refuse: { delete_item: "Arquivo em uso" } }, "Sistema");
    const { page } = opened;
    await page.getByTestId("storage-section").getByRole("button", { name: "Escolher…" }).click();
    await switchIn(page, "delete-kind-download").click();
    await page.getByTestId("selective-delete-run").click();
    await toast(page, "Falha ao limpar o conteúdo").waitFor();
    expect(await page.getByTestId("selective-delete").isVisible()).toBe(true);
    expect(await invokedWith(opened, "delete_item")).toEqual([{ id: "a" }]);
  });
});

describe("updates and tools", () => {
  it("offers no install and no check while an update waits for the restart", async () => {
    const ready = { status: "ready" as const, currentVersion: "1.31.2", availableVersion: "1.32.0", progress: null, error: null, blockAtLaunch: false };
    const opened = await openSettings({ state: { updater: ready } }, "Sistema");
    const { page } = opened;
    const row = page.getByTestId("updates-row");
    expect(await row.getByTestId("updates-value").textContent()).toBe("Pronto, reinicie");
    expect(await row.getByRole("button", { name: "Verificar" }).isDisabled()).toBe(true);
    expect(await row.getByRole("button", { name: "Atualizar" }).count()).toBe(0);

    await opened.fire("updater://state-changed", { ...ready, status: "available" });
    await row.getByTestId("updates-value").filter({ hasText: "Disponível v1.32.0" }).waitFor();
    expect(await row.getByRole("button", { name: "Verificar" }).isEnabled()).toBe(true);
    await opened.fire("updater://state-changed", { ...ready, status: "downloading", progress: { downloaded: 50, total: 200 } });
    await row.getByTestId("updates-value").filter({ hasText: "Baixando 25%" }).waitFor();
  });

  it("shows a refused tool update as its own toast with the core's reason", async () => {
    const opened = await openSettings({ refuse: { update_dependency: "Falha no download: HTTP 503" } }, "Sistema");
    const { page } = opened;
    const ffmpeg = page.getByTestId("tool-ffmpeg");
    expect(await ffmpeg.textContent()).toContain("Instalado");
    expect(await ffmpeg.textContent()).toContain("O Quorvanto usa o FFmpeg na versão 7.1.1.");
    await ffmpeg.getByRole("button", { name: "Atualizar" }).click();
    const failed = toast(page, "Não foi possível atualizar o ffmpeg");
    await failed.waitFor();
    expect(await failed.textContent()).toContain("Falha no download: HTTP 503");
    expect(await invokedWith(opened, "update_dependency")).toEqual([{ name: "ffmpeg" }]);
  });

  it("deletes all content after the confirmation", async () => {
    const opened = await openSettings({ state: { library: [item("a", {})] } }, "Sistema");
    const { page } = opened;
    await page.getByTestId("storage-section").getByRole("button", { name: "Limpar" }).click();
    const confirm = page.getByTestId("clear-all-confirm");
    expect(await confirm.getByRole("heading").textContent()).toBe("Apagar todo o conteúdo?");
    await confirm.getByRole("button", { name: "Apagar tudo" }).click();
    await toast(page, "Conteúdo apagado").waitFor();
    await confirm.waitFor({ state: "detached" });
    expect(await page.getByTestId("storage-section").getByRole("button", { name: "Limpar" }).isDisabled()).toBe(true);
  });
});

describe("outside the desktop shell", () => {
  it("opens every tab without calling anything or failing", async () => {
    const opened = await openPage({ scenario: null });
    await pageReady(opened);
    const { page } = opened;
    await page.locator(".home-toolbar").getByRole("button", { name: "Configurações" }).click();
    for (const tab of ["Geral", "Sistema", "Desempenho", "Monitoramento", "Suporte", "Conta"]) {
      await page.getByRole("tab", { name: tab }).click();
      expect(await page.getByRole("tab", { name: tab }).getAttribute("aria-selected")).toBe("true");
    }
    await page.getByRole("tab", { name: "Monitoramento" }).click();
    await page.getByText("Nenhuma operação registrada ainda.").waitFor();
    expect(opened.errors).toEqual([]);
  });
});

import { describe, expect, it } from "vitest";
import { openPage, pageReady, usePages } from "./harness";

usePages();

const GIB = 1024 ** 3;
const rootClass = (opened: { page: import("playwright-core").Page }) =>
  opened.page.evaluate(() => document.documentElement.className);

describe("shortcuts", () => {
  it("Ctrl+T cycles the theme but not while typing; Ctrl+I switches the language", async () => {
    const opened = await openPage({ storage: { theme: "light" } });
    await pageReady(opened);
    const { page } = opened;
    expect(await rootClass(opened)).toBe("light");

    await page.keyboard.press("Control+KeyT");
    expect(await rootClass(opened)).toBe("dark");
    expect(await page.evaluate(() => localStorage.getItem("theme"))).toBe("dark");
    expect(await page.evaluate(() => document.documentElement.style.colorScheme)).toBe("dark");
    await opened.shot("main-dark");

    // A field of the page (any screen's input) keeps its keys.
    await page.evaluate(() => {
      const field = document.createElement("input");
      field.id = "typing";
      document.body.append(field);
    });
    await page.focus("#typing");
    await page.keyboard.press("Control+KeyT");
    expect(await rootClass(opened)).toBe("dark");
    await page.evaluate(() => (document.activeElement as HTMLElement).blur());

    await page.keyboard.press("Control+KeyT");
    expect(await page.evaluate(() => localStorage.getItem("theme"))).toBe("system");
    expect(await rootClass(opened)).toBe("light");

    await page.keyboard.press("Control+KeyI");
    await page.waitForFunction(() => document.querySelector("[data-testid=backend-status]")?.textContent === "connected");
    expect(await page.evaluate(() => localStorage.getItem("quorvanto.lng"))).toBe("en");
    expect(await page.evaluate(() => document.documentElement.lang)).toBe("en");
  });

  it("follows a theme changed in another window", async () => {
    const opened = await openPage({ storage: { theme: "light" } });
    await pageReady(opened);
    await opened.page.evaluate(() => {
      localStorage.setItem("theme", "dark");
      window.dispatchEvent(new StorageEvent("storage", { key: "theme", oldValue: "light", newValue: "dark" }));
    });
    expect(await rootClass(opened)).toBe("dark");
  });

  it("uses a stored combination and ignores one switched off", async () => {
    const opened = await openPage({
      storage: { theme: "light", "quorvanto.shortcuts": '{"theme":{"code":"KeyK","alt":true},"language":null}' },
    });
    await pageReady(opened);
    await opened.page.keyboard.press("Control+KeyT");
    await opened.page.keyboard.press("Control+KeyI");
    expect(await rootClass(opened)).toBe("light");
    expect(await opened.page.evaluate(() => localStorage.getItem("quorvanto.lng"))).toBe("pt");
    await opened.page.keyboard.press("Alt+KeyK");
    expect(await rootClass(opened)).toBe("dark");
  });
});

describe("junk in local storage", () => {
  it("gives the defaults", async () => {
    const opened = await openPage({
      colorScheme: "dark",
      storage: {
        theme: "sepia",
        "quorvanto.lng": "<b>xx</b>",
        "quorvanto.shortcuts": "{not json",
        "quorvanto.encoderCheck.kept": "[[[",
      },
      scenario: { state: { encoder: "nvidia", detectedEncoders: ["nvidia"] } },
    });
    await pageReady(opened);
    const { page } = opened;
    // "system" follows the system (dark here), the browser's language (pt-BR) wins, Ctrl+T is the shortcut.
    expect(await rootClass(opened)).toBe("dark");
    expect(await page.textContent("[data-testid=backend-status]")).toBe("conectado");
    expect(await page.evaluate(() => localStorage.getItem("quorvanto.lng"))).toBe("pt");
    await page.keyboard.press("Control+KeyT");
    expect(await page.evaluate(() => localStorage.getItem("theme"))).toBe("light");
    expect(opened.errors).toEqual([]);
  });
});

describe("window controls", () => {
  it("ask before closing and follow the maximised state", async () => {
    const opened = await openPage();
    await pageReady(opened);
    const { page } = opened;

    await page.getByRole("button", { name: "Maximizar" }).click();
    await page.getByRole("button", { name: "Restaurar" }).waitFor();
    await page.getByRole("button", { name: "Minimizar" }).click();
    expect((await opened.state()).window).toMatchObject({ maximized: true, minimized: true });

    await page.getByRole("button", { name: "Fechar", exact: true }).click();
    const confirm = page.getByTestId("close-confirm");
    await confirm.waitFor();
    expect(await confirm.getByRole("heading", { level: 2 }).textContent()).toBe("Fechar o programa?");
    expect(await confirm.textContent()).toContain(
      "Qualquer tarefa em andamento será encerrada imediatamente e o progresso não será salvo.",
    );
    expect(await confirm.locator(".close-list li").allTextContents()).toEqual([
      "Downloads em andamento",
      "Gravações ao vivo",
      "Edições não salvas",
    ]);
    expect(await confirm.getByText("Será encerrado").count()).toBe(1);
    await opened.shot("close-confirm");

    await confirm.getByRole("button", { name: "Cancelar" }).click();
    await confirm.waitFor({ state: "detached" });
    expect((await opened.state()).window.closed).toBe(false);

    await page.getByRole("button", { name: "Fechar", exact: true }).click();
    await page.getByRole("button", { name: "Fechar programa" }).click();
    expect((await opened.state()).window.closed).toBe(true);
    expect((await opened.log()).filter((entry) => entry.name === "window|close")).toHaveLength(1);
  });
});

describe("low-disk banner", () => {
  it("comes back after a new low-disk episode", async () => {
    const low = { freeBytes: 1.5 * GIB, totalBytes: 500 * GIB, low: true };
    const opened = await openPage({ scenario: { state: { disk: low } } });
    await pageReady(opened);
    const { page } = opened;
    const banner = page.getByTestId("disk-banner");
    expect(await banner.textContent()).toBe(
      "Pouco espaço em discoApenas 1.5 GB livres. Baixar, gravar, editar e outras operações estão bloqueadas, exclua arquivos para liberar espaço.",
    );
    await opened.shot("disk-banner");

    await banner.getByRole("button", { name: "Fechar" }).click();
    await banner.waitFor({ state: "detached" });
    await opened.fire("disk://status", { ...low, freeBytes: 1.2 * GIB });
    await page.waitForTimeout(50);
    expect(await banner.count()).toBe(0);

    await opened.fire("disk://status", { ...low, freeBytes: 3 * GIB, low: false });
    await page.waitForTimeout(50);
    expect(await banner.count()).toBe(0);
    await opened.fire("disk://status", { ...low, freeBytes: 1.9 * GIB });
    await banner.waitFor();
    expect(await banner.textContent()).toContain("Apenas 1.9 GB livres.");
  });

  it("shows nothing when the read is refused", async () => {
    const opened = await openPage({ scenario: { refuse: { get_disk_status: "sem disco" } } });
    await pageReady(opened);
    expect(await opened.page.getByTestId("disk-banner").count()).toBe(0);
  });
});

describe("splash", () => {
  it("gives up waiting for the session after 4 s", async () => {
    const opened = await openPage({ scenario: { hold: ["auth_refresh"] }, pausedClock: true });
    const { page } = opened;
    await page.getByTestId("app-version").waitFor({ state: "attached" });
    await page.clock.runFor(2000);
    expect(await page.getByTestId("splash").isVisible()).toBe(true);
    await page.clock.runFor(2500);
    await page.getByTestId("splash").waitFor({ state: "detached" });
  });

  it("covers the page until the session refresh ends, then goes away", async () => {
    const opened = await openPage({ scenario: { hold: ["auth_refresh"] }, pausedClock: true });
    const { page } = opened;
    await page.getByTestId("app-version").waitFor({ state: "attached" });
    await page.clock.runFor(3000);
    expect(await page.getByTestId("splash").isVisible()).toBe(true);
    await opened.shot("splash");
    await opened.release("auth_refresh");
    await page.waitForSelector(".splash-fading");
    await page.clock.runFor(400);
    await page.getByTestId("splash").waitFor({ state: "detached" });
    const calls = (await opened.log()).filter((entry) => entry.kind === "invoke").map((entry) => entry.name);
    expect(calls.indexOf("auth_get_state")).toBeLessThan(calls.indexOf("auth_refresh"));
    expect(calls.filter((name) => name === "auth_refresh")).toHaveLength(1);
  });
});

describe("user fonts", () => {
  it("registers each listed font under its family and drops those that leave the list", async () => {
    const font = { id: "f1", name: "Minha fonte", file: "lobster.ttf", syntheticFamily: "usr-f1", createdAt: 1 };
    const opened = await openPage({ scenario: { state: { fonts: [font], fontsPath: "/fonts" } } });
    await pageReady(opened);
    const { page } = opened;
    const families = () => page.evaluate(() => [...document.fonts].map((face) => face.family).filter((f) => f.startsWith("usr-")));
    await page.waitForFunction(() => [...document.fonts].some((face) => face.family === "usr-f1" && face.status === "loaded"));
    await opened.fire("fonts://changed", [{ ...font, id: "f2", syntheticFamily: "usr-f2", file: "missing.ttf" }]);
    await page.waitForTimeout(300);
    expect(await families()).toEqual([]);
  });
});

describe("pages", () => {
  it("the not-found page offers the way back", async () => {
    const opened = await openPage({ path: "/nao/existe" });
    await pageReady(opened);
    const { page } = opened;
    expect(await page.textContent(".status-eyebrow")).toBe("404");
    expect(await page.textContent("h1")).toBe("Página não encontrada");
    expect(await page.textContent(".status-description")).toBe("Esta tela não existe por aqui.");
    expect(await page.getByRole("link", { name: "Voltar para o início" }).getAttribute("href")).toBe("/");
    await opened.shot("not-found");
  });

  it("keeps the web view's own menu and developer keys off", async () => {
    const opened = await openPage();
    await pageReady(opened);
    const prevented = await opened.page.evaluate(() => {
      const cancelled = (event: Event) => {
        window.dispatchEvent(event);
        return event.defaultPrevented;
      };
      const key = (code: string, ctrlKey = false, shiftKey = false) =>
        new KeyboardEvent("keydown", { code, ctrlKey, shiftKey, cancelable: true, bubbles: true });
      return [
        cancelled(new MouseEvent("contextmenu", { cancelable: true, bubbles: true })),
        cancelled(key("F12")),
        cancelled(key("KeyI", true, true)),
        cancelled(key("KeyJ", true, true)),
        cancelled(key("KeyC", true, true)),
        cancelled(key("KeyU", true)),
        cancelled(key("KeyC", true)),
      ];
    });
    expect(prevented).toEqual([true, true, true, true, true, true, false]);
  });

  it("a pop-out page runs the same shell", async () => {
    const opened = await openPage({
      path: "/live-clip/?id=r1&title=Live&play=",
      scenario: { state: { window: { label: "live-clip-popout-r1", maximized: false, minimized: false, closed: false, focused: true } } },
    });
    await pageReady(opened);
    expect(await opened.page.textContent("h1")).toBe("Extrair clipe da gravação — Live");
    expect(await opened.page.getByRole("button", { name: "Fechar", exact: true }).isEnabled()).toBe(true);
  });

  it("a live-clip pop-out without a recording id or for an ended recording says so", async () => {
    const missing = await openPage({ path: "/live-clip/?title=Live&play=" });
    await pageReady(missing);
    expect(await missing.page.getByTestId("live-clip-missing").textContent()).toContain("Identificador da gravação não foi informado.");
    const ended = await openPage({
      path: "/live-clip/?id=r1&title=Live&play=",
      scenario: { state: { library: [{ id: "r1", title: "Live", type: "recording", status: "complete", date: "2026-01-01T00:00:00Z" }] } },
    });
    await pageReady(ended);
    await ended.page.getByTestId("live-clip-ended").waitFor();
    expect(await ended.page.getByTestId("live-clip-ended").textContent()).toContain("Gravação encerrada");
    await ended.shot("live-clip-ended");
  });
});

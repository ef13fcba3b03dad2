import { describe, expect, it } from "vitest";
import { openPage, pageReady, usePages } from "./harness";

usePages();

const SIGNED_IN = {
  signedIn: true,
  user: { id: "u1", email: "ana@exemplo.com", name: "Ana", image: null, emailVerified: true },
  flow: null,
};

// A screen that draws a malformed answer fails while drawing, as any screen bug would.
const BROKEN_SCREEN = { get_app_version: { not: "a text" } };

describe("error page", () => {
  it("replaces a page that failed while drawing and sends signed-out users to the community", async () => {
    const opened = await openPage({ scenario: { answers: BROKEN_SCREEN } });
    await pageReady(opened);
    const { page } = opened;
    expect(await page.textContent(".status-eyebrow")).toBe("Erro");
    expect(await page.textContent("h1")).toBe("Algo quebrou");
    expect(await page.textContent(".status-description")).toBe("Tente de novo. Se continuar, fale com a gente no Discord.");
    expect(await page.getByRole("link", { name: "Voltar para o início" }).getAttribute("href")).toBe("/");
    await opened.shot("error-page");

    await page.getByRole("button", { name: "Pedir ajuda" }).click();
    await page.waitForFunction(() => true);
    expect((await opened.state()).openedUrls).toEqual(["https://discord.gg/quorvanto"]);

    // Drawing again fails again while the answer stays malformed: the page stays.
    await page.getByRole("button", { name: "Tentar de novo" }).click();
    expect(await page.textContent("h1")).toBe("Algo quebrou");
  });
});

describe("support form", () => {
  it("validates, sends the normalised request and reports each answer", async () => {
    const opened = await openPage({
      scenario: {
        answers: BROKEN_SCREEN,
        state: { auth: SIGNED_IN, supportAnswer: { ok: false, code: "rateLimited", retryAfterSeconds: 61 } },
      },
    });
    await pageReady(opened);
    const { page } = opened;
    await page.getByRole("button", { name: "Pedir ajuda" }).click();
    const dialog = page.getByTestId("support-dialog");
    await dialog.waitFor();
    expect(await dialog.getByRole("heading", { level: 2 }).textContent()).toBe("Central de ajuda");
    expect(await dialog.getByTestId("reason-missing").textContent()).toBe("Faltam 15 caracteres.");

    const reason = dialog.locator("textarea");
    const contact = dialog.locator("input");
    const send = dialog.getByRole("button", { name: "Enviar pedido" });
    await reason.fill(`   ${"a".repeat(14)}   `);
    expect(await dialog.getByTestId("reason-missing").textContent()).toBe("Falta 1 caractere.");
    await contact.fill("@@ana.souza");
    expect(await send.isDisabled()).toBe(true);

    const text = "O corte parou em 40% e não terminou";
    await reason.fill(text);
    expect(await dialog.getByTestId("reason-missing").count()).toBe(0);
    expect(await send.isEnabled()).toBe(true);
    await opened.shot("support-dialog");

    // Enter in the contact field sends like the button.
    await contact.press("Enter");
    const toast = page.locator("[data-sonner-toast]");
    await toast.filter({ hasText: "Você já tem um pedido recente. Pode enviar outro em 2 minutos." }).waitFor();
    const sent = (await opened.log()).filter((entry) => entry.name === "submit_support");
    expect(sent.map((entry) => entry.args)).toEqual([{ reason: text, channel: "discord", contact: "ana.souza", locale: "pt" }]);
    expect(await reason.inputValue()).toBe(text);
    await page.waitForTimeout(500);
    await opened.shot("support-rate-limited");

    // Switching the channel empties the contact; an e-mail goes in lower case.
    await dialog.getByRole("radio", { name: "E-mail" }).click();
    expect(await contact.inputValue()).toBe("");
    expect(await contact.getAttribute("type")).toBe("email");
    await contact.fill("  Ana@Exemplo.COM ");
    await page.evaluate(() => {
      (window as unknown as { __standIn: { state: { supportAnswer: unknown } } }).__standIn.state.supportAnswer = { ok: true };
    });
    await send.click();
    await dialog.getByTestId("support-done").waitFor();
    expect(await dialog.getByTestId("support-done").textContent()).toContain("Pedido enviado");
    const last = (await opened.log()).filter((entry) => entry.name === "submit_support").at(-1);
    expect(last?.args).toMatchObject({ channel: "email", contact: "ana@exemplo.com" });
    await opened.shot("support-done");
  });

  it("shows the toast of the core's refusal code, and offline for a failed call", async () => {
    const opened = await openPage({
      scenario: { answers: BROKEN_SCREEN, state: { auth: SIGNED_IN, supportAnswer: { ok: false, code: "signedOut" } } },
    });
    await pageReady(opened);
    const { page } = opened;
    await page.getByRole("button", { name: "Pedir ajuda" }).click();
    const dialog = page.getByTestId("support-dialog");
    await dialog.locator("textarea").fill("Nada abre depois da atualização");
    await dialog.locator("input").fill("ana_1#1234");
    await dialog.getByRole("button", { name: "Enviar pedido" }).click();
    await page.locator("[data-sonner-toast]", { hasText: "Entre na sua conta para abrir um pedido de ajuda." }).waitFor();

    await page.evaluate(() => {
      const standIn = (window as unknown as { __standIn: { core: { invoke: (n: string, a?: object) => Promise<unknown> } } }).__standIn;
      const real = standIn.core.invoke;
      // The call itself fails (no network for the core, a crashed task).
      Object.defineProperty(window, "core", {
        configurable: true,
        value: { ...standIn.core, invoke: (name: string, args?: object) => (name === "submit_support" ? Promise.reject("io") : real(name, args)) },
      });
    });
    await dialog.getByRole("button", { name: "Enviar pedido" }).click();
    await page
      .locator("[data-sonner-toast]", { hasText: "Não foi possível enviar agora. Confira sua conexão e tente de novo." })
      .waitFor();

    await dialog.getByRole("button", { name: "Cancelar" }).click();
    await dialog.waitFor({ state: "detached" });
  });
});

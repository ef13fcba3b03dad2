import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { openPage, pageReady, usePages } from "./harness";
import { EVERY_STATE, libraryScenario } from "./library.fixtures";

usePages();

const LONG_TEST_MS = 90_000;

const PROFILES = [
  { id: "p1", name: "Canal <b>Um</b>", accounts: [{ id: "yt1", platform: "youtube", handle: "@um" }, { id: "x1", platform: "x", handle: "@um_x" }] },
  { id: "p2", name: "Canal Dois", accounts: [{ id: "yt2", platform: "youtube", handle: "@dois" }] },
];

const done = EVERY_STATE.filter((item) => item.id === "done");

async function openPublish(page: Page) {
  await page.locator('[data-card-id="done"]').getByRole("button", { name: "Publicar" }).click();
}

describe("publishing", () => {
  it("asks for the key on first use, then sends one upload and the posts", async () => {
    const opened = await openPage({ scenario: libraryScenario(done, { zernioAcceptedKeys: ["sk_live_good"], zernioProfiles: PROFILES }) });
    const { page } = opened;
    await pageReady(opened);
    await openPublish(page);

    const setup = page.getByTestId("zernio-setup");
    await setup.waitFor();
    const field = page.getByTestId("zernio-setup-key");
    await field.fill("  sk_wrong  ");
    await opened.shot("publish-first-use");
    await field.press("Enter");
    await page.getByTestId("zernio-setup-status").filter({ hasText: "O Zernio não aceitou essa chave. Confira e cole de novo." }).waitFor();
    expect((await opened.state()).zernioKey).toBe("sk_wrong");
    await field.fill("sk_live_good ");
    await field.press("Enter");
    await page.getByTestId("zernio-setup-status").filter({ hasText: "Chave aceita, 2 canal(is) neste workspace." }).waitFor();
    expect((await opened.state()).zernioKey).toBe("sk_live_good");
    expect(await page.locator("body").textContent()).not.toContain("sk_live_good");
    await setup.getByRole("button", { name: "Concluir" }).click();

    const dialog = page.getByTestId("publish-dialog");
    await dialog.waitFor();
    expect(await dialog.locator(".modal-title").textContent()).toBe("Publicar — Vídeo pronto");
    await dialog.getByRole("button", { name: "Continuar" }).click();
    await page.getByTestId("publish-channels").waitFor();
    // Account names are text, never markup.
    expect(await page.getByTestId("publish-channels").locator("b").count()).toBe(0);
    expect(await page.getByTestId("publish-channels").textContent()).toContain("Canal <b>Um</b>");
    await page.locator('.publish-network-card[data-network="youtube"] input').check();
    await page.locator('.publish-network-card[data-network="x"] input').check();
    await opened.shot("publish-destination");
    await dialog.getByRole("button", { name: "Continuar" }).click();

    await page.getByTestId("network-form-youtube").locator("input").first().fill("Final");
    await page.locator('.publish-tab[data-network="x"]').click();
    const x = page.getByTestId("network-form-x");
    await x.locator("textarea").fill(`${"a".repeat(270)}https://exemplo.com.br/um/endereco/longo`);
    await x.getByText("Excedeu o limite (293/280).").waitFor();
    await opened.shot("publish-content-invalid");
    expect(await page.getByTestId("publish-send").isDisabled()).toBe(true);
    await x.locator("textarea").fill("Curto https://exemplo.com.br");
    await x.getByRole("radio", { name: "Agendar" }).click();
    await x.locator('input[type="datetime-local"]').fill("2027-05-06T18:30");
    expect(await page.getByTestId("publish-summary").textContent()).toBe("2 canal(is) · 2 rede(s) selecionada(s) · 2 envio(s) ao Zernio");
    await opened.shot("publish-content");
    await page.getByTestId("publish-send").click();
    await dialog.waitFor({ state: "detached" });
    await page.locator("[data-sonner-toast]", { hasText: "2 post(s) enviados pro Zernio." }).waitFor();

    const state = await opened.state();
    expect(state.zernioUploads).toEqual([{ filename: "job-1/video.mp4", contentType: "video/mp4" }]);
    const posts = state.zernioPosts as { platforms: { platform: string }[]; content: string; scheduledFor?: string; mediaItems: unknown[] }[];
    expect(posts.map((post) => [post.platforms.map((p) => p.platform), post.content, post.scheduledFor])).toEqual([
      [["youtube"], "", undefined],
      [["x"], "Curto https://exemplo.com.br", "2027-05-06T18:30:00"],
    ]);
    expect(posts.every((post) => JSON.stringify(post.mediaItems) === '[{"type":"video","url":"https://media.stand-in/1"}]')).toBe(true);
    const logged = JSON.stringify((await opened.log()).filter((entry) => entry.kind !== "invoke" || entry.name !== "set_zernio_key"));
    expect(logged).not.toContain("sk_live_good");
    expect(opened.errors).toEqual([]);
  }, LONG_TEST_MS);

  it("shows the service's refusal, and the saved key as dots until the field is focused", async () => {
    const opened = await openPage({
      scenario: libraryScenario(done, {
        zernioKey: "sk_live_good",
        zernioAcceptedKeys: ["sk_live_good"],
        zernioProfiles: PROFILES.slice(1),
        zernioPostRefusal: 'http_422:create_post:{"error":"title too long"}',
      }),
    });
    const { page } = opened;
    await pageReady(opened);
    await openPublish(page);
    const dialog = page.getByTestId("publish-dialog");
    await dialog.waitFor();
    await dialog.getByRole("button", { name: "Continuar" }).click();
    await page.locator('.publish-network-card[data-network="youtube"] input').check();
    // The step bar by keyboard.
    await page.locator('[data-step="2"]').focus();
    await page.keyboard.press("ArrowRight");
    await page.getByTestId("network-form-youtube").locator("input").first().fill("Final");
    await page.getByTestId("publish-send").click();
    const overlay = page.getByTestId("publish-overlay");
    await overlay.getByText("Falha na publicação").waitFor();
    expect(await page.getByTestId("publish-error-message").textContent()).toBe('create_post:{"error":"title too long"}');
    await opened.shot("publish-failed");
    await overlay.getByRole("button", { name: "OK" }).click();

    await page.getByTestId("zernio-status-label").click();
    const key = page.getByTestId("zernio-key-field");
    expect(await key.inputValue()).toBe("••••••••••••••••••••••••");
    await opened.shot("publish-key-dialog");
    await key.focus();
    expect(await key.inputValue()).toBe("");
    await page.getByTestId("zernio-key-dialog").getByRole("button", { name: "Remover chave salva" }).click();
    await page.getByTestId("zernio-setup").waitFor();
    expect((await opened.state()).zernioKey).toBeNull();
    expect(opened.errors).toEqual([]);
  }, LONG_TEST_MS);
});

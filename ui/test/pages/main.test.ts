import { describe, expect, it } from "vitest";
import { inject } from "vitest";
import { openPage, pageReady, usePages } from "./harness";

usePages();

describe("main page", () => {
  it("starts inside the shell with the core's version and status and no dialog", async () => {
    const opened = await openPage();
    await pageReady(opened);
    const { page } = opened;
    expect(await page.textContent("[data-testid=app-version]")).toBe("1.31.2");
    expect(await page.getAttribute("[data-testid=backend-status]", "data-connected")).toBe("true");
    expect(await page.locator("[role=dialog]").count()).toBe(0);
    expect(await page.evaluate(() => document.documentElement.lang)).toBe("pt-BR");
    await opened.shot("main-light");
    expect(opened.errors).toEqual([]);
  });

  it("opens in an ordinary browser without the shell: no dialog, placeholders, no error", async () => {
    const opened = await openPage({ scenario: null });
    await pageReady(opened);
    expect(await opened.page.textContent("[data-testid=app-version]")).toBe("…");
    expect(await opened.page.locator("[role=dialog]").count()).toBe(0);
    expect(await opened.page.isDisabled("button[aria-label=Fechar]")).toBe(true);
    expect(opened.errors).toEqual([]);
  });
});

describe("caption fonts", () => {
  it("serves the manifest and 13 TrueType families under /fonts/", async () => {
    const base = inject("baseUrl");
    const manifest = (await (await fetch(`${base}/fonts/manifest.json`)).json()) as Record<string, string>;
    expect(Object.keys(manifest)).toEqual([
      "Inter Variable",
      "Roboto",
      "Poppins",
      "Montserrat Variable",
      "Bebas Neue",
      "Oswald Variable",
      "Anton",
      "Bangers",
      "Playfair Display Variable",
      "Lobster",
      "Pacifico",
      "Caveat Variable",
      "Permanent Marker",
    ]);
    expect(manifest.Roboto).toBe("/fonts/roboto.ttf");
    for (const file of Object.values(manifest)) {
      const bytes = new Uint8Array(await (await fetch(base + file)).arrayBuffer());
      expect([...bytes.subarray(0, 4)], file).toEqual([0, 1, 0, 0]);
    }
  });
});

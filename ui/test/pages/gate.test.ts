import { describe, expect, it } from "vitest";
import type { UpdaterStatus } from "../../src/domains/updater/model";
import { openPage, usePages } from "./harness";

usePages();

const blocked = (change: Partial<UpdaterStatus> = {}): UpdaterStatus => ({
  status: "available",
  currentVersion: "1.31.2",
  availableVersion: "1.32.0",
  progress: null,
  error: null,
  blockAtLaunch: true,
  ...change,
});

const HOSTILE = '<img src=x onerror="window.__owned = true"> **Novo** editor <script>window.__owned = true</script>';

const NOTES = [
  "# Versão 1.32.0",
  HOSTILE,
  "",
  "- Cortes **mais rápidos** nas gravações",
  "- Legendas com fontes novas",
  "---",
  "## Correções",
  ...Array.from({ length: 12 }, (_, i) => `- Correção número ${i + 1}`),
].join("\n");

describe("update gate", () => {
  it("replaces the page, shows the notes as plain text and offers no way around it", async () => {
    const opened = await openPage({
      scenario: {
        state: {
          updater: blocked(),
          releaseNotes: { version: "1.32.0", notesPt: NOTES, notesEn: "English notes" },
        },
      },
    });
    const { page } = opened;
    const gate = page.getByTestId("update-gate");
    await gate.waitFor();
    await page.getByTestId("splash").waitFor({ state: "detached" });
    expect(await page.getByTestId("app-version").count()).toBe(0);
    expect(await gate.getByRole("heading", { level: 1 }).textContent()).toBe("Atualização necessária");
    expect(await gate.locator(".version-box").textContent()).toBe("Versão atualv1.31.2Nova versãov1.32.0");
    expect(await gate.getByText("Continuar sem atualizar").count()).toBe(0);

    const notes = page.getByTestId("release-notes");
    expect(await notes.locator("h1, h3").first().textContent()).toBe("Versão 1.32.0");
    expect(await notes.locator("img, script").count()).toBe(0);
    const paragraph = notes.locator("p").first();
    expect(await paragraph.textContent()).toBe(HOSTILE.replace("**Novo**", "Novo"));
    expect(await paragraph.locator("strong").textContent()).toBe("Novo");
    expect(await page.evaluate(() => (window as unknown as { __owned?: boolean }).__owned)).toBeUndefined();
    await opened.shot("update-gate");

    // Folded at first; "Ver tudo" unfolds, "Ver menos" folds again.
    const body = notes.locator(".release-notes-body");
    const folded = (await body.boundingBox())!.height;
    await notes.getByRole("button", { name: "Ver tudo" }).click();
    expect((await body.boundingBox())!.height).toBeGreaterThan(folded);
    await notes.getByRole("button", { name: "Ver menos" }).click();
    expect((await body.boundingBox())!.height).toBe(folded);

    // The gate's language toggle shows the other table, and its notes.
    await gate.getByRole("button", { name: "Português" }).click();
    await gate.getByRole("heading", { name: "Update required" }).waitFor();
    expect(await notes.locator(".release-notes-body").textContent()).toBe("English notes");
    await gate.getByRole("button", { name: "English" }).click();

    await gate.getByRole("button", { name: "Atualizar agora" }).click();
    await gate.getByRole("heading", { name: "Pronto para reiniciar" }).waitFor();
    expect(await gate.textContent()).toContain("Reiniciando o Quorvanto…");
  });

  it("shows the download's progress, then after an error offers to go on without updating", async () => {
    const opened = await openPage({ scenario: { state: { updater: blocked() } } });
    const { page } = opened;
    const gate = page.getByTestId("update-gate");
    await gate.waitFor();
    expect(await page.getByTestId("release-notes").count()).toBe(0);

    await opened.fire("updater://state-changed", blocked({ status: "downloading", progress: { downloaded: 30, total: 40 } }));
    await gate.getByRole("heading", { name: "Baixando atualização" }).waitFor();
    expect(await gate.locator(".update-progress-line").textContent()).toBe("Progresso75%");
    expect(await gate.getByRole("button", { name: "Baixando…" }).isDisabled()).toBe(true);
    await opened.shot("update-gate-downloading");

    await opened.fire("updater://state-changed", blocked({ status: "error", error: "Assinatura inválida do pacote" }));
    await gate.getByRole("heading", { name: "Erro ao atualizar" }).waitFor();
    expect(await gate.locator(".update-gate-description").textContent()).toBe("Assinatura inválida do pacote");
    expect(await gate.getByRole("button", { name: "Tentar novamente" }).isEnabled()).toBe(true);
    await opened.shot("update-gate-error");

    await gate.getByRole("button", { name: "Continuar sem atualizar" }).click();
    await gate.waitFor({ state: "detached" });
    expect(await page.textContent("[data-testid=app-version]")).toBe("1.31.2");
    expect((await opened.log()).map((entry) => entry.name)).toContain("updater_dismiss_launch_block");
  });

  it("hides notes of another version and lifts once up to date", async () => {
    const opened = await openPage({
      scenario: {
        state: { updater: blocked(), releaseNotes: { version: "1.31.9", notesPt: "antigas", notesEn: "old" } },
      },
    });
    await opened.page.getByTestId("update-gate").waitFor();
    expect(await opened.page.getByTestId("release-notes").count()).toBe(0);
    await opened.fire("updater://state-changed", blocked({ status: "up-to-date" }));
    await opened.page.getByTestId("update-gate").waitFor({ state: "detached" });
  });
});

import { describe, expect, it } from "vitest";
import type { Scenario } from "../../src/testing/standInCore";
import { openPage, pageReady, usePages } from "./harness";

usePages();

async function openPerformance(scenario: Scenario) {
  const opened = await openPage({ scenario });
  await pageReady(opened);
  await opened.page.locator(".home-toolbar").getByRole("button", { name: "Configurações" }).click();
  await opened.page.getByRole("tab", { name: "Desempenho" }).click();
  return opened;
}

describe("performance tab", () => {
  it("shows the cores the system will use and sends the whole record on every change", async () => {
    const opened = await openPerformance({ state: { cpuCores: 3, encoder: "cpu", performance: { speedLimit: "4" } } });
    const { page } = opened;
    const cores = page.getByTestId("cores-used");
    await cores.filter({ hasText: "3 de 3 núcleos" }).waitFor();
    // The CPU encoder hides the speed limit, even with one stored.
    expect(await page.getByTestId("speed-limit").count()).toBe(0);
    const reset = page.getByRole("button", { name: "Restaurar padrão" });
    expect(await reset.isEnabled()).toBe(true);
    await reset.click();
    await page.waitForFunction(() => {
      const button = [...document.querySelectorAll("button")].find((b) => b.textContent === "Restaurar padrão");
      return button?.hasAttribute("disabled");
    });
    expect(await reset.getAttribute("title")).toBe("Já está tudo no padrão");

    await page.getByRole("group", { name: "Uso máximo do processador" }).getByRole("button", { name: "50%" }).click();
    await cores.filter({ hasText: "2 de 3 núcleos" }).waitFor();
    expect(await reset.isEnabled()).toBe(true);
    await page.getByTestId("priority-render").getByRole("button", { name: "Máxima" }).click();
    const sent = (await opened.log()).filter((entry) => entry.name === "set_performance_config").map((entry) => entry.args);
    expect(sent.at(-1)).toEqual({
      performance: {
        render: "high",
        caption: "low",
        merge: "high",
        extract: "high",
        upload: "high",
        download: "high",
        cpuLimit: "50",
        speedLimit: "none",
      },
    });
    await page.waitForFunction(() => document.querySelector("[data-testid=priority-render] .gauge")?.getAttribute("data-level") === "3");
    await opened.shot("settings-performance");
  });

  it("offers the speed limit for a GPU encoder with the last render's measurement, and stores the transcription cap", async () => {
    const render = {
      id: "r1",
      kind: "render",
      title: "Corte",
      status: "success",
      startedAt: 0,
      endedAt: 1,
      durationMs: 1,
      encoder: "nvidia",
      speed: 0.5,
      reason: null,
      hasDetails: false,
      logBytes: 0,
      reportedAt: null,
    };
    const opened = await openPerformance({
      state: { encoder: "nvidia", detectedEncoders: ["cpu", "nvidia"], activity: [render], captionPrefs: { model: { resourceUsage: "idle" }, style: null } },
    });
    const { page } = opened;
    const measure = page.getByTestId("speed-measure");
    await measure.filter({ hasText: "Na última renderização, 1 hora de vídeo levou uns 120 minutos." }).waitFor();
    expect(await measure.locator("strong").textContent()).toBe("0.5x");
    expect(await page.getByRole("group", { name: "Processar com" }).getByRole("button", { name: "AMD / Intel" }).getAttribute("title")).toBe(
      "Não encontrada nesta máquina",
    );
    const cap = page.getByRole("group", { name: "Limite de uso" });
    await cap.getByRole("button", { name: "33%", pressed: true }).waitFor();
    await cap.getByRole("button", { name: "50%" }).click();
    await page.waitForTimeout(100);
    expect((await opened.state()).captionPrefs.model).toEqual({ resourceUsage: "medium" });
  });
});

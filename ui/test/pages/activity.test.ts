import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { ActivityEvent } from "../../src/domains/activity/model";
import type { Scenario } from "../../src/testing/standInCore";
import { openPage, pageReady, usePages } from "./harness";

usePages();

const run = (n: number, fields: Partial<ActivityEvent> = {}): ActivityEvent => ({
  id: `ev-${n}`,
  kind: n % 2 === 0 ? "render" : "download",
  title: `Operação ${n}`,
  status: "success",
  startedAt: Date.UTC(2026, 11, 16, 12, 0) - n * 60_000,
  endedAt: Date.UTC(2026, 11, 16, 12, 0) - n * 60_000 + 1500,
  durationMs: 1500,
  encoder: null,
  speed: null,
  reason: null,
  hasDetails: false,
  logBytes: 0,
  reportedAt: null,
  ...fields,
});

async function openMonitoring(scenario: Scenario) {
  const opened = await openPage({ scenario });
  await pageReady(opened);
  await opened.page.locator(".home-toolbar").getByRole("button", { name: "Configurações" }).click();
  await opened.page.getByRole("tab", { name: "Monitoramento" }).click();
  return opened;
}

const rows = (page: Page) => page.getByTestId("history-row");
const toast = (page: Page, text: string) => page.locator("[data-sonner-toast]", { hasText: text }).first();

async function scrollToMore(page: Page) {
  await page.getByTestId("history-more").scrollIntoViewIfNeeded();
}

describe("activity log", () => {
  it("shows the ring without a rate and no averages while everything runs", async () => {
    const opened = await openMonitoring({ state: { activity: [run(1, { status: "running", durationMs: null, endedAt: null })] } });
    const { page } = opened;
    await page.getByTestId("activity-summary").waitFor();
    expect(await page.getByTestId("success-rate").textContent()).toBe("--");
    expect(await page.getByTestId("activity-averages").textContent()).toBe("Sem dados suficientes ainda.");
    expect(await page.getByTestId("count-running").locator("dd").textContent()).toBe("1");
  });

  it("pages the history 40, 80, then 95 rows and starts again at 40 after a filter change", async () => {
    const activity = Array.from({ length: 190 }, (_, i) => run(i, { kind: i < 95 ? "render" : "download" }));
    const opened = await openMonitoring({ state: { activity, activitySettings: { maxEvents: 500, maxAgeDays: 0 } } });
    const { page } = opened;
    await page.getByRole("tab", { name: "Histórico" }).click();
    await page.getByRole("button", { name: "Filtrar" }).click();
    const filters = page.getByTestId("activity-filters");
    await filters.getByRole("radio", { name: "Renderização" }).check();
    await filters.getByRole("button", { name: "Concluir" }).click();
    expect(await page.getByTestId("history-count").textContent()).toBe("95 de 190");
    expect(await page.getByTestId("filter-badge").textContent()).toBe("1");
    expect(await rows(page).count()).toBe(40);
    await scrollToMore(page);
    await page.waitForFunction(() => document.querySelectorAll("[data-testid=history-row]").length === 80);
    await scrollToMore(page);
    await page.waitForFunction(() => document.querySelectorAll("[data-testid=history-row]").length === 95);
    expect(await page.getByTestId("history-more").count()).toBe(0);

    await page.getByRole("button", { name: "Filtrar" }).click();
    await filters.getByRole("radio", { name: "Download" }).check();
    await filters.getByRole("button", { name: "Concluir" }).click();
    expect(await rows(page).count()).toBe(40);
    expect(await rows(page).first().textContent()).toContain("Operação 95");
    await opened.shot("activity-history");
  });

  it("shows each run's details as text and reports the rate limit with the default wait", async () => {
    const failed = run(1, {
      status: "error",
      reason: '<img src=x onerror="window.__hacked=1">falhou',
      encoder: "vaapi",
      speed: 2.46,
      durationMs: 61_700,
      hasDetails: true,
      logBytes: 2048,
    });
    const opened = await openMonitoring({ state: { activity: [failed], reportAnswer: { ok: false, code: "rateLimited" } } });
    const { page } = opened;
    await page.getByRole("tab", { name: "Histórico" }).click();
    const row = rows(page).first();
    expect(await row.locator(".history-reason").textContent()).toBe('<img src=x onerror="window.__hacked=1">falhou');
    expect(await row.locator(".history-duration").textContent()).toBe("01:01");
    expect(await row.locator(".history-meta").textContent()).toMatch(/^Erro · \d\d\/\d\d, \d\d:\d\d · AMD\/Intel · 2,5×$/);
    expect(await row.textContent()).toContain("2.0 KB");
    await row.getByRole("button", { name: "Relatório" }).click();
    const report = page.getByTestId("report-dialog");
    expect(await report.locator(".modal-description").textContent()).toBe("Download · Erro · 01:01");
    await report.getByRole("button", { name: "Enviar relatório" }).click();
    await toast(page, "Você já enviou 10 relatórios nesta hora. Tente de novo em 1 hora.").waitFor();
    expect(await page.evaluate(() => (window as unknown as { __hacked?: number }).__hacked)).toBeUndefined();

    await page.evaluate(() => {
      (window as unknown as { __standIn: { state: { reportAnswer: unknown } } }).__standIn.state.reportAnswer = { ok: true };
    });
    await report.getByRole("button", { name: "Enviar relatório" }).click();
    await toast(page, "Relatório enviado. Obrigado!").waitFor();
    await report.getByTestId("report-sent").waitFor();
    expect(await report.getByRole("button", { name: "Enviar de novo" }).count()).toBe(1);
    expect(await invokedLocale(page)).toBe("pt");
  });

  it("clamps the retention fields and clears the history", async () => {
    const opened = await openMonitoring({ state: { activity: [run(1), run(2)], activitySettings: { maxEvents: 50, maxAgeDays: 7 } } });
    const { page } = opened;
    const events = page.getByTestId("retention-events");
    const days = page.getByTestId("retention-days");
    await page.waitForFunction(() => (document.querySelector("[data-testid=retention-events]") as HTMLInputElement)?.value === "50");
    await events.fill("0");
    await events.press("Enter");
    expect(await events.inputValue()).toBe("50");
    await events.fill("250000");
    // Leaving the field writes it already.
    await days.fill("-5");
    await days.press("Enter");
    await toast(page, "Retenção atualizada.").waitFor();
    expect(await events.inputValue()).toBe("100000");
    expect(await days.inputValue()).toBe("0");
    await days.fill("5000");
    await days.blur();
    await page.waitForFunction(() => (document.querySelector("[data-testid=retention-days]") as HTMLInputElement)?.value === "3650");
    const sent = (await opened.log()).filter((entry) => entry.name === "set_activity_settings").map((entry) => entry.args);
    expect(sent).toEqual([
      { maxEvents: 100000, maxAgeDays: 7 },
      { maxEvents: 100000, maxAgeDays: 0 },
      { maxEvents: 100000, maxAgeDays: 3650 },
    ]);

    await page.getByTestId("retention-section").getByRole("button", { name: "Limpar" }).click();
    await page.getByTestId("clear-history-confirm").getByRole("button", { name: "Limpar" }).click();
    await toast(page, "Histórico limpo.").waitFor();
    await page.getByTestId("activity-empty").waitFor();
    expect(await page.getByTestId("retention-section").getByRole("button", { name: "Limpar" }).isDisabled()).toBe(true);
  });
});

describe("running runs", () => {
  it("tick once a second while running and stop when the run ends", async () => {
    const running = run(1, { status: "running", startedAt: 0, endedAt: null, durationMs: null });
    const opened = await openPage({ scenario: { state: { activity: [running] } }, pausedClock: true });
    const { page } = opened;
    await page.clock.runFor(1000);
    await pageReady(opened);
    await page.locator(".home-toolbar").getByRole("button", { name: "Configurações" }).click();
    await page.getByRole("tab", { name: "Monitoramento" }).click();
    await page.getByRole("tab", { name: "Histórico" }).click();
    const duration = rows(page).first().locator(".history-duration");
    const seconds = async () => Number((await duration.textContent())!.replace(" s", "").replace(",", "."));
    const before = await seconds();
    expect(await rows(page).first().locator(".pulse-dot").count()).toBe(1);
    await page.clock.runFor(3000);
    await page.waitForFunction(
      (shown) => Number(document.querySelector(".history-duration")!.textContent!.replace(" s", "").replace(",", ".")) >= shown + 3,
      before,
    );
    await opened.fire("activity://changed", [{ ...running, status: "success", endedAt: 4200, durationMs: 4200 }]);
    await duration.filter({ hasText: "4,2 s" }).waitFor();
    await page.clock.runFor(3000);
    expect(await duration.textContent()).toBe("4,2 s");
  });
});

async function invokedLocale(page: Page): Promise<unknown> {
  return page.evaluate(() => {
    const log = (window as unknown as { __standIn: { log: Array<{ name: string; args?: { locale?: string } }> } }).__standIn.log;
    return log.filter((entry) => entry.name === "submit_activity_report").at(-1)?.args?.locale;
  });
}

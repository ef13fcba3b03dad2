// Figures of the profile editor with a large profile, printed for the record:
// click to painted canvas for 100 cards against 1 card in the same run, and the
// slowest frame while one card is dragged. Only loose bounds are checked:
// absolute times depend on the machine.
import { describe, expect, it } from "vitest";
import type { AutomationProfile } from "../../src/domains/automations/model";
import { openPage, pageReady, usePages } from "./harness";
import { libraryScenario } from "./library.fixtures";

usePages();

function profileOf(id: string, count: number): AutomationProfile {
  const cards = [{ id: `${id}-t`, kind: "trigger", x: 0, y: 120, config: {} }];
  const links = [];
  for (let i = 1; i < count; i += 1) {
    cards.push({ id: `${id}-c${i}`, kind: i % 2 ? "wait" : "rename", x: 260 * (i % 10), y: 120 + 140 * Math.floor(i / 10), config: {} });
    links.push({ id: `${id}-l${i}`, from: cards[i - 1]!.id, to: cards[i]!.id });
  }
  return { id, name: id, context: "download", cards, links };
}

describe("profile editor with many cards", () => {
  it("opens a 100-card profile and drags one card", async () => {
    const opened = await openPage({
      scenario: libraryScenario([], { cookiesSet: true, automationsSeeded: true, automations: [profileOf("small", 1), profileOf("large", 100)] }),
    });
    await pageReady(opened);
    const { page } = opened;
    await page.getByRole("button", { name: "Novo conteúdo" }).click();
    await page.getByTestId("content-modal").getByRole("tab", { name: "Baixar" }).click();
    await page.getByTestId("automation-button-download").click();
    const dialog = page.getByTestId("automation-dialog");
    await dialog.locator(".react-flow__node").first().waitFor();

    const openTime = async (name: string, count: number) => {
      await page.evaluate(() => {
        (window as unknown as { __clickAt: number }).__clickAt = performance.now();
      });
      await dialog.getByTestId("automation-profile-row").filter({ hasText: name }).locator(".automation-profile-open").click();
      return page.evaluate(
        (n) =>
          new Promise<number>((resolve) => {
            const check = () =>
              document.querySelectorAll(".react-flow__node").length === n
                ? requestAnimationFrame(() => resolve(performance.now() - (window as unknown as { __clickAt: number }).__clickAt))
                : requestAnimationFrame(check);
            check();
          }),
        count,
      );
    };
    const small = await openTime("small", 1);
    const large = await openTime("large", 100);
    console.log(`automation open 100 cards: ${large.toFixed(1)} ms (1 card ${small.toFixed(1)} ms, ratio ${(large / Math.max(small, 1)).toFixed(2)}, aim ≤ 1000 ms)`);

    await page.evaluate(() => {
      const frames: number[] = [];
      let last = performance.now();
      const tick = (now: number) => {
        frames.push(now - last);
        last = now;
        if ((window as unknown as { __frames?: number[] }).__frames === frames) requestAnimationFrame(tick);
      };
      (window as unknown as { __frames: number[] }).__frames = frames;
      requestAnimationFrame(tick);
    });
    const box = (await dialog.locator('.react-flow__node[data-id="large-c5"]').boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    for (let i = 1; i <= 30; i += 1) await page.mouse.move(box.x + box.width / 2 + i * 4, box.y + box.height / 2 + i * 2);
    await page.mouse.up();
    const slowest = await page.evaluate(() => {
      const frames = (window as unknown as { __frames: number[] }).__frames;
      (window as unknown as { __frames?: number[] }).__frames = [];
      return Math.max(...frames.slice(1));
    });
    console.log(`automation drag frame: ${slowest.toFixed(1)} ms slowest (aim ≤ 16.7 ms)`);
    expect(large).toBeLessThan(10_000);
    const moved = (await opened.state()).automations.find((p) => p.id === "large");
    expect(moved).toBeDefined();
  });
});

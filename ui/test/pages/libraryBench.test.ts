// Figures of the home grid with a large library, printed for the record:
// time from the core's answer to the first painted cards, time to repaint
// after one item's status changes (and which cards redrew), and the ratio of
// load times at 10,000 and 1,000 items. Only the ratio is checked, loosely:
// absolute times depend on the machine.
import { describe, expect, it } from "vitest";
import type { LibraryItem } from "../../src/domains/library/model";
import { openPage, pageReady, usePages, type OpenedPage } from "./harness";
import { libraryScenario } from "./library.fixtures";

usePages();

type Paged = Window & {
  __standIn: { state: { library: LibraryItem[] }; release(name: string): Promise<void>; fire(event: string, payload: unknown): void };
  __qvCardRenders: Map<string, number>;
};

async function openWith(count: number): Promise<OpenedPage> {
  const scenario = { ...libraryScenario([]), hold: ["get_library"] };
  // Newest first: a status change keeps the card in its place.
  scenario.state!.uiPrefs!.libraryFilter.sortCriteria = [{ key: "date", direction: "desc" }];
  const opened = await openPage({ scenario });
  await pageReady(opened);
  await opened.page.evaluate((n) => {
    const kinds = ["download", "recording", "edit", "upload"] as const;
    const statuses = ["complete", "complete", "complete", "error", "queued"] as const;
    (window as unknown as Paged).__standIn.state.library = Array.from({ length: n }, (_, i) => ({
      id: `item-${i}`,
      title: `Vídeo número ${i}`,
      type: kinds[i % kinds.length]!,
      status: statuses[i % statuses.length]!,
      date: new Date(Date.UTC(2024, 0, 1) + i * 60_000).toISOString(),
      fileName: `job-${i}/video.mp4`,
      thumbnailFile: null,
      durationSeconds: i % 7 === 0 ? null : 30 + (i % 600),
      sourceUrl: i % 3 === 0 ? "https://www.twitch.tv/canal" : null,
      chatChannels: i % 11 === 0 ? ["twitch:canal"] : [],
    }));
  }, count);
  return opened;
}

/** Milliseconds from the core's answer to the first painted cards. */
async function timeToCards(opened: OpenedPage): Promise<number> {
  return opened.page.evaluate(async () => {
    const standIn = (window as unknown as Paged).__standIn;
    const start = performance.now();
    // Every component that shows the library shares one read of it.
    await standIn.release("get_library");
    await new Promise<void>((resolve) => {
      const check = () => (document.querySelector("[data-card-id]") ? requestAnimationFrame(() => resolve()) : requestAnimationFrame(check));
      check();
    });
    return performance.now() - start;
  });
}

describe("library home with many items", () => {
  it("paints the first cards quickly, redraws only the changed card, and scales with the library", async () => {
    const loads: Record<number, number> = {};
    for (const count of [1000, 10_000]) {
      // Best of two, so one slow moment of a busy machine does not decide.
      const times: number[] = [];
      for (let run = 0; run < 2; run += 1) {
        const opened = await openWith(count);
        times.push(await timeToCards(opened));
        expect(await opened.page.locator("[data-card-id]").count()).toBeLessThan(60);
        if (count === 10_000 && run === 1) {
          const { page } = opened;
          // One item's status changes in a new whole list, as the core sends it.
          const change = await page.evaluate(async () => {
            const paged = window as unknown as Paged;
            const first = document.querySelector("[data-card-id]")!.getAttribute("data-card-id")!;
            await new Promise((resolve) => requestAnimationFrame(resolve));
            const before = new Map(paged.__qvCardRenders);
            const list = paged.__standIn.state.library.map((item) => (item.id === first ? { ...item, status: "error" as const } : item));
            const start = performance.now();
            paged.__standIn.fire("library://changed", list);
            await new Promise<void>((resolve) => {
              const check = () =>
                document.querySelector(`[data-card-id="${first}"] [data-badge=error]`)
                  ? requestAnimationFrame(() => resolve())
                  : requestAnimationFrame(check);
              check();
            });
            const ms = performance.now() - start;
            const redrawn = [...paged.__qvCardRenders].filter(([id, n]) => n !== (before.get(id) ?? 0)).map(([id]) => id);
            return { ms, first, redrawn };
          });
          console.log(`repaint after one status change at 10000 items: ${change.ms.toFixed(1)} ms; cards redrawn: ${change.redrawn.join(", ")}`);
          expect(change.redrawn).toEqual([change.first]);
          await opened.shot("library-10000");
        }
      }
      loads[count] = Math.min(...times);
      console.log(`first painted cards at ${count} items: ${loads[count]!.toFixed(1)} ms (runs: ${times.map((t) => t.toFixed(1)).join(", ")})`);
    }
    const ratio = loads[10_000]! / loads[1000]!;
    console.log(`load time ratio 10000 / 1000 items: ${ratio.toFixed(2)} (aim ≤ 12)`);
    expect(ratio).toBeLessThanOrEqual(12);
  }, 120_000);
});

import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { AutomationProfile } from "../../src/domains/automations/model";
import type { LibraryItem } from "../../src/domains/library/model";
import type { EngineRun } from "../../src/pages/main/automationReviewScreens";
import type { AutomationBatch } from "../../src/domains/automations/batches";
import type { Scenario } from "../../src/testing/standInCore";
import { reviewProfile } from "../../src/testing/reviewProfiles";
import { openPage, pageReady, usePages } from "./harness";

usePages();

const forked = reviewProfile("Duas versões", "download", [["txt", "text", { content: "{canal}" }], ["a", "grade"], ["b", "volume", {}, [200, 100]]], [
  ["t", "txt"],
  ["txt", "a"],
  ["txt", "b"],
]);
const item = (id: string): LibraryItem => ({ id, title: `Vídeo ${id}`, type: "download", status: "complete", date: "2026-01-01T00:00:00Z", fileName: `${id}.mp4`, width: 96, height: 54, chatChannels: ["twitch:gaules"] });
const run = (id: string, createdAt: number): EngineRun => ({ id, profileId: "p", itemId: id, itemTitle: id, status: "waitingReview", createdAt, overrides: {} });

type Reviews = { written: EngineRun[]; cancelled: string[]; add(run: EngineRun): void };
const reviews = (page: Page) => page.evaluate(() => (window as unknown as { __reviews: Reviews }).__reviews);

async function openHome(runs: EngineRun[], scenario: Scenario = { state: { automations: [forked], automationsSeeded: true, cookiesSet: true, library: [item("r1"), item("r2")] } }) {
  const opened = await openPage({ path: `/__fixtures/reviews.html?${new URLSearchParams({ runs: JSON.stringify(runs) })}`, scenario });
  await pageReady(opened);
  return opened;
}

describe("run review dialog", () => {
  it("shows the older waiting run with the queue, asks a card on two paths once, confirms untouched, then shows the next; dismissing cancels", async () => {
    const opened = await openHome([run("r2", 20), run("r1", 10)]);
    const { page } = opened;
    const dialog = page.getByTestId("run-review-dialog");
    await dialog.waitFor();
    const bar = dialog.getByTestId("run-review-bar");
    expect(await bar.textContent()).toBe("Texto/ Vídeo r1Vale para as 2 versõesmais 1 na fila");
    expect(await dialog.locator(".modal-description").textContent()).toBe("A automação \"Duas versões\" precisa de você neste vídeo.");
    // The card's words with their placeholders filled from the video, shown in its box; untouched, nothing of them is written.
    expect(await dialog.getByTestId("review-words").inputValue()).toBe("gaules");
    expect(await dialog.getByTestId("layer-look").textContent()).toBe("gaules");
    await opened.shot("run-review-dialog");
    await dialog.getByRole("button", { name: "Confirmar e continuar" }).click();
    await expect.poll(async () => (await bar.textContent()) ?? "").toContain("/ Vídeo r2");
    expect((await reviews(page)).written).toEqual([{ ...run("r1", 10), status: "pending", overrides: { __reviewed: true } }]);
    await dialog.getByRole("button", { name: "Seguir sem automação" }).click();
    await dialog.waitFor({ state: "detached" });
    expect((await reviews(page)).cancelled).toEqual(["r2"]);
    expect(opened.errors).toEqual([]);
  });

  it("a caption step styles this video's caption with the editor's controls over the card's design; confirming writes it", async () => {
    const captioned: AutomationProfile = {
      ...forked,
      cards: [forked.cards[0]!, { id: "cap", kind: "caption", x: 100, y: 0, config: { data: { design: { captionColor: "#ff0000" } } } }],
      links: [{ id: "l1", from: "t", to: "cap" }],
    };
    const opened = await openHome([run("r1", 10)], { state: { automations: [captioned], automationsSeeded: true, cookiesSet: true, library: [item("r1")] } });
    const { page } = opened;
    const dialog = page.getByTestId("run-review-dialog");
    await dialog.waitFor();
    const look = dialog.getByTestId("caption-design-frame").getByTestId("caption-look");
    expect(await look.evaluate((node) => getComputedStyle(node).color)).toBe("rgb(255, 0, 0)");
    await dialog.getByTestId("caption-highlight-box").locator("legend input").check();
    await dialog.getByTestId("caption-word-animation").selectOption("bounce");
    await opened.shot("run-review-caption");
    await dialog.getByRole("button", { name: "Confirmar e continuar" }).click();
    await dialog.waitFor({ state: "detached" });
    expect((await reviews(page)).written[0]!.overrides).toEqual({
      "__caption:cap": { captionColor: "#ff0000", highlightBox: { enabled: true, color: "#ff2d55", radius: 30, opacity: 1, pad: 40 }, animWord: "bounce" },
      __reviewed: true,
    });
    expect(opened.errors).toEqual([]);
  });

  it("waits while the new-content dialog is open and shows once it closes; typed words go into the overrides", async () => {
    const opened = await openHome([]);
    const { page } = opened;
    await page.getByRole("button", { name: "Novo conteúdo" }).click();
    const content = page.getByTestId("content-modal");
    await content.waitFor();
    await page.evaluate((waiting) => (window as unknown as { __reviews: Reviews }).__reviews.add(waiting), run("r1", 10));
    // Two frames: the run list change has been drawn.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    expect(await page.getByTestId("run-review-dialog").count()).toBe(0);
    await page.keyboard.press("Escape");
    await content.waitFor({ state: "detached" });
    const dialog = page.getByTestId("run-review-dialog");
    await dialog.waitFor();
    await dialog.getByTestId("review-words").fill("Lance do jogo");
    await dialog.getByRole("button", { name: "Confirmar e continuar" }).click();
    await dialog.waitFor({ state: "detached" });
    expect((await reviews(page)).written[0]!.overrides).toEqual({ txt: "Lance do jogo", __reviewed: true });
  });

  it("the batch strip follows a joined batch: waiting, merged through the core, then done with the joined run", async () => {
    const linear: AutomationProfile = { ...forked, id: "lin", cards: forked.cards.slice(0, 3), links: forked.links.slice(0, 2) };
    const cut = (id: string): LibraryItem => ({ ...item(id), type: "edit" });
    const batch: AutomationBatch = {
      id: "b", profileId: "lin", profileName: "Linear", targetId: "rec", targetTitle: "Live", title: "Live", memberIds: ["c1", "c2"], folderId: null,
      seam: { kind: "fade", duration: 0.5 }, overrides: { "__off:txt": true }, status: "waiting", createdAt: 1, endedAt: null, reason: null, mergedId: null, mergedIds: {},
    };
    const done = (id: string): EngineRun => ({ ...run(id, 5), profileId: "lin", status: "success", batchId: "b" });
    const opened = await openHome([done("c1"), { ...done("c2"), status: "running" }], {
      state: { automations: [linear], automationsSeeded: true, library: [cut("c1"), cut("c2")], automationBatches: [batch] },
      answers: { start_merge: "merged-1" },
    });
    const { page } = opened;
    const strip = page.getByTestId("automation-batch-strip");
    await strip.getByText("1 de 2 cortes prontos. A emenda começa quando o último terminar.").waitFor();
    expect(await strip.getByTestId("automation-batch").first().locator("strong").textContent()).toBe("Unindo 2 cortes em \"Live\"");
    await opened.shot("automation-batch-strip");

    await page.evaluate((finished) => (window as unknown as { __reviews: Reviews }).__reviews.add(finished), done("c2"));
    await strip.getByText("Juntando os cortes. O vídeo aparece na grade quando terminar.").waitFor();
    const merges = (await opened.log()).filter((entry) => entry.kind === "invoke" && entry.name === "start_merge").map((entry) => entry.args);
    expect(merges).toEqual([
      {
        title: "Live",
        segments: [
          { sourceRel: "c1.mp4", start: null, end: null, transitionToNext: { kind: "fade", duration: 0.5 } },
          { sourceRel: "c2.mp4", start: null, end: null, transitionToNext: null },
        ],
        mergeTarget: [96, 54],
      },
    ]);

    await opened.fire("library://changed", [cut("c1"), cut("c2"), { ...cut("merged-1"), title: "Live" }]);
    await strip.waitFor({ state: "detached" });
    expect((await opened.state()).automationBatches[0]).toMatchObject({ status: "done", mergedIds: { "": "merged-1" }, reason: null });
    const joined = (await reviews(page)).written.find((entry) => entry.itemId === "merged-1");
    expect(joined).toMatchObject({ batchId: "b", half: "joined", overrides: { "__off:txt": true, __reviewed: true, __originItems: ["c1", "c2"], __currentItem: "merged-1" } });
    expect(opened.errors).toEqual([]);
  });
});

import { useState } from "react";
import { I18nextProvider } from "react-i18next";
import { expect, it } from "vitest";
import type { AutomationBatch } from "../../domains/automations/batches";
import type { LibraryItem } from "../../domains/library/model";
import { standInCoreHooks } from "../../testing/hooks";
import type { Rendered } from "../../testing/render";
import { framedProfile, reviewProfile } from "../../testing/reviewProfiles";
import { installStandInCore } from "../../testing/standInCore";
import type { ReviewRun } from "./RunReviewDialog";

let page: Rendered | undefined;
standInCoreHooks(() => {
  page?.unmount();
  page = undefined;
});

const forked = reviewProfile("Duas versões", "download", [["cap", "caption"], ["a", "grade"], ["b", "volume", {}, [200, 100]]], [
  ["t", "cap"],
  ["cap", "a"],
  ["cap", "b"],
]);
const item = (id: string): LibraryItem => ({ id, title: `Vídeo ${id}`, type: "download", status: "complete", date: "2026-01-01T00:00:00Z", fileName: `${id}.mp4` });
const run = (id: string, createdAt: number, extra: Partial<ReviewRun> = {}): ReviewRun => ({ id, profileId: "p", itemId: id, itemTitle: `Guardado ${id}`, status: "waitingReview", createdAt, overrides: { __currentItem: "x" }, ...extra });

async function mount(initial: ReviewRun[], held = false, state: Record<string, unknown> = {}) {
  installStandInCore({ state: { automations: [forked], automationsSeeded: true, library: [item("r1"), item("r2")], ...state } });
  const { render, settle } = await import("../../testing/render");
  const { i18n } = await import("../../i18n");
  const { RunReviewDialog } = await import("./RunReviewDialog");
  const written: ReviewRun[] = [];
  const cancelled: string[] = [];
  const published: string[] = [];
  function Host() {
    const [runs, setRuns] = useState(initial);
    return (
      <RunReviewDialog
        runs={runs}
        held={held}
        persistRun={(next) => {
          written.push(next);
          setRuns((list) => list.map((entry) => (entry.id === next.id ? next : entry)));
        }}
        cancelRun={(id) => {
          cancelled.push(id);
          setRuns((list) => list.map((entry) => (entry.id === id ? { ...entry, status: "cancelled" } : entry)));
          return Promise.resolve();
        }}
        onOpenPublish={(id) => published.push(id)}
      />
    );
  }
  page = await render(
    <I18nextProvider i18n={i18n}>
      <Host />
    </I18nextProvider>,
  );
  await settle();
  return { settle, written, cancelled, published };
}

const dialog = () => document.querySelector<HTMLElement>("[data-testid=run-review-dialog]");
const bar = () => dialog()?.querySelector("[data-testid=run-review-bar]")?.textContent ?? "";
const button = (text: string) => [...(dialog()?.querySelectorAll("button") ?? [])].find((node) => node.textContent?.trim() === text);

it("shows the older of two waiting runs with the queue and the shared card once; untouched, confirming writes only the review mark", async () => {
  const { settle, written } = await mount([run("r2", 20), run("r1", 10)]);
  expect(bar()).toContain("Legenda");
  expect(bar()).toContain("/ Vídeo r1");
  expect(bar()).toContain("Vale para as 2 versões");
  expect(bar()).toContain("mais 1 na fila");
  expect(bar()).not.toMatch(/\d de \d/);
  await settle(() => button("Confirmar e continuar")!.click());
  expect(written).toEqual([{ ...run("r1", 10), status: "pending", overrides: { __currentItem: "x", __reviewed: true } }]);
  expect(bar()).toContain("/ Vídeo r2");
  expect(bar()).not.toContain("na fila");
});

it("the caption step styles this video's caption over the card's design; confirming puts it in the overrides the run's caption job reads", async () => {
  const styled = { ...forked, cards: forked.cards.map((card) => (card.id === "cap" ? { ...card, config: { data: { design: { captionColor: "#ff0000" } } } } : card)) };
  const { settle, written } = await mount([run("r1", 10)], false, { automations: [styled] });
  const look = () => dialog()!.querySelector<HTMLElement>("[data-testid=caption-design-frame] [data-testid=caption-look]")!;
  expect(look().style.color).toBe("rgb(255, 0, 0)");
  await settle(() => dialog()!.querySelector<HTMLInputElement>("[data-testid=caption-caption-box] legend input")!.click());
  await settle(() => {
    const entrance = dialog()!.querySelector<HTMLSelectElement>("[data-testid=caption-entrance]")!;
    entrance.value = "pop";
    entrance.dispatchEvent(new Event("change", { bubbles: true }));
  });
  expect(look().style.background).toBe("rgba(0, 0, 0, 0.6)");
  expect(look().className).toContain("caption-enter-pop");
  await settle(() => button("Confirmar e continuar")!.click());
  const overrides = written[0]!.overrides as Record<string, unknown>;
  expect(overrides["__caption:cap"]).toEqual({ captionColor: "#ff0000", captionBox: { enabled: true, color: "#000000", radius: 20, opacity: 0.6, pad: 56 }, animEntrance: "pop" });
  expect(overrides.__reviewed).toBe(true);
  // The card itself keeps its own design.
  expect(styled.cards[1]!.config).toEqual({ data: { design: { captionColor: "#ff0000" } } });

  const { buildRenderPlan } = await import("../../domains/automations/renderPlan");
  const { coreEngineContext } = await import("./AutomationEngine");
  const ctx = coreEngineContext(() => [item("r1")]);
  const plan = await buildRenderPlan([styled.cards[1]!], { ...item("r1"), durationSeconds: 10 }, 10, ctx.stores, ctx.render, overrides);
  expect((plan.captionRecipe as { recipe: { style: unknown } }).recipe.style).toMatchObject({ baseColor: "#ff0000", captionBoxColor: "#000000", captionBoxOpacity: 0.6, animEntrance: "pop" });
});

it("\"Seguir sem automação\" cancels the run", async () => {
  const { settle, cancelled } = await mount([run("r1", 10)]);
  await settle(() => button("Seguir sem automação")!.click());
  expect(cancelled).toEqual(["r1"]);
  expect(dialog()).toBeNull();
});

it("holds back while another home dialog is open", async () => {
  await mount([run("r1", 10)], true);
  expect(dialog()).toBeNull();
});

it("a waiting run whose profile was deleted ends with the engine's text; a gone item shows the stored title", async () => {
  const { written } = await mount([run("r9", 5, { profileId: "gone" }), run("zz", 10)]);
  expect(written).toEqual([expect.objectContaining({ id: "r9", status: "error", reason: "A automação foi apagada." })]);
  expect(bar()).toContain("/ Guardado zz");
});

it("the publish hand-over opens the publish screen for the item and gives the run back", async () => {
  const { settle, written, published } = await mount([run("r1", 10, { overrides: { __publishReview: "r1" } })]);
  expect(dialog()!.querySelector("[data-testid=run-review-handover]")?.textContent).toContain("Publicação pronta");
  await settle(() => button("Abrir publicação")!.click());
  expect(published).toEqual(["r1"]);
  expect(written[0]).toMatchObject({ status: "pending", overrides: { __publishReview: false, __reviewed: true } });
});

it("the batch strip shows waiting, merging and failed batches and dismisses the finished ones", async () => {
  const standIn = installStandInCore({ state: {} });
  const { render, settle } = await import("../../testing/render");
  const { i18n } = await import("../../i18n");
  const { AutomationBatchStripView } = await import("./AutomationBatchStrip");
  const batch = (id: string, status: AutomationBatch["status"], reason: string | null = null): AutomationBatch => ({
    id, profileId: "p", profileName: "P", targetId: "rec", targetTitle: "Live", title: "Live", memberIds: ["c1", "c2", "c3"], overrides: {}, status, createdAt: 1, reason,
  });
  let dismissed = 0;
  page = await render(
    <I18nextProvider i18n={i18n}>
      <AutomationBatchStripView
        batches={[batch("w", "waiting"), batch("m", "merging"), batch("e", "error", "Um dos cortes não está mais na biblioteca."), batch("d", "done")]}
        runs={[{ itemId: "c1", status: "success", batchId: "w" }, { itemId: "c2", status: "running", batchId: "w" }]}
        onDismiss={() => (dismissed += 1)}
      />
    </I18nextProvider>,
  );
  const lines = [...document.querySelectorAll("[data-testid=automation-batch]")].map((node) => node.textContent);
  expect(lines).toEqual([
    "Unindo 3 cortes em \"Live\"1 de 3 cortes prontos. A emenda começa quando o último terminar.",
    "Unindo 3 cortes em \"Live\"Juntando os cortes. O vídeo aparece na grade quando terminar.",
    "Unindo 3 cortes em \"Live\"Um dos cortes não está mais na biblioteca.",
  ]);
  await settle(() => [...document.querySelectorAll("button")].find((node) => node.textContent === "Dispensar")!.click());
  expect(dismissed).toBe(1);
  void standIn;
});

it("a scene step frames on the run's video under the path's saved overlay; a changed framing and a pick of none are written on confirm", async () => {
  const framed = framedProfile("download", "ov1");
  const { settle, written } = await mount([run("r1", 10)], false, {
    automations: [framed],
    library: [{ ...item("r1"), width: 1920, height: 1080, durationSeconds: 30 }],
    savedOverlays: [{ id: "ov1", name: "Moldura", file: "ov1.png", kind: "image" }],
  });
  await settle();
  expect(bar()).toContain("Cena");
  expect(dialog()!.querySelector("[data-testid=framing-video]")?.getAttribute("src")).toContain("r1.mp4");
  expect(dialog()!.querySelector<HTMLInputElement>("input[aria-label=Momento]")?.value).toBe("9.9");
  expect(dialog()!.querySelector("[data-testid=framing-overlay]")?.getAttribute("src")).toContain("ov1.png");
  await settle(() => button("Adicionar ao lado")!.click());
  const { flushDelayedStores } = await import("./useDelayedStore");
  await settle(() => flushDelayedStores());
  await settle(() => button("Próxima")!.click());
  expect(bar()).toContain("Sobreposição");
  expect(dialog()!.querySelectorAll("[data-testid=framing-region]")).toHaveLength(2);
  await settle(() => [...dialog()!.querySelectorAll<HTMLElement>(".review-picks [role=radio]")].find((node) => node.textContent === "Nenhuma")!.click());
  expect(dialog()!.querySelector("[data-testid=framing-overlay]")).toBeNull();
  await settle(() => button("Confirmar e continuar")!.click());
  const overrides = written[0]!.overrides;
  expect(overrides).toMatchObject({ "__overlay:o": "", __reviewed: true });
  expect((overrides["__sceneRows:s"] as { regions: unknown[] }[])[0]!.regions).toHaveLength(2);
});

import { act } from "react";
import { expect, it, vi } from "vitest";
import type { AutomationProfile } from "../../domains/automations/model";
import type { LibraryItem } from "../../domains/library/model";
import { standInCoreHooks } from "../../testing/hooks";
import type { Rendered } from "../../testing/render";
import { installStandInCore, type StandIn } from "../../testing/standInCore";

let page: Rendered | undefined;
standInCoreHooks(() => {
  page?.unmount();
  page = undefined;
  vi.restoreAllMocks();
});

const profile = (config: Record<string, unknown>): AutomationProfile => ({
  id: "p",
  name: "Legendar",
  context: "download",
  cards: [
    { id: "t", kind: "trigger", x: 0, y: 0, config: {} },
    { id: "cap", kind: "caption", x: 260, y: 0, config },
  ],
  links: [{ id: "l", from: "t", to: "cap" }],
});
const NEON = { id: "n1", name: "Neon", createdAt: "", style: { captionColor: "#00ff00", borderWidth: 4 } };
const item: LibraryItem = { id: "v", title: "Live", type: "download", status: "complete", date: "2026-01-01T00:00:00Z", fileName: "v.mp4", durationSeconds: 20, width: 1920, height: 1080 };
const reference = { itemId: "v", title: "Live", frameUrl: "/thumb.jpg", width: 1920, height: 1080, durationSeconds: 20 };

/** The card editor of the stored caption card, storing into the profile as the profile dialog does. */
async function openCard(config: Record<string, unknown>): Promise<StandIn> {
  vi.spyOn(console, "error").mockImplementation(() => {});
  const standIn = installStandInCore({ state: { automations: [profile(config)], automationsSeeded: true, captionPresets: [NEON] } });
  const { render } = await import("../../testing/render");
  const { I18nextProvider } = await import("react-i18next");
  const { i18n } = await import("../../i18n");
  const store = await import("../../domains/automations/store");
  const { CardEditorDialog } = await import("./CardEditorDialog");
  const { noSources } = await import("../../testing/automationSources");
  await store.ensureAutomationsLoaded();
  const card = store.currentAutomations()[0]!.cards[1]!;
  const sources = { ...noSources, captionPresets: [{ id: NEON.id, label: NEON.name, value: NEON }] };
  page = await render(
    <I18nextProvider i18n={i18n}>
      <CardEditorDialog
        open
        card={card}
        reference={reference}
        sources={sources}
        onConfig={(next) => store.automationActions.mutate("p", (p) => ({ ...p, cards: p.cards.map((c) => (c.id === "cap" ? { ...c, config: next } : c)) }))}
        onClose={() => {}}
      />
    </I18nextProvider>,
  );
  return standIn;
}

const q = <T extends HTMLElement = HTMLElement>(selector: string) => document.querySelector<T>(selector);
const choose = (id: string, value: string) =>
  act(() => {
    const select = q<HTMLSelectElement>(`[data-testid=${id}]`)!;
    select.value = value;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
const toggle = (group: string) => act(() => q<HTMLInputElement>(`[data-testid=${group}] legend input`)!.click());
const pointer = (target: Element, type: string, x: number, y: number) =>
  act(() => target.dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x, clientY: y, buttons: type === "pointerup" ? 0 : 1 })));
const look = () => q("[data-testid=caption-design-frame] [data-testid=caption-look]")!;

async function runStyle(standIn: StandIn, overrides: Record<string, unknown> = {}) {
  const { buildRenderPlan } = await import("../../domains/automations/renderPlan");
  const { coreEngineContext } = await import("./AutomationEngine");
  const ctx = coreEngineContext(() => [item]);
  const plan = await buildRenderPlan(standIn.state.automations[0]!.cards.filter((c) => c.kind === "caption"), item, 20, ctx.stores, ctx.render, overrides);
  return plan.captionRecipe as { recipe: { style: Record<string, unknown>; keyframes: { x: number; y: number }[]; wordsPerChunk: number } };
}

it("a style set on the caption card plays in its preview, is stored on the card and is what the run's caption job draws", async () => {
  const standIn = await openCard({ confirmBefore: true });
  expect(q("[data-testid=caption-setup]")).not.toBeNull();
  expect(look().textContent!.split(" ")).toHaveLength(3);
  await choose("caption-words", "1");
  await toggle("caption-glow");
  expect(look().textContent!.split(" ")).toHaveLength(1);
  expect(look().querySelector<HTMLElement>(":scope > span > span")!.style.textShadow).toContain("rgba(34, 211, 238");

  // Dragging the caption up and to the right places it there.
  const layer = q(".card-preview-caption-layer")!;
  vi.spyOn(layer, "getBoundingClientRect").mockReturnValue({ left: 0, top: 0, width: 400, height: 200, right: 400, bottom: 200, x: 0, y: 0, toJSON: () => ({}) });
  const caption = q("[data-testid=caption-design-frame] [data-testid=card-preview-caption]")!;
  expect([caption.style.left, caption.style.top]).toEqual(["50%", "85%"]);
  await pointer(caption, "pointerdown", 200, 170);
  await pointer(caption, "pointermove", 240, 100);
  await pointer(caption, "pointerup", 240, 100);

  await act(() => [...document.querySelectorAll("button")].find((b) => b.textContent === "Concluir")!.click());
  await vi.waitFor(() => expect(standIn.invoked()).toContain("save_automation"));
  const design = (standIn.state.automations[0]!.cards[1]!.config.data as { design: Record<string, unknown> }).design;
  expect(design).toMatchObject({ wordsPerChunk: 1, glow: { enabled: true, color: "#22d3ee", radius: 40, target: "both" } });
  expect((design.position as { x: number; y: number }).x).toBeCloseTo(0.6);
  expect((design.position as { x: number; y: number }).y).toBeCloseTo(0.5);
  // Untouched fields stay out, so the font size keeps following the output.
  expect(design).not.toHaveProperty("fontSize");
  expect(standIn.state.automations[0]!.cards[1]!.config.confirmBefore).toBe(true);

  const recipe = await runStyle(standIn);
  expect(recipe.recipe.style).toMatchObject({ glowColor: "#22d3ee", glowRadius: 40, glowTarget: "both", fontSize: 96 });
  expect(recipe.recipe.wordsPerChunk).toBe(1);
  expect(recipe.recipe.keyframes[0]!.x).toBeCloseTo(0.6);
  expect(recipe.recipe.keyframes[0]!.y).toBeCloseTo(0.5);
});

it("a card naming a saved style starts from it, and a change stores that style with the change as the card's own", async () => {
  const standIn = await openCard({ style: "Neon" });
  expect(look().style.color).toBe("rgb(0, 255, 0)");
  await toggle("caption-shadow");
  await act(() => [...document.querySelectorAll("button")].find((b) => b.textContent === "Concluir")!.click());
  await vi.waitFor(() => expect(standIn.invoked()).toContain("save_automation"));
  const design = (standIn.state.automations[0]!.cards[1]!.config.data as { design: Record<string, unknown> }).design;
  // A design without a shadow offers the editor's, so switching it on shows one.
  expect(design).toEqual({ captionColor: "#00ff00", borderWidth: 4, shadow: { enabled: true, color: "#000000", blur: 24, offsetX: 0, offsetY: 16, opacity: 0.5 } });
  // The saved style itself is left as it was.
  expect(standIn.state.captionPresets).toEqual([NEON]);
  const recipe = await runStyle(standIn);
  expect(recipe.recipe.style).toMatchObject({ baseColor: "#00ff00", borderWidth: 4, shadowBlur: 24, shadowOffsetY: 16, shadowOpacity: 0.5 });
});

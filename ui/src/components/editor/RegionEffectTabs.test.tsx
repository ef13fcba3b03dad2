import { useState } from "react";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeAll, expect, it } from "vitest";
import type { EditorRegionDraft } from "../../domains/editor/scenes";
import { i18n } from "../../i18n";
import { render, settle, type Rendered } from "../../testing/render";
import { GradePanel, TransitionPanel, ZoomPanel } from "./RegionEffectTabs";

beforeAll(() => void i18n.changeLanguage("pt"));

let page: Rendered | undefined;
afterEach(() => {
  page?.unmount();
  page = undefined;
});

const base: EditorRegionDraft = { uid: "rg-1", x: 0.25, y: 0, width: 0.5, height: 1 };
let latest: EditorRegionDraft = base;

function ZoomHost({ needle }: { needle: number }) {
  const [region, setRegion] = useState<EditorRegionDraft>(base);
  latest = region;
  return (
    <I18nextProvider i18n={i18n}>
      <input data-testid="typing" />
      <GradePanel grade={region.grade} onChange={(grade) => setRegion((r) => ({ ...r, grade }))} />
      <TransitionPanel transition={region.transition} length={1} hint="transitionHintAttached" onChange={(transition) => setRegion((r) => ({ ...r, transition }))} />
      <ZoomPanel region={region} length={4} needle={needle} addKey="z" onNeedle={() => undefined} onChange={(zoom) => setRegion((r) => ({ ...r, zoom }))} />
    </I18nextProvider>
  );
}

const press = (key: string, target: EventTarget = window) =>
  settle(() => target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true })));

const button = (text: string) => [...document.querySelectorAll("button")].find((b) => b.textContent === text)!;

function setRange(input: HTMLElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  setter.call(input, value);
  input.dispatchEvent(new Event("input", { bubbles: true }));
}

it("z adds a zoom key at the needle, Delete removes it, never while typing", async () => {
  page = await render(<ZoomHost needle={1} />);
  await press("z", page.byTestId("typing")!);
  expect(latest.zoom).toBeUndefined();
  await press("Z");
  expect(latest.zoom?.keys).toEqual([{ t: 1, scale: 1, x: 0.5, y: 0.5, ease: "inOut", blur: 0 }]);
  await settle(() => setRange(page!.byTestId("zoom-level")!, "250"));
  expect(latest.zoom?.keys[0]!.scale).toBe(2.5);
  await press("Delete", page.byTestId("typing")!);
  expect(latest.zoom?.keys).toHaveLength(1);
  await press("Delete");
  expect(latest.zoom).toBeUndefined();
});

it("a ready move replaces the track and the clear button removes it", async () => {
  page = await render(<ZoomHost needle={0} />);
  await settle(() => button("Ir e voltar").click());
  expect(latest.zoom?.keys.map((k) => k.scale)).toEqual([1, 1.35, 1]);
  await settle(() => button("Limpar zoom").click());
  expect(latest.zoom).toBeUndefined();
});

it("a look sets the grade and moving it back to neutral removes it", async () => {
  page = await render(<ZoomHost needle={0} />);
  await settle(() => button("Quente").click());
  expect(latest.grade).toMatchObject({ sepia: 0.3, saturation: 1.15 });
  await settle(() => button("Nenhum").click());
  expect(latest.grade).toBeUndefined();
  await settle(() => setRange(page!.byTestId("grade-brightness")!, "120"));
  expect(latest.grade?.brightness).toBe(1.2);
  await settle(() => setRange(page!.byTestId("grade-brightness")!, "100"));
  expect(latest.grade).toBeUndefined();
});

it("a transition on a 1 s region is capped at 0.9 s and none on both sides is removed", async () => {
  page = await render(<ZoomHost needle={0} />);
  await settle(() => button("Esmaecer").click());
  expect(latest.transition).toMatchObject({ inKind: "fade", outKind: "none" });
  const slider = page.byTestId("transition-duration") as HTMLInputElement;
  expect(slider.max).toBe("0.9");
  expect(document.body.textContent).toContain("Máximo de 0,9s nesta cena.");
  await settle(() => button("Nenhuma").click());
  expect(latest.transition).toBeUndefined();
});

it("saves the current look under a name, refuses a neutral one, and applies a saved one", async () => {
  const calls: [string, unknown][] = [];
  const grades: { id: string; name: string; createdAt: string; grade: object }[] = [
    { id: "g1", name: "Pôr do sol", createdAt: "", grade: { brightness: 1, contrast: 1, saturation: 1.4, hue: 0, sepia: 0.2, invert: 0 } },
  ];
  window.core = {
    invoke: async (name: string, args?: object) => {
      calls.push([name, args]);
      if (name === "list_region_presets") return { grades, transitions: [], moves: [] };
      if (name === "save_grade_preset") {
        const saved = { id: "g2", name: (args as { name: string }).name, createdAt: "", grade: (args as { grade: object }).grade };
        grades.push(saved);
        return saved;
      }
      throw new Error(`unexpected ${name}`);
    },
    listen: () => () => undefined,
    emit: () => undefined,
  } as unknown as typeof window.core;
  try {
    page = await render(<ZoomHost needle={0} />);
    const name = page.byTestId("grade-presets-name") as HTMLInputElement;
    await settle(() => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
      setter.call(name, "Meu look");
      name.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await settle(() => page!.byTestId("grade-presets-save")!.click());
    expect(document.body.textContent).toContain("Ajuste alguma coisa na coloração para poder salvar.");
    expect(calls.some(([n]) => n === "save_grade_preset")).toBe(false);
    await settle(() => button("Noir").click());
    await settle(() => page!.byTestId("grade-presets-save")!.click());
    expect(calls.find(([n]) => n === "save_grade_preset")?.[1]).toEqual({ name: "Meu look", grade: { brightness: 1, contrast: 1.25, saturation: 0, hue: 0, sepia: 0, invert: 0 } });
    expect(page.byTestId("grade-presets")!.textContent).toContain("Meu look");
    await settle(() => [...page!.byTestId("grade-presets")!.querySelectorAll("button")].find((b) => b.textContent === "Pôr do sol")!.click());
    expect(latest.grade).toMatchObject({ saturation: 1.4, sepia: 0.2 });
  } finally {
    delete window.core;
  }
});

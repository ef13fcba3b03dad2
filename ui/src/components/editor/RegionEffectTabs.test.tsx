import { useState } from "react";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeAll, expect, it, vi } from "vitest";
import type { EditorRegionDraft } from "../../domains/editor/scenes";
import { i18n } from "../../i18n";
import { pressEnter, typeInto } from "../../testing/input";
import { render, settle, type Rendered } from "../../testing/render";
import { installStandInCore, removeCore } from "../../testing/standInCore";
import { framePicture, GradePanel, TransitionPanel, ZoomPanel } from "./RegionEffectTabs";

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

it("renames saved looks, transitions and moves in place: trimmed, a refusal kept under the field, Escape leaves only the rename", async () => {
  const transition = { inKind: "fade", inDuration: 0.5, inEasing: "out", inZoom: 1.15, inDirection: "left", outKind: "none", outDuration: 0.5, outEasing: "out", outZoom: 1.15, outDirection: "left" };
  const core = installStandInCore({
    state: {
      regionPresets: {
        grades: [{ id: "g1", name: "Pôr do sol", createdAt: "", grade: { brightness: 1, contrast: 1, saturation: 1.4, hue: 0, sepia: 0, invert: 0 } }],
        transitions: [{ id: "t1", name: "Entrada", createdAt: "", transition }],
        moves: [{ id: "m1", name: "Vai e vem", createdAt: "", keys: [{ at: 0, scale: 1, dx: 0, dy: 0, ease: "linear", blur: 0 }, { at: 1, scale: 2, dx: 0, dy: 0, ease: "inOut", blur: 0 }] }],
      },
    },
  });
  const escapes: string[] = [];
  const onKey = (event: KeyboardEvent) => void (event.key === "Escape" && escapes.push(event.key));
  window.addEventListener("keydown", onKey);
  try {
    page = await render(<ZoomHost needle={0} />);
    const list = (id: string) => page!.byTestId(id)!;

    await settle(() => (list("grade-presets").querySelector("[data-testid='grade-presets-rename']") as HTMLElement).click());
    await typeInto(list("grade-presets").querySelector("[data-testid='grade-presets-rename-field']"), "  Noite  ");
    await pressEnter(list("grade-presets").querySelector("[data-testid='grade-presets-rename-field']"));
    expect(core.state.regionPresets.grades).toMatchObject([{ id: "g1", name: "Noite" }]);
    expect(list("grade-presets").querySelector("[data-testid='grade-presets-rename-field']")).toBeNull();
    expect(list("grade-presets").textContent).toContain("Noite");

    // The same name sends nothing; the core's refusal stays under the field with the typed text.
    await settle(() => (list("transition-presets").querySelector("[data-testid='transition-presets-rename']") as HTMLElement).click());
    await pressEnter(list("transition-presets").querySelector("[data-testid='transition-presets-rename-field']"));
    expect(core.invoked().filter((n) => n === "rename_transition_preset")).toHaveLength(0);
    await settle(() => (list("transition-presets").querySelector("[data-testid='transition-presets-rename']") as HTMLElement).click());
    core.state.regionPresets.transitions.length = 0;
    await typeInto(list("transition-presets").querySelector("[data-testid='transition-presets-rename-field']"), "Sumir");
    await settle(() => (list("transition-presets").querySelector("[data-testid='transition-presets-rename-save']") as HTMLElement).click());
    expect(list("transition-presets").querySelector("[role='alert']")?.textContent).toBe("Preset não encontrado");
    expect((list("transition-presets").querySelector("[data-testid='transition-presets-rename-field']") as HTMLInputElement).value).toBe("Sumir");

    await settle(() => (list("move-presets").querySelector("[data-testid='move-presets-rename']") as HTMLElement).click());
    const field = list("move-presets").querySelector("[data-testid='move-presets-rename-field']");
    await typeInto(field, "Outro");
    await settle(() => field!.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true })));
    expect(list("move-presets").querySelector("[data-testid='move-presets-rename-field']")).toBeNull();
    expect(escapes).toHaveLength(0);
    expect(core.state.regionPresets.moves).toMatchObject([{ name: "Vai e vem" }]);
    expect(core.invoked()).not.toContain("rename_zoom_move");
  } finally {
    window.removeEventListener("keydown", onKey);
    removeCore();
  }
});

it("on the curve graph a right click adds or removes a key, and a dragged key moves in time and scale", async () => {
  page = await render(<ZoomHost needle={0} />);
  const curve = page.byTestId("zoom-curve")!;
  curve.getBoundingClientRect = () => ({ left: 0, top: 0, width: 240, height: 72, right: 240, bottom: 72, x: 0, y: 0, toJSON: () => ({}) });
  const at = (type: string, target: Element, clientX: number, clientY = 66) =>
    settle(() => target.dispatchEvent(new MouseEvent(type, { clientX, clientY, button: type === "contextmenu" ? 2 : 0, bubbles: true, cancelable: true })));

  // 240 px over a 4 s scene: 60 px a second.
  await at("contextmenu", curve, 120);
  expect(latest.zoom?.keys.map((k) => [k.t, k.scale])).toEqual([[2, 1]]);
  await at("contextmenu", curve, 121);
  expect(latest.zoom).toBeUndefined();

  await at("contextmenu", curve, 0);
  await at("contextmenu", curve, 240);
  const last = curve.querySelectorAll("[data-testid='zoom-curve-key']")[1]!;
  await at("pointerdown", last, 240);
  await at("pointermove", curve, 180, 37);
  await at("pointerup", curve, 180, 37);
  expect(latest.zoom?.keys.map((k) => [k.t, Number(k.scale.toFixed(3))])).toEqual([
    [0, 1],
    [3, 2],
  ]);
  // Without a held key, moving over the graph changes nothing.
  await at("pointermove", curve, 60, 10);
  expect(latest.zoom?.keys.map((k) => k.t)).toEqual([0, 3]);
});

it("in the frame view dragging the camera box moves the centre and a corner sets the level, written at the needle on release", async () => {
  page = await render(<ZoomHost needle={1} />);
  const frame = page.byTestId("zoom-frame")!;
  frame.getBoundingClientRect = () => ({ left: 0, top: 0, width: 240, height: 135, right: 240, bottom: 135, x: 0, y: 0, toJSON: () => ({}) });
  const at = (type: string, target: Element, clientX: number, clientY: number) =>
    settle(() => target.dispatchEvent(new MouseEvent(type, { clientX, clientY, button: 0, bubbles: true, cancelable: true })));
  // The rest rectangle is the region's half of the source; the camera box covers it at 1×.
  expect(page.byTestId("zoom-camera")!.style.left).toBe("25%");
  expect(page.byTestId("zoom-camera")!.style.width).toBe("50%");

  // A drag shows live and writes nothing until the release: 24 px of 240 is 0.1 of the source.
  await at("pointerdown", page.byTestId("zoom-camera")!, 120, 60);
  await at("pointermove", frame, 132, 60);
  expect(latest.zoom).toBeUndefined();
  await at("pointermove", frame, 144, 60);
  await at("pointerup", frame, 144, 60);
  expect(latest.zoom?.keys).toMatchObject([{ t: 1, scale: 1, y: 0.5 }]);
  expect(latest.zoom!.keys[0]!.x).toBeCloseTo(0.6);

  // A corner 30 px right of the box's centre in a 240 px view: 0.25 / (30 / 240) = 2×, at the same key.
  const corner = page.byTestId("zoom-frame")!.querySelectorAll("[data-testid='zoom-camera-corner']")[3]!;
  await at("pointerdown", corner, 204, 100);
  await at("pointermove", frame, 174, 100);
  await at("pointerup", frame, 174, 100);
  expect(latest.zoom?.keys).toHaveLength(1);
  expect(latest.zoom!.keys[0]).toMatchObject({ t: 1, scale: 2 });
  expect(latest.zoom!.keys[0]!.x).toBeCloseTo(0.6);
  expect(page.byTestId("zoom-camera")!.style.width).toBe("25%");
});

it("each transition kind but none shows a small sample that moves once a frame", async () => {
  const frames: FrameRequestCallback[] = [];
  vi.spyOn(performance, "now").mockReturnValue(1000);
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
  try {
    page = await render(<ZoomHost needle={0} />);
    const panel = page.byTestId("transition-panel")!;
    const kinds = [...panel.querySelectorAll("button[aria-pressed]")];
    expect(kinds.map((b) => b.querySelector("[data-testid='transition-sample']") !== null)).toEqual([false, true, true, true, true, true]);
    // 0.4 s into the 1.6 s loop the entering fade is half way.
    await settle(() => frames.shift()!(1400));
    const fade = kinds.find((b) => b.textContent === "Esmaecer")!.querySelector("[data-testid='transition-sample']") as HTMLElement;
    expect(fade.style.opacity).toBe("0.5");
    expect(frames).toHaveLength(1);
  } finally {
    vi.restoreAllMocks();
  }
});

it("the looks are shown on the region's picture and the frame view on the whole source, cut from the player's frame", async () => {
  const drawn: number[][] = [];
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function () {
    return { drawImage: (...args: unknown[]) => void drawn.push(args.slice(1).map(Number)) } as unknown as CanvasRenderingContext2D;
  } as unknown as typeof HTMLCanvasElement.prototype.getContext);
  vi.spyOn(HTMLCanvasElement.prototype, "toDataURL").mockImplementation(function (this: HTMLCanvasElement) {
    return `data:image/jpeg;base64,${this.width}x${this.height}`;
  });
  try {
    const frame = document.createElement("canvas");
    frame.width = 1920;
    frame.height = 1080;
    // The region's half of a 1920 × 1080 frame, 120 px wide.
    expect(framePicture(frame, base, 120)).toBe("data:image/jpeg;base64,120x135");
    expect(drawn[0]).toEqual([480, 0, 960, 1080, 0, 0, 120, 135]);
    expect(framePicture(null, base, 120)).toBeNull();
    expect(framePicture(document.createElement("canvas"), { ...base, width: 0 }, 120)).toBeNull();

    page = await render(
      <I18nextProvider i18n={i18n}>
        <GradePanel grade={undefined} picture="data:image/jpeg;base64,QQ==" onChange={() => undefined} />
        <ZoomPanel region={base} sourceAspect={16 / 9} sourcePicture="data:image/jpeg;base64,Qg==" length={4} needle={0} addKey="z" onNeedle={() => undefined} onChange={() => undefined} />
      </I18nextProvider>,
    );
    const swatches = [...document.querySelectorAll<HTMLElement>("[data-testid='look-swatch']")];
    expect(swatches).toHaveLength(12);
    expect(swatches.every((s) => s.style.background.includes("data:image/jpeg;base64,QQ=="))).toBe(true);
    expect(swatches.find((s) => s.parentElement!.textContent === "Noir")!.style.filter).toBe("contrast(1.2500) saturate(0.0000)");
    expect(page.byTestId("zoom-frame")!.style.background).toContain("data:image/jpeg;base64,Qg==");
  } finally {
    vi.restoreAllMocks();
  }
});

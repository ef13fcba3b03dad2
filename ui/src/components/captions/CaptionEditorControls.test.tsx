import { useState } from "react";
import { expect, it, vi } from "vitest";
import type { CaptionEditor } from "../../domains/captions/useCaptionEditor";
import { freshCoreHooks } from "../../testing/hooks";
import type { Rendered } from "../../testing/render";
import { installStandInCore } from "../../testing/standInCore";

// The stores live per module graph: every test starts a fresh one.
let page: Rendered | undefined;
let settle: (change?: () => unknown) => Promise<void>;
freshCoreHooks(() => {
  page?.unmount();
  page = undefined;
  vi.restoreAllMocks();
});

const WORDS = [
  { start: 0, end: 0.4, text: "um" },
  { start: 0.5, end: 0.9, text: "dois" },
  { start: 1, end: 1.4, text: "três" },
];
const TRANSCRIPT = { language: "pt", durationSeconds: 10, segments: [{ start: 0, end: 1.4, text: "um dois três", words: WORDS }] };
const DESIGNS = [
  { id: "b", name: "Neon", createdAt: "", style: { captionColor: "#00ff00", glow: { enabled: true }, wordsPerChunk: 1 } },
  { id: "a", name: "Caixa", createdAt: "", style: { captionBox: { enabled: true, color: "#0000ff" } } },
];

interface Seen {
  editor?: CaptionEditor;
  time: number;
  seeks: number[];
  setTime?: (t: number) => void;
}

async function mount(options: { designs?: boolean } = {}) {
  const standIn = installStandInCore({
    state: { fonts: [{ id: "f1", name: "Minha Fonte", file: "f1.ttf", syntheticFamily: "usr-f1", createdAt: 0 }] },
    handlers: { list_caption_presets: () => DESIGNS },
  });
  const { I18nextProvider } = await import("react-i18next");
  const { i18n } = await import("../../i18n");
  await i18n.changeLanguage("pt");
  const { useCaptionEditor } = await import("../../domains/captions/useCaptionEditor");
  const { CaptionStyleControls, CaptionDesignsDialog } = await import("./CaptionStyleControls");
  const { CaptionOverlay } = await import("./CaptionOverlay");
  const { CaptionLane } = await import("./CaptionLane");
  const rendering = await import("../../testing/render");
  settle = rendering.settle;
  const seen: Seen = { time: 0.6, seeks: [] };
  function Harness() {
    const [time, setTime] = useState(seen.time);
    seen.setTime = setTime;
    const editor = useCaptionEditor({ transcript: TRANSCRIPT, width: 1080, height: 1920, currentTime: time, paused: true });
    seen.editor = editor;
    return (
      <div>
        <div data-testid="frame" style={{ position: "relative" }}>
          <CaptionOverlay editor={editor} frameHeight={960} />
        </div>
        <CaptionLane editor={editor} duration={10} onSeek={(t) => seen.seeks.push(t)} />
        <CaptionStyleControls style={editor.style} onChange={editor.setStyle} />
        <CaptionDesignsDialog editor={editor} open={options.designs === true} onOpenChange={() => {}} />
      </div>
    );
  }
  page = await rendering.render(
    <I18nextProvider i18n={i18n}>
      <Harness />
    </I18nextProvider>,
  );
  return { standIn, seen };
}

const q = <T extends HTMLElement = HTMLElement>(selector: string) => document.querySelector<T>(selector);
const all = <T extends HTMLElement = HTMLElement>(selector: string) => [...document.querySelectorAll<T>(selector)];

async function toggle(group: string) {
  await settle(() => q<HTMLInputElement>(`[data-testid=${group}] legend input`)!.click());
}
async function choose(id: string, value: string) {
  const select = q<HTMLSelectElement>(`[data-testid=${id}]`)!;
  await settle(() => {
    select.value = value;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
}
let current: Seen;
const seen = () => current.editor!;
const spoken = () => all("[data-testid=caption-look] > span > span")[1]!;

it("the shadow, boxes, glow, rainbow, animations and font reach the preview and the job style", async () => {
  current = (await mount()).seen;
  const { captionJobStyle } = await import("../../domains/captions/style");
  expect(q("[data-testid=caption-look]")!.textContent).toBe("um dois três");
  expect(spoken().style.color).toBe("rgb(34, 197, 94)");

  await toggle("caption-shadow");
  await toggle("caption-highlight-box");
  await toggle("caption-caption-box");
  await toggle("caption-glow");
  const style = seen().style;
  expect(style.shadow.enabled && style.highlightBox.enabled && style.captionBox.enabled && style.glow.enabled).toBe(true);
  // 960 high: half the 1920 sizes; the 56 px font of a vertical output draws at 28 px, its glow
  // blurs 40 % × 28 × 0.6.
  expect(spoken().style.textShadow).toContain("0px 8px 12px rgba(0, 0, 0, 0.5)");
  expect(spoken().style.textShadow).toContain("0 0 6.72px rgba(34, 211, 238, 0.9)");
  expect(spoken().style.background).toBe("rgb(255, 45, 85)");
  expect(q("[data-testid=caption-look]")!.style.background).toBe("rgba(0, 0, 0, 0.6)");
  expect(captionJobStyle(seen().style)).toMatchObject({
    shadowColor: "#000000",
    shadowBlur: 24,
    highlightBoxColor: "#ff2d55",
    captionBoxPad: 56,
    glowColor: "#22d3ee",
    glowTarget: "both",
  });

  await toggle("caption-rainbow");
  await choose("caption-rainbow-mode", "custom");
  await settle(() => q("[data-testid=caption-rainbow-add]")!.click());
  expect(seen().style.rainbowColors).toEqual(["#ff2d55", "#ffcc00", "#0a84ff", "#ffffff"]);
  // The spoken word is the second of all words: the second custom colour.
  expect(spoken().style.color).toBe("rgb(255, 204, 0)");
  await settle(() => all<HTMLButtonElement>("[data-testid=caption-rainbow-colors] .icon-button")[0]!.click());
  expect(seen().style.rainbowColors).toEqual(["#ffcc00", "#0a84ff", "#ffffff"]);
  expect(captionJobStyle(seen().style)).toMatchObject({ highlightRainbow: true, rainbowMode: "custom", rainbowColors: ["#ffcc00", "#0a84ff", "#ffffff"] });

  await choose("caption-entrance", "pop");
  await choose("caption-word-animation", "bounce");
  expect(q("[data-testid=caption-look]")!.className).toContain("caption-enter-pop");
  expect(spoken().className).toBe("caption-word-bounce");
  expect(captionJobStyle(seen().style)).toMatchObject({ animEntrance: "pop", animWord: "bounce" });

  // The built-in fonts first, then the user's by their synthetic family.
  await vi.waitFor(() => expect(all<HTMLOptionElement>("[data-testid=caption-font] option").map((o) => o.value)).toContain("'usr-f1'"));
  const fonts = all<HTMLOptionElement>("[data-testid=caption-font] option");
  expect(fonts[0]!.value).toBe("'Oswald Variable'");
  expect(fonts.at(-1)!.textContent).toBe("Minha Fonte");
  await choose("caption-font", "'Anton'");
  expect(captionJobStyle(seen().style).fontFamily).toBe("'Anton'");
});

it("dragging a key's start on the lane retimes it between its neighbours in one undo step; the first has no handle", async () => {
  const mounted = await mount();
  current = mounted.seen;
  for (const t of [4, 7]) {
    await settle(() => current.setTime!(t));
    await settle(() => current.editor!.addScene());
  }
  expect(current.editor!.keys.map((k) => k.time)).toEqual([0, 4, 7]);
  const lane = q("[data-testid=caption-lane]")!;
  vi.spyOn(lane, "getBoundingClientRect").mockReturnValue({ left: 100, width: 500, top: 0, height: 26, right: 600, bottom: 26, x: 100, y: 0, toJSON: () => ({}) });
  const handles = all("[data-testid=caption-lane-handle]");
  expect(handles).toHaveLength(2);
  const pointer = (type: string, x: number) => new MouseEvent(type, { bubbles: true, clientX: x, buttons: type === "pointerup" ? 0 : 1 });
  await settle(() => handles[0]!.dispatchEvent(pointer("pointerdown", 300)));
  await settle(() => handles[0]!.dispatchEvent(pointer("pointermove", 200))); // 2 s
  await settle(() => handles[0]!.dispatchEvent(pointer("pointermove", 500))); // 8 s: held before 7 s
  await settle(() => handles[0]!.dispatchEvent(pointer("pointerup", 500)));
  expect(current.editor!.keys.map((k) => k.time)).toEqual([0, 6.98, 7]);
  expect(current.seeks).toEqual([]);
  await settle(() => current.editor!.undo());
  expect(current.editor!.keys.map((k) => k.time)).toEqual([0, 4, 7]);

  await settle(() => lane.dispatchEvent(pointer("pointerdown", 350)));
  expect(current.seeks).toEqual([5]);
});

it("the designs list shows each design in its own look on the sample, sorted by name", async () => {
  const mounted = await mount({ designs: true });
  current = mounted.seen;
  await vi.waitFor(() => expect(all("[data-testid=caption-design-preview]")).toHaveLength(2));
  expect(all(".caption-design-name").map((e) => e.textContent)).toEqual(["Caixa", "Neon"]);
  const [box, neon] = all("[data-testid=caption-design-preview]");
  expect(box!.querySelector<HTMLElement>("[data-testid=caption-look]")!.style.background).toBe("rgba(0, 0, 255, 0.6)");
  // Neon shows one word at a time in green, glowing.
  const look = neon!.querySelector<HTMLElement>("[data-testid=caption-look]")!;
  expect(look.textContent!.split(" ")).toHaveLength(1);
  expect(look.style.color).toBe("rgb(0, 255, 0)");
  expect(look.querySelector<HTMLElement>(":scope > span > span")!.style.textShadow).toContain("rgba(34, 211, 238, 0.9)");
  // The previews play: a moment later another word shows.
  const before = look.textContent;
  await vi.waitFor(() => expect(neon!.querySelector("[data-testid=caption-look]")!.textContent).not.toBe(before), { timeout: 3000 });
});

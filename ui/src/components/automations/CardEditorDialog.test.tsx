import { act } from "react";
import { I18nextProvider } from "react-i18next";
import { expect, it, vi } from "vitest";
import type { AutomationCard } from "../../domains/automations/model";
import { i18n } from "../../i18n";
import { noSources } from "../../testing/automationSources";
import { portuguesePageHooks } from "../../testing/hooks";
import { render, settle, type Rendered } from "../../testing/render";
import { CardEditorDialog, type ReferenceVideo } from "./CardEditorDialog";
import { CardPreview } from "./CardPreview";

let page: Rendered | undefined;
portuguesePageHooks(() => {
  page?.unmount();
  page = undefined;
  vi.restoreAllMocks();
});

const reference: ReferenceVideo = { itemId: "vod", title: "VOD de ontem", frameUrl: "/thumb.jpg", width: 1920, height: 1080, durationSeconds: 30 };
const card = (kind: string, config: Record<string, unknown> = {}): AutomationCard => ({ id: `${kind}-1`, kind, x: 0, y: 0, config });

async function open(target: AutomationCard, sources = noSources) {
  vi.spyOn(console, "error").mockImplementation(() => {});
  const configs: Record<string, unknown>[] = [];
  const closed: boolean[] = [];
  page = await render(
    <I18nextProvider i18n={i18n}>
      <CardEditorDialog open card={target} reference={reference} sources={sources} onConfig={(config) => configs.push(config)} onClose={() => closed.push(true)} />
    </I18nextProvider>,
  );
  return { configs, closed };
}

const button = (label: string, within = "[data-testid=card-editor]") => [...document.querySelectorAll<HTMLButtonElement>(`${within} button`)].find((b) => b.textContent === label)!;
const slide = (input: HTMLInputElement, value: string) =>
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });

it("grades over a live preview and stores the grade when the editor closes", async () => {
  const { configs, closed } = await open(card("grade"));
  slide(document.querySelector<HTMLInputElement>("[data-testid=grade-brightness]")!, "150");
  expect(document.querySelector<HTMLImageElement>("[data-testid=card-editor-grade-preview] img")!.style.filter).toContain("brightness(1.5000)");
  expect(configs).toEqual([]);
  act(() => button("Concluir").click());
  expect(configs).toEqual([{ data: { grade: { brightness: 1.5, contrast: 1, saturation: 1, hue: 0, sepia: 0, invert: 0 } } }]);
  expect(closed).toEqual([true]);
});

it("chooses the seam between joined cuts, 0.6 s at first, and a plain cut", async () => {
  const { configs } = await open(card("transition"));
  expect(document.body.textContent).toContain("Vale sobre o corte inteiro, na entrada e na saída dele.");
  act(() => button("Esmaecer", "[data-testid=card-editor-seam]").click());
  await settle(() => new Promise((done) => setTimeout(done, 300)));
  expect(configs.at(-1)).toEqual({ data: { seam: { kind: "fade", duration: 0.6 } } });
  act(() => button("Corte seco").click());
  act(() => button("Concluir").click());
  expect(configs.at(-1)).toEqual({ data: { seam: null } });
});

it("imports a saved base as a copy and clears it again", async () => {
  const grade = { brightness: 1.2, contrast: 1, saturation: 1, hue: 0, sepia: 0, invert: 0 };
  const sources = { ...noSources, gradePresets: [{ id: "g1", label: "Quente", value: { id: "g1", name: "Quente", grade } }] };
  const { configs } = await open(card("grade"), sources);
  const base = document.querySelector<HTMLSelectElement>("[data-testid=card-editor] select")!;
  expect([...base.options].map((option) => option.textContent)).toEqual(["Importar de um salvo", "Quente"]);
  act(() => {
    base.value = "g1";
    base.dispatchEvent(new Event("change", { bubbles: true }));
  });
  expect(configs).toEqual([{ data: { grade } }]);
  expect(configs[0]!.data).not.toBe(sources.gradePresets[0]!.value);
  act(() => button("Limpar").click());
  expect(configs.at(-1)).toEqual({});
});

it("lets a text card without a saved asset style its own words, stored in its content too", async () => {
  const { configs } = await open(card("text", { textAsset: "", content: "{canal}", confirmBefore: true }));
  expect(document.body.textContent).toContain("Texto e forma podem ser criados aqui mesmo, sem depender de um item salvo.");
  expect(document.querySelector("[data-testid=layer-look]")!.textContent).toBe("{canal}");
  const words = document.querySelector<HTMLTextAreaElement>("[data-testid=text-style] textarea")!;
  expect(words.value).toBe("{canal}");
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(words, "Ao vivo: {canal}");
    words.dispatchEvent(new Event("input", { bubbles: true }));
  });
  act(() => button("Concluir").click());
  expect(configs).toHaveLength(1);
  expect(configs[0]).toMatchObject({ content: "Ao vivo: {canal}", data: { x: 0.25, y: 0.4, width: 0.5, height: 0.2, text: { text: "Ao vivo: {canal}", fontSize: 96 } } });
});

it("keeps a saved asset's style on a layer card and only moves its box", async () => {
  await open(card("shape", { shapeAsset: "s1" }), { ...noSources, shapeAssets: [{ id: "s1", label: "Faixa", value: { id: "s1", kind: "shape", shapeStyle: { color: "#ff0000" } } }] });
  expect(document.body.textContent).toContain("Arraste a caixa sobre o quadro. Fonte, cor e estilo continuam vindo do item salvo.");
  expect(document.querySelector("[data-testid=shape-style]")).toBeNull();
  expect(document.querySelector<HTMLElement>("[data-testid=layer-look]")!.style.background).toBe("rgb(255, 0, 0)");
});

it("draws the chat box empty with a note when the reference has no recorded chat, and sets it with the editor's chat settings", async () => {
  const { configs } = await open(card("chatOverlay", { confirmBefore: true }));
  await settle();
  expect(document.body.textContent).toContain("O vídeo de referência não tem chat gravado, então a caixa aparece vazia.");
  const settings = document.querySelector("[data-testid=chat-style]")!;
  expect(settings.querySelector("[data-testid=chat-controls-messages]")).not.toBeNull();
  slide(settings.querySelector<HTMLInputElement>("[data-testid=chat-font-size]")!, "48");
  act(() => settings.querySelector<HTMLButtonElement>("[data-testid=chat-tab-box]")!.click());
  slide(settings.querySelector<HTMLInputElement>("[data-testid=chat-bg-opacity]")!, "0.25");
  act(() => button("Concluir").click());
  expect(configs.at(-1)).toMatchObject({ confirmBefore: true, data: { box: { name: "chat", startSeconds: 0, endSeconds: 30, fontSize: 48, bgOpacity: 0.25 } } });
});

it("shows the caption card's transcription box above the editor's caption style controls", async () => {
  await open(card("caption", { confirmBefore: true }));
  const body = document.querySelector("[data-testid=caption-card-body]")!;
  expect(document.querySelector("[data-testid=caption-setup]")!.compareDocumentPosition(body) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  expect(body.querySelector("[data-testid=caption-style] [data-testid=caption-glow]")).not.toBeNull();
  expect(body.querySelector<HTMLImageElement>("[data-testid=caption-design-frame] img")!.getAttribute("src")).toBe("/thumb.jpg");
});

it("draws the grade of a card, or of the saved look it names, on the 'Depois' frame only", async () => {
  const grade = { brightness: 1, contrast: 1, saturation: 0, hue: 0, sepia: 0, invert: 0 };
  const sources = { ...noSources, gradePresets: [{ id: "g1", label: "Cinza", value: { grade } }] };
  page = await render(
    <I18nextProvider i18n={i18n}>
      <CardPreview card={card("grade", { gradePreset: "Cinza" })} scene={null} reference={{ url: "/thumb.jpg", width: 1920, height: 1080 }} sources={sources} />
    </I18nextProvider>,
  );
  const [before, after] = [...document.querySelectorAll<HTMLImageElement>("[data-testid=card-preview] img")];
  expect(before!.style.filter).toBe("");
  expect(after!.style.filter).toContain("saturate(0.0000)");
  expect(document.querySelector("[data-testid=card-preview]")!.textContent).toContain("Depois");
});

it("previews a scene card's rows, each slot showing its part of the frame", async () => {
  const rows = [{ weight: 1, regions: [{ x: 0.25, y: 0, width: 0.5, height: 1 }] }, { weight: 1, regions: [{ x: 0, y: 0, width: 1, height: 1, flipX: true }] }];
  page = await render(
    <I18nextProvider i18n={i18n}>
      <CardPreview card={card("editPreset", { data: { rows, overlay: null, outW: 1080, outH: 1920 } })} scene={{ rows, outW: 1080, outH: 1920 }} reference={{ url: "/thumb.jpg", width: 1920, height: 1080 }} />
    </I18nextProvider>,
  );
  const frame = document.querySelector<HTMLElement>("[data-testid=card-preview] .card-preview-frame")!;
  expect(frame.style.aspectRatio).toBe("1080 / 1920");
  const slots = [...frame.querySelectorAll<HTMLElement>(".scene-framing-slot")];
  expect(slots.map((slot) => [slot.style.top, slot.style.height])).toEqual([
    ["0%", "50%"],
    ["50%", "50%"],
  ]);
  const crop = slots[0]!.querySelector("img")!;
  expect([crop.style.width, crop.style.left]).toEqual(["200%", "-50%"]);
  expect(slots[1]!.querySelector("img")!.style.transform).toBe("scale(-1, 1)");
});

it("plays a caption card's sample over 3.6 s in its design, where the design places it", async () => {
  vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "performance"] });
  try {
    page = await render(
      <I18nextProvider i18n={i18n}>
        <CardPreview card={card("caption", { data: { design: { captionColor: "#ff0000", wordsPerChunk: 3, position: { x: 0.5, y: 0.3 } } } })} scene={null} reference={{ url: null, width: 1920, height: 1080 }} />
      </I18nextProvider>,
    );
    const caption = () => document.querySelector<HTMLElement>("[data-testid=card-preview-caption]")!;
    const look = () => caption().querySelector<HTMLElement>("[data-testid=caption-look]")!;
    expect([caption().style.top, caption().style.left]).toEqual(["30%", "50%"]);
    expect(look().textContent).toBe("Exemplo de legenda");
    expect(look().style.color).toBe("rgb(255, 0, 0)");
    // Six words over 3.6 s: the second chunk from 1.8 s, then the sample starts again.
    await settle(() => vi.advanceTimersByTime(1900));
    expect(look().textContent).toBe("no seu vídeo");
    await settle(() => vi.advanceTimersByTime(1800));
    expect(look().textContent).toBe("Exemplo de legenda");
  } finally {
    vi.useRealTimers();
  }
});

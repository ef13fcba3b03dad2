import { I18nextProvider } from "react-i18next";
import { afterEach, beforeAll, expect, it } from "vitest";
import { i18n } from "../../i18n";
import type { AutomationCard } from "../../domains/automations/model";
import type { AutomationSources } from "../../domains/automations/sources";
import { render, settle, type Rendered } from "../../testing/render";
import { publishMissing, ReviewStep, type StepAnswer } from "./ReviewStep";
import { flushDelayedStores } from "./useDelayedStore";

let page: Rendered | undefined;
beforeAll(() => i18n.changeLanguage("pt"));
afterEach(() => {
  page?.unmount();
  page = undefined;
});

const none: AutomationSources = { videos: [], media: [], textAssets: [], shapeAssets: [], overlays: [], folders: [], captionPresets: [], chatPresets: [], gradePresets: [], transitionPresets: [], scenePresets: [] };
const card = (kind: string, config: Record<string, unknown>): AutomationCard => ({ id: kind, kind, x: 0, y: 0, config });

async function mount(kind: "publish" | "caption", given: AutomationCard, sources = none, answer: StepAnswer = {}) {
  const patches: StepAnswer[] = [];
  page = await render(
    <I18nextProvider i18n={i18n}>
      <ReviewStep kind={kind} card={given} video={null} item={null} output={{ width: 1920, height: 1080 }} overlay={null} sceneRows={null} onSceneRows={() => {}} sources={sources} answer={answer} onAnswer={(patch) => patches.push(patch)} />
    </I18nextProvider>,
  );
  return patches;
}

it.each([
  ["YouTube without a title on the card", "YouTube", {}, ["YouTube"]],
  ["YouTube with a title in the answer's settings", "YouTube", { publish: { networks: { youtube: { title: "Gol" } } } }, []],
  ["Instagram needs nothing", "Instagram", {}, []],
])("publishMissing: %s", (_name, networks, answer, expected) => {
  expect(publishMissing("publish", card("publish", { networks }), answer as StepAnswer)).toEqual(expected);
});

it("a publish step shows the card's texts and networks, and what is missing, as plain text", async () => {
  await mount("publish", card("publish", { networks: "YouTube", titlePattern: "<b>{titulo}</b>", description: "" }));
  const inputs = [...document.querySelectorAll<HTMLInputElement>("[data-testid=review-publish] input")];
  expect(inputs[0]!.value).toBe("<b>{titulo}</b>");
  expect(document.querySelector("[data-testid=review-publish] b")).toBeNull();
  expect(document.querySelector("[data-testid=review-publish-hint]")?.textContent).toBe(
    "Falta preencher exigências em: YouTube. Abra a configuração por rede para resolver.",
  );
});

it("a caption step takes a saved style as this video's design", async () => {
  const sources = { ...none, captionPresets: [{ id: "big", label: "Grande", value: { style: { fontSize: 90 } } }] };
  const patches = await mount("caption", card("caption", {}), sources);
  await settle(() => [...document.querySelectorAll("button")].find((node) => node.textContent === "Grande")!.click());
  expect(patches).toEqual([{ design: { fontSize: 90 } }]);
});

const region = { x: 0, y: 0, width: 1, height: 1, weight: 1 };
const video = { frameUrl: "/still.jpg", url: "/clip.mp4", width: 1920, height: 1080, durationSeconds: 60, window: { from: 10, to: 14 } };

function mountStep(props: Partial<Parameters<typeof ReviewStep>[0]> & Pick<Parameters<typeof ReviewStep>[0], "kind" | "card">) {
  const patches: StepAnswer[] = [];
  const rows: unknown[] = [];
  return render(
    <I18nextProvider i18n={i18n}>
      <ReviewStep
        video={video}
        item={{ title: "Final", sourceUrl: "https://www.twitch.tv/gaules" }}
        output={{ width: 1080, height: 1920 }}
        overlay={null}
        sceneRows={[{ weight: 1, regions: [region] }]}
        onSceneRows={(next) => rows.push(next)}
        sources={none}
        answer={{}}
        onAnswer={(patch) => patches.push(patch)}
        {...props}
      />
    </I18nextProvider>,
  ).then((rendered) => {
    page = rendered;
    return { patches, rows };
  });
}

it("a text step starts from the card's words with the placeholders filled from the item; untouched it answers nothing", async () => {
  const { patches } = await mountStep({ kind: "text", card: card("text", { content: "{titulo} ao vivo em {canal} {sem}" }) });
  expect(document.querySelector<HTMLTextAreaElement>("[data-testid=review-words]")!.value).toBe("Final ao vivo em twitch {sem}");
  expect(document.querySelector("[data-testid=layer-look]")?.textContent).toBe("Final ao vivo em twitch {sem}");
  expect(patches).toEqual([]);
});

it("a text step answered keeps the answer's words", async () => {
  await mountStep({ kind: "text", card: card("text", { content: "{titulo}" }), answer: { text: "Outra coisa" } });
  expect(document.querySelector<HTMLTextAreaElement>("[data-testid=review-words]")!.value).toBe("Outra coisa");
});

it("dragging a layer's box stores this video's position; its own style goes into the answer with the words", async () => {
  const { patches } = await mountStep({ kind: "text", card: card("text", { content: "{titulo}", data: { x: 0.1, y: 0.1, width: 0.5, height: 0.2 } }) });
  const frame = document.querySelector<HTMLElement>("[data-testid=box-over-frame]")!;
  frame.getBoundingClientRect = () => ({ left: 0, top: 0, width: 200, height: 400, right: 200, bottom: 400, x: 0, y: 0, toJSON: () => ({}) });
  const box = document.querySelector<HTMLElement>("[data-testid=frame-box]")!;
  await settle(() => {
    box.dispatchEvent(new MouseEvent("pointerdown", { bubbles: true, clientX: 50, clientY: 50 }));
    box.dispatchEvent(new MouseEvent("pointermove", { bubbles: true, clientX: 70, clientY: 90 }));
    box.dispatchEvent(new MouseEvent("pointerup", { bubbles: true, clientX: 70, clientY: 90 }));
  });
  await settle(() => flushDelayedStores());
  const moved = patches.find((patch) => patch.layer)!.layer!;
  expect(moved.x).toBeCloseTo(0.2, 9);
  expect(moved.y).toBeCloseTo(0.2, 9);
  expect(moved).toMatchObject({ width: 0.5, height: 0.2 });
  // The review has its own words field: the style controls do not repeat it.
  expect(document.querySelectorAll("[data-testid=text-style] textarea")).toHaveLength(0);
  const color = document.querySelector<HTMLInputElement>("[data-testid=text-style] input[type=color]")!;
  await settle(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(color, "#ff0000");
    color.dispatchEvent(new Event("input", { bubbles: true }));
  });
  const styled = patches.at(-1)!.layer!;
  expect(styled.text).toMatchObject({ text: "Final" });
  expect(Object.values(styled.text as Record<string, unknown>)).toContain("#ff0000");
});

it("a scene step frames the cut with the framing buttons, a moment slider over the cut's window and the chosen overlay on the output", async () => {
  await mountStep({ kind: "scene", card: card("editPreset", {}), overlay: { url: "/data/overlays/ov1.png", kind: "image" } });
  const slider = document.querySelector<HTMLInputElement>("input[type=range][aria-label=Momento]")!;
  expect([slider.min, slider.max, slider.step, slider.value]).toEqual(["10", "14", "0.1", "12"]);
  expect(document.querySelector<HTMLVideoElement>("[data-testid=framing-video]")?.getAttribute("src")).toBe("/clip.mp4");
  const labels = [...document.querySelectorAll(".scene-framing-buttons button")].map((node) => node.textContent);
  expect(labels).toEqual(["Adicionar ao lado", "Adicionar abaixo", "Inverter na horizontal", "Inverter na vertical", "Ajustar à fatia", "Remover caixa"]);
  expect(document.querySelector("[data-testid=framing-output] [data-testid=framing-overlay]")?.getAttribute("src")).toBe("/data/overlays/ov1.png");
  expect(document.querySelector("[data-testid=framing-output]")?.getAttribute("style")).toContain("1080 / 1920");
});

it("a scene step without a video says the scene is missing", async () => {
  await mountStep({ kind: "scene", card: card("editPreset", {}), video: null });
  expect(document.body.textContent).toContain("A cena escolhida não existe mais.");
  expect(document.querySelector("input[type=range]")).toBeNull();
});

it("a media step lists the saved pictures with \"Adicionar\", and a saved one that is gone shows none chosen", async () => {
  const sources = { ...none, media: [{ id: "a1", label: "Selo" }] };
  await mountStep({ kind: "layer", card: card("media", { asset: "apagado" }), sources });
  const chips = [...document.querySelectorAll<HTMLElement>(".review-picks [role=radio]")];
  expect(chips.map((node) => [node.textContent, node.getAttribute("aria-checked")])).toEqual([
    ["Nenhuma", "true"],
    ["Selo", "false"],
  ]);
  expect(document.querySelector("[data-testid=review-add-file]")?.textContent).toBe("Adicionar");
  await settle(() => document.querySelector<HTMLElement>("[data-testid=review-add-file]")!.click());
  expect(document.querySelector("[data-testid=automation-upload]")?.textContent).toContain("Adicionar mídia");
});

it("a chat step draws the box over the frame with the video's recorded chat and answers the changed box; the card's box is the start", async () => {
  const { installStandInCore, removeCore } = await import("../../testing/standInCore");
  installStandInCore({ state: { chatRecords: { rec: [{ kind: "msg", id: "m1", nick: "ana", name: "Ana", text: "que jogada" }] } } });
  try {
    const { patches } = await mountStep({
      kind: "chat",
      card: card("chatOverlay", { data: { box: { x: 0.6, y: 0.1, width: 0.3, height: 0.5, fontSize: 30 } } }),
      video: { ...video, itemId: "rec" },
    });
    await settle();
    expect(document.querySelector("[data-testid=frame-box]")?.textContent).toBe("Ana que jogada");
    expect(document.querySelector<HTMLElement>("[data-testid=frame-box]")!.style.left).toBe("60%");
    const platform = document.querySelector<HTMLSelectElement>("[data-testid=chat-style] select")!;
    await settle(() => {
      platform.value = "kick";
      platform.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(patches.at(-1)!.chatBox).toMatchObject({ platform: "kick", x: 0.6, fontSize: 30 });
  } finally {
    removeCore();
  }
});

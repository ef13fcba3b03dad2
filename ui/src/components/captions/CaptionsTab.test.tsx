import { useState } from "react";
import { expect, it, vi } from "vitest";
import { CAPTION_PLAN_FAILED } from "../../domains/captions/recipe";
import type { EditorCaptions } from "../../domains/captions/useEditorCaptions";
import type { WhisperStatus } from "../../domains/whisper/model";
import type { PlanSources } from "../../domains/whisper/plan";
import { freshCoreHooks } from "../../testing/hooks";
import type { Rendered } from "../../testing/render";
import { installStandInCore, removeCore } from "../../testing/standInCore";
import { whisperReady } from "../../testing/whisperStatus";

// The whisper stores live per module graph: every test starts a fresh one.
let page: Rendered | undefined;
let settle: (change?: () => unknown) => Promise<void>;
freshCoreHooks(() => {
  page?.unmount();
  page = undefined;
  vi.restoreAllMocks();
});

const STATUS = (over: Partial<WhisperStatus> = {}): WhisperStatus =>
  whisperReady({ models: [...whisperReady().models, { id: "base", label: "Base", approxBytes: 148_000_000, installed: false }], ...over });

const TRANSCRIPT = { language: "pt", durationSeconds: 4, segments: [{ start: 1, end: 2, text: "Olá mundo", words: [{ start: 1.2, end: 1.5, text: "Olá" }, { start: 1.6, end: 2, text: "mundo" }] }] };

async function mount(status: WhisperStatus, sources: PlanSources = { mainSkip: false, mainMutedRanges: [], extraSources: [] }, transcribe: () => unknown = () => TRANSCRIPT, before?: () => Promise<void>) {
  const standIn = installStandInCore({ handlers: { get_whisper_status: () => status, transcribe_video: transcribe } });
  await before?.();
  const { I18nextProvider } = await import("react-i18next");
  const { i18n } = await import("../../i18n");
  await i18n.changeLanguage("pt");
  const { useEditorCaptions } = await import("../../domains/captions/useEditorCaptions");
  const { CaptionsTab } = await import("./CaptionsTab");
  const rendering = await import("../../testing/render");
  settle = rendering.settle;
  const seen: { current?: EditorCaptions; seeks: number[]; setTime?: (t: number) => void } = { seeks: [] };
  function Harness() {
    // The player: the tab's seeks move it.
    const [time, setTime] = useState(0);
    seen.setTime = setTime;
    const captions = useEditorCaptions({
      source: { sourceRel: "edits/a.mp4", durationSeconds: 4 },
      planSources: async () => sources,
      output: { width: 1080, height: 1920 },
      currentTime: time,
      paused: true,
      tabOpen: true,
      onSeek: (t) => seen.seeks.push(t),
    });
    seen.current = captions;
    return <CaptionsTab captions={captions} hasSource duration={4} onSeek={setTime} />;
  }
  page = await rendering.render(
    <I18nextProvider i18n={i18n}>
      <Harness />
    </I18nextProvider>,
  );
  return { standIn, seen };
}

const q = (selector: string) => document.querySelector<HTMLElement>(selector);
const text = (id: string) => q(`[data-testid=${id}]`)?.textContent ?? "";

async function choose(id: string, value: string) {
  const select = q(`[data-testid=${id}]`) as HTMLSelectElement;
  await settle(() => {
    select.value = value;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
}

it("GPU chosen with the CPU build offers the switch; no model installed hints to download one", async () => {
  const { standIn } = await mount(STATUS({ models: STATUS().models.map((m) => ({ ...m, installed: false })) }));
  expect(text("caption-engine-status")).toBe("Instalado (CPU)");
  expect(text("caption-engine-button")).toBe("Trocar p/ GPU");
  await settle(() => q("[data-testid=caption-engine-button]")!.click());
  expect(standIn.log.find((e) => e.name === "install_whisper_binary")?.args).toEqual({ variant: "vulkan" });
  await choose("caption-accel", "cpu");
  expect(text("caption-engine-button")).toBe("Atualizar");
  await settle(() => (q("[data-testid=caption-render-switch]") as HTMLInputElement).click());
  expect(text("caption-hint")).toBe("Baixe um modelo acima para começar.");
});

it("transcribes now, seeks to the first word, and 'Transcrever de novo' asks before forgetting the transcript", async () => {
  const { seen } = await mount(STATUS());
  await settle(() => (q("[data-testid=caption-render-switch]") as HTMLInputElement).click());
  expect(text("caption-hint")).toBe("Escolha o idioma para transcrever.");
  await choose("caption-language", "pt");
  await settle(() => q("[data-testid=caption-transcribe]")!.click());
  await vi.waitFor(() => expect(q("[data-testid=caption-editor]")).not.toBeNull());
  expect(seen.seeks).toEqual([1.2]);
  await settle(() => q("[data-testid=caption-again]")!.click());
  expect(document.body.textContent).toContain("Refazer transcrição?");
  expect(document.body.textContent).toContain("Isso descarta a transcrição atual e permite transcrever de novo. O estilo da legenda é mantido.");
  const confirm = [...document.querySelectorAll<HTMLButtonElement>("[data-testid=caption-again-confirm] button")].find((b) => b.textContent === "Refazer")!;
  await settle(() => confirm.click());
  expect(seen.current!.transcript).toBeNull();
  expect(q("[data-testid=caption-panel]")).not.toBeNull();
});

const alerts = () => [...document.querySelectorAll("[role=alert]")].map((node) => [node.textContent, node.closest("[data-testid=caption-panel]") ? "panel" : "run"]);

it("a failed transcription shows its text once, under the button, and a new run clears it", async () => {
  let fails = true;
  await mount(STATUS(), undefined, () => {
    if (fails) throw "Falha na transcrição: sem áudio";
    return TRANSCRIPT;
  });
  await settle(() => (q("[data-testid=caption-render-switch]") as HTMLInputElement).click());
  await choose("caption-language", "pt");
  await settle(() => q("[data-testid=caption-transcribe]")!.click());
  await vi.waitFor(() => expect(alerts()).toEqual([["Falha na transcrição: sem áudio", "run"]]));
  fails = false;
  await settle(() => q("[data-testid=caption-transcribe]")!.click());
  await vi.waitFor(() => expect(q("[data-testid=caption-editor]")).not.toBeNull());
  expect(alerts()).toEqual([]);
});

it("a failed background caption run or an old engine error leaves nothing showing when the panel opens", async () => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  await mount(
    STATUS(),
    undefined,
    () => {
      throw "Falha na transcrição: sem áudio";
    },
    async () => {
      const hooks = await import("../../domains/whisper/hooks");
      await hooks.transcribeVideo({ sourceRel: "edits/b.mp4" } as never).catch(() => undefined);
      await hooks.installWhisperModel("base").catch(() => undefined);
    },
  );
  expect(alerts()).toEqual([]);
});

it("switch on and active with a silent edit: the submit refuses; with sound the recipe carries the plan", async () => {
  const silent = await mount(STATUS(), { mainSkip: true, mainMutedRanges: [], extraSources: [] });
  await choose("caption-language", "pt");
  expect(text("caption-active")).toBe("Legenda ativa: será transcrita e inserida ao renderizar. Desligue o switch para renderizar sem legenda.");
  expect(await silent.seen.current!.recipeForSubmit()).toEqual({ error: CAPTION_PLAN_FAILED });
  page!.unmount();
  removeCore();

  const heard = await mount(STATUS());
  await choose("caption-language", "pt");
  const answer = await heard.seen.current!.recipeForSubmit();
  expect(answer).toMatchObject({ recipe: { width: 1080, height: 1920, recipe: { segments: [] }, transcribePlan: { language: "pt", model: "large-v3", useGpu: false, sourceRel: "edits/a.mp4" } } });
  await settle(() => q("[data-testid=caption-edit-sample]")!.click());
  expect(q("[data-testid=caption-editor]")).not.toBeNull();
});

it("a caption scene's settings show its place, recentre and remove it as undo steps, and style the whole caption", async () => {
  const { seen } = await mount(STATUS());
  await settle(() => (q("[data-testid=caption-render-switch]") as HTMLInputElement).click());
  await choose("caption-language", "pt");
  await settle(() => q("[data-testid=caption-transcribe]")!.click());
  await vi.waitFor(() => expect(q("[data-testid=caption-editor]")).not.toBeNull());
  await settle(() => seen.setTime!(2));
  await settle(() => q("[data-testid=caption-scene-add]")!.click());
  const editor = () => seen.current!.editor;
  await settle(() => editor().dragStart());
  await settle(() => editor().dragMove(0.3, 0.4));
  await settle(() => editor().dragEnd());
  const cards = () => [...document.querySelectorAll<HTMLElement>("[data-testid=caption-scene-card]")];
  // Newest first; the anchor has no remove button.
  expect(cards().map((card) => card.querySelector(".link-button")!.textContent)).toEqual(["Cena 2 · 0:02–0:04", "Cena 1 · 0:00–0:02"]);
  expect(cards()[1]!.textContent).not.toContain("Remover");
  await settle(() => cards()[1]!.querySelector<HTMLButtonElement>(".link-button")!.click());
  expect(editor().time).toBe(0);
  expect(cards()[1]!.className).toBe("active");

  await settle(() => cards()[0]!.querySelector<HTMLButtonElement>("[data-testid=caption-scene-settings]")!.click());
  const dialog = () => q("[data-testid=caption-scene-dialog]");
  const inDialog = (id: string) => dialog()!.querySelector<HTMLElement>(`[data-testid=${id}]`)!;
  expect(dialog()!.querySelector(".modal-title")!.textContent).toBe("Cena 2");
  expect(inDialog("caption-scene-span").textContent).toBe("0:02–0:04");
  expect(inDialog("caption-scene-position").textContent).toBe("Posição: 30% na horizontal, 40% na vertical");

  await settle(() => inDialog("caption-scene-recentre").click());
  expect(inDialog("caption-scene-position").textContent).toBe("Posição: 50% na horizontal, 85% na vertical");
  // Ctrl+Z inside the dialog undoes the recentre, Ctrl+Y redoes it.
  const press = (key: string) => settle(() => inDialog("caption-scene-recentre").dispatchEvent(new KeyboardEvent("keydown", { key, ctrlKey: true, bubbles: true })));
  await press("z");
  expect(inDialog("caption-scene-position").textContent).toBe("Posição: 30% na horizontal, 40% na vertical");
  await press("y");
  expect(inDialog("caption-scene-position").textContent).toBe("Posição: 50% na horizontal, 85% na vertical");
  await settle(() => inDialog("caption-scene-undo").click());
  expect(editor().keys[1]).toMatchObject({ x: 0.3, y: 0.4 });

  // The style controls act on the whole caption.
  const words = inDialog("caption-words") as HTMLSelectElement;
  await settle(() => {
    words.value = "1";
    words.dispatchEvent(new Event("change", { bubbles: true }));
  });
  expect(editor().style.wordsPerChunk).toBe(1);
  expect(editor().cues.map((cue) => cue.words.length)).toEqual([1, 1]);

  await settle(() => inDialog("caption-scene-remove").click());
  expect(dialog()).toBeNull();
  expect(editor().keys).toHaveLength(1);
  // Undone, the key is back and the dialog stays closed.
  const undo = [...document.querySelectorAll<HTMLButtonElement>("[data-testid=caption-editor] .caption-editor-actions button")].find((b) => b.textContent === "Desfazer")!;
  await settle(() => undo.click());
  expect(editor().keys.map((key) => [key.time, key.x, key.y])).toEqual([
    [0, 0.5, 0.85],
    [2, 0.3, 0.4],
  ]);
  expect(dialog()).toBeNull();

  // The anchor's settings: recentre, but no remove.
  await settle(() => cards()[1]!.querySelector<HTMLButtonElement>("[data-testid=caption-scene-settings]")!.click());
  expect(dialog()!.querySelector(".modal-title")!.textContent).toBe("Cena 1");
  expect(dialog()!.querySelector("[data-testid=caption-scene-remove]")).toBeNull();
  expect(dialog()!.querySelector("[data-testid=caption-scene-recentre]")).not.toBeNull();
});

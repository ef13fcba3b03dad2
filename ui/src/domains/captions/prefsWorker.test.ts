import { afterEach, expect, it, vi } from "vitest";
import { STORAGE_KEYS } from "../../core/storage";
import { installStandInCore, removeCore } from "../../testing/standInCore";
import type { LibraryItem } from "../library/model";
import type { TranscribeOptions, TranscriptResult } from "../whisper/model";
import { DESIGN_REPLACES_TEXT, designNameTaken, listCaptionDesigns, saveCaptionDesign, type CaptionDesign } from "./designs";
import { getCaptionModelPrefs, getCaptionStyle, saveCaptionModelPrefs } from "./prefs";
import { CAPTION_RENDER_FAILED, captionRenderWorker } from "./worker";

afterEach(() => {
  removeCore();
  localStorage.clear();
  vi.restoreAllMocks();
});

it("older local preferences move into the core once and both keys go; a failed write leaves them", async () => {
  localStorage.setItem(STORAGE_KEYS.captionPrefs, JSON.stringify({ model: "base", encoder: "cpu" }));
  localStorage.setItem(STORAGE_KEYS.captionStyle, JSON.stringify({ captionColor: "#ff0000" }));
  vi.spyOn(console, "error").mockImplementation(() => {});
  const failing = installStandInCore({ refuse: { set_caption_prefs: "disco cheio" } });
  expect(await getCaptionModelPrefs()).toMatchObject({ model: "base", accel: "cpu" });
  expect(localStorage.getItem(STORAGE_KEYS.captionPrefs)).not.toBeNull();
  expect(localStorage.getItem(STORAGE_KEYS.captionStyle)).not.toBeNull();
  expect(failing.invoked()).toContain("set_caption_prefs");
  removeCore();

  const standIn = installStandInCore();
  expect(await getCaptionStyle()).toEqual({ captionColor: "#ff0000" });
  expect(standIn.log.find((entry) => entry.name === "set_caption_prefs")?.args).toEqual({
    model: { model: "base", encoder: "cpu" },
    style: { captionColor: "#ff0000" },
  });
  expect(localStorage.getItem(STORAGE_KEYS.captionPrefs)).toBeNull();
  expect(localStorage.getItem(STORAGE_KEYS.captionStyle)).toBeNull();
  expect(standIn.state.captionPrefs).toEqual({ model: { model: "base", encoder: "cpu" }, style: { captionColor: "#ff0000" } });
  // Next start: nothing left to move.
  await getCaptionModelPrefs();
  expect(standIn.invoked().filter((name) => name === "set_caption_prefs")).toHaveLength(1);
});

it("the core's own preferences win over older local ones; one model field is written with the style left as is", async () => {
  localStorage.setItem(STORAGE_KEYS.captionPrefs, JSON.stringify({ model: "tiny" }));
  const standIn = installStandInCore({ state: { captionPrefs: { model: { model: "large-v3" }, style: { bold: false } } } });
  expect(await getCaptionModelPrefs()).toEqual({ model: "large-v3" });
  expect(standIn.invoked()).not.toContain("set_caption_prefs");
  expect(localStorage.getItem(STORAGE_KEYS.captionPrefs)).toBeNull();
  await saveCaptionModelPrefs({ accel: "cpu" });
  expect(standIn.log.at(-1)?.args).toEqual({ model: { accel: "cpu" }, style: null });
  expect(standIn.state.captionPrefs).toEqual({ model: { model: "large-v3", accel: "cpu" }, style: { bold: false } });
});

it("saving a design twice under one name leaves one", async () => {
  let designs: CaptionDesign[] = [];
  let next = 0;
  installStandInCore({
    handlers: {
      list_caption_presets: () => designs,
      save_caption_preset: ({ name, style }) => {
        const design = { id: `d${++next}`, name: String(name), createdAt: "2026-01-01T00:00:00Z", style: style as Record<string, unknown> };
        designs = [...designs, design];
        return design;
      },
      delete_caption_preset: ({ id }) => {
        designs = designs.filter((d) => d.id !== id);
        return null;
      },
    },
  });
  await saveCaptionDesign("Amarelo", { captionColor: "#ff0" });
  await saveCaptionDesign("Base", { captionColor: "#fff" });
  expect(designNameTaken(await listCaptionDesigns(), " Amarelo ")).toBe(true);
  expect(DESIGN_REPLACES_TEXT).toBe("Já existe um design com esse nome, salvar substitui o anterior.");
  await saveCaptionDesign(" Amarelo", { captionColor: "#ee0" });
  const list = await listCaptionDesigns();
  expect(list.map((d) => [d.name, d.style.captionColor])).toEqual([
    ["Amarelo", "#ee0"],
    ["Base", "#fff"],
  ]);
});

const edit = (id: string, over: Partial<LibraryItem> = {}): LibraryItem => ({
  id,
  title: id,
  type: "edit",
  status: "queued",
  date: "2026-01-01T00:00:00Z",
  editorJob: { captionPending: true },
  ...over,
});

const WORDS: TranscriptResult = { language: "pt", durationSeconds: 2, segments: [{ start: 0, end: 1, text: "Oi", words: [{ start: 0, end: 1, text: "Oi" }] }] };

const plan = (sourceRel: string) => ({
  mainSkip: false,
  mainMutedRanges: [],
  extraSources: [],
  model: "base",
  language: "pt",
  useGpu: false,
  resourceUsage: "medium",
  vad: false,
  wordTimestamps: true,
  sourceRel,
  durationSeconds: 2,
});

function workerScene(recipes: Record<string, unknown>) {
  const attached: Record<string, { frames: unknown[]; blank: string }> = {};
  const standIn = installStandInCore({
    handlers: {
      get_caption_recipe: ({ id }) => {
        if (!(String(id) in recipes)) throw "Receita não encontrada.";
        return recipes[String(id)];
      },
      attach_editor_captions: ({ id, frames, blank }) => {
        attached[String(id)] = { frames: frames as unknown[], blank: String(blank) };
        return null;
      },
    },
  });
  return { standIn, attached };
}

const recipeOf = (sourceRel: string | null) => ({
  recipe: { segments: [], style: { fontFamily: "x", fontSize: 56, fontWeight: 700, baseColor: "#fff", highlightColor: "#0f0" }, keyframes: [], wordsPerChunk: 3, maxLines: 1, highlight: true },
  width: 320,
  height: 180,
  ...(sourceRel ? { transcribePlan: plan(sourceRel) } : {}),
});

it("two pending edits transcribe one after the other, each once, and get their frames attached", async () => {
  const { attached } = workerScene({ a: recipeOf("edits/a.mp4"), b: recipeOf("edits/b.mp4") });
  const started: string[] = [];
  const finish: Array<() => void> = [];
  const transcribe = (options: TranscribeOptions) =>
    new Promise<TranscriptResult>((resolve) => {
      started.push(options.sourceRel);
      finish.push(() => resolve(WORDS));
    });
  const rasterize = vi.fn(async (recipe: { segments: unknown[] }, _width: number) => ({ frames: recipe.segments.map(() => ({ base64: "AA", start: 0, end: 1 })), blank: "BB" }));
  const worker = captionRenderWorker({ transcribe, rasterize, notifyFailure: vi.fn() });
  const items = [edit("a"), edit("b", { status: "processing" }), edit("c", { status: "complete" }), edit("d", { type: "download" })];
  const done = worker.onLibrary(items);
  const again = worker.onLibrary(items); // seen ones are not handled twice
  await vi.waitFor(() => expect(started).toEqual(["edits/a.mp4"]));
  finish[0]!();
  await vi.waitFor(() => expect(started).toEqual(["edits/a.mp4", "edits/b.mp4"]));
  finish[1]!();
  await Promise.all([done, again]);
  expect(Object.keys(attached).sort()).toEqual(["a", "b"]);
  expect(attached.a).toEqual({ frames: [{ base64: "AA", start: 0, end: 1 }], blank: "BB" });
  expect(rasterize).toHaveBeenCalledTimes(2);
  expect(rasterize.mock.calls[0]![1]).toBe(320);
});

it("a failed transcription toasts and renders without captions; any other failure attaches none at once", async () => {
  const { attached } = workerScene({ a: recipeOf("edits/a.mp4"), b: recipeOf(null) });
  vi.spyOn(console, "error").mockImplementation(() => {});
  const notifyFailure = vi.fn();
  const rasterize = vi.fn(async (recipe: { segments: unknown[] }) => {
    if (recipe.segments.length === 0 && rasterize.mock.calls.length > 1) throw "canvas perdido";
    return { frames: [], blank: "" };
  });
  const worker = captionRenderWorker({
    transcribe: async () => {
      throw "modelo ausente";
    },
    rasterize,
    notifyFailure,
  });
  await worker.onLibrary([edit("a")]);
  expect(notifyFailure).toHaveBeenCalledWith("modelo ausente");
  expect(rasterize.mock.calls[0]![0]).toMatchObject({ segments: [] });
  expect(attached.a).toEqual({ frames: [], blank: "" });
  await worker.onLibrary([edit("b"), edit("missing")]);
  expect(attached.b).toEqual({ frames: [], blank: "" });
  expect(attached.missing).toEqual({ frames: [], blank: "" });
  expect(CAPTION_RENDER_FAILED).toBe("Não foi possível gerar a legenda; o vídeo saiu sem legenda.");
});

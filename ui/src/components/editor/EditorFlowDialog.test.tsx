import { I18nextProvider } from "react-i18next";
import { afterEach, beforeAll, beforeEach, expect, it, vi } from "vitest";
import { pendingPlacement } from "../../domains/folders/placement";
import type { LibraryItem } from "../../domains/library/model";
import { i18n } from "../../i18n";
import { render, settle, type Rendered } from "../../testing/render";
import { installStandInCore, removeCore, type StandIn } from "../../testing/standInCore";
import { EDITOR_OPEN_HANDLERS } from "../../testing/standInEditor";
import { EditorFlowDialog } from "./EditorFlowDialog";

const toasts = vi.hoisted(() => {
  const calls: Array<[string, string]> = [];
  const toast = Object.assign((text: string) => void calls.push(["info", text]), {
    error: (text: string) => void calls.push(["error", text]),
    success: (text: string) => void calls.push(["success", text]),
    warning: (text: string) => void calls.push(["warning", text]),
  });
  return { calls, toast };
});
vi.mock("sonner", () => ({ toast: toasts.toast, Toaster: () => null }));

beforeAll(() => void i18n.changeLanguage("pt"));

const ITEM: LibraryItem = {
  id: "item-1",
  title: "Partida",
  fileName: "videos/partida.mp4",
  type: "download",
  status: "complete",
  date: "2026-01-01T00:00:00Z",
  durationSeconds: 10,
  width: 1920,
  height: 1080,
};
const FOLDER = { id: "f1", name: "Cortes", color: "blue", fill: "solid", icon: "Star", iconColor: "neutral", customPath: null, createdAt: 1, sortOrder: 1 };

let page: Rendered | undefined;
let core: StandIn;
let nextId = 0;
let closes: boolean[] = [];

beforeEach(() => {
  toasts.calls.length = 0;
  nextId = 0;
  closes = [];
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(() => Promise.resolve());
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => undefined);
  vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => undefined);
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(() => null);
});

afterEach(() => {
  page?.unmount();
  page = undefined;
  removeCore();
});

async function open(hold: string[] = [], refuse: Record<string, string> = {}) {
  core = installStandInCore({
    state: { library: [ITEM], folders: [FOLDER] as never, contentPath: "/content" },
    hold,
    refuse,
    handlers: {
      start_merge: () => `merge-${(nextId += 1)}`,
      start_editor: () => `edit-${(nextId += 1)}`,
      compile_editor_source: () => ({ rel: ".editor_compiled/abc.mp4", durationSeconds: 7.5, width: 1920, height: 1080 }),
      cleanup_editor_source: () => null,
      ...EDITOR_OPEN_HANDLERS,
    },
  });
  page = await render(
    <I18nextProvider i18n={i18n}>
      <EditorFlowDialog open onOpenChange={(value) => closes.push(value)} itemId="item-1" source="videos/partida.mp4" title="Partida" durationSeconds={10} width={1920} height={1080} filesFolderId={null} />
    </I18nextProvider>,
  );
}

const q = <T extends HTMLElement = HTMLElement>(selector: string) => document.querySelector<T>(selector);
const all = (selector: string) => [...document.querySelectorAll<HTMLElement>(selector)];
const click = (selector: string) => settle(() => q(selector)!.click());
const key = (name: string, extra: KeyboardEventInit = {}) => settle(() => window.dispatchEvent(new KeyboardEvent("keydown", { key: name, bubbles: true, ...extra })));
const invoked = (name: string) => core.log.filter((entry) => entry.kind === "invoke" && entry.name === name).map((entry) => entry.args as Record<string, unknown>);

/** Types into a controlled field as a user does. */
async function type(field: HTMLInputElement, text: string) {
  await settle(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field, text);
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

/** The media element reports the file's length and size, as a real one does once loaded. */
async function loadVideo(duration: number) {
  const video = q<HTMLVideoElement>("[data-testid=editor-video]")!;
  Object.defineProperty(video, "duration", { value: duration, configurable: true });
  Object.defineProperty(video, "videoWidth", { value: 1920, configurable: true });
  Object.defineProperty(video, "videoHeight", { value: 1080, configurable: true });
  Object.defineProperty(video, "readyState", { value: 4, configurable: true });
  await settle(() => video.dispatchEvent(new Event("loadedmetadata")));
}

async function chooseFolder() {
  await click("[data-testid=folder-target]");
  await click('[data-folder-id="f1"]');
}

it("edits one clip at speed 1 on the item's own file, scene times shifted by the clip's start", async () => {
  await open();
  await key("ArrowRight");
  await key("s");
  expect(all("[data-testid=adjust-card]")).toHaveLength(2);
  await settle(() => all("[data-testid=adjust-card]")[0]!.click());
  await key("Delete");
  expect(all("[data-testid=adjust-card]")).toHaveLength(1);
  await chooseFolder();
  await click("[data-testid=adjust-continue]");
  expect(q("[data-testid=editor-screen]")).not.toBeNull();
  expect(invoked("compile_editor_source")).toEqual([]);
  await loadVideo(10);
  expect(all("[data-testid=scene-card]")).toHaveLength(1);
  expect(q("[data-testid=editor-name]")!.getAttribute("value")).toBe("Partida – Editado");
  await click("[data-testid=editor-submit]");
  expect(invoked("start_editor")).toEqual([
    {
      title: "Partida – Editado",
      sourceRel: "videos/partida.mp4",
      keyframes: [{ startSeconds: 5, endSeconds: 10, rows: [{ weight: 1, regions: [{ x: 0.25, y: 0, width: 0.5, height: 1, weight: 1 }] }], overlay: null }],
      assets: [],
      audios: [],
      audioRanges: [],
      audioMasterVolume: 1,
      preserveOriginal: false,
      captionRecipe: null,
      chatPending: false,
      chatChannels: [],
    },
  ]);
  expect(pendingPlacement("edit-1")).toBe("f1");
});

it("counts the preparing percent up and removes a compiled file that arrives after closing", async () => {
  await open(["compile_editor_source"]);
  await key("ArrowRight");
  await key("s");
  const speed = all("[data-testid=clip-speed]")[1] as HTMLSelectElement;
  await settle(() => {
    speed.value = "2";
    speed.dispatchEvent(new Event("change", { bubbles: true }));
  });
  await click("[data-testid=adjust-continue]");
  expect(q("[data-testid=editor-preparing]")).not.toBeNull();
  expect(invoked("compile_editor_source")).toEqual([
    {
      segments: [
        { sourceRel: "videos/partida.mp4", start: "00:00.000", end: "00:05.000" },
        { sourceRel: "videos/partida.mp4", start: "00:05.000", end: "00:10.000", speed: 2 },
      ],
    },
  ]);
  const shown = async (value: number) => {
    await settle(() => core.fire("editor-compile://progress", value));
    return q("[data-testid=preparing-percent]")!.textContent;
  };
  expect(await shown(10.4)).toBe("Preparando edição… 10%");
  expect(await shown(5)).toBe("Preparando edição… 10%");
  expect(await shown(40)).toBe("Preparando edição… 40%");
  await click("[data-testid=editor-close]");
  expect(closes).toEqual([false]);
  await settle(() => core.release("compile_editor_source"));
  expect(q("[data-testid=editor-screen]")).toBeNull();
  expect(invoked("cleanup_editor_source")).toEqual([{ rel: ".editor_compiled/abc.mp4" }]);
});

it("drops a compile failure that arrives after going back", async () => {
  await open(["compile_editor_source"]);
  await key("ArrowRight");
  await key("s");
  await click("[data-testid=adjust-continue]");
  await click("[data-testid=preparing-cancel]");
  expect(q("[data-testid=adjust-step]")).not.toBeNull();
  await settle(() => core.release("compile_editor_source", { error: "Falha ao juntar" }));
  expect(toasts.calls).toEqual([]);
  expect(q("[data-testid=adjust-step]")).not.toBeNull();
  expect(all("[data-testid=adjust-card]")).toHaveLength(2);
});

it("skips the editor with one merge and segments three cuts into three placed merges", async () => {
  await open();
  await key("ArrowRight");
  await key("s");
  await settle(() => q<HTMLInputElement>("[data-testid=skip-editor]")!.click());
  await click("[data-testid=adjust-render]");
  expect(invoked("start_merge")).toEqual([
    {
      title: "Partida – Editado",
      segments: [
        { sourceRel: "videos/partida.mp4", start: "00:00.000", end: "00:05.000" },
        { sourceRel: "videos/partida.mp4", start: "00:05.000", end: "00:10.000" },
      ],
      mergeTarget: null,
    },
  ]);
  page!.unmount();
  nextId = 0;

  await open();
  await key("ArrowRight");
  await key("s");
  await chooseFolder();
  await settle(() => q<HTMLInputElement>("[data-testid=segment-mode]")!.click());
  for (let i = 0; i < 50; i += 1) await key(".");
  await key("s");
  expect(all("[data-testid=segment-lane] .adjust-lane-block")).toHaveLength(3);
  await click("[data-testid=adjust-segment-content]");
  const merges = invoked("start_merge");
  expect(merges.map((args) => (args.segments as unknown[]).length)).toEqual([1, 1, 1]);
  expect(merges.map((args) => args.mergeTarget)).toEqual([null, null, null]);
  expect(merges.map((args) => (args.title as string).startsWith("Partida-"))).toEqual([true, true, true]);
  expect(["merge-1", "merge-2", "merge-3"].map(pendingPlacement)).toEqual(["f1", "f1", "f1"]);
});

it("refuses a scene at a scene's start, and a submit without a name", async () => {
  await open();
  await click("[data-testid=adjust-continue]");
  await loadVideo(10);
  await key("ArrowRight");
  await key("k");
  expect(all("[data-testid=scene-card]")).toHaveLength(2);
  for (let i = 0; i < 40; i += 1) await key(".");
  expect(q("[data-testid=editor-time]")!.textContent).toBe("00:05.040 / 00:10.000");
  await key("k");
  expect(toasts.calls).toEqual([["info", "Avance o playhead um pouco, você está no início de uma cena"]]);
  expect(all("[data-testid=scene-card]")).toHaveLength(2);
  await key("z", { ctrlKey: true });
  expect(all("[data-testid=scene-card]")).toHaveLength(1);
  await key("y", { ctrlKey: true });
  expect(all("[data-testid=scene-card]")).toHaveLength(2);
  // A typed "1:75" is no time: the boundary stays; "7.5" moves it.
  await settle(() => all("[data-testid=scene-card] .scene-card-head")[0]!.click());
  const end = q<HTMLInputElement>("[data-testid=scene-end]")!;
  await type(end, "1:75");
  await settle(() => end.dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
  expect(q<HTMLInputElement>("[data-testid=scene-end]")!.value).toBe("00:05.000");
  await type(q<HTMLInputElement>("[data-testid=scene-end]")!, "7.5");
  await settle(() => q<HTMLInputElement>("[data-testid=scene-end]")!.dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
  expect(q<HTMLInputElement>("[data-testid=scene-end]")!.value).toBe("00:07.500");
  // The only region of a scene stays attached.
  const detach = q<HTMLInputElement>("[data-testid=region-detach]")!;
  expect(detach.disabled).toBe(true);
  expect(detach.closest("label")!.getAttribute("title")).toBe("Pelo menos uma região precisa ficar no grid");
  await type(q<HTMLInputElement>("[data-testid=editor-name]")!, "   ");
  await click("[data-testid=editor-submit]");
  expect(q("[data-testid=editor-error]")!.textContent).toBe("Nome do vídeo é obrigatório.");
  expect(invoked("start_editor")).toEqual([]);
});

import { I18nextProvider } from "react-i18next";
import { afterEach, beforeAll, beforeEach, expect, it, vi } from "vitest";
import type { LibraryItem } from "../../domains/library/model";
import { i18n } from "../../i18n";
import { render, settle, type Rendered } from "../../testing/render";
import { installStandInCore, removeCore, type StandIn, type StandInState } from "../../testing/standInCore";
import { EDITOR_OPEN_HANDLERS } from "../../testing/standInEditor";
import { whisperReady } from "../../testing/whisperStatus";
import { whisperStatus } from "../../domains/whisper/store";
import { EditorFlowDialog } from "./EditorFlowDialog";

vi.mock("sonner", () => {
  const toast = Object.assign(() => undefined, { error: () => undefined, success: () => undefined, warning: () => undefined });
  return { toast, Toaster: () => null };
});

beforeAll(() => void i18n.changeLanguage("pt"));

const ITEM: LibraryItem = {
  id: "rec-1",
  title: "Live",
  fileName: "videos/live.mp4",
  type: "recording",
  status: "complete",
  date: "2026-01-01T00:00:00Z",
  durationSeconds: 10,
  width: 1920,
  height: 1080,
};

/** Audio elements report a 30 s file once their source is set, as a loaded one does. */
const made: HTMLAudioElement[] = [];
function FakeAudio(): HTMLAudioElement {
  const element = document.createElement("audio");
  Object.defineProperty(element, "duration", { value: 30, configurable: true });
  made.push(element);
  window.setTimeout(() => element.onloadedmetadata?.(new Event("loadedmetadata")), 0);
  return element;
}

let page: Rendered | undefined;
let core: StandIn;
let pickerClicks = 0;

beforeEach(() => {
  made.length = 0;
  pickerClicks = 0;
  vi.stubGlobal("Audio", FakeAudio);
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(() => Promise.resolve());
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => undefined);
  vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => undefined);
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(() => null);
  // Frames and lanes have a size on screen, as laid out in the window.
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(() => ({ x: 0, y: 0, left: 0, top: 0, width: 320, height: 180, right: 320, bottom: 180, toJSON: () => ({}) }) as DOMRect);
  const click = HTMLInputElement.prototype.click;
  vi.spyOn(HTMLInputElement.prototype, "click").mockImplementation(function (this: HTMLInputElement) {
    if (this.type === "file") pickerClicks += 1;
    else click.call(this);
  });
});

afterEach(() => {
  page?.unmount();
  page = undefined;
  removeCore();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

async function open(item: LibraryItem, state: Partial<StandInState> = {}) {
  core = installStandInCore({
    state: { library: [item], contentPath: "/content", ...state },
    handlers: {
      start_editor: () => "edit-1",
      ...EDITOR_OPEN_HANDLERS,
    },
  });
  page = await render(
    <I18nextProvider i18n={i18n}>
      <EditorFlowDialog open onOpenChange={() => undefined} itemId={item.id} source={item.fileName!} title={item.title} durationSeconds={10} width={1920} height={1080} filesFolderId={null} />
    </I18nextProvider>,
  );
  await click("[data-testid=adjust-continue]");
  await loadVideo(10);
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

const q = <T extends HTMLElement = HTMLElement>(selector: string) => document.querySelector<T>(selector);
const all = (selector: string) => [...document.querySelectorAll<HTMLElement>(selector)];
const click = (selector: string) => settle(() => q(selector)!.click());
const key = (name: string) => settle(() => window.dispatchEvent(new KeyboardEvent("keydown", { key: name, bubbles: true })));
const invoked = (name: string) => core.log.filter((entry) => entry.kind === "invoke" && entry.name === name).map((entry) => entry.args as Record<string, unknown>);
const wait = (ms: number) => settle(() => new Promise((resolve) => setTimeout(resolve, ms)));

async function pick(name: string) {
  const input = q<HTMLInputElement>("[data-testid=audio-file]")!;
  const file = new File([new Uint8Array([1, 2, 3, 4])], name, { type: "audio/wav" });
  Object.defineProperty(input, "files", { value: [file], configurable: true });
  await settle(() => input.dispatchEvent(new Event("change", { bubbles: true })));
  await wait(5);
}

async function slide(selector: string, value: number) {
  const input = q<HTMLInputElement>(selector)!;
  await settle(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, String(value));
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

it("adds picked and saved tracks, plays them under the master volume, saves one and sends them with the edit", async () => {
  await open(ITEM, {
    audios: [{ id: "a-9", name: "Vinheta", file: "a-9.mp3", createdAt: "", durationSeconds: 3, volume: 0.5, accentColor: "#ff0000", ranges: [{ startSeconds: 1, endSeconds: 9, volume: 0 }] }],
  });
  expect(q("[data-testid=editor-tab-chat]")).toBeNull();
  await click("[data-testid=editor-tab-audio]");

  // "a" opens the file dialog, never while typing.
  await key("a");
  expect(pickerClicks).toBe(1);
  await settle(() => q<HTMLInputElement>("[data-testid=track-name]")?.focus());
  await pick("Tema.WAV");
  expect(all("[data-testid=track-card]")).toHaveLength(1);
  expect(q<HTMLInputElement>("[data-testid=track-name]")!.value).toBe("Tema");
  expect(q<HTMLInputElement>("[data-testid=track-start]")!.value).toBe("00:00.000");
  expect(q<HTMLInputElement>("[data-testid=track-end]")!.value).toBe("00:10.000");
  const name = q<HTMLInputElement>("[data-testid=track-name]")!;
  name.focus();
  await settle(() => name.dispatchEvent(new KeyboardEvent("keydown", { key: "a", bubbles: true })));
  expect(pickerClicks).toBe(1);
  name.blur();

  // The track's element plays at its volume under the master; master 0 silences it.
  const element = made.find((audio) => audio.src.length > 0 && !audio.preload.includes("metadata"))!;
  expect(element).toBeDefined();
  expect(element.volume).toBeCloseTo(0.8);
  await slide("[data-testid=audio-master]", 0);
  expect(element.volume).toBe(0);
  await slide("[data-testid=audio-master]", 100);

  // A saved audio lands at the playhead with its own volume, colour and ranges cut to the track.
  await click("[data-testid=audio-saved-open]");
  await click("[data-testid=saved-audio]");
  expect(all("[data-testid=track-card]")).toHaveLength(2);
  expect(all("[data-testid=track-card]")[1]!.querySelector<HTMLInputElement>("[data-testid=track-end]")!.value).toBe("00:03.000");

  // Saving the picked track keeps its own extension; the saved one is then sent by its file.
  await settle(() => all("[data-testid=track-save]")[0]!.click());
  expect(invoked("save_audio")).toEqual([{ name: "Tema", ext: "wav", volume: 0.8, ranges: null, accentColor: null, base64Data: "AQIDBA==" }]);
  await settle(() => all("[data-testid=track-save]")[0]!.click());
  await click("[data-testid=track-overwrite]");
  expect(invoked("update_audio")).toEqual([{ id: "00000000-0000-4000-8000-000000000001", name: "Tema", volume: 0.8, ranges: null, accentColor: "" }]);

  // A picked track that was never saved is staged with its own extension.
  await pick("efeito.wav");
  await click("[data-testid=editor-submit]");
  const [job] = invoked("start_editor");
  expect(job!.audios).toEqual([
    { file: "00000000-0000-4000-8000-000000000001.wav", startSeconds: 0, endSeconds: 10, volume: 0.8, ranges: [] },
    { file: "a-9.mp3", startSeconds: 0, endSeconds: 3, volume: 0.5, ranges: [{ startSeconds: 1, endSeconds: 3, volume: 0 }] },
    { file: "", startSeconds: 0, endSeconds: 10, volume: 0.8, ranges: [], ephemeralPath: "/data/editor_staging/audio-1.wav" },
  ]);
  expect(job).toMatchObject({ chatPending: false, chatChannels: [] });
  expect(invoked("stage_editor_file").map((args) => [args.scope, args.ext])).toEqual([["audio", "wav"]]);
});

it("overwriting a track whose saved audio was deleted says so", async () => {
  await open(ITEM);
  await click("[data-testid=editor-tab-audio]");
  await pick("tema.mp3");
  await settle(() => q("[data-testid=track-save]")!.click());
  core.state.audios = [];
  await settle(() => core.fire("audios://changed", []));
  await settle(() => q("[data-testid=track-save]")!.click());
  await click("[data-testid=track-overwrite]");
  expect(q("[data-testid=editor-error]")!.textContent).toBe("A trilha salva de origem não foi encontrada na biblioteca.");
  expect(invoked("update_audio")).toEqual([]);
});

const CHAT_ITEM: LibraryItem = { ...ITEM, chatChannels: ["twitch:ana"] };
const RECORDS = [
  { kind: "msg", t: 1, platform: "twitch", nick: "ana", text: "oi" },
  { kind: "msg", t: 3, platform: "twitch", nick: "bia", text: "olá" },
  { kind: "mod", t: 4, action: "delete", targetMsgId: "x" },
  { kind: "msg", t: 8, platform: "twitch", nick: "caio", text: "tchau" },
];

it("places chat boxes, replays the recorded chat at the playhead, saves a design over an existing one and hands the boxes over", async () => {
  await open(CHAT_ITEM, { chatRecords: { "rec-1": RECORDS } as never, chatBoxPresets: { Escuro: { fontSize: 40 }, claro: { fontSize: 20 } } });
  expect(invoked("read_chat_records")).toEqual([{ recordingId: "rec-1" }]);
  await click("[data-testid=editor-tab-chat]");
  await click("[data-testid=chat-add]");
  expect(all("[data-testid=chat-card]").map((card) => card.querySelector("strong")!.textContent)).toEqual(["Chat 1"]);
  expect(q<HTMLInputElement>("[data-testid=chat-end]")!.value).toBe("10.00");

  // At 5 s the box shows the two messages said so far, over the player and in the preview.
  await key("ArrowRight");
  expect(all("[data-testid=chat-overlay-box]").map((box) => box.dataset.messages)).toEqual(["2", "2"]);
  expect(all("[data-testid=chat-overlay-handle]").length).toBeGreaterThan(0);
  // The box's blur has the render's strength, 20 px of a 1920-pixel-high output at 1: 0.4 of it on a 180 px frame.
  expect(all("[data-testid=chat-overlay-box]").map((box) => box.style.backdropFilter)).toEqual(["blur(0.75px)", "blur(0.75px)"]);

  // Copy: named and moved; remove it again.
  await click("[data-testid=chat-copy]");
  expect(all("[data-testid=chat-card]").map((card) => card.querySelector("strong")!.textContent)).toEqual(["Chat 1", "Chat 1 (cópia)"]);
  await settle(() => all("[data-testid=chat-remove]")[1]!.click());
  expect(all("[data-testid=chat-card]")).toHaveLength(1);

  // Settings: the count of the cut, then a design saved under an existing name replaces it.
  await click("[data-testid=chat-settings]");
  expect(q("[data-testid=chat-message-count]")!.textContent).toBe("3 mensagens neste corte");
  await click("[data-testid=chat-save-design]");
  const field = q<HTMLInputElement>("[data-testid=chat-design-name]")!;
  await settle(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field, "Escuro");
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
  expect(q("[data-testid=chat-design-warning]")!.textContent).toBe("Já existe um design com esse nome, salvar vai sobrescrevê-lo.");
  await click("[data-testid=chat-design-confirm]");
  const [saved] = invoked("save_chat_box_preset");
  expect(saved!.name).toBe("Escuro");
  expect(saved!.style).toMatchObject({ fontSize: 32, x: 0.06 });
  expect(saved!.style).not.toHaveProperty("uid");
  expect(saved!.style).not.toHaveProperty("startSeconds");
  expect(Object.keys(core.state.chatBoxPresets).sort()).toEqual(["Escuro", "claro"]);
  await settle(() => document.querySelector<HTMLElement>("[data-testid=chat-settings-dialog] .button-primary:last-child")!.click());

  // Designs: by name in locale order; a new box from one.
  await click("[data-testid=chat-designs]");
  expect(all("[data-testid=chat-design] span").map((span) => span.textContent)).toEqual(["claro", "Escuro"]);
  await settle(() => all("[data-testid=chat-design-add]")[0]!.click());
  expect(all("[data-testid=chat-card]").map((card) => card.querySelector("strong")!.textContent)).toEqual(["Chat 1", "Chat 2"]);

  const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
  await click("[data-testid=editor-submit]");
  const [job] = invoked("start_editor");
  expect(job).toMatchObject({ chatPending: true, chatChannels: ["twitch:ana"] });
  // The boxes cannot be drawn here (no canvas): the render is released with an empty list at once.
  await wait(5);
  expect(invoked("attach_editor_chat")).toEqual([{ id: "edit-1", boxes: [] }]);
  expect(invoked("append_chat_records")).toEqual([{ recordingId: "edit-1", records: RECORDS }]);
  expect(logged.mock.calls.map((call) => String(call[0]))).toContain("[editor] chat raster failed:");
});

it("joined clips at speed 2 bring their chat onto the compiled source, and the tab with it", async () => {
  core = installStandInCore({
    state: { library: [CHAT_ITEM], contentPath: "/content", chatRecords: { "rec-1": [...RECORDS, { kind: "msg", t: 7, platform: "twitch", nick: "davi", text: "7" }] } as never },
    handlers: {
      start_editor: () => "edit-2",
      compile_editor_source: () => ({ rel: ".editor_compiled/j.mp4", durationSeconds: 5 }),
      cleanup_editor_source: () => null,
      ...EDITOR_OPEN_HANDLERS,
    },
  });
  page = await render(
    <I18nextProvider i18n={i18n}>
      <EditorFlowDialog open onOpenChange={() => undefined} itemId="rec-1" source="videos/live.mp4" title="Live" durationSeconds={10} width={1920} height={1080} filesFolderId={null} />
    </I18nextProvider>,
  );
  await key("ArrowRight");
  await key("s");
  for (const speed of all("[data-testid=clip-speed]") as HTMLSelectElement[]) {
    await settle(() => {
      speed.value = "2";
      speed.dispatchEvent(new Event("change", { bubbles: true }));
    });
  }
  await click("[data-testid=adjust-continue]");
  await wait(5);
  await loadVideo(5);
  expect(invoked("read_chat_records")).toEqual([{ recordingId: "rec-1" }]);
  expect(q("[data-testid=editor-tab-chat]")).not.toBeNull();
  await click("[data-testid=editor-tab-chat]");
  await click("[data-testid=chat-add]");
  const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
  await click("[data-testid=editor-submit]");
  expect(invoked("start_editor")[0]).toMatchObject({ sourceRel: ".editor_compiled/j.mp4", chatPending: true, chatChannels: ["twitch:ana"] });
  await wait(5);
  // Clip 1 is [0, 5] and clip 2 [5, 10], both at speed 2: 7 s lands at 2.5 + 1 s.
  const [copied] = invoked("append_chat_records");
  expect((copied!.records as { t: number; nick?: string }[]).map((r) => r.t)).toEqual([0.5, 1.5, 2, 4, 3.5]);
  expect(invoked("attach_editor_chat")).toEqual([{ id: "edit-2", boxes: [] }]);
  logged.mockRestore();
});

it("in the captions tab Ctrl+Z and Ctrl+Y undo and redo the caption's changes while its editor shows", async () => {
  await open(ITEM);
  await click("[data-testid=editor-tab-captions]");
  const language = q<HTMLSelectElement>("[data-testid=caption-language]")!;
  await settle(() => {
    language.value = "pt";
    language.dispatchEvent(new Event("change", { bubbles: true }));
  });
  // The engine's status store lives as long as this file's modules: it is set, not read again.
  await settle(() => whisperStatus.set(whisperReady()));
  await click("[data-testid=caption-edit-sample]");
  const colour = () => q<HTMLInputElement>("[data-testid=caption-style] input[type=color]")!;
  expect(colour().value).toBe("#ffffff");
  await settle(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(colour(), "#ff0000");
    colour().dispatchEvent(new Event("input", { bubbles: true }));
  });
  await settle(() => colour().dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
  expect(colour().value).toBe("#ff0000");
  const chord = (name: string) => settle(() => window.dispatchEvent(new KeyboardEvent("keydown", { key: name, ctrlKey: true, bubbles: true })));
  await chord("z");
  expect(colour().value).toBe("#ffffff");
  await chord("y");
  expect(colour().value).toBe("#ff0000");
  // Back on the engine panel the keys leave the caption be.
  await settle(() => all("[data-testid=captions-tab] > button").find((b) => b.textContent === "Voltar")!.click());
  await chord("z");
  await click("[data-testid=caption-edit-sample]");
  expect(colour().value).toBe("#ff0000");
});

import { I18nextProvider } from "react-i18next";
import { afterEach, beforeAll, beforeEach, expect, it, vi } from "vitest";
import type { LibraryItem } from "../../domains/library/model";
import { i18n } from "../../i18n";
import { render, settle, type Rendered } from "../../testing/render";
import { installStandInCore, removeCore, type StandIn } from "../../testing/standInCore";
import { EDITOR_OPEN_HANDLERS } from "../../testing/standInEditor";
import { EditorFlowDialog } from "./EditorFlowDialog";

const toasts = vi.hoisted(() => [] as string[]);
vi.mock("sonner", () => {
  const say = (text: string) => void toasts.push(text);
  return { toast: Object.assign(say, { error: say, success: say, warning: say }), Toaster: () => null };
});
// The page's canvas is not drawn here (the rasterisers have their own browser tests): drawn layers are fixed PNG texts.
vi.mock("../../domains/editor/layerRaster", async (original) => ({
  ...(await original<typeof import("../../domains/editor/layerRaster")>()),
  rasterizeShape: async () => ({ base64: "U0hBUEU=", width: 8, height: 8 }),
  rasterizeText: async () => ({ base64: "VEVYVA==", width: 8, height: 8 }),
}));

beforeAll(() => void i18n.changeLanguage("pt"));

const ITEM: LibraryItem = { id: "item-1", title: "Partida", fileName: "videos/partida.mp4", type: "download", status: "complete", date: "2026-01-01T00:00:00Z", durationSeconds: 10, width: 1920, height: 1080 };
const SAVED = { id: "a1", name: "Logo", file: "a1.png", kind: "image", createdAt: "2026-01-01T00:00:00Z", width: 10, height: 10, position: { x: 0.1, y: 0.1, width: 0.2, height: 0.2 } };

let page: Rendered | undefined;
let core: StandIn;
let staged = 0;
let groups: unknown[] = [];
let library: unknown[] = [];

beforeEach(() => {
  toasts.length = 0;
  staged = 0;
  groups = [{ id: "g-old", name: "Grupo 1", items: [] }];
  library = [SAVED];
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(() => Promise.resolve());
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => undefined);
  vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => undefined);
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(() => null);
  // A picture this page cannot decode, as a broken file would be.
  vi.stubGlobal(
    "Image",
    class {
      onload: (() => void) | null = null;
      onerror: (() => void) | null = null;
      set src(_url: string) {
        setTimeout(() => this.onerror?.(), 0);
      }
    },
  );
  vi.stubGlobal("fetch", async () => new Response(new Uint8Array([1, 2, 3])));
  URL.createObjectURL = () => "blob:picked";
});

afterEach(() => {
  page?.unmount();
  page = undefined;
  removeCore();
  vi.unstubAllGlobals();
});

const q = <T extends HTMLElement = HTMLElement>(selector: string) => document.querySelector<T>(selector);
const all = (selector: string) => [...document.querySelectorAll<HTMLElement>(selector)];
const click = (selector: string) => settle(() => q(selector)!.click());
const key = (name: string) => settle(() => window.dispatchEvent(new KeyboardEvent("keydown", { key: name, bubbles: true })));
const invoked = (name: string) => core.log.filter((entry) => entry.kind === "invoke" && entry.name === name).map((entry) => entry.args as Record<string, unknown>);
const wait = (ms: number) => settle(() => new Promise((resolve) => setTimeout(resolve, ms)));

async function openEditor() {
  core = installStandInCore({
    state: { library: [ITEM], folders: [] as never, contentPath: "/content" },
    handlers: {
      start_editor: () => "edit-1",
      ...EDITOR_OPEN_HANDLERS,
      list_assets: () => library,
      get_assets_path: () => "/data/assets",
      get_asset_groups: () => groups,
      set_asset_groups: (args) => {
        groups = (args as { groups: unknown[] }).groups;
        return null;
      },
      save_asset: (args) => ({ ...SAVED, id: `s${(staged += 1)}`, file: `s${staged}.${(args as { ext: string }).ext}`, name: (args as { name: string }).name }),
      stage_editor_file: (args) => `/stage/asset-${(staged += 1)}.${(args as { ext: string }).ext}`,
    },
  });
  page = await render(
    <I18nextProvider i18n={i18n}>
      <EditorFlowDialog open onOpenChange={() => undefined} itemId="item-1" source="videos/partida.mp4" title="Partida" durationSeconds={10} width={1920} height={1080} filesFolderId={null} />
    </I18nextProvider>,
  );
  await click("[data-testid=adjust-continue]");
  const video = q<HTMLVideoElement>("[data-testid=editor-video]")!;
  Object.defineProperty(video, "duration", { value: 10, configurable: true });
  Object.defineProperty(video, "videoWidth", { value: 1920, configurable: true });
  Object.defineProperty(video, "videoHeight", { value: 1080, configurable: true });
  Object.defineProperty(video, "readyState", { value: 4, configurable: true });
  await settle(() => video.dispatchEvent(new Event("loadedmetadata")));
}

async function pickFile(name: string) {
  const input = q<HTMLInputElement>("[data-testid=assets-file]")!;
  Object.defineProperty(input, "files", { value: [new File([new Uint8Array([1])], name)], configurable: true });
  await settle(() => input.dispatchEvent(new Event("change", { bubbles: true })));
  await wait(5);
}

it("'m' adds media: a text and an undecodable JPEG become layers, staged with their own extensions in the job", async () => {
  await openEditor();
  await key("m");
  expect(q("[data-testid=assets-panel]")).not.toBeNull();
  await click("[data-testid=chooser-text]");
  expect(all("[data-testid=layer-card]")).toHaveLength(1);
  await key("m");
  await pickFile("foto.JPG");
  expect(all("[data-testid=layer-card]")).toHaveLength(2);
  // The topmost (last added) card comes first.
  expect(all("[data-testid=layer-card]")[0]!.textContent).toContain("foto");

  await click("[data-testid=editor-submit]");
  const stages = invoked("stage_editor_file");
  expect(stages.map((args) => [args.scope, args.ext, args.base64Data])).toEqual([
    ["asset", "png", "VEVYVA=="],
    ["asset", "jpg", "AQ=="],
  ]);
  const [job] = invoked("start_editor");
  const assets = (job!.options as { assets: Record<string, unknown>[] } | undefined)?.assets ?? (job as { assets: Record<string, unknown>[] }).assets;
  expect(assets).toHaveLength(2);
  expect(assets[0]).toMatchObject({ file: "", kind: "text", ephemeralPath: "/stage/asset-1.png", startSeconds: 0, endSeconds: 1, x: 0.1, y: 0.45, width: 0.8, height: 0.1 });
  expect(assets[1]).toMatchObject({ file: "", kind: "image", ephemeralPath: "/stage/asset-2.jpg", x: 0.35, y: 0.35, width: 0.3, height: 0.3, objectFit: "contain", radiusTL: 0 });
});

it("Delete removes the selected layer, undo brings it back; a saved layer whose asset is gone cannot be overwritten", async () => {
  await openEditor();
  await key("m");
  await settle(() => all("[data-testid=saved-asset] button")[0]!.click());
  expect(all("[data-testid=layer-card]")).toHaveLength(1);
  await key("Delete");
  expect(all("[data-testid=layer-card]")).toHaveLength(0);
  await key("z");
  await settle(() => window.dispatchEvent(new KeyboardEvent("keydown", { key: "z", ctrlKey: true, bubbles: true })));
  expect(all("[data-testid=layer-card]")).toHaveLength(1);

  library = [];
  await settle(() => core.fire("assets://changed", []));
  await click("[data-testid=layer-save]");
  await click("[data-testid=assets-overwrite]");
  await wait(5);
  expect(q("[data-testid=editor-error]")!.textContent).toBe("A mídia salva de origem não foi encontrada na biblioteca.");
  expect(invoked("update_asset_file")).toEqual([]);
});

it("a group named like another in other letter case warns, saves unsaved members first and replaces it", async () => {
  await openEditor();
  await key("m");
  await click("[data-testid=chooser-text]");
  await key("m");
  await click("[data-testid=chooser-shape]");
  const cards = all("[data-testid=layer-card]");
  // The shape just added is the one selected: a click on the text selects it alone, Shift adds the shape.
  await settle(() => cards[1]!.click());
  await settle(() => cards[0]!.dispatchEvent(new MouseEvent("click", { bubbles: true, shiftKey: true })));
  await click("[data-testid=assets-save-group]");
  const name = q<HTMLInputElement>("[data-testid=assets-group-name]")!;
  expect(name.value).toBe("Grupo 2");
  await settle(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(name, "  grupo 1 ");
    name.dispatchEvent(new Event("input", { bubbles: true }));
  });
  expect(q("[data-testid=assets-group-taken]")!.textContent).toBe("Já existe um grupo com esse nome. Salvar vai substituí-lo.");
  await click("[data-testid=assets-group-confirm]");
  await wait(5);
  expect(invoked("save_asset").map((args) => args.kind)).toEqual(["text", "shape"]);
  const [written] = invoked("set_asset_groups");
  const list = written!.groups as { id: string; name: string; items: { file: string; startOffset: number }[] }[];
  expect(list).toHaveLength(1);
  expect(list[0]).toMatchObject({ id: "g-old", name: "grupo 1" });
  expect(list[0]!.items.map((item) => item.file)).toEqual(["s1.png", "s2.png"]);
});

async function until(condition: () => boolean) {
  for (let i = 0; i < 100 && !condition(); i++) await wait(5);
}

const typeInto = (input: HTMLInputElement, value: string) =>
  settle(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });

it("renames a saved medium in the chooser; the core's refusal stays under the field and Escape leaves only the edit", async () => {
  await openEditor();
  // Renames go to the stand-in's own list, which the panel reads and follows through its event.
  core.state.savedAssets.push(structuredClone(SAVED) as never);
  library = core.state.savedAssets;
  await key("m");
  await click("[data-testid=saved-asset-rename]");
  const field = () => q<HTMLInputElement>("[data-testid=saved-asset-name]")!;
  expect(field().value).toBe("Logo");
  // Unchanged or blank: nothing to send.
  expect(q<HTMLButtonElement>("[data-testid=saved-asset-rename-save]")!.disabled).toBe(true);
  await typeInto(field(), "   ");
  expect(q<HTMLButtonElement>("[data-testid=saved-asset-rename-save]")!.disabled).toBe(true);
  await typeInto(field(), "  Logo novo ");
  await settle(() => field().dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
  await until(() => !q("[data-testid=saved-asset-renaming]"));
  expect(invoked("rename_asset")).toEqual([{ id: "a1", newName: "Logo novo" }]);
  expect(core.state.savedAssets[0]!.name).toBe("Logo novo");
  expect(q("[data-testid=saved-asset-renaming]")).toBeNull();

  // Deleted elsewhere meanwhile: the core's text shows and the field stays as typed.
  core.state.savedAssets.splice(0);
  await click("[data-testid=saved-asset-rename]");
  await typeInto(field(), "Marca");
  await click("[data-testid=saved-asset-rename-save]");
  await until(() => !!q("[data-testid=saved-asset-rename-error]"));
  expect(q("[data-testid=saved-asset-rename-error]")!.textContent).toBe("Asset não encontrado");
  expect(field().value).toBe("Marca");
  expect(q("[data-testid=assets-chooser]")).not.toBeNull();

  await settle(() => field().dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true })));
  expect(q("[data-testid=saved-asset-renaming]")).toBeNull();
  expect(q("[data-testid=assets-chooser]")).not.toBeNull();
});

function dropFiles(files: File[]) {
  return settle(() => {
    const event = new Event("drop", { bubbles: true, cancelable: true });
    Object.defineProperty(event, "dataTransfer", { value: { types: ["Files"], files, dropEffect: "none" } });
    q("[data-testid=assets-panel]")!.dispatchEvent(event);
  });
}

it("files dropped on the tab: pictures become layers at the playhead, audio files tracks, videos and others are refused", async () => {
  // Audio elements report a 4 s file once their source is set, as a loaded one does.
  vi.stubGlobal("Audio", function FakeAudio() {
    const element = document.createElement("audio");
    Object.defineProperty(element, "duration", { value: 4, configurable: true });
    window.setTimeout(() => element.onloadedmetadata?.(new Event("loadedmetadata")), 0);
    return element;
  });
  await openEditor();
  await click("[data-testid=editor-tab-assets]");
  const dragged = new Event("dragover", { bubbles: true, cancelable: true });
  Object.defineProperty(dragged, "dataTransfer", { value: { types: ["Files"], dropEffect: "none" } });
  await settle(() => q("[data-testid=assets-panel]")!.dispatchEvent(dragged));
  expect(dragged.defaultPrevented).toBe(true);
  expect(q("[data-testid=assets-drop-hint]")!.textContent).toBe("Solte imagens, GIFs ou áudios para adicioná-los");

  const file = (name: string, type: string) => new File([new Uint8Array([1, 2])], name, { type });
  await dropFiles([file("logo.png", "image/png"), file("Tema.wav", "audio/wav"), file("festa.gif", ""), file("jogo.mp4", "video/mp4"), file("notas.txt", "text/plain")]);
  await until(() => all("[data-testid=layer-card]").length === 2);
  expect(q("[data-testid=assets-drop-hint]")).toBeNull();
  const cards = all("[data-testid=layer-card]");
  // Topmost first: the GIF was dropped after the PNG; both are selected.
  expect(cards.map((card) => card.textContent)).toEqual([expect.stringContaining("festa"), expect.stringContaining("logo")]);
  expect(cards.every((card) => card.classList.contains("selected"))).toBe(true);
  await until(() => toasts.length >= 3);
  expect(toasts).toEqual(
    expect.arrayContaining([
      "Vídeos não viram mídia: use o vídeo próprio de uma região, na aba Cenas.",
      "Arquivo não aceito aqui: notas.txt",
      "1 trilha adicionada na aba Áudios.",
    ]),
  );

  await click("[data-testid=editor-tab-audio]");
  await until(() => all("[data-testid=track-card]").length === 1);
  expect(q<HTMLInputElement>("[data-testid=track-name]")!.value).toBe("Tema");
  expect(q<HTMLInputElement>("[data-testid=track-end]")!.value).toBe("00:04.000");

  await click("[data-testid=editor-submit]");
  const [job] = invoked("start_editor");
  const sent = job as { assets: { kind: string; ephemeralPath: string }[]; audios: { ephemeralPath: string }[] };
  expect(sent.assets.map((asset) => [asset.kind, asset.ephemeralPath.split(".").pop()])).toEqual([
    ["image", "png"],
    ["gif", "gif"],
  ]);
  expect(sent.audios).toHaveLength(1);
  expect(sent.audios[0]!.ephemeralPath).toMatch(/\.wav$/);
});

it("a picture's border and corners are set per side: each side and corner keeps its own value in the job", async () => {
  await openEditor();
  await key("m");
  await pickFile("foto.png");
  await click("[data-testid=layer-settings]");
  expect(q("[data-testid=layer-sides]")).toBeNull();
  // All at once first, then the per-side controls start from those values.
  await typeInto(q<HTMLInputElement>("[data-testid=layer-border]")!, "6");
  await click("[data-testid=layer-per-side]");
  expect(q<HTMLInputElement>("[data-testid=layer-border-left]")!.value).toBe("6");
  await typeInto(q<HTMLInputElement>("[data-testid=layer-border-top]")!, "14");
  await typeInto(q<HTMLInputElement>("[data-testid=layer-corner-tl]")!, "0.25");
  await settle(() => {
    const colour = q<HTMLInputElement>("[data-testid=layer-border-color-bottom]")!;
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(colour, "#ff0000");
    colour.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await click("[data-testid=layer-confirm]");

  // Opened again, the dialog shows its sides at once.
  await click("[data-testid=layer-settings]");
  expect(q("[data-testid=layer-sides]")).not.toBeNull();
  expect(q<HTMLInputElement>("[data-testid=layer-border-top]")!.value).toBe("14");
  expect(q<HTMLInputElement>("[data-testid=layer-border-right]")!.value).toBe("6");
  expect(q<HTMLInputElement>("[data-testid=layer-border-color-bottom]")!.value).toBe("#ff0000");
  await click("[data-testid=layer-confirm]");

  await click("[data-testid=editor-submit]");
  const [job] = invoked("start_editor");
  const [asset] = (job as { assets: Record<string, unknown>[] }).assets;
  expect(asset).toMatchObject({ kind: "image", borderWidth: 14, radiusTL: 0.25, radiusTR: 0, radiusBR: 0, radiusBL: 0 });
});

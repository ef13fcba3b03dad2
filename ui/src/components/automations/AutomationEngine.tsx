// The run engine as the library home screen runs it: the end-trigger watcher and the
// run pump, wired to the core's commands. Only the main window's home mounts it.
import { useEffect, useMemo, useRef } from "react";
import { invoke } from "../../core/bridge";
import { useStore } from "../../core/store";
import { getCaptionModelPrefs } from "../../domains/captions/prefs";
import { rasterizeChatBoxes, stageEditorPng } from "../../domains/chatBoxes/rasterize";
import type { ChatBoxDraft, ChatBoxRecord } from "../../domains/chatBoxes/model";
import { rasterizeShape, rasterizeText } from "../../domains/editor/layerRaster";
import { overlayCommands, presetCommands } from "../../domains/editor/presets";
import { regionPresetCommands } from "../../domains/editor/regionPresets";
import { folderCommands } from "../../domains/folders/hooks";
import { foldersStore } from "../../domains/folders/store";
import type { LibraryApi } from "../../domains/library/hooks";
import type { LibraryItem } from "../../domains/library/model";
import { createZernioPost, resolveZernioChannels, uploadZernioMedia } from "../../domains/publish/zernio";
import type { PostPayload, PublishChannel } from "../../domains/publish/posts";
import { createEndWatcher, createRunPump } from "../../domains/automations/engine";
import { registerPublishSeed } from "../../domains/automations/handOver";
import { isFinishedRun, needsReview, type EngineContext, type SavedEntry } from "../../domains/automations/runModel";
import { currentRuns, persistRun, runsStore } from "../../domains/automations/runs";
import { currentAutomations, useAutomationsWhen } from "../../domains/automations/store";
import { assetCommands, layerAssetOf } from "../../domains/automations/savedSources";

type Obj = Record<string, unknown>;
const listOf = (value: unknown): Obj[] => (Array.isArray(value) ? value.filter((entry): entry is Obj => entry !== null && typeof entry === "object") : []);
const entries = (value: unknown): SavedEntry[] => listOf(value).filter((entry): entry is SavedEntry => typeof entry.id === "string" && typeof entry.name === "string");

async function regionPresets(key: "grades" | "transitions"): Promise<SavedEntry[]> {
  const answer = (await regionPresetCommands.list()) as unknown as Obj | null;
  return entries(answer?.[key]);
}

async function handOverChat(editId: string, sourceItemId: string, box: Obj, outW: number, outH: number): Promise<void> {
  let inputs: unknown[] = [];
  try {
    const records = await invoke<unknown>("read_chat_records", { recordingId: sourceItemId });
    inputs = await rasterizeChatBoxes([box as unknown as ChatBoxDraft], (Array.isArray(records) ? records : []) as ChatBoxRecord[], outW, outH);
  } catch (error) {
    console.error("[automation] chat raster failed:", error);
    inputs = [];
  }
  try {
    await invoke("attach_editor_chat", { id: editId, boxes: inputs });
  } catch (error) {
    console.error("[automation] chat attach failed:", error);
  }
}

const LISTED_WITHIN_MS = 3000;

/** Resolves once the list shows what `shows` looks for, or after a few seconds. */
async function untilListed(items: () => readonly LibraryItem[], shows: (list: readonly LibraryItem[]) => boolean): Promise<void> {
  const until = Date.now() + LISTED_WITHIN_MS;
  while (!shows(items()) && Date.now() < until) await new Promise((resolve) => setTimeout(resolve, 20));
}

/** The engine's context over the real core; the library list is read from the given getter. */
export function coreEngineContext(items: () => readonly LibraryItem[]): EngineContext {
  return {
    profiles: currentAutomations,
    library: {
      items,
      folders: () => foldersStore.get() ?? [],
      renameItem: async (id, newTitle) => {
        const before = items().find((item) => item.id === id)?.title;
        await invoke("rename_item", { id, newTitle });
        // The list reaches the page a moment after the answer: later steps read the title from it.
        await untilListed(items, (list) => list.find((item) => item.id === id)?.title !== before);
      },
      deleteItem: (id) => invoke("delete_item", { id }),
      moveItemToFolder: (itemId, folderId) => folderCommands.moveItemToFolder(itemId, folderId),
      copyItemToFolder: (itemId, folderId) => invoke("copy_item_to_folder", { args: { itemId, folderId } }),
      itemFileInfo: (id) => folderCommands.itemFileInfo(id),
      setItemAutomation: (id, extract, end, overrides, batch) => invoke("set_item_automation", { id, extract, end, overrides, batch }),
    },
    stores: {
      scenes: async () => entries(await presetCommands.list()),
      grades: () => regionPresets("grades"),
      transitions: () => regionPresets("transitions"),
      assets: async () => (await assetCommands.list()).filter((asset) => asset && typeof asset.id === "string" && typeof asset.name === "string").map((asset) => ({ name: asset.name, ...layerAssetOf(asset) })),
      overlays: async () => entries(await overlayCommands.list()),
      captionPresets: async () => entries(await invoke<unknown>("list_caption_presets")),
      chatPresets: async () => {
        const answer = await invoke<unknown>("get_chat_box_presets");
        return answer && typeof answer === "object" && !Array.isArray(answer) ? (answer as Record<string, Obj>) : {};
      },
      captionModel: getCaptionModelPrefs,
    },
    render: {
      startEditor: (args) => invoke<string>("start_editor", args),
      startMerge: (title, segments, mergeTarget) => invoke<string>("start_merge", { title, segments, mergeTarget }),
      rasterizeLayer: async (kind, layer, width) => (kind === "text" ? await rasterizeText(layer as never, width) : await rasterizeShape(layer as never, width)).base64,
      stageFile: stageEditorPng,
      handOverChat,
    },
    publish: {
      resolveChannels: resolveZernioChannels,
      uploadMedia: uploadZernioMedia,
      createPost: (payload) => createZernioPost(payload as PostPayload),
      seedChannels: (itemId, channels) => registerPublishSeed(itemId, channels as PublishChannel[]),
    },
    runs: {
      list: currentRuns,
      persist: persistRun,
      recordActivity: (entry) => invoke("record_automation_activity", entry),
    },
    now: () => Date.now(),
    sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    needsReview,
  };
}

/** Watches the library for completed items with an end automation and runs the pending runs. */
export function useAutomationEngine(library: Pick<LibraryApi, "items">): void {
  const items = useRef<readonly LibraryItem[]>([]);
  items.current = library.items ?? [];
  const runs = useStore(runsStore);
  useStore(foldersStore);
  const engine = useMemo(() => {
    const ctx = coreEngineContext(() => items.current);
    return { watch: createEndWatcher(ctx), pump: createRunPump(ctx) };
  }, []);
  // Something to run: an item with an end automation, or a run not finished.
  const work = (library.items ?? []).some((item) => Boolean(item.automation?.end)) || (runs ?? []).some((run) => !isFinishedRun(run.status));
  const profilesReady = useAutomationsWhen(work).loaded;

  const runsLoaded = runs !== null;
  useEffect(() => {
    if (profilesReady && runsLoaded && library.items) void engine.watch(library.items);
  }, [engine, profilesReady, runsLoaded, library.items]);

  useEffect(() => {
    if (profilesReady && library.items && runs) void engine.pump.start();
  }, [engine, profilesReady, runs, library.items]);
}

export function AutomationEngineWork({ library }: { library: LibraryApi }) {
  useAutomationEngine(library);
  return null;
}

// `useLibrary`: the interface's only reader of the library list and the only
// wrapper of the library, recording, editor and merge start commands. Every
// caller shares one store: the list is read once and each event is taken in
// once, however many components show it; every change waits for the core's event.
import { useEffect, useRef, useSyncExternalStore } from "react";
import { insideShell, invoke, listen } from "../../core/bridge";
import type { ClipLog, LibraryItem, LibraryJobError, LibraryProgress, RecordingMarker, RecordingProgress } from "./model";

export interface LibrarySnapshot {
  /** The core's list, newest first; null until the first answer. */
  items: LibraryItem[] | null;
  contentPath: string;
  progress: ReadonlyMap<string, LibraryProgress>;
  recordingProgress: ReadonlyMap<string, RecordingProgress>;
}

const orNull = <T>(value: T | undefined): T | null => (value === undefined ? null : value);

export type RecordingChannelKind = "clip" | "mark" | "chat";

export interface EditorOptions {
  assets?: unknown[];
  audios?: unknown[];
  audioRanges?: unknown[];
  audioMasterVolume?: number;
  preserveOriginal?: boolean;
  captionRecipe?: unknown;
  chatPending?: boolean;
  chatChannels?: string[];
}

export const libraryCommands = {
  startDownload: (
    url: string,
    title: string,
    cutStart?: string | null,
    cutEnd?: string | null,
    maxHeight?: number | null,
    chatChannels?: string[] | null,
    automationId?: string | null,
  ) =>
    invoke<string>("start_download", {
      url,
      title,
      cutStart: orNull(cutStart),
      cutEnd: orNull(cutEnd),
      maxHeight: orNull(maxHeight),
      chatChannels: orNull(chatChannels),
      automationId: orNull(automationId),
    }),
  cancelDownload: (id: string) => invoke<void>("cancel_download", { id }),
  startRecording: (
    url: string,
    title: string,
    clipChannels?: string[] | null,
    markChannels?: string[] | null,
    chatChannels?: string[] | null,
    maxHeight?: number | null,
    automation?: { extract?: string | null; end?: string | null } | null,
  ) =>
    invoke<string>("start_recording", {
      url,
      title,
      clipChannels: orNull(clipChannels),
      markChannels: orNull(markChannels),
      chatChannels: orNull(chatChannels),
      maxHeight: orNull(maxHeight),
      extractAutomationId: orNull(automation?.extract),
      endAutomationId: orNull(automation?.end),
    }),
  stopRecording: (id: string) => invoke<void>("stop_recording", { id }),
  setRecordingChannels: (id: string, kind: RecordingChannelKind, channels: string[]) =>
    invoke<void>("set_recording_channels", { id, kind, channels }),
  setCoExtractTargets: (id: string, ids: string[]) => invoke<void>("set_co_extract_targets", { id, ids }),
  setItemAutomation: (
    id: string,
    extract: string | null,
    end: string | null,
    overrides?: Record<string, unknown> | null,
    batch?: string | null,
  ) => invoke<void>("set_item_automation", { id, extract, end, overrides: orNull(overrides), batch: orNull(batch) }),
  addRecordingMarker: (id: string, args: Omit<RecordingMarker, "id">) =>
    invoke<RecordingMarker>("add_recording_marker", { id, args }),
  removeRecordingMarker: (id: string, markerId: string) => invoke<void>("remove_recording_marker", { id, markerId }),
  updateRecordingMarker: (id: string, markerId: string, text: string) =>
    invoke<void>("update_recording_marker", { id, markerId, text }),
  addRecordingClipLog: (id: string, args: Omit<ClipLog, "id">) => invoke<void>("add_recording_clip_log", { id, args }),
  startUpload: (
    sourcePath: string,
    title: string,
    cutStart?: string | null,
    cutEnd?: string | null,
    automationId?: string | null,
  ) =>
    invoke<string>("start_upload", {
      sourcePath,
      title,
      cutStart: orNull(cutStart),
      cutEnd: orNull(cutEnd),
      automationId: orNull(automationId),
    }),
  startMerge: (title: string, segments: unknown[], mergeTarget?: unknown) =>
    invoke<string>("start_merge", { title, segments, mergeTarget: orNull(mergeTarget) }),
  startEditor: (title: string, sourceRel: string, keyframes: unknown[], options: EditorOptions = {}) =>
    invoke<string>("start_editor", {
      title,
      sourceRel,
      keyframes,
      assets: options.assets ?? [],
      audios: options.audios ?? [],
      audioRanges: options.audioRanges ?? [],
      audioMasterVolume: options.audioMasterVolume ?? 1,
      preserveOriginal: options.preserveOriginal ?? false,
      captionRecipe: options.captionRecipe ?? null,
      chatPending: options.chatPending ?? false,
      chatChannels: options.chatChannels ?? [],
    }),
  compileEditorSource: (segments: unknown[]) => invoke<unknown>("compile_editor_source", { segments }),
  cleanupEditorSource: (rel: string) => invoke<void>("cleanup_editor_source", { rel }),
  extractLiveClip: (
    recordingId: string,
    title: string,
    startSeconds: number,
    endSeconds: number,
    targetDuration?: number | null,
  ) =>
    invoke<string>("extract_live_clip", {
      payload: { recordingId, title, startSeconds, endSeconds, targetDuration: orNull(targetDuration) },
    }),
  renameItem: (id: string, newTitle: string) => invoke<void>("rename_item", { id, newTitle }),
  deleteItem: (id: string) => invoke<void>("delete_item", { id }),
};

export type LibraryCommands = typeof libraryCommands;
export type LibraryApi = LibrarySnapshot & LibraryCommands;


/** Keeps only the entries of items still processing. */
function keepProcessing<T>(entries: ReadonlyMap<string, T>, items: readonly LibraryItem[]): ReadonlyMap<string, T> {
  if (entries.size === 0) return entries;
  const processing = new Set(items.filter((item) => item.status === "processing").map((item) => item.id));
  const kept = new Map([...entries].filter(([id]) => processing.has(id)));
  return kept.size === entries.size ? entries : kept;
}

const withEntry = <T>(entries: ReadonlyMap<string, T>, id: string, value: T): ReadonlyMap<string, T> =>
  new Map(entries).set(id, value);

interface LibraryStore {
  snapshot: LibrarySnapshot;
  readonly subscribers: Set<() => void>;
  stop: () => void;
}

let store: LibraryStore | null = null;

const emptySnapshot = (): LibrarySnapshot => ({
  items: insideShell() ? null : [],
  contentPath: "",
  progress: new Map(),
  recordingProgress: new Map(),
});

function openStore(): LibraryStore {
  const opened: LibraryStore = { snapshot: emptySnapshot(), subscribers: new Set(), stop: () => {} };
  if (!insideShell()) return opened;
  let live = true;
  // Listen first, then read: an event that lands while a read is in flight is newer than its answer.
  let listSeen = false;
  let pathSeen = false;
  const change = (update: (current: LibrarySnapshot) => LibrarySnapshot) => {
    if (!live) return;
    opened.snapshot = update(opened.snapshot);
    for (const notify of [...opened.subscribers]) notify();
  };
  const unlisten = [
    listen<LibraryItem[]>("library://changed", (payload) => {
      listSeen = true;
      const items = Array.isArray(payload) ? payload : [];
      change((current) => ({
        ...current,
        items,
        progress: keepProcessing(current.progress, items),
        recordingProgress: keepProcessing(current.recordingProgress, items),
      }));
    }),
    listen<LibraryProgress>("library://progress", (payload) => {
      if (payload && typeof payload.id === "string") {
        change((current) => ({ ...current, progress: withEntry(current.progress, payload.id, payload) }));
      }
    }),
    listen<RecordingProgress>("library://recording-progress", (payload) => {
      if (payload && typeof payload.id === "string") {
        change((current) => ({
          ...current,
          recordingProgress: withEntry(current.recordingProgress, payload.id, payload),
        }));
      }
    }),
    listen<string>("content-path://changed", (payload) => {
      pathSeen = true;
      change((current) => ({ ...current, contentPath: typeof payload === "string" ? payload : "" }));
    }),
  ];
  void (async () => {
    const items = await invoke<LibraryItem[]>("get_library").catch((error: unknown) => {
      console.error("get_library failed", error);
      return [];
    });
    if (!listSeen) change((current) => ({ ...current, items: Array.isArray(items) ? items : [] }));
    const path = await invoke<string>("get_content_path").catch((error: unknown) => {
      console.error("get_content_path failed", error);
      return null;
    });
    if (!pathSeen && typeof path === "string") change((current) => ({ ...current, contentPath: path }));
  })();
  opened.stop = () => {
    live = false;
    for (const stop of unlisten) stop();
  };
  return opened;
}

function sharedStore(): LibraryStore {
  store ??= openStore();
  return store;
}

// The last component to leave closes the store; the next one reads the list afresh.
function subscribe(notify: () => void): () => void {
  const current = sharedStore();
  current.subscribers.add(notify);
  return () => {
    current.subscribers.delete(notify);
    if (current.subscribers.size === 0 && store === current) {
      current.stop();
      store = null;
    }
  };
}

// Before the first subscriber the store is not opened: rendering reads this one unchanging snapshot.
let idle: LibrarySnapshot | null = null;
const readSnapshot = (): LibrarySnapshot => store?.snapshot ?? (idle ??= emptySnapshot());

/** For code outside React: `onItems` gets the shared list once it is known and on every change of it. */
export function watchLibraryItems(onItems: (items: LibraryItem[]) => void): () => void {
  let last: LibraryItem[] | null = null;
  const notify = () => {
    const { items } = readSnapshot();
    if (items === null || items === last) return;
    last = items;
    onItems(items);
  };
  const stop = subscribe(notify);
  notify();
  return stop;
}

export function useLibrary(onError?: (error: LibraryJobError) => void): LibraryApi {
  const snapshot = useSyncExternalStore(subscribe, readSnapshot);
  const errorHandler = useRef(onError);
  errorHandler.current = onError;

  useEffect(() => {
    if (!insideShell()) return;
    return listen<LibraryJobError>("library://error", (payload) => errorHandler.current?.(payload));
  }, []);

  return { ...snapshot, ...libraryCommands };
}

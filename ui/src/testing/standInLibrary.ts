// The stand-in core's library part: items, folders, interface preferences,
// sprites, chat records and moment counts, with the commands the library
// screens call and the texts the real dispatcher answers.
import type { Folder, MoveAnswer } from "../domains/folders/model";
import type { LibraryItem } from "../domains/library/model";
import type { SpriteAnswer } from "../domains/sprites/model";
import { defaultUiPrefs, type UiPrefs } from "../domains/uiPrefs/model";

export interface LibraryStandInState {
  library: LibraryItem[];
  contentPath: string;
  folders: Folder[];
  uiPrefs: UiPrefs;
  /** Item id → answer of `get_item_sprites` (none: not available, not generating). */
  sprites: Record<string, SpriteAnswer>;
  /** Recording id → its chat records. */
  chatRecords: Record<string, unknown[]>;
  /** Item id → {total, unseen}. */
  momentCounts: Record<string, { total: number; unseen: number }>;
  cookiesSet: boolean;
  /** What `copy_library_file` and `save_file_bytes` were asked to write. */
  written: Array<{ path: string; from?: string; size?: number }>;
}

export function defaultLibraryState(): LibraryStandInState {
  return {
    library: [],
    contentPath: "/home/user/.local/share/QuorVantoSoftware/content",
    folders: [],
    uiPrefs: defaultUiPrefs(),
    sprites: {},
    chatRecords: {},
    momentCounts: {},
    cookiesSet: false,
    written: [],
  };
}

export const LIBRARY_REQUIRED_KEYS: Record<string, string[]> = {
  rename_item: ["id", "newTitle"],
  delete_item: ["id"],
  cancel_download: ["id"],
  stop_recording: ["id"],
  set_ui_prefs: ["uiPrefs"],
  move_item_to_folder: ["args"],
  get_item_sprites: ["id"],
  release_item_sprites: ["id"],
  copy_library_file: ["filename", "destPath"],
  save_file_bytes: ["path", "bytes"],
  set_cookies: ["content"],
  read_chat_records: ["recordingId"],
  count_detected_moments: ["itemIds"],
  start_download: ["url", "title", "cutStart", "cutEnd", "maxHeight", "chatChannels", "automationId"],
  start_recording: ["url", "title", "clipChannels", "markChannels", "chatChannels", "maxHeight", "extractAutomationId", "endAutomationId"],
  set_item_automation: ["id", "extract", "end", "overrides", "batch"],
  extract_live_clip: ["payload"],
};

type Fire = (event: string, payload: unknown) => void;
type Args = Record<string, unknown>;

// Keys of the stored record, in the order the core writes them; others are dropped.
const UI_PREFS_KEYS = Object.keys(defaultUiPrefs()) as (keyof UiPrefs)[];

function storedPrefs(given: unknown): UiPrefs {
  const source = (given ?? {}) as Partial<UiPrefs>;
  const defaults = defaultUiPrefs();
  const stored = {} as Record<string, unknown>;
  for (const key of UI_PREFS_KEYS) stored[key] = key in source ? source[key] : defaults[key];
  return stored as unknown as UiPrefs;
}

const isRunningRecording = (item: LibraryItem) => item.type === "recording" && item.status === "processing";

/** A title not used by another item: "name", then "name (2)", "name (3)", … */
function uniqueTitle(items: LibraryItem[], title: string, ownId: string): string {
  const taken = new Set(items.filter((item) => item.id !== ownId).map((item) => item.title));
  if (!taken.has(title)) return title;
  for (let n = 2; ; n += 1) if (!taken.has(`${title} (${n})`)) return `${title} (${n})`;
}

export function libraryCommands(state: LibraryStandInState, fire: Fire): Record<string, (args: Args) => unknown> {
  const changed = () => fire("library://changed", state.library);
  const find = (id: unknown) => {
    const item = state.library.find((entry) => entry.id === id);
    if (!item) throw "Item não encontrado.";
    return item;
  };
  const remove = ({ id }: Args) => {
    const item = find(id);
    if (isRunningRecording(item)) throw "Encerre a gravação antes de apagar este item";
    state.library = state.library.filter((entry) => entry.id !== id);
    changed();
    return null;
  };
  return {
    get_library: () => state.library,
    get_content_path: () => state.contentPath,
    rename_item: ({ id, newTitle }) => {
      const item = find(id);
      const title = String(newTitle).trim();
      if (title === "") throw "Título vazio";
      if (isRunningRecording(item)) throw "Não é possível renomear enquanto a gravação está ativa";
      const unique = uniqueTitle(state.library, title, item.id);
      state.library = state.library.map((entry) => (entry.id === id ? { ...entry, title: unique } : entry));
      changed();
      return null;
    },
    delete_item: remove,
    cancel_download: remove,
    stop_recording: ({ id }) => {
      const item = find(id);
      state.library = state.library.map((entry) => (entry.id === item.id ? { ...entry, status: "complete" } : entry));
      changed();
      return null;
    },
    get_ui_prefs: () => state.uiPrefs,
    set_ui_prefs: ({ uiPrefs }) => {
      state.uiPrefs = storedPrefs(uiPrefs);
      fire("ui-prefs://changed", state.uiPrefs);
      return null;
    },
    list_folders: () => state.folders,
    move_item_to_folder: ({ args }): MoveAnswer => {
      const { itemId, folderId } = (args ?? {}) as { itemId?: string; folderId?: string | null };
      const item = find(itemId);
      if (item.status === "processing" || item.status === "queued") {
        throw "Aguarde o item terminar (download / gravação / render) antes de mover.";
      }
      const target = folderId ?? null;
      if (target !== null && !state.folders.some((folder) => folder.id === target)) throw "Pasta de destino não encontrada.";
      if ((item.folderId ?? null) === target) return { moved: false, reason: "O item já está nessa pasta." };
      state.library = state.library.map((entry) =>
        entry.id === item.id ? { ...entry, folderId: target, filesFolderId: target } : entry,
      );
      changed();
      return { moved: true, reason: null };
    },
    get_item_sprites: ({ id }) =>
      state.sprites[String(id)] ?? { available: false, generating: false, index: null, live: false },
    release_item_sprites: () => null,
    copy_library_file: ({ filename, destPath }) => {
      state.written.push({ path: String(destPath), from: String(filename) });
      return null;
    },
    save_file_bytes: ({ path, bytes }) => {
      state.written.push({ path: String(path), size: Array.isArray(bytes) ? bytes.length : 0 });
      return null;
    },
    set_cookies: ({ content }) => {
      if (String(content).trim() === "") throw "Arquivo de cookies vazio";
      state.cookiesSet = true;
      fire("download-auth://changed", { cookiesSet: true, twitchTokenSet: false });
      return null;
    },
    extract_live_clip: ({ payload }) => {
      const { recordingId, title } = (payload ?? {}) as { recordingId?: string; title?: string };
      const source = find(recordingId);
      const id = `clip-${state.library.length + 1}-${Math.random().toString(36).slice(2, 8)}`;
      state.library = [{ id, title: String(title ?? "") || source.title, type: "edit", status: "processing", date: new Date().toISOString() }, ...state.library];
      changed();
      return id;
    },
    set_item_automation: ({ id, extract, end, overrides, batch }) => {
      find(id);
      const automation = extract === null && end === null ? null : { extract: (extract as string | null) ?? null, end: (end as string | null) ?? null, overrides: (overrides as Record<string, unknown> | null) ?? null, batch: (batch as string | null) ?? null };
      state.library = state.library.map((entry) => (entry.id === id ? { ...entry, automation } : entry));
      changed();
      return null;
    },
    read_chat_records: ({ recordingId }) => state.chatRecords[String(recordingId)] ?? [],
    count_detected_moments: ({ itemIds }) =>
      Object.fromEntries(
        (Array.isArray(itemIds) ? itemIds : []).map((id) => [id, state.momentCounts[String(id)] ?? { total: 0, unseen: 0 }]),
      ),
  };
}

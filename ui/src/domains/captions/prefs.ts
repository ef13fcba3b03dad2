// The caption preferences the core keeps in "caption.json" (`get_caption_prefs` answers {model,
// style}). The model preferences are stored one field at a time and the core merges them in; the
// style is the remembered caption style. Preferences of an older version, kept in local storage,
// are handed to the core once and then removed.
import { insideShell, invoke } from "../../core/bridge";
import { readJson, removeKey, STORAGE_KEYS } from "../../core/storage";

export interface CaptionModelPrefs {
  model?: string;
  accel?: "gpu" | "cpu";
  resourceUsage?: "idle" | "medium" | "maximum";
  language?: string;
  /** Older preferences: read as accel "cpu" when "cpu", else "gpu". */
  encoder?: string;
}

const asObject = (value: unknown): Record<string, unknown> =>
  value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};

const present = (value: unknown): boolean => value !== null && value !== undefined;

interface StoredPrefs {
  model: unknown;
  style: unknown;
}

/** The stored preferences, with an older version's local ones moved into the core when it lacks them. */
export async function readCaptionPrefs(): Promise<StoredPrefs> {
  if (!insideShell()) return { model: null, style: null };
  const answer = asObject(await invoke<unknown>("get_caption_prefs"));
  const stored: StoredPrefs = { model: answer.model ?? null, style: answer.style ?? null };
  const olderModel = readJson(STORAGE_KEYS.captionPrefs);
  const olderStyle = readJson(STORAGE_KEYS.captionStyle);
  if (!present(olderModel) && !present(olderStyle)) return stored;
  const moved: StoredPrefs = {
    model: !present(stored.model) && present(olderModel) ? olderModel : null,
    style: !present(stored.style) && present(olderStyle) ? olderStyle : null,
  };
  if (present(moved.model) || present(moved.style)) {
    try {
      await invoke<void>("set_caption_prefs", moved);
    } catch (error) {
      // The older keys stay for the next start; this session still uses them.
      console.error("set_caption_prefs failed", error);
      return { model: stored.model ?? moved.model, style: stored.style ?? moved.style };
    }
  }
  removeKey(STORAGE_KEYS.captionPrefs);
  removeKey(STORAGE_KEYS.captionStyle);
  return { model: present(stored.model) ? stored.model : moved.model, style: present(stored.style) ? stored.style : moved.style };
}

/** The stored model preferences; empty outside the shell or when nothing is stored. */
export async function getCaptionModelPrefs(): Promise<CaptionModelPrefs> {
  const model = asObject((await readCaptionPrefs()).model) as CaptionModelPrefs;
  if (model.accel === undefined && typeof model.encoder === "string") return { ...model, accel: model.encoder === "cpu" ? "cpu" : "gpu" };
  return model;
}

/** The remembered caption style, or null when none is kept. */
export async function getCaptionStyle(): Promise<unknown> {
  return (await readCaptionPrefs()).style;
}

// The core needs both keys; a null one is left as stored.
function writePrefs(prefs: StoredPrefs): Promise<void> {
  if (!insideShell()) return Promise.resolve();
  return invoke<void>("set_caption_prefs", prefs).catch((error: unknown) => {
    console.error("set_caption_prefs failed", error);
  });
}

/** Stores one changed field; a failure is logged. */
export const saveCaptionModelPrefs = (change: Partial<CaptionModelPrefs>): Promise<void> => writePrefs({ model: change, style: null });

/** Remembers the caption style; a failure is logged. */
export const saveCaptionStyle = (style: object): Promise<void> => writePrefs({ model: null, style });

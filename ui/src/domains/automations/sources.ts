// The option lists "source" fields draw on. Folders follow the library's events;
// library items, saved assets, overlays and presets are registered here
// (`registerAutomationSource`) by the profile dialog and the saved-sources module.
import { useMemo, useSyncExternalStore } from "react";
import { useStore, valueStore } from "../../core/store";
import { foldersStore } from "../folders/store";
import type { LibraryItem } from "../library/model";
import type { SourceName } from "./registry";

export interface SourceEntry {
  id: string;
  label: string;
  /** The saved record behind the entry (an asset, an overlay, a preset), when its screen hands it over. */
  value?: unknown;
  /** The saved file served to the page (assets and overlays), when its folder is known. */
  url?: string | null;
}

export type AutomationSources = Record<SourceName, SourceEntry[]>;

const EMPTY: SourceEntry[] = [];

// Lists other screens own (assets, overlays, presets) and the library items.
const provided = valueStore<Partial<Record<SourceName, SourceEntry[]>>>({});

export function registerAutomationSource(name: SourceName, entries: SourceEntry[]): void {
  provided.update((current) => ({ ...current, [name]: entries }));
}

/** The complete library items, as intro and outro videos. */
export const videoEntries = (items: readonly LibraryItem[]): SourceEntry[] =>
  items.filter((item) => item.status === "complete").map((item) => ({ id: item.id, label: item.title }));

export function useAutomationSources(): AutomationSources {
  const lists = useSyncExternalStore(provided.subscribe, provided.get, provided.get);
  const folders = useStore(foldersStore);
  // One object while nothing changed: the canvas works its card texts out again when it changes.
  return useMemo(() => {
    const pick = (name: SourceName) => lists[name] ?? EMPTY;
    return {
      videos: pick("videos"),
      media: pick("media"),
      textAssets: pick("textAssets"),
      shapeAssets: pick("shapeAssets"),
      overlays: pick("overlays"),
      folders: folders ? folders.map((folder) => ({ id: folder.id, label: folder.name })) : EMPTY,
      captionPresets: pick("captionPresets"),
      chatPresets: pick("chatPresets"),
      gradePresets: pick("gradePresets"),
      transitionPresets: pick("transitionPresets"),
      scenePresets: pick("scenePresets"),
    };
  }, [lists, folders]);
}

/** A stored source value matched by id, else by label (older profiles hold names). */
export function findSourceEntry(entries: readonly SourceEntry[], value: unknown): SourceEntry | undefined {
  if (typeof value !== "string" || value.trim() === "") return undefined;
  return entries.find((entry) => entry.id === value) ?? entries.find((entry) => entry.label === value);
}

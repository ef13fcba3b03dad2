import { insideShell, invoke } from "../../core/bridge";
import { coreStore, valueStore } from "../../core/store";
import type { StorageStats } from "./model";

/** The current content folder; null while unknown. */
export const contentPathStore = coreStore<string | null, unknown>({
  read: () => invoke<string>("get_content_path"),
  event: "content-path://changed",
  fromEvent: (payload, current) => (typeof payload === "string" ? payload : current),
  initial: null,
  failure: "get_content_path failed",
});

// Outside the shell the chosen folder lives in the page only.
export const localContentPath = valueStore<string | null>(null);

/** The program's own content folder; null while unknown. Read once per page. */
export const defaultPathStore = valueStore<string | null>(null);

let defaultRead = false;

export function readDefaultPath(): void {
  if (defaultRead || !insideShell()) return;
  defaultRead = true;
  invoke<string>("default_content_path").then(
    (path) => defaultPathStore.set(typeof path === "string" ? path : null),
    (error: unknown) => console.error("default_content_path failed", error),
  );
}

export const storageStatsStore = coreStore<StorageStats | null>({
  read: () => invoke<StorageStats>("get_storage_stats"),
  event: "storage://changed",
  initial: null,
  failure: "get_storage_stats failed",
});

import { useEffect } from "react";
import { insideShell, invoke } from "../../core/bridge";
import { useStore } from "../../core/store";
import { readStats } from "./model";
import { contentPathStore, defaultPathStore, localContentPath, readDefaultPath, storageStatsStore } from "./store";

export interface ContentPathApi {
  path: string | null;
  defaultPath: string | null;
  /** The current folder is the program's own. */
  isDefault: boolean;
  setPath(path: string): Promise<void>;
  open(): Promise<void>;
}

/** Moves future work to another folder; the new path arrives with "content-path://changed". */
export function setContentPath(path: string): Promise<void> {
  if (!insideShell()) {
    localContentPath.set(path);
    return Promise.resolve();
  }
  return invoke<string>("set_content_path", { path }).then(() => undefined);
}

export const openContentDir = () => invoke<void>("open_content_dir");

export function useContentPath(): ContentPathApi {
  const fromCore = useStore(contentPathStore);
  const local = useStore(localContentPath);
  const defaultPath = useStore(defaultPathStore);
  useEffect(readDefaultPath, []);
  const path = insideShell() ? fromCore : local;
  return {
    path,
    defaultPath,
    isDefault: defaultPath !== null && defaultPath === path,
    setPath: setContentPath,
    open: openContentDir,
  };
}

export function useStorageStats() {
  return readStats(useStore(storageStatsStore));
}

export const clearAllContent = () => invoke<void>("clear_all_content");

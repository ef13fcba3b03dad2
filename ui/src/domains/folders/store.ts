import { invoke } from "../../core/bridge";
import { coreStore } from "../../core/store";
import type { Folder } from "./model";

const asList = (folders: unknown): Folder[] => (Array.isArray(folders) ? (folders as Folder[]) : []);

/** The folder list as last announced; null until the first answer (a refused read gives an empty list). */
export const foldersStore = coreStore<Folder[] | null, Folder[]>({
  read: () =>
    invoke<Folder[]>("list_folders").then(asList, (error: unknown) => {
      console.error("list_folders failed", error);
      return [];
    }),
  event: "folders://changed",
  fromEvent: asList,
  initial: null,
  outside: [],
});

import { invoke } from "../../core/bridge";
import { useStore } from "../../core/store";
import type { Folder, MoveAnswer } from "./model";
import { foldersStore } from "./store";

/** Moves an item into a folder, or back to the main library with null. */
export const moveItemToFolder = (itemId: string, folderId: string | null) =>
  invoke<MoveAnswer>("move_item_to_folder", { args: { itemId, folderId } });

export interface FoldersApi {
  /** Null until loaded; the core's list, never edited here. */
  folders: Folder[] | null;
  moveItemToFolder: typeof moveItemToFolder;
}

export function useFolders(): FoldersApi {
  const folders = useStore(foldersStore);
  return { folders, moveItemToFolder };
}

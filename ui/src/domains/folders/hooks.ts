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

export type DeleteFolderMode = "keepItems" | "deleteItems";

/** Removes a folder; "deleteItems" deletes its items too, "keepItems" returns them to the main library. */
export const deleteFolder = (id: string, mode: DeleteFolderMode) => invoke<void>("delete_folder", { args: { id, mode } });

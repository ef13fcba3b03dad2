import { invoke } from "../../core/bridge";
import { useStore } from "../../core/store";
import type { CreateFolderArgs, DeleteFolderMode, Folder, FolderInfo, FolderStray, ItemFileInfo, MoveAnswer, OrganizeAnswer, UpdateFolderArgs } from "./model";
import { foldersStore } from "./store";

/** Moves an item into a folder, or back to the main library with null. */
export const moveItemToFolder = (itemId: string, folderId: string | null) =>
  invoke<MoveAnswer>("move_item_to_folder", { args: { itemId, folderId } });

export const folderCommands = {
  createFolder: (args: CreateFolderArgs) => invoke<Folder>("create_folder", { args }),
  updateFolder: (args: UpdateFolderArgs) => invoke<void>("update_folder", { args }),
  deleteFolder: (id: string, mode: DeleteFolderMode) => invoke<void>("delete_folder", { args: { id, mode } }),
  moveItemToFolder,
  folderInfo: (folderId: string) => invoke<FolderInfo>("get_folder_info", { folderId }),
  revealFolder: (folderId: string) => invoke<void>("reveal_folder", { folderId }),
  listStrays: (folderId: string) => invoke<FolderStray[]>("list_folder_strays", { folderId }),
  organize: (folderId: string, itemIds: string[]) => invoke<OrganizeAnswer>("organize_folder_files", { folderId, itemIds }),
  itemFileInfo: (id: string) => invoke<ItemFileInfo>("get_item_file_info", { id }),
  revealItem: (id: string) => invoke<void>("reveal_library_item", { id }),
};

export interface FoldersApi {
  /** Null until loaded; the core's list, never edited here. */
  folders: Folder[] | null;
  createFolder: typeof folderCommands.createFolder;
  updateFolder: typeof folderCommands.updateFolder;
  deleteFolder: typeof folderCommands.deleteFolder;
  moveItemToFolder: typeof moveItemToFolder;
}

export function useFolders(): FoldersApi {
  const folders = useStore(foldersStore);
  const { createFolder, updateFolder, deleteFolder } = folderCommands;
  return { folders, createFolder, updateFolder, deleteFolder, moveItemToFolder };
}

/** Removes a folder; "deleteItems" deletes its items too, "keepItems" returns them to the main library. */
export const deleteFolder = folderCommands.deleteFolder;

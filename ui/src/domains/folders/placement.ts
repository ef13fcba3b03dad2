// Where a started job's item goes once it is complete: the folder chosen with
// the folder target button. The move happens when the item completes; an
// item that ends otherwise is forgotten.
import { useEffect } from "react";
import type { LibraryItem } from "../library/model";
import { moveItemToFolder } from "./hooks";

const placements = new Map<string, string>();

/** Remembers the destination folder of a new item; none keeps it in the main library. */
export function registerEditorPlacement(itemId: string, folderId: string | null): void {
  if (folderId) placements.set(itemId, folderId);
  else placements.delete(itemId);
}

export const pendingPlacement = (itemId: string): string | undefined => placements.get(itemId);

/** Moves every complete item with a pending destination; run on each library change. */
export function placeCompletedItems(items: readonly LibraryItem[] | null): void {
  if (!items || placements.size === 0) return;
  for (const item of items) {
    const folderId = placements.get(item.id);
    if (!folderId) continue;
    if (item.status === "error" || item.status === "cancelled") placements.delete(item.id);
    if (item.status !== "complete") continue;
    placements.delete(item.id);
    if (item.folderId === folderId) continue;
    moveItemToFolder(item.id, folderId).catch((error: unknown) => console.error("move_item_to_folder failed", item.id, error));
  }
}

export function useEditorPlacementWatcher(items: readonly LibraryItem[] | null): void {
  useEffect(() => placeCompletedItems(items), [items]);
}

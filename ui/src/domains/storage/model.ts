// Where the media lives and how much room it takes, and what a selective
// delete covers.
import type { Folder } from "../folders/model";
import { FILTER_KINDS, kindOfItem, type FilterKind } from "../library/filter";
import type { LibraryItem } from "../library/model";

/** Answer of `get_storage_stats`, payload of "storage://changed". */
export interface StorageStats {
  usedBytes: number;
  totalBytes: number;
  freeBytes: number;
  breakdown?: Array<{ key: string; bytes: number }>;
}

const bytesOf = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) && value > 0 ? value : 0);

/** Missing numbers count as 0. */
export const readStats = (stats: Partial<StorageStats> | null | undefined) => ({
  usedBytes: bytesOf(stats?.usedBytes),
  totalBytes: bytesOf(stats?.totalBytes),
  freeBytes: bytesOf(stats?.freeBytes),
});

/** The program's share of the drive in whole percent, at most 100; null when the drive size is unknown. */
export function usedShare(usedBytes: number, totalBytes: number): number | null {
  if (!(totalBytes > 0)) return null;
  return Math.min(100, Math.round((usedBytes / Math.max(totalBytes, 1)) * 100));
}

/** Jobs are queued or running: the content folder must not move or be emptied now. */
export const hasRunningJobs = (items: readonly LibraryItem[] | null): boolean =>
  (items ?? []).some((item) => item.status === "queued" || item.status === "processing");

/** The kinds of the selective delete, in display order. */
export const CONTENT_KINDS: readonly FilterKind[] = FILTER_KINDS;

export function countByKind(items: readonly LibraryItem[]): Record<FilterKind, number> {
  const counts = Object.fromEntries(CONTENT_KINDS.map((kind) => [kind, 0])) as Record<FilterKind, number>;
  for (const item of items) counts[kindOfItem(item)] += 1;
  return counts;
}

export const itemsInFolder = (items: readonly LibraryItem[], folderId: string): LibraryItem[] =>
  items.filter((item) => item.folderId === folderId);

export interface DeleteSelection {
  kinds: FilterKind[];
  /** In the order the user selected them. */
  folderIds: string[];
  /** Delete the selected folders themselves too, not only what they hold. */
  deleteFolders: boolean;
}

export const emptySelection = (): DeleteSelection => ({ kinds: [], folderIds: [], deleteFolders: true });

export const toggleIn = <T>(list: readonly T[], value: T): T[] =>
  list.includes(value) ? list.filter((entry) => entry !== value) : [...list, value];

export type DeleteStep =
  | { kind: "folder"; folderId: string; itemIds: string[] }
  | { kind: "item"; itemId: string };

/**
 * The deletions a selection asks for, in the order they run: each selected
 * folder (whole, or item by item), then every remaining item of a selected
 * kind. No item appears twice.
 */
export function deletionPlan(items: readonly LibraryItem[], folders: readonly Folder[], selection: DeleteSelection): DeleteStep[] {
  const known = new Set(folders.map((folder) => folder.id));
  const covered = new Set<string>();
  const steps: DeleteStep[] = [];
  for (const folderId of selection.folderIds) {
    if (!known.has(folderId)) continue;
    const ids = itemsInFolder(items, folderId)
      .map((item) => item.id)
      .filter((id) => !covered.has(id));
    ids.forEach((id) => covered.add(id));
    if (selection.deleteFolders) steps.push({ kind: "folder", folderId, itemIds: ids });
    else steps.push(...ids.map((itemId): DeleteStep => ({ kind: "item", itemId })));
  }
  for (const item of items) {
    if (covered.has(item.id) || !selection.kinds.includes(kindOfItem(item))) continue;
    covered.add(item.id);
    steps.push({ kind: "item", itemId: item.id });
  }
  return steps;
}

/** How many distinct items the plan deletes. */
export const planItemCount = (plan: readonly DeleteStep[]): number =>
  plan.reduce((sum, step) => sum + (step.kind === "folder" ? step.itemIds.length : 1), 0);

export const nothingSelected = (selection: DeleteSelection): boolean =>
  selection.kinds.length === 0 && selection.folderIds.length === 0;

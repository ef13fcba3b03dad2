// Who can be cut along with the panel's item: other live recordings (cut at
// their own live edge) or other finished videos (cut at the same times).
import type { LibraryItem } from "../library/model";
import { isLiveRecording } from "./plan";

const byTitle = (a: LibraryItem, b: LibraryItem) => a.title.localeCompare(b.title);

/** Every other live recording plus the ones already chosen, live ones first, each group by title. */
export function liveCandidates(items: readonly LibraryItem[], selfId: string, chosen: readonly string[]): LibraryItem[] {
  const picked = new Set(chosen);
  const shown = items.filter((item) => item.id !== selfId && item.type === "recording" && (isLiveRecording(item) || picked.has(item.id)));
  const live = shown.filter(isLiveRecording).sort(byTitle);
  const off = shown.filter((item) => !isLiveRecording(item)).sort(byTitle);
  return [...live, ...off];
}

export const liveChosenCount = (items: readonly LibraryItem[], chosen: readonly string[]): number => {
  const byId = new Map(items.map((item) => [item.id, item]));
  return chosen.filter((id) => {
    const item = byId.get(id);
    return item !== undefined && isLiveRecording(item);
  }).length;
};

export type VodOrigin = "vod" | "download";
export type VodTab = "all" | VodOrigin;

export interface VodCandidate {
  item: LibraryItem;
  origin: VodOrigin;
}

const dateOf = (item: LibraryItem) => {
  const time = Date.parse(item.date);
  return Number.isNaN(time) ? null : time;
};

/** The other complete finished recordings and downloads, newest first (unreadable dates last), then by title. */
export function vodCandidates(items: readonly LibraryItem[], selfId: string): VodCandidate[] {
  return items
    .filter((item) => item.id !== selfId && item.status === "complete" && (item.type === "recording" || item.type === "download"))
    .sort((a, b) => {
      const da = dateOf(a);
      const db = dateOf(b);
      if (da !== db) {
        if (da === null) return 1;
        if (db === null) return -1;
        return db - da;
      }
      return byTitle(a, b);
    })
    .map((item) => ({ item, origin: item.type === "recording" ? "vod" : "download" }));
}

export function filterVods(candidates: readonly VodCandidate[], tab: VodTab, search: string): VodCandidate[] {
  const needle = search.trim().toLocaleLowerCase();
  return candidates.filter((candidate) => (tab === "all" || candidate.origin === tab) && (needle === "" || candidate.item.title.toLocaleLowerCase().includes(needle)));
}

/** The remembered targets that are still complete items of the library, in their order. */
export function restoredVodTargets(remembered: readonly string[], items: readonly LibraryItem[], selfId: string): string[] {
  const complete = new Set(items.filter((item) => item.status === "complete" && item.id !== selfId).map((item) => item.id));
  return [...new Set(remembered)].filter((id) => complete.has(id));
}

export const toggled = (ids: readonly string[], id: string): string[] => (ids.includes(id) ? ids.filter((other) => other !== id) : [...ids, id]);

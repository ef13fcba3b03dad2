import { useEffect, useMemo, useState } from "react";
import { insideShell, listen } from "../../core/bridge";
import type { LibraryItem } from "../library/model";
import { countMoments, type MomentCount } from "./api";

export type { MomentCount };

/** Reloads are spaced by this much however many events arrive. */
export const COUNT_RELOAD_MS = 3000;

/**
 * The moment counts of the given items (compared as a sorted set), loaded when
 * the list changes and reloaded on the core's moment and pulse events.
 */
export function useMomentCounts(itemIds: readonly string[]): ReadonlyMap<string, MomentCount> {
  const key = useMemo(() => [...new Set(itemIds)].sort().join("\n"), [itemIds]);
  const [counts, setCounts] = useState<ReadonlyMap<string, MomentCount>>(new Map());
  useEffect(() => {
    const ids = key === "" ? [] : key.split("\n");
    if (!insideShell() || ids.length === 0) {
      setCounts(new Map());
      return;
    }
    let active = true;
    let lastLoad = -Infinity;
    let pending: ReturnType<typeof setTimeout> | null = null;
    const load = () => {
      lastLoad = Date.now();
      void countMoments(ids).then((answer) => {
        if (active) setCounts(new Map(Object.entries(answer)));
      });
    };
    // One reload at a time: one asked too early waits for the end of the 3 s.
    const ask = () => {
      if (pending !== null) return;
      const wait = lastLoad + COUNT_RELOAD_MS - Date.now();
      if (wait <= 0) return load();
      pending = setTimeout(() => {
        pending = null;
        if (active) load();
      }, wait);
    };
    const names = (itemId: string | null | undefined) => itemId === null || itemId === undefined || ids.includes(itemId);
    const stopMoments = listen<string | null>("chat-moments://changed", (itemId) => names(itemId) && ask());
    const stopPulse = listen<string | null>("chat-pulse://ready", (itemId) => names(itemId) && ask());
    load();
    return () => {
      active = false;
      if (pending !== null) clearTimeout(pending);
      stopMoments();
      stopPulse();
    };
  }, [key]);
  return counts;
}

// The last list's recordings with chat, shared by every screen that asks: one pass per list, and the
// same array while the ids stay the same, so what is keyed on it is not made again.
let lastChatRecordings: { items: readonly LibraryItem[]; ids: readonly string[] } | null = null;

/** The ids of the list's recordings that have chat channels, in the list's order. */
export function chatRecordingIds(items: readonly LibraryItem[]): readonly string[] {
  if (lastChatRecordings?.items === items) return lastChatRecordings.ids;
  const ids = items.filter((item) => item.type === "recording" && (item.chatChannels?.length ?? 0) > 0).map((item) => item.id);
  const before = lastChatRecordings?.ids;
  const same = before !== undefined && before.length === ids.length && ids.every((id, i) => id === before[i]);
  lastChatRecordings = { items, ids: same ? before : ids };
  return lastChatRecordings.ids;
}

/** The unseen moments of each item. */
export function useUnseenMomentCounts(itemIds: readonly string[]): ReadonlyMap<string, number> {
  const counts = useMomentCounts(itemIds);
  return useMemo(() => new Map([...counts].map(([id, count]) => [id, count.unseen])), [counts]);
}

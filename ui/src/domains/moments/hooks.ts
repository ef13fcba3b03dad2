import { useEffect, useMemo, useState } from "react";
import { insideShell, invoke, listen } from "../../core/bridge";

export interface MomentCount {
  total: number;
  unseen: number;
}

/**
 * The unseen chat moments of the given items (recordings with chat channels),
 * asked again whenever the core says an item's moments changed.
 */
export function useUnseenMomentCounts(itemIds: readonly string[]): ReadonlyMap<string, number> {
  const key = useMemo(() => [...new Set(itemIds)].sort().join("\n"), [itemIds]);
  const [counts, setCounts] = useState<ReadonlyMap<string, number>>(new Map());
  useEffect(() => {
    const ids = key === "" ? [] : key.split("\n");
    if (!insideShell() || ids.length === 0) {
      setCounts(new Map());
      return;
    }
    let active = true;
    const ask = () =>
      invoke<Record<string, MomentCount>>("count_detected_moments", { itemIds: ids }).then(
        (answer) => {
          if (!active || !answer || typeof answer !== "object") return;
          setCounts(new Map(Object.entries(answer).map(([id, count]) => [id, Number(count?.unseen) || 0])));
        },
        (error: unknown) => console.error("count_detected_moments failed", error),
      );
    const unlisten = listen<string | null>("chat-moments://changed", (itemId) => {
      if (itemId === null || itemId === undefined || ids.includes(itemId)) void ask();
    });
    void ask();
    return () => {
      active = false;
      unlisten();
    };
  }, [key]);
  return counts;
}

// The extract dialog's remembered answers per library item, shared by every
// panel of the window and kept in step with the core's store.
import { useCallback, useMemo } from "react";
import { invoke } from "../../core/bridge";
import { coreStore, useStore } from "../../core/store";

export interface ExtractMemory {
  itemId: string;
  targets: string[];
  profileId: string | null;
  mode: "separate" | "join" | null;
  grouping: "perTarget" | "all" | null;
  answers: Record<string, unknown>;
  updatedAt: number;
}

interface MemoryState {
  entries: ExtractMemory[];
  loaded: boolean;
}

const asEntries = (value: unknown): ExtractMemory[] => (Array.isArray(value) ? (value as ExtractMemory[]) : []);

export const extractMemoryStore = coreStore<MemoryState, unknown>({
  read: () =>
    invoke<unknown>("get_extract_memory").then(
      (answer) => ({ entries: asEntries(answer), loaded: true }),
      (error: unknown) => {
        console.error("get_extract_memory failed", error);
        return { entries: [], loaded: true };
      },
    ),
  event: "extract-memory://changed",
  fromEvent: (payload, current) => (Array.isArray(payload) ? { entries: asEntries(payload), loaded: true } : current),
  initial: { entries: [], loaded: false },
  outside: { entries: [], loaded: true },
});

/** Puts the item's new entry first and sends it to the core. */
export function rememberExtract(itemId: string | null | undefined, partial: Partial<Omit<ExtractMemory, "itemId" | "updatedAt">>): void {
  if (!itemId) return;
  const { entries, loaded } = extractMemoryStore.get();
  const current = entries.find((entry) => entry.itemId === itemId);
  const memory: ExtractMemory = {
    itemId,
    targets: partial.targets ?? current?.targets ?? [],
    profileId: partial.profileId !== undefined ? partial.profileId : (current?.profileId ?? null),
    mode: partial.mode !== undefined ? partial.mode : (current?.mode ?? null),
    grouping: partial.grouping !== undefined ? partial.grouping : (current?.grouping ?? null),
    answers: partial.answers ?? current?.answers ?? {},
    updatedAt: Date.now(),
  };
  extractMemoryStore.set({ loaded, entries: [memory, ...entries.filter((entry) => entry.itemId !== itemId)] });
  void invoke<void>("set_extract_memory", { memory }).catch((error: unknown) => console.error("set_extract_memory failed", error));
}

export function useExtractMemory(itemId: string | null | undefined) {
  const { entries, loaded } = useStore(extractMemoryStore);
  const memory = useMemo(() => (itemId ? (entries.find((entry) => entry.itemId === itemId) ?? null) : null), [entries, itemId]);
  const remember = useCallback((partial: Parameters<typeof rememberExtract>[1]) => rememberExtract(itemId, partial), [itemId]);
  return { memory, entries, loaded, remember };
}

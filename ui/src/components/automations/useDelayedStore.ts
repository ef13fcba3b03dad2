import { useEffect, useRef } from "react";

export const STORE_DELAY_MS = 250;

// Changes still waiting, so closing a dialog can hand them up before it sends the saves.
const waiting = new Set<() => void>();

/** Hands up at once every change still waiting its moment. */
export function flushDelayedStores(): void {
  for (const flush of [...waiting]) flush();
}

/**
 * Hands a value up a moment after the last change. A change still waiting when
 * the control goes away (the dialog closed) is handed up at once, not lost.
 */
export function useDelayedStore<T>(onStore: (value: T) => void, delay = STORE_DELAY_MS): (value: T) => void {
  const latest = useRef(onStore);
  latest.current = onStore;
  const pending = useRef<{ value: T; timer: ReturnType<typeof setTimeout> } | null>(null);
  const flush = useRef(() => {
    const held = pending.current;
    if (!held) return;
    clearTimeout(held.timer);
    pending.current = null;
    waiting.delete(flush.current);
    latest.current(held.value);
  });
  useEffect(() => () => flush.current(), []);
  return (value: T) => {
    if (pending.current) clearTimeout(pending.current.timer);
    waiting.add(flush.current);
    pending.current = { value, timer: setTimeout(() => flush.current(), delay) };
  };
}

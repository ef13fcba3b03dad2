import { useEffect, useRef } from "react";

export const STORE_DELAY_MS = 250;

/**
 * Hands a value up a moment after the last change. A change still waiting when
 * the control goes away (the dialog closed) is handed up at once, not lost.
 */
export function useDelayedStore<T>(onStore: (value: T) => void, delay = STORE_DELAY_MS): (value: T) => void {
  const latest = useRef(onStore);
  latest.current = onStore;
  const pending = useRef<{ value: T; timer: ReturnType<typeof setTimeout> } | null>(null);
  useEffect(
    () => () => {
      const waiting = pending.current;
      if (!waiting) return;
      clearTimeout(waiting.timer);
      pending.current = null;
      latest.current(waiting.value);
    },
    [],
  );
  return (value: T) => {
    if (pending.current) clearTimeout(pending.current.timer);
    pending.current = {
      value,
      timer: setTimeout(() => {
        pending.current = null;
        latest.current(value);
      }, delay),
    };
  };
}

import { useEffect, useRef } from "react";
import { isTypingTarget } from "../shortcuts/model";
import { useUiPrefs } from "../uiPrefs/hooks";

export interface CutKeys {
  enabled: boolean;
  onMarkStart(): void;
  onMarkEnd(): void;
  onAddClip(): void;
  onDelete(): void;
}

const sameLetter = (key: string, letter: string | undefined, fallback: string) =>
  key.length === 1 && key.toLowerCase() === (letter || fallback).toLowerCase();

/**
 * The cut keys anywhere in the window: Delete or Backspace, and the mark-start,
 * mark-end and add-clip letters of the interface preferences. Keys typed into
 * a field, or held with Ctrl, Cmd or Alt, are left alone.
 */
export function useCutKeys(keys: CutKeys): void {
  const { prefs } = useUiPrefs();
  const current = useRef({ keys, prefs });
  current.current = { keys, prefs };
  useEffect(() => {
    if (!keys.enabled) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.ctrlKey || event.metaKey || event.altKey || isTypingTarget(event.target)) return;
      const { keys: handlers, prefs } = current.current;
      let act: (() => void) | null = null;
      if (event.key === "Delete" || event.key === "Backspace") act = handlers.onDelete;
      else if (sameLetter(event.key, prefs.cutMarkStartKey, "i")) act = handlers.onMarkStart;
      else if (sameLetter(event.key, prefs.cutMarkEndKey, "o")) act = handlers.onMarkEnd;
      else if (sameLetter(event.key, prefs.cutAddClipKey, "c")) act = handlers.onAddClip;
      if (!act) return;
      event.preventDefault();
      act();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [keys.enabled]);
}

/**
 * Scrolls the selected row into view two frames after the selection changed:
 * the first row to the top of its list, the last to the bottom, others the nearest way.
 */
export function useScrollSelectedIntoView(container: { current: HTMLElement | null }, selectedId: string | null): void {
  useEffect(() => {
    if (!selectedId) return;
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => {
        const list = container.current;
        const row = list?.querySelector<HTMLElement>(`[data-clip-id="${CSS.escape(selectedId)}"]`);
        if (!list || !row) return;
        const rows = list.querySelectorAll("[data-clip-id]");
        if (row === rows[0]) list.scrollTo({ top: 0, behavior: "smooth" });
        else if (row === rows[rows.length - 1]) list.scrollTo({ top: list.scrollHeight, behavior: "smooth" });
        else row.scrollIntoView({ block: "nearest", behavior: "smooth" });
      });
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, [container, selectedId]);
}

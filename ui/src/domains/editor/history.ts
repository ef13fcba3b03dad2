// An undo history of whole values: each committed change pushes the value it
// replaced, a drag pushes one snapshot at its start and then changes the
// present freely. The oldest entries beyond the cap are dropped.

export interface History<T> {
  past: T[];
  present: T;
  future: T[];
}

export const historyOf = <T>(present: T): History<T> => ({ past: [], present, future: [] });

/** A committed change: the old present goes on the undo list, the redo list is cleared. */
export function commit<T>(history: History<T>, next: T, cap: number): History<T> {
  if (Object.is(next, history.present)) return history;
  const past = [...history.past, history.present];
  return { past: past.length > cap ? past.slice(past.length - cap) : past, present: next, future: [] };
}

/** Records the present as a checkpoint without changing it (the start of a drag). */
export function checkpoint<T>(history: History<T>, cap: number): History<T> {
  const past = [...history.past, history.present];
  return { past: past.length > cap ? past.slice(past.length - cap) : past, present: history.present, future: [] };
}

/** Changes the present without an undo step (live drags, automatic fixes). */
export const replacePresent = <T>(history: History<T>, next: T): History<T> =>
  Object.is(next, history.present) ? history : { ...history, present: next };

export function undo<T>(history: History<T>): History<T> {
  if (history.past.length === 0) return history;
  const previous = history.past[history.past.length - 1]!;
  return { past: history.past.slice(0, -1), present: previous, future: [history.present, ...history.future] };
}

export function redo<T>(history: History<T>): History<T> {
  if (history.future.length === 0) return history;
  const [next, ...rest] = history.future;
  return { past: [...history.past, history.present], present: next!, future: rest };
}

export type HistoryKey = "undo" | "redo" | null;

/** Ctrl/Cmd+Z undoes; Ctrl/Cmd+Y and Ctrl/Cmd+Shift+Z redo. */
export function historyKey(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey">, mac: boolean): HistoryKey {
  const mod = mac ? event.metaKey : event.ctrlKey;
  if (!mod || event.altKey) return null;
  const key = event.key.toLowerCase();
  if (key === "z") return event.shiftKey ? "redo" : "undo";
  if (key === "y") return "redo";
  return null;
}

/** True when a key press goes to a text field and must not act on the editor. */
export function typingTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as HTMLElement).tagName !== "string") return false;
  const element = target as HTMLElement;
  const tag = element.tagName.toLowerCase();
  if (tag === "textarea" || tag === "select" || element.isContentEditable) return true;
  if (tag !== "input") return false;
  const type = ((element as HTMLInputElement).type || "text").toLowerCase();
  return !["checkbox", "radio", "range", "button", "submit", "reset", "color", "file"].includes(type);
}

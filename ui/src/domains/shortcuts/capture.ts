// What one key press does while the settings screen captures a shortcut.
import { comboFromEvent, hasModifier, sameCombo, SHORTCUT_ACTIONS, type Combo, type ShortcutAction, type Shortcuts } from "./model";

type KeyLike = Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "altKey" | "shiftKey" | "metaKey">;

export type CaptureStep =
  | { kind: "cancel" }
  | { kind: "store"; combo: Combo | null }
  | { kind: "hint"; hint: "needModifier" | "conflict" }
  | { kind: "ignore" };

export function captureStep(event: KeyLike, action: ShortcutAction, shortcuts: Shortcuts): CaptureStep {
  if (event.key === "Escape" || event.code === "Escape") return { kind: "cancel" };
  if (event.key === "Backspace" || event.key === "Delete") return { kind: "store", combo: null };
  const combo = comboFromEvent(event);
  if (!combo) return { kind: "ignore" };
  if (!hasModifier(combo)) return { kind: "hint", hint: "needModifier" };
  const other = SHORTCUT_ACTIONS.filter((entry) => entry !== action).some((entry) => sameCombo(shortcuts[entry], combo));
  if (other) return { kind: "hint", hint: "conflict" };
  return { kind: "store", combo };
}

export type SingleKeyStep = { kind: "cancel" } | { kind: "store"; key: string } | { kind: "ignore" };

/** A single-key shortcut: any key that types one character, stored in lower case. */
export function singleKeyStep(event: Pick<KeyboardEvent, "key">): SingleKeyStep {
  if (event.key === "Escape") return { kind: "cancel" };
  if ([...event.key].length === 1) return { kind: "store", key: event.key.toLowerCase() };
  return { kind: "ignore" };
}

import { useStore } from "../../core/store";
import { DEFAULT_SHORTCUTS, writeShortcuts, type Combo, type ShortcutAction, type Shortcuts } from "./model";
import { shortcutsStore } from "./store";

export function setShortcut(action: ShortcutAction, combo: Combo | null): void {
  const next = { ...shortcutsStore.get(), [action]: combo };
  writeShortcuts(next);
  shortcutsStore.set(next);
}

export function resetShortcuts(): void {
  const next = { ...DEFAULT_SHORTCUTS };
  writeShortcuts(next);
  shortcutsStore.set(next);
}

export function useShortcuts(): {
  shortcuts: Shortcuts;
  setShortcut: typeof setShortcut;
  resetShortcuts: typeof resetShortcuts;
} {
  return { shortcuts: useStore(shortcutsStore), setShortcut, resetShortcuts };
}

export {
  comboFromEvent,
  comboMatches,
  formatCombo,
  hasModifier,
  isCapturingShortcut,
  isTypingTarget,
  readShortcuts,
  sameCombo,
  setShortcutCapture,
  writeShortcuts,
} from "./model";

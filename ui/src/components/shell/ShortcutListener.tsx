import { useEffect } from "react";
import { switchLanguage } from "../../i18n";
import { comboMatches, isCapturingShortcut, isTypingTarget, SHORTCUT_ACTIONS, type ShortcutAction } from "../../domains/shortcuts/model";
import { shortcutsStore } from "../../domains/shortcuts/store";
import { setTheme } from "../../domains/theme/hooks";
import { nextTheme } from "../../domains/theme/model";
import { themeStore } from "../../domains/theme/store";

const ACTIONS: Record<ShortcutAction, () => void> = {
  theme: () => setTheme(nextTheme(themeStore.get())),
  language: () => void switchLanguage(),
};

export function handleShortcutKey(event: KeyboardEvent): void {
  if (event.repeat || isCapturingShortcut() || isTypingTarget(event.target)) return;
  const shortcuts = shortcutsStore.get();
  const action = SHORTCUT_ACTIONS.find((name) => comboMatches(shortcuts[name], event));
  if (!action) return;
  event.preventDefault();
  event.stopPropagation();
  ACTIONS[action]();
}

/** The window's one listener for the global shortcuts. */
export function ShortcutListener() {
  useEffect(() => {
    window.addEventListener("keydown", handleShortcutKey, true);
    return () => window.removeEventListener("keydown", handleShortcutKey, true);
  }, []);
  return null;
}

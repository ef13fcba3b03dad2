import { useEffect, type ReactNode } from "react";
import { STORAGE_KEYS } from "../../core/storage";
import { useTheme } from "../../domains/theme/hooks";
import { applyTheme, followSystemPreference, parseTheme } from "../../domains/theme/model";
import { systemDarkStore, themeStore } from "../../domains/theme/store";

/** Keeps the document's colours on the chosen theme, the system's preference and other windows' changes. */
export function ThemeProvider({ children }: { children?: ReactNode }) {
  const { resolvedTheme } = useTheme();

  useEffect(() => followSystemPreference((dark) => systemDarkStore.set(dark)), []);

  useEffect(() => {
    // Another window changed the theme (the storage event fires only in the others).
    const onStorage = (event: StorageEvent) => {
      if (event.key === STORAGE_KEYS.theme || event.key === null) themeStore.set(parseTheme(event.newValue));
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, []);

  useEffect(() => applyTheme(resolvedTheme), [resolvedTheme]);

  return <>{children}</>;
}

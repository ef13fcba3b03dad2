import { useStore } from "../../core/store";
import { resolveTheme, THEMES, writeTheme, type ResolvedTheme, type Theme } from "./model";
import { systemDarkStore, themeStore } from "./store";

export function setTheme(theme: Theme): void {
  writeTheme(theme);
  themeStore.set(theme);
}

export const currentResolvedTheme = (): ResolvedTheme => resolveTheme(themeStore.get(), systemDarkStore.get());

export interface ThemeApi {
  theme: Theme;
  setTheme: (theme: Theme) => void;
  resolvedTheme: ResolvedTheme;
  themes: readonly Theme[];
}

export function useTheme(): ThemeApi {
  const theme = useStore(themeStore);
  const systemDark = useStore(systemDarkStore);
  return { theme, setTheme, resolvedTheme: resolveTheme(theme, systemDark), themes: THEMES };
}

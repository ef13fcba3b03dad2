import { readText, STORAGE_KEYS, writeText } from "../../core/storage";

export const THEMES = ["light", "dark", "system"] as const;
export type Theme = (typeof THEMES)[number];
export type ResolvedTheme = "light" | "dark";

export const DEFAULT_THEME: Theme = "system";

export const isTheme = (value: unknown): value is Theme => (THEMES as readonly unknown[]).includes(value);

/** The stored theme; anything else (missing, junk, a throwing storage) is the default. */
export function readTheme(): Theme {
  return parseTheme(readText(STORAGE_KEYS.theme));
}

export const parseTheme = (text: string | null): Theme => (isTheme(text) ? text : DEFAULT_THEME);

export function writeTheme(theme: Theme): void {
  writeText(STORAGE_KEYS.theme, theme);
}

/** light → dark → system → light. */
export function nextTheme(current: Theme): Theme {
  return THEMES[(THEMES.indexOf(current) + 1) % THEMES.length]!;
}

export const resolveTheme = (theme: Theme, systemDark: boolean): ResolvedTheme =>
  theme === "system" ? (systemDark ? "dark" : "light") : theme;

const DARK_QUERY = "(prefers-color-scheme: dark)";

export function systemPrefersDark(): boolean {
  try {
    return window.matchMedia(DARK_QUERY).matches;
  } catch {
    return false;
  }
}

/** Calls back with the system preference whenever it changes. */
export function followSystemPreference(onChange: (dark: boolean) => void): () => void {
  let query: MediaQueryList;
  try {
    query = window.matchMedia(DARK_QUERY);
  } catch {
    return () => {};
  }
  if (typeof query?.addEventListener !== "function") return () => {};
  const handler = (event: MediaQueryListEvent) => onChange(event.matches);
  query.addEventListener("change", handler);
  return () => query.removeEventListener("change", handler);
}

/**
 * Writes the resolved theme on the document element. Transitions are switched
 * off for one frame so every colour changes at once instead of fading.
 */
export function applyTheme(resolved: ResolvedTheme, root: HTMLElement = document.documentElement): void {
  const freeze = document.createElement("style");
  freeze.textContent = "*,*::before,*::after{transition:none!important}";
  document.head.append(freeze);
  root.classList.remove("light", "dark");
  root.classList.add(resolved);
  root.style.colorScheme = resolved;
  // Force the new colours to be computed before transitions come back.
  void window.getComputedStyle(document.body).opacity;
  window.setTimeout(() => freeze.remove(), 1);
}

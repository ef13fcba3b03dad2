// Typed wrappers of the desktop shell's own operations (windows, web views,
// start at login, opener, native dialogs, file URLs). Screens use these and
// never `window.core.shell` directly. Outside the shell each answers a fixed
// default, so pages still render in an ordinary browser.

import { bridge, guarded } from "./bridge";

function shell<T>(operation: string, args: object | undefined, outside: T): Promise<T> {
  const core = bridge();
  if (!core?.shell) return Promise.resolve(outside);
  const run = core.shell.bind(core);
  return guarded<T>(() => (args === undefined ? run(operation) : run(operation, args)));
}

/** The window that shows the page. */
export const currentWindow = {
  label: () => shell<string>("window|label", undefined, "main"),
  minimize: () => shell<void>("window|minimize", undefined, undefined),
  unminimize: () => shell<void>("window|unminimize", undefined, undefined),
  maximize: () => shell<void>("window|maximize", undefined, undefined),
  unmaximize: () => shell<void>("window|unmaximize", undefined, undefined),
  toggleMaximize: () => shell<void>("window|toggle_maximize", undefined, undefined),
  isMaximized: () => shell<boolean>("window|is_maximized", undefined, false),
  close: () => shell<void>("window|close", undefined, undefined),
  destroy: () => shell<void>("window|destroy", undefined, undefined),
  setFocus: () => shell<void>("window|set_focus", undefined, undefined),
  startDragging: () => shell<void>("window|start_dragging", undefined, undefined),
};

/** True when the page runs in a window of the shell, whose handle the operations above reach. */
export function hasWindowHandle(): boolean {
  return typeof bridge()?.shell === "function";
}

export interface WebviewSpec {
  label: string;
  url: string;
  title: string;
  width: number;
  height: number;
  minWidth: number;
  minHeight: number;
}

export const webviews = {
  /** Opens a window, or focuses the one that already has this label. */
  create: (spec: WebviewSpec) => shell<{ created: boolean }>("webview|create", spec, { created: false }),
  labels: () => shell<string[]>("webview|labels", undefined, []),
};

export const autostart = {
  enable: () => shell<void>("autostart|enable", undefined, undefined),
  disable: () => shell<void>("autostart|disable", undefined, undefined),
  isEnabled: () => shell<boolean>("autostart|is_enabled", undefined, false),
};

/** Opens an outside page in the system browser (a new tab outside the shell). */
export function openUrl(url: string): Promise<void> {
  if (!bridge()?.shell) {
    if (typeof window !== "undefined") window.open(url, "_blank", "noopener,noreferrer");
    return Promise.resolve();
  }
  return shell<void>("opener|open_url", { url }, undefined);
}

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  directory?: boolean;
  filters?: FileFilter[];
  defaultPath?: string;
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: FileFilter[];
}

export const dialogs = {
  message: (text: string) => shell<void>("dialog|message", { text }, undefined),
  confirm: (text: string) => shell<boolean>("dialog|confirm", { text }, false),
  /** The chosen file or folder, or null when the user cancelled. */
  open: (options: OpenDialogOptions = {}) => shell<string | null>("dialog|open", options, null),
  /** The chosen files (several may be picked), empty when the user cancelled. */
  openMany: (options: Omit<OpenDialogOptions, "directory"> = {}) =>
    shell<string[] | string | null>("dialog|open", { ...options, multiple: true }, null).then((answer) =>
      Array.isArray(answer) ? answer.filter((path): path is string => typeof path === "string") : typeof answer === "string" ? [answer] : [],
    ),
  /** The chosen path to write, or null when the user cancelled. */
  save: (options: SaveDialogOptions = {}) => shell<string | null>("dialog|save", options, null),
};

/** A loadable URL for a local file (the asset protocol inside the shell). */
export function fileUrl(path: string): string {
  const core = bridge();
  if (core?.fileUrl) return core.fileUrl(path);
  return "file://" + path.split("/").map(encodeURIComponent).join("/");
}

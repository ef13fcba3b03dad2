// Global keyboard shortcuts: combinations, their stored form and how they read.

import { readJson, STORAGE_KEYS, writeJson } from "../../core/storage";
import { detectOS, type OS } from "../../core/platform";

export const SHORTCUT_ACTIONS = ["theme", "language"] as const;
export type ShortcutAction = (typeof SHORTCUT_ACTIONS)[number];

export interface Combo {
  ctrl: boolean;
  alt: boolean;
  shift: boolean;
  meta: boolean;
  /** KeyboardEvent.code, e.g. "KeyT". */
  code: string;
}

/** Each action's combination, or null when it is switched off. */
export type Shortcuts = Record<ShortcutAction, Combo | null>;

const combo = (code: string, primary: "ctrl" | "meta"): Combo => ({
  ctrl: primary === "ctrl",
  alt: false,
  shift: false,
  meta: primary === "meta",
  code,
});

export function defaultShortcuts(os: OS): Shortcuts {
  const primary = os === "macos" ? "meta" : "ctrl";
  return { theme: combo("KeyT", primary), language: combo("KeyI", primary) };
}

export const DEFAULT_SHORTCUTS: Shortcuts = defaultShortcuts(detectOS());

/** Shift alone is no modifier: it would fire while typing capitals. */
export const hasModifier = (c: Pick<Combo, "ctrl" | "alt" | "meta">): boolean => c.ctrl || c.alt || c.meta;

function readCombo(value: unknown): Combo | null {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return null;
  const stored = value as Record<string, unknown>;
  if (typeof stored.code !== "string" || stored.code === "") return null;
  const read: Combo = {
    ctrl: stored.ctrl === true,
    alt: stored.alt === true,
    shift: stored.shift === true,
    meta: stored.meta === true,
    code: stored.code,
  };
  return hasModifier(read) ? read : null;
}

/** The stored shortcuts; a missing, unparsable or non-object value gives the defaults. */
export function readShortcuts(defaults: Shortcuts = DEFAULT_SHORTCUTS): Shortcuts {
  const stored = readJson(STORAGE_KEYS.shortcuts);
  if (stored === null || typeof stored !== "object" || Array.isArray(stored)) return { ...defaults };
  const record = stored as Record<string, unknown>;
  const result = { ...defaults };
  for (const action of SHORTCUT_ACTIONS) {
    if (action in record) result[action] = readCombo(record[action]);
  }
  return result;
}

export function writeShortcuts(shortcuts: Shortcuts): void {
  if (!writeJson(STORAGE_KEYS.shortcuts, shortcuts)) console.error("shortcuts: save failed");
}

const MODIFIER_CODES = new Set([
  "ControlLeft",
  "ControlRight",
  "AltLeft",
  "AltRight",
  "ShiftLeft",
  "ShiftRight",
  "MetaLeft",
  "MetaRight",
]);

type KeyEventLike = Pick<KeyboardEvent, "ctrlKey" | "altKey" | "shiftKey" | "metaKey" | "code">;

/** The combination a key press makes; nothing for a bare modifier or a key without code. */
export function comboFromEvent(event: KeyEventLike): Combo | null {
  if (!event.code || MODIFIER_CODES.has(event.code)) return null;
  return { ctrl: event.ctrlKey, alt: event.altKey, shift: event.shiftKey, meta: event.metaKey, code: event.code };
}

export function comboMatches(c: Combo | null, event: KeyEventLike): boolean {
  return (
    c !== null &&
    c.ctrl === event.ctrlKey &&
    c.alt === event.altKey &&
    c.shift === event.shiftKey &&
    c.meta === event.metaKey &&
    c.code === event.code
  );
}

export function sameCombo(a: Combo | null | undefined, b: Combo | null | undefined): boolean {
  if (a == null || b == null) return a == null && b == null;
  return a.ctrl === b.ctrl && a.alt === b.alt && a.shift === b.shift && a.meta === b.meta && a.code === b.code;
}

const MODIFIER_NAMES: Record<OS, [ctrl: string, alt: string, shift: string, meta: string]> = {
  linux: ["Ctrl", "Alt", "Shift", "Super"],
  windows: ["Ctrl", "Alt", "Shift", "Win"],
  macos: ["Control", "Option", "Shift", "Cmd"],
};

const KEY_NAMES: Record<string, string> = {
  Space: "Space",
  Escape: "Esc",
  Enter: "Enter",
  Tab: "Tab",
  Backquote: "`",
  Minus: "-",
  Equal: "=",
  BracketLeft: "[",
  BracketRight: "]",
  Backslash: "\\",
  Semicolon: ";",
  Quote: "'",
  Comma: ",",
  Period: ".",
  Slash: "/",
};

export function keyName(code: string): string {
  const named = KEY_NAMES[code];
  if (named !== undefined) return named;
  for (const prefix of ["Key", "Digit", "Arrow"]) {
    if (code.startsWith(prefix) && code.length > prefix.length) return code.slice(prefix.length);
  }
  if (code.startsWith("Numpad") && code.length > "Numpad".length) return `Num ${code.slice("Numpad".length)}`;
  return code;
}

/** "Ctrl + Shift + T" with the platform's modifier names. */
export function formatCombo(c: Combo, os: OS = detectOS()): string {
  const [ctrl, alt, shift, meta] = MODIFIER_NAMES[os];
  const parts: string[] = [];
  if (c.ctrl) parts.push(ctrl);
  if (c.alt) parts.push(alt);
  if (c.shift) parts.push(shift);
  if (c.meta) parts.push(meta);
  parts.push(keyName(c.code));
  return parts.join(" + ");
}

/** Keys typed into a field belong to the field, not to the shortcuts. */
export function isTypingTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== "string") return false;
  const element = target as HTMLElement;
  const tag = element.tagName.toLowerCase();
  if (tag === "input" || tag === "textarea" || tag === "select") return true;
  return element.isContentEditable === true || element.closest?.("[contenteditable=''],[contenteditable='true']") != null;
}

// Set while the settings screen captures a new combination, so the global
// listener stays quiet.
let capturing = false;
export const isCapturingShortcut = (): boolean => capturing;
export function setShortcutCapture(on: boolean): void {
  capturing = on;
}

// Every local-storage key the interface uses, and the only code that touches
// local storage. Reads tolerate a missing key, unparsable text and a storage
// that throws (private modes, quota, a web view without storage): the caller's
// default is used. Writes never throw.

import { THEME_STORAGE_KEY } from "./preflight";

export const STORAGE_KEYS = {
  theme: THEME_STORAGE_KEY,
  language: "quorvanto.lng",
  shortcuts: "quorvanto.shortcuts",
  encoderCheckKept: "quorvanto.encoderCheck.kept",
  chatDelay: "quorvanto.chat-delay",
  captionPrefs: "quorvanto.caption.prefs",
  captionStyle: "quorvanto.caption.style",
  automationsDraft: "quorvanto.automations.draft.v1",
} as const;

export type StorageKey = (typeof STORAGE_KEYS)[keyof typeof STORAGE_KEYS];

function storage(): Storage | null {
  try {
    return typeof window === "undefined" ? null : window.localStorage;
  } catch {
    return null;
  }
}

export function readText(key: StorageKey): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** The parsed JSON under the key, or undefined when missing or unparsable. */
export function readJson(key: StorageKey): unknown {
  const text = readText(key);
  if (text === null) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/** Stores the text; answers false when the storage refused. */
export function writeText(key: StorageKey, value: string): boolean {
  try {
    const target = storage();
    if (!target) return false;
    target.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function writeJson(key: StorageKey, value: unknown): boolean {
  let text: string;
  try {
    text = JSON.stringify(value);
  } catch {
    return false;
  }
  return writeText(key, text);
}

export function removeKey(key: StorageKey): void {
  try {
    storage()?.removeItem(key);
  } catch {
    // nothing to do: the key stays, and its reader copes with it
  }
}

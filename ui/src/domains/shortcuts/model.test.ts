import { afterEach, describe, expect, it, vi } from "vitest";
import {
  comboFromEvent,
  comboMatches,
  defaultShortcuts,
  DEFAULT_SHORTCUTS,
  formatCombo,
  isTypingTarget,
  readShortcuts,
  sameCombo,
  writeShortcuts,
  type Combo,
} from "./model";

const KEY = "quorvanto.shortcuts";
const ctrl = (code: string, extra: Partial<Combo> = {}): Combo => ({ ctrl: true, alt: false, shift: false, meta: false, code, ...extra });
const key = (init: KeyboardEventInit) => new KeyboardEvent("keydown", init);

afterEach(() => {
  vi.restoreAllMocks();
  window.localStorage.clear();
});

describe("readShortcuts", () => {
  it.each([
    ["nothing stored", null, DEFAULT_SHORTCUTS],
    ["unparsable text", "{theme:", DEFAULT_SHORTCUTS],
    ["a list", "[1,2]", DEFAULT_SHORTCUTS],
    ["a number", "42", DEFAULT_SHORTCUTS],
    ["null", "null", DEFAULT_SHORTCUTS],
    ["Shift alone is no modifier", '{"theme":{"code":"KeyT","shift":true}}', { theme: null, language: DEFAULT_SHORTCUTS.language }],
    ["a switched-off action", '{"language":null}', { theme: DEFAULT_SHORTCUTS.theme, language: null }],
    ["no code", '{"theme":{"ctrl":true}}', { theme: null, language: DEFAULT_SHORTCUTS.language }],
    ["an empty code", '{"theme":{"ctrl":true,"code":""}}', { theme: null, language: DEFAULT_SHORTCUTS.language }],
    ["a text instead of a record", '{"theme":"Ctrl+T"}', { theme: null, language: DEFAULT_SHORTCUTS.language }],
    [
      "flags true only when stored as true",
      '{"theme":{"code":"KeyY","alt":"yes","ctrl":1,"meta":true}}',
      { theme: { ctrl: false, alt: false, shift: false, meta: true, code: "KeyY" }, language: DEFAULT_SHORTCUTS.language },
    ],
    [
      "a valid choice, unknown actions ignored",
      '{"theme":{"code":"KeyT","ctrl":true,"shift":true},"zoom":{"code":"KeyZ","ctrl":true}}',
      { theme: ctrl("KeyT", { shift: true }), language: DEFAULT_SHORTCUTS.language },
    ],
  ])("%s", (_case, stored, expected) => {
    if (stored !== null) window.localStorage.setItem(KEY, stored);
    expect(readShortcuts()).toEqual(expected);
  });

  it("gives the defaults when the storage throws, and logs a failed save", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("full");
    });
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(readShortcuts()).toEqual(DEFAULT_SHORTCUTS);
    writeShortcuts(DEFAULT_SHORTCUTS);
    expect(error).toHaveBeenCalledWith("shortcuts: save failed");
  });

  it("round-trips what it writes", () => {
    writeShortcuts({ theme: ctrl("KeyB", { alt: true }), language: null });
    expect(readShortcuts()).toEqual({ theme: ctrl("KeyB", { alt: true }), language: null });
  });
});

describe("defaults", () => {
  it("are Ctrl+T and Ctrl+I, with Meta on macOS", () => {
    expect(defaultShortcuts("linux")).toEqual({ theme: ctrl("KeyT"), language: ctrl("KeyI") });
    expect(defaultShortcuts("macos").theme).toEqual({ ctrl: false, alt: false, shift: false, meta: true, code: "KeyT" });
  });
});

describe("matching", () => {
  it("matches only the exact combination", () => {
    const theme = ctrl("KeyT");
    expect(comboMatches(theme, key({ code: "KeyT", ctrlKey: true }))).toBe(true);
    expect(comboMatches(theme, key({ code: "KeyT", ctrlKey: true, shiftKey: true }))).toBe(false);
    expect(comboMatches(theme, key({ code: "KeyT" }))).toBe(false);
    expect(comboMatches(theme, key({ code: "KeyY", ctrlKey: true }))).toBe(false);
    expect(comboMatches(null, key({ code: "KeyT", ctrlKey: true }))).toBe(false);
  });

  it("reads a combination from a key press, not from a bare modifier", () => {
    expect(comboFromEvent(key({ code: "KeyK", altKey: true }))).toEqual({ ctrl: false, alt: true, shift: false, meta: false, code: "KeyK" });
    for (const code of ["ControlLeft", "ShiftRight", "AltLeft", "MetaRight", ""]) {
      expect(comboFromEvent(key({ code, ctrlKey: true }))).toBeNull();
    }
  });

  it("compares combinations field by field", () => {
    expect(sameCombo(ctrl("KeyT"), ctrl("KeyT"))).toBe(true);
    expect(sameCombo(ctrl("KeyT"), ctrl("KeyT", { alt: true }))).toBe(false);
    expect(sameCombo(null, undefined)).toBe(true);
    expect(sameCombo(ctrl("KeyT"), null)).toBe(false);
  });
});

describe("formatCombo", () => {
  it.each([
    [ctrl("KeyT"), "linux", "Ctrl + T"],
    [{ ctrl: true, alt: true, shift: true, meta: true, code: "Digit1" }, "linux", "Ctrl + Alt + Shift + Super + 1"],
    [{ ctrl: true, alt: true, shift: true, meta: true, code: "Digit1" }, "windows", "Ctrl + Alt + Shift + Win + 1"],
    [{ ctrl: true, alt: true, shift: true, meta: true, code: "KeyA" }, "macos", "Control + Option + Shift + Cmd + A"],
    [ctrl("ArrowUp"), "linux", "Ctrl + Up"],
    [ctrl("Numpad5"), "linux", "Ctrl + Num 5"],
    [ctrl("Space"), "linux", "Ctrl + Space"],
    [ctrl("Escape"), "linux", "Ctrl + Esc"],
    [ctrl("Backquote"), "linux", "Ctrl + `"],
    [ctrl("Backslash"), "linux", "Ctrl + \\"],
    [ctrl("Quote"), "linux", "Ctrl + '"],
    [ctrl("F5"), "linux", "Ctrl + F5"],
    [ctrl("IntlRo"), "linux", "Ctrl + IntlRo"],
  ] as const)("%j on %s is %s", (combo, os, text) => {
    expect(formatCombo(combo, os)).toBe(text);
  });
});

describe("isTypingTarget", () => {
  it("knows fields from other elements", () => {
    const make = (html: string) => {
      const host = document.createElement("div");
      host.innerHTML = html;
      document.body.append(host);
      return host.firstElementChild!;
    };
    expect(isTypingTarget(make("<input>"))).toBe(true);
    expect(isTypingTarget(make("<textarea></textarea>"))).toBe(true);
    expect(isTypingTarget(make("<select></select>"))).toBe(true);
    expect(isTypingTarget(make('<div contenteditable="true"><b>x</b></div>').firstElementChild)).toBe(true);
    expect(isTypingTarget(make("<button>x</button>"))).toBe(false);
    expect(isTypingTarget(document.body)).toBe(false);
    expect(isTypingTarget(window)).toBe(false);
    expect(isTypingTarget(null)).toBe(false);
  });
});

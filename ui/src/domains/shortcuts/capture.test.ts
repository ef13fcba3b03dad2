import { describe, expect, it } from "vitest";
import { captureStep, singleKeyStep } from "./capture";
import type { Shortcuts } from "./model";

const key = (code: string, mods: Partial<Record<"ctrlKey" | "altKey" | "shiftKey" | "metaKey", boolean>> = {}, name = code) => ({
  key: name,
  code,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  ...mods,
});

const shortcuts: Shortcuts = {
  theme: { ctrl: true, alt: false, shift: false, meta: false, code: "KeyT" },
  language: { ctrl: true, alt: false, shift: false, meta: false, code: "KeyI" },
};

describe("shortcut capture", () => {
  it.each([
    ["Escape stops", key("Escape"), { kind: "cancel" }],
    ["Backspace switches off", key("Backspace"), { kind: "store", combo: null }],
    ["Delete switches off", key("Delete"), { kind: "store", combo: null }],
    ["a modifier alone waits", key("ControlLeft", { ctrlKey: true }, "Control"), { kind: "ignore" }],
    ["Shift alone is no modifier", key("KeyT", { shiftKey: true }, "T"), { kind: "hint", hint: "needModifier" }],
    ["the other action's combination conflicts", key("KeyI", { ctrlKey: true }, "i"), { kind: "hint", hint: "conflict" }],
    [
      "a free combination is stored",
      key("KeyT", { ctrlKey: true, shiftKey: true }, "T"),
      { kind: "store", combo: { ctrl: true, alt: false, shift: true, meta: false, code: "KeyT" } },
    ],
    [
      "its own current combination is fine",
      key("KeyT", { ctrlKey: true }, "t"),
      { kind: "store", combo: { ctrl: true, alt: false, shift: false, meta: false, code: "KeyT" } },
    ],
  ])("%s", (_name, event, step) => {
    expect(captureStep(event, "theme", shortcuts)).toEqual(step);
  });

  it("takes single characters in lower case and ignores other keys", () => {
    expect(singleKeyStep({ key: "Q" })).toEqual({ kind: "store", key: "q" });
    expect(singleKeyStep({ key: "F5" })).toEqual({ kind: "ignore" });
    expect(singleKeyStep({ key: "Shift" })).toEqual({ kind: "ignore" });
    expect(singleKeyStep({ key: "Escape" })).toEqual({ kind: "cancel" });
  });
});

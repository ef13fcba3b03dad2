import { act } from "react";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeAll, expect, it, vi } from "vitest";
import type { CoreBridge } from "../../core/bridge";
import { resetAutomationsForTests } from "../../domains/automations/store";
import { i18n } from "../../i18n";
import { render, settle, type Rendered } from "../../testing/render";
import { ItemAutomationButtons } from "./ItemAutomationButtons";

beforeAll(() => {
  void i18n.changeLanguage("pt");
  // The canvas measures itself; jsdom has no layout.
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
});

let page: Rendered | undefined;
afterEach(() => {
  page?.unmount();
  page = undefined;
  delete window.core;
  resetAutomationsForTests();
  vi.restoreAllMocks();
});

it("sends both choices of the item, keeping its run state", async () => {
  const calls: { name: string; args?: object }[] = [];
  const profile = { id: "p1", name: "Cortes", context: "extraction", cards: [{ id: "t", kind: "trigger", x: 0, y: 120, config: {} }], links: [] };
  const answers: Record<string, unknown> = { get_automations: [profile], get_library: [], get_content_path: "/c", list_folders: [], get_caption_prefs: {} };
  window.core = {
    invoke: async (name: string, args?: object) => {
      calls.push({ name, ...(args ? { args } : {}) });
      return answers[name] ?? null;
    },
    listen: () => () => {},
    emit: () => undefined,
  } as CoreBridge;
  const item = { id: "rec", automation: { extract: null, end: "p9", overrides: { __reviewed: true }, batch: "b1" } };
  page = await render(
    <I18nextProvider i18n={i18n}>
      <ItemAutomationButtons item={item} live />
    </I18nextProvider>,
  );
  expect(document.querySelector("[data-testid=automation-button-recording]")).not.toBeNull();
  await settle(() => document.querySelector<HTMLButtonElement>("[data-testid=automation-button-extraction]")!.click());
  const use = [...document.querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent === "Usar esta automação")!;
  await settle(() => use.click());
  await act(async () => {});
  expect(calls.filter((c) => c.name === "set_item_automation")).toEqual([
    { name: "set_item_automation", args: { id: "rec", extract: "p1", end: "p9", overrides: { __reviewed: true }, batch: "b1" } },
  ]);
});

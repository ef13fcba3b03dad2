import { act } from "react";
import { afterEach, expect, it, vi } from "vitest";
import type { CoreBridge } from "../../core/bridge";
import type { LibraryItem } from "../../domains/library/model";
import type { AutomationRun } from "../../domains/automations/runModel";
import { resetAutomationsForTests } from "../../domains/automations/store";
import { render } from "../../testing/render";
import { AutomationEngineWork } from "./AutomationEngine";

afterEach(() => {
  resetAutomationsForTests();
  vi.restoreAllMocks();
  delete window.core;
});

const profile = {
  id: "p",
  name: "Renomear",
  context: "download",
  cards: [
    { id: "t", kind: "trigger", x: 0, y: 0, config: {} },
    { id: "r", kind: "rename", x: 0, y: 0, config: { pattern: "{titulo} pronto" } },
  ],
  links: [{ id: "l", from: "t", to: "r" }],
};

it("the home's engine turns a completed download into one run, clears its end automation and runs it through the core", async () => {
  const calls: { name: string; args: Record<string, unknown> }[] = [];
  const listeners = new Map<string, ((payload: unknown) => void)[]>();
  let runs: AutomationRun[] = [];
  const core: CoreBridge = {
    invoke: async (name, args) => {
      const a = (args ?? {}) as Record<string, unknown>;
      calls.push({ name, args: structuredClone(a) });
      switch (name) {
        case "get_automations":
          return [profile];
        case "get_automation_runs":
          return runs;
        case "list_folders":
          return [];
        case "upsert_automation_run": {
          const run = a.run as AutomationRun;
          runs = [run, ...runs.filter((entry) => entry.id !== run.id)];
          listeners.get("automation-runs://changed")?.forEach((handler) => handler(structuredClone(runs)));
          return null;
        }
        default:
          return null;
      }
    },
    listen: (name, handler) => {
      listeners.set(name, [...(listeners.get(name) ?? []), handler as (payload: unknown) => void]);
      return () => {};
    },
    emit: () => undefined,
  } as CoreBridge;
  window.core = core;
  const item: LibraryItem = {
    id: "v",
    title: "Live",
    type: "download",
    status: "complete",
    date: "2026-01-01T00:00:00Z",
    fileName: "v.mp4",
    automation: { extract: null, end: "p", overrides: null, batch: null },
  };
  const library = { items: [item], contentPath: "/c", progress: new Map(), recordingProgress: new Map() } as never;
  const shown = await render(<AutomationEngineWork library={library} />);
  // The engine waits up to 3 s for the renamed title to reach the list, which this fixed list never shows.
  await vi.waitFor(() => expect(runs[0]?.status).toBe("success"), { timeout: 10000 });
  await act(async () => {});
  const names = calls.map((call) => call.name);
  expect(calls.filter((call) => call.name === "set_item_automation")).toEqual([
    { name: "set_item_automation", args: { id: "v", extract: null, end: null, overrides: null, batch: null } },
  ]);
  expect(calls.find((call) => call.name === "rename_item")?.args).toEqual({ id: "v", newTitle: "Live pronto" });
  expect(names.filter((name) => name === "record_automation_activity")).toHaveLength(1);
  expect(runs).toHaveLength(1);
  expect(runs[0]!.steps).toMatchObject([{ cardId: "r", status: "success" }]);
  shown.unmount();
});

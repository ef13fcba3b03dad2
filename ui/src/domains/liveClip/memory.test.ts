import { afterEach, beforeEach, expect, it, vi } from "vitest";

afterEach(() => {
  delete window.core;
});
beforeEach(() => vi.resetModules());

it("puts the item's new entry first, keeping what the partial entry leaves out, and sends it", async () => {
  const sent: unknown[] = [];
  window.core = {
    invoke: async (name: string, args?: object) => {
      if (name === "get_extract_memory") return [{ itemId: "b", targets: [], profileId: null, mode: null, grouping: null, answers: {}, updatedAt: 1 }, { itemId: "a", targets: ["x"], profileId: "p", mode: "join", grouping: "all", answers: { x: 1 }, updatedAt: 0 }];
      if (name === "set_extract_memory") sent.push(args);
      return null;
    },
    listen: () => () => {},
    emit: () => {},
  };
  const { extractMemoryStore, rememberExtract } = await import("./memory");
  const stop = extractMemoryStore.subscribe(() => {});
  await new Promise((resolve) => setTimeout(resolve, 0));
  expect(extractMemoryStore.get().loaded).toBe(true);
  rememberExtract("a", { targets: ["y"] });
  rememberExtract(null, { targets: ["z"] });
  const { entries } = extractMemoryStore.get();
  expect(entries.map((entry) => entry.itemId)).toEqual(["a", "b"]);
  expect(entries[0]).toMatchObject({ targets: ["y"], profileId: "p", mode: "join", grouping: "all", answers: { x: 1 } });
  expect(sent).toHaveLength(1);
  stop();
});

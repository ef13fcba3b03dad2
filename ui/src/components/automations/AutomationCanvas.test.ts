import { describe, expect, it } from "vitest";
import { droppedLink, keepDrawn } from "./AutomationCanvas";

type Entry = { id: string; measured?: { width: number; height: number }; label?: string };

describe("keeping drawn cards across profile changes", () => {
  const a: Entry = { id: "a", label: "A" };
  const b: Entry = { id: "b", label: "B" };
  const drawnA: Entry = { ...a, measured: { width: 200, height: 52 } };
  const drawnB: Entry = { ...b, measured: { width: 200, height: 60 } };

  it("keeps the drawn object of an unchanged card, and the measured size of a changed one", () => {
    const changedB: Entry = { id: "b", label: "B2" };
    const next = keepDrawn([a, changedB], [a, b], [drawnA, drawnB]);
    expect(next[0]).toBe(drawnA);
    expect(next[1]).toEqual({ id: "b", label: "B2", measured: { width: 200, height: 60 } });
  });

  it("takes new cards as built and drops removed ones", () => {
    const c: Entry = { id: "c" };
    expect(keepDrawn([a, c], [a, b], [drawnA, drawnB])).toEqual([drawnA, c]);
  });

  it("never puts a stale size over one the built card already has", () => {
    const sized: Entry = { id: "b", measured: { width: 10, height: 10 } };
    expect(keepDrawn([sized], [b], [drawnB])[0]).toBe(sized);
  });
});

describe("a link dropped on empty canvas", () => {
  const node = { id: "cond" } as never;
  const handle = (type: "source" | "target", id: string | null = null) => ({ id, nodeId: "cond", x: 0, y: 0, position: "right", type, width: 8, height: 8 }) as never;
  const drop = (fromHandle: unknown, extra: { isValid?: boolean; toNode?: unknown } = {}) =>
    droppedLink({ isValid: extra.isValid ?? false, toNode: (extra.toNode ?? null) as never, fromNode: node, fromHandle: fromHandle as never });

  it.each([
    ["from an output", handle("source"), {}, { parentId: "cond", branch: undefined }],
    ["from a condition's no", handle("source", "no"), {}, { parentId: "cond", branch: "no" }],
    ["from a condition's yes", handle("source", "yes"), {}, { parentId: "cond", branch: "yes" }],
    ["from a card's input", handle("target"), {}, null],
    ["that made a link", handle("source"), { isValid: true }, null],
    ["on a card", handle("source"), { toNode: { id: "x" } }, null],
  ])("%s", (_name, fromHandle, extra, expected) => expect(drop(fromHandle, extra)).toEqual(expected));
});

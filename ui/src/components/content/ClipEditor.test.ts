import { describe, expect, it } from "vitest";
import { isAutoClipName } from "../../domains/clips/model";
import { freshClipsKeepingTypedName, type ClipsState } from "./ClipEditor";

const state = (...names: string[]): ClipsState => ({
  clips: names.map((name, index) => ({ id: `c${index}`, name, start: "0:00", end: "0:10" })),
  selectedId: "c0",
});

describe("a new link starts over", () => {
  it("keeps the name the user typed and drops the cuts", () => {
    const next = freshClipsKeepingTypedName(state("clip-ab12", "Melhor momento"));
    expect(next.clips).toHaveLength(1);
    expect(next.clips[0]).toMatchObject({ name: "Melhor momento", start: "", end: "" });
    expect(next.selectedId).toBe(next.clips[0]!.id);
  });

  it.each([["clip-ab12"], ["   "], [""]])("gives a new automatic name for %j", (name) => {
    const next = freshClipsKeepingTypedName(state(name));
    expect(isAutoClipName(next.clips[0]!.name)).toBe(true);
  });
});

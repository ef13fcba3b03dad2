import { describe, expect, it } from "vitest";
import { buildCutPlan } from "./plan";
import { applyCutEdit, laneRange, markedEnd, markedStart, movedOrder, typedEnd, typedLength, typedStart } from "./trim";

const cut = { start: 10, end: 15 };

describe("cut edits", () => {
  it.each([
    ["marking the start at 12.3 keeps the length", markedStart(cut, 12.3), { start: 12.3, end: 17.3 }],
    ["marking the start before 0", markedStart(cut, -2), { start: 0, end: 5 }],
    ["marking the end inside the cut", markedEnd(cut, 12), { start: 10, end: 12 }],
    ["marking the end before the start pulls the start back", markedEnd(cut, 8), { start: 7.5, end: 8 }],
    ["marking the end at 0.2", markedEnd(cut, 0.2), { start: 0, end: 0.5 }],
    ["typing a start past the end pushes the end", typedStart(cut, 20), { start: 20, end: 20.5 }],
    ["typing an end before the start pulls the start", typedEnd(cut, 9), { start: 8.5, end: 9 }],
    ["a lane drag never goes below 0.5 s", laneRange(14.9, 15), { start: 14.9, end: 15.4 }],
    ["a live-edge length keeps the end", typedLength(cut, 3), { start: 12, end: 15 }],
    ["a live-edge length longer than the recording", typedLength(cut, 60), { start: 0, end: 15 }],
    ["a live-edge length below 0.5", typedLength(cut, 0.1), { start: 14.5, end: 15 }],
  ])("%s", (_name, got, expected) => {
    expect(got.start).toBeCloseTo(expected.start, 9);
    expect(got.end).toBeCloseTo(expected.end, 9);
  });

  const clips = [{ id: "a", name: "A", start: "00:00:10", end: "00:00:20" }];
  const plan = buildCutPlan(clips, [{ id: "vod", title: "V", durationSeconds: 100 }, { id: "other", title: "O", durationSeconds: 100 }], "vod", true);
  it("an edit of the primary cut moves the clip (whole seconds) so every source follows", () => {
    const next = applyCutEdit({ clips, cutWindows: {}, order: {} }, plan[0]!, { start: 12.7, end: 25.2 });
    expect(next.clips[0]).toMatchObject({ start: "00:00:12", end: "00:00:25" });
    expect(next.cutWindows).toEqual({});
    expect(buildCutPlan(next.clips, [{ id: "vod", title: "V", durationSeconds: 100 }, { id: "other", title: "O", durationSeconds: 100 }], "vod", true).map((c) => [c.start, c.end])).toEqual([[12, 25], [12, 25]]);
  });
  it("an edit of a co-extraction cut stores a window for it alone, which marks it edited", () => {
    const next = applyCutEdit({ clips, cutWindows: {}, order: {} }, plan[1]!, markedStart(plan[1]!, 12.3));
    expect(next.clips).toBe(clips);
    const again = buildCutPlan(next.clips, [{ id: "vod", title: "V", durationSeconds: 100 }, { id: "other", title: "O", durationSeconds: 100 }], "vod", true, next.cutWindows);
    expect(again.map((c) => [c.start, c.end, c.edited])).toEqual([[10, 20, false], [12.3, 22.3, true]]);
  });
  it.each([
    [["a", "b", "c"], "c", "a", ["c", "a", "b"]],
    [["a", "b", "c"], "a", "c", ["b", "c", "a"]],
    [["a", "b"], "a", "x", ["a", "b"]],
  ])("moving in %j: %s onto %s", (ids, dragged, over, expected) => {
    expect(movedOrder(ids, dragged, over)).toEqual(expected);
  });
});

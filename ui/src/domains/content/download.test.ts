import { describe, expect, it } from "vitest";
import type { Clip } from "../clips/model";
import { addedClipRange, clipStarts, defaultHeight, firstInvalidClip, formatLabel, newFileId, sortedFormats } from "./download";

const formats = (...heights: number[]) => heights.map((height) => ({ height, label: `${height}p` }));
const clip = (id: string, start: string, end: string, name = `clip-${id}`): Clip => ({ id, name, start, end });

describe("quality", () => {
  it.each([
    [[], null],
    [[2160, 1440, 1080, 720], 1080],
    [[1440, 2160], 2160],
    [[480, 720], 720],
    [[1080], 1080],
  ])("with %j the default is %j", (heights, expected) => {
    expect(defaultHeight(sortedFormats(formats(...heights)))).toBe(expected);
  });

  it("orders from highest to lowest and drops repeats and broken entries", () => {
    expect(sortedFormats([{ height: 720, label: "" }, { height: 1080, label: "1080p60" }, { height: 720, label: "x" }, { height: 0 }, null, "x"]))
      .toEqual([{ height: 1080, label: "1080p60" }, { height: 720, label: "" }]);
    expect(sortedFormats("not a list")).toEqual([]);
  });

  it("labels a plain height by itself and another label with its height", () => {
    expect(formatLabel({ height: 720, label: "" }).key).toBe("plain");
    expect(formatLabel({ height: 720, label: "720p" }).key).toBe("plain");
    expect(formatLabel({ height: 1080, label: "1080p60" }).key).toBe("labelled");
  });
});

describe("clip starts", () => {
  it("starts last to first and sends no cut for the whole source", () => {
    const starts = clipStarts([clip("a", "00:00:00", "00:10:00"), clip("b", "00:00:01", ""), clip("c", "", "00:00:30", "  Final  ")], 600);
    expect(starts.map((entry) => entry.clip.id)).toEqual(["c", "b", "a"]);
    expect(starts.map(({ title, cutStart, cutEnd }) => [title, cutStart, cutEnd])).toEqual([
      ["Final", null, "00:00:30"],
      ["clip-b", "00:00:01", null],
      ["clip-a", null, null],
    ]);
  });

  it("sends the typed times when the duration is unknown", () => {
    expect(clipStarts([clip("a", "00:00:00", "00:10:00")], 0)[0]).toMatchObject({ cutStart: "00:00:00", cutEnd: "00:10:00" });
  });

  it("finds the first clip that cannot be cut, in list order", () => {
    expect(firstInvalidClip([clip("a", "1", "5"), clip("b", "abc", ""), clip("c", "9", "3")])).toEqual({
      index: 1,
      clipId: "b",
      problem: "content.cut.invalidFormat",
    });
    expect(firstInvalidClip([clip("a", "", "")])).toBeNull();
  });

  it("adds a tenth of the video at the position, kept inside it", () => {
    expect(addedClipRange(0, 10)).toBeNull();
    expect(addedClipRange(100, 20)).toEqual({ start: 20, end: 30 });
    expect(addedClipRange(100, 95)).toEqual({ start: 90, end: 100 });
    expect(addedClipRange(5, 0)).toEqual({ start: 0, end: 1 });
    expect(addedClipRange(0.5, 0)).toEqual({ start: 0, end: 0.5 });
  });

  it("makes file ids of 8 base-36 characters", () => {
    expect(newFileId()).toMatch(/^file-[0-9a-z]{8}$/);
  });
});

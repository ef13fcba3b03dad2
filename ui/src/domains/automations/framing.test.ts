import { describe, expect, it } from "vitest";
import { addBelow, addBeside, fitToSlot, framingLayout, moveRegion, removeRegion, resizeRegion, slotAspect, splitWeights, toggleFlip, type FramingRow, type Handle } from "./framing";

const full = { x: 0, y: 0, width: 1, height: 1 };
const HD_TO_VERTICAL = { sourceW: 1920, sourceH: 1080, outW: 1080, outH: 1920 };
const close = (value: Record<string, unknown>, expected: Record<string, number>) => {
  for (const [key, number] of Object.entries(expected)) expect(value[key] as number).toBeCloseTo(number, 9);
};

describe("framing", () => {
  it.each<[Handle, number, number, Record<string, number>]>([
    ["se", 0.1, 0.1, { x: 0.2, y: 0.2, width: 0.5, height: 0.5 }],
    ["nw", -0.1, -0.1, { x: 0.1, y: 0.1, width: 0.5, height: 0.5 }],
    ["e", 0.9, 0.4, { x: 0.2, y: 0.2, width: 0.8, height: 0.4 }],
    ["n", 0, 0.9, { x: 0.2, y: 0.55, width: 0.4, height: 0.05 }],
    ["w", 0.5, 0, { x: 0.55, y: 0.2, width: 0.05, height: 0.4 }],
    ["sw", -0.5, 0.5, { x: 0, y: 0.2, width: 0.6, height: 0.8 }],
  ])("the %s handle moved by %s, %s gives %j (never below 0.05, never past the frame)", (handle, dx, dy, expected) => {
    close(resizeRegion({ x: 0.2, y: 0.2, width: 0.4, height: 0.4 }, handle, dx, dy), expected);
  });

  it("moves a region inside the frame only", () => {
    close(moveRegion({ x: 0.2, y: 0.2, width: 0.5, height: 0.5 }, 0.6, -0.6), { x: 0.5, y: 0 });
  });

  it("adds beside the selected region and below as a new row, with the output's aspect, selected", () => {
    const rows: FramingRow[] = [{ weight: 1, regions: [full] }, { weight: 2, regions: [full] }];
    const beside = addBeside(rows, { row: 1, region: 0 }, HD_TO_VERTICAL);
    expect(beside.selected).toEqual({ row: 1, region: 1 });
    close(beside.rows[1]!.regions[1]!, { y: 0, height: 1, width: 0.31640625, x: (1 - 0.31640625) / 2, weight: 1 });
    expect(addBeside(rows, null, HD_TO_VERTICAL).selected).toEqual({ row: 0, region: 1 });
    const below = addBelow(rows, HD_TO_VERTICAL);
    expect(below.selected).toEqual({ row: 2, region: 0 });
    expect(below.rows[2]!.weight).toBe(1);
    expect(addBeside([], null, HD_TO_VERTICAL).rows).toHaveLength(1);
  });

  it("fits a region to the aspect of its slot, keeping centre and height, or takes the full width", () => {
    // Two rows of equal weight in 1080 × 1920: each slot is 1080 × 960.
    const rows: FramingRow[] = [{ weight: 1, regions: [{ x: 0.4, y: 0.25, width: 0.2, height: 0.5 }] }, { weight: 1, regions: [full] }];
    expect(slotAspect(rows, { row: 0, region: 0 }, HD_TO_VERTICAL)).toBeCloseTo(1.125, 9);
    close(fitToSlot(rows, { row: 0, region: 0 }, HD_TO_VERTICAL)[0]!.regions[0]!, { width: 0.31640625, height: 0.5, x: 0.5 - 0.31640625 / 2, y: 0.25 });
    // A 16:9 output slot over a 9:16 source would need more than the whole width.
    const tall = { sourceW: 1080, sourceH: 1920, outW: 1920, outH: 1080 };
    close(fitToSlot([{ regions: [{ x: 0, y: 0, width: 0.5, height: 1 }] }], { row: 0, region: 0 }, tall)[0]!.regions[0]!, { x: 0, width: 1, height: 0.31640625, y: 0.5 - 0.31640625 / 2 });
  });

  it("flips, and removes a box only while another is left, dropping empty rows", () => {
    const rows: FramingRow[] = [{ regions: [full] }, { regions: [full, full] }];
    expect(toggleFlip(toggleFlip(rows, { row: 0, region: 0 }, "flipX"), { row: 0, region: 0 }, "flipX")[0]!.regions[0]!.flipX).toBe(false);
    expect(toggleFlip(rows, { row: 1, region: 1 }, "flipY")[1]!.regions[1]!.flipY).toBe(true);
    expect(removeRegion(rows, { row: 0, region: 0 }).map((row) => row.regions.length)).toEqual([2]);
    expect(removeRegion([{ regions: [full] }], { row: 0, region: 0 })).toEqual([{ regions: [full] }]);
  });

  it("moves the border between neighbours keeping their total weight", () => {
    expect(splitWeights(1, 1, 0.75)).toEqual([1.5, 0.5]);
    expect(splitWeights(undefined, 3, 0)).toEqual([0.4, 3.6]);
    const slots = framingLayout([{ weight: 1, regions: [{ ...full, weight: 3 }, full] }, { weight: 3, regions: [full] }]);
    expect(slots.map(({ x, y, width, height }) => [x, y, width, height])).toEqual([
      [0, 0, 0.75, 0.25],
      [0.75, 0, 0.25, 0.25],
      [0, 0.25, 1, 0.75],
    ]);
  });
});

import { describe, expect, it } from "vitest";
import { inLanes, laneCount, withAlpha } from "./canvas";

describe("raster helpers", () => {
  it.each([
    ["#000000", 0.9, "rgba(0, 0, 0, 0.9)"],
    ["#fff", 0.5, "rgba(255, 255, 255, 0.5)"],
    ["#ff000080", 1, "rgba(255, 0, 0, 0.502)"],
    ["red", 0.5, "red"],
    ["#12345", 0.5, "#12345"],
  ])("%s at %d is %s", (colour, alpha, wanted) => expect(withAlpha(colour, alpha)).toBe(wanted));

  it.each([
    [100, 16, 8],
    [100, 1, 2],
    [100, 0, 4],
    [3, 16, 3],
    [0, 8, 0],
  ])("%i pictures on a machine of %s get %i lanes", (work, parallelism, lanes) => expect(laneCount(work, parallelism)).toBe(lanes));

  it("keeps results in order and never runs more than the lanes at once", async () => {
    let running = 0;
    let most = 0;
    const seenLanes = new Set<number>();
    const results = await inLanes([5, 1, 4, 2, 3], 2, async (value, lane) => {
      seenLanes.add(lane);
      running++;
      most = Math.max(most, running);
      await new Promise((resolve) => setTimeout(resolve, value));
      running--;
      return value * 10;
    });
    expect(results).toEqual([50, 10, 40, 20, 30]);
    expect(most).toBe(2);
    expect([...seenLanes].sort()).toEqual([0, 1]);
  });
});

import { describe, expect, it } from "vitest";
import { coresUsed, DEFAULT_PERFORMANCE, isDefaultPerformance, levelBars, minutesPerHour } from "./model";

describe("performance", () => {
  it.each([
    [1, "50", 1],
    [3, "50", 2],
    [8, "50", 4],
    [4, "25", 2],
    [16, "25", 4],
    [12, "75", 9],
    [6, "none", 6],
  ] as const)("%i cores at %s%% use %i", (total, limit, used) => {
    expect(coresUsed(total, limit)).toBe(used);
  });

  it("turns a render speed into minutes per hour of video", () => {
    expect(minutesPerHour(0.5)).toBe(120);
    expect(minutesPerHour(200)).toBe(1);
    expect(minutesPerHour(2)).toBe(30);
  });

  it("knows the default record and the gauge levels", () => {
    expect(isDefaultPerformance({ ...DEFAULT_PERFORMANCE })).toBe(true);
    expect(isDefaultPerformance({ ...DEFAULT_PERFORMANCE, speedLimit: "4" })).toBe(false);
    expect([levelBars("low"), levelBars("medium"), levelBars("high")]).toEqual([1, 2, 3]);
  });
});

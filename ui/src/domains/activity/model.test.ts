import { describe, expect, it } from "vitest";
import {
  activityEncoderName,
  averageDurations,
  filterEvents,
  formatRunDuration,
  formatSpeed,
  kindsPresent,
  lastRenderSpeed,
  readRetention,
  reportErrorKey,
  summarize,
  type ActivityEvent,
} from "./model";

const event = (id: string, kind: string, status: string, durationMs: number | null, extra: Partial<ActivityEvent> = {}): ActivityEvent => ({
  id,
  kind,
  title: id,
  status,
  startedAt: 0,
  endedAt: null,
  durationMs,
  encoder: null,
  speed: null,
  reason: null,
  hasDetails: false,
  logBytes: 0,
  reportedAt: null,
  ...extra,
});

describe("run formats", () => {
  it.each([
    [null, "--"],
    [Number.NaN, "--"],
    [-1, "--"],
    [0, "0 ms"],
    [850.4, "850 ms"],
    [1500, "1,5 s"],
    [59_900, "59,9 s"],
    [61_700, "01:01"],
    [3_725_000, "1:02:05"],
  ])("duration %s reads %s", (ms, text) => {
    expect(formatRunDuration(ms)).toBe(text);
  });

  it("writes speeds with a decimal comma and hides unusable ones", () => {
    expect(formatSpeed(2.46)).toBe("2,5×");
    expect(formatSpeed(0)).toBeNull();
    expect(formatSpeed(null)).toBeNull();
    expect(formatSpeed(Number.POSITIVE_INFINITY)).toBeNull();
  });

  it("names encoders its own way and leaves others unchanged", () => {
    expect(activityEncoderName("vaapi")).toBe("AMD/Intel");
    expect(activityEncoderName("nvidia")).toBe("NVIDIA");
    expect(activityEncoderName("qsv")).toBe("qsv");
  });
});

describe("summary", () => {
  it("has no rate and no averages while every run is still running", () => {
    const running = [event("a", "render", "running", null), event("b", "download", "running", null)];
    expect(summarize(running)).toEqual({ success: 0, error: 0, cancelled: 0, running: 2, successRate: null });
    expect(averageDurations(running)).toEqual([]);
  });

  it("rates the finished runs and averages each kind in the fixed order, without automations", () => {
    const events = [
      event("a", "render", "success", 4000),
      event("b", "download", "error", 1000),
      event("c", "download", "success", 3000),
      event("d", "automation", "success", 90_000),
      event("e", "render", "running", null),
      event("f", "merge", "cancelled", null),
    ];
    expect(summarize(events).successRate).toBe(60);
    expect(averageDurations(events)).toEqual([
      { kind: "download", meanMs: 2000, widthPercent: 50 },
      { kind: "render", meanMs: 4000, widthPercent: 100 },
    ]);
  });

  it("keeps a tiny mean's bar visible", () => {
    const [upload] = averageDurations([event("a", "upload", "success", 1), event("b", "render", "success", 1_000_000)]);
    expect(upload?.widthPercent).toBe(3);
  });
});

describe("history filters", () => {
  const events = [event("1", "render", "success", 1), event("2", "download", "error", 1), event("3", "render", "error", 1)];
  it("lists the kinds in the order they first appear and keeps the list's order", () => {
    expect(kindsPresent(events)).toEqual(["render", "download"]);
    expect(filterEvents(events, "error", "all").map((e) => e.id)).toEqual(["2", "3"]);
    expect(filterEvents(events, "error", "render").map((e) => e.id)).toEqual(["3"]);
    expect(filterEvents(events, "all", "all")).toHaveLength(3);
  });
});

describe("retention fields", () => {
  const stored = { maxEvents: 50, maxAgeDays: 7 };
  it.each([
    ["0", "7", { maxEvents: 50, maxAgeDays: 7 }],
    ["", "7", { maxEvents: 50, maxAgeDays: 7 }],
    ["250000", "7", { maxEvents: 100_000, maxAgeDays: 7 }],
    ["-5", "-5", { maxEvents: 1, maxAgeDays: 0 }],
    ["10", "5000", { maxEvents: 10, maxAgeDays: 3650 }],
    ["12.7", "", { maxEvents: 12, maxAgeDays: 0 }],
  ])("events %j and days %j give %j", (eventsText, daysText, expected) => {
    expect(readRetention(eventsText, daysText, stored)).toEqual(expected);
  });
});

describe("reports and speed", () => {
  it("falls back to the offline text for unknown codes", () => {
    expect(reportErrorKey("tooLarge")).toBe("tooLarge");
    expect(reportErrorKey("weird")).toBe("offline");
    expect(reportErrorKey(undefined)).toBe("offline");
  });

  it("takes the newest render that reported a speed", () => {
    const events = [
      event("a", "download", "success", 1, { speed: 9 }),
      event("b", "render", "running", null),
      event("c", "render", "success", 1, { speed: 2.5 }),
      event("d", "render", "success", 1, { speed: 1 }),
    ];
    expect(lastRenderSpeed(events)).toBe(2.5);
    expect(lastRenderSpeed([])).toBeNull();
  });
});

import { describe, expect, it } from "vitest";
import { formatBytes, formatDateShort, formatDuration, formatGb, formatMb, percentOf } from "./format";

describe("formatters", () => {
  it.each([
    [0, "0 B"],
    [-5, "0 B"],
    [Number.NaN, "0 B"],
    [1023, "1023 B"],
    [1536, "1.5 KB"],
    [1048576, "1.0 MB"],
    [5 * 1024 ** 4 * 1024, "5120.0 TB"],
  ])("formatBytes(%s) = %s", (bytes, text) => expect(formatBytes(bytes)).toBe(text));

  it.each([
    [0, "0 GB"],
    [Number.POSITIVE_INFINITY, "0 GB"],
    [1.5 * 1024 ** 3, "1.5 GB"],
    [2147483647, "2.0 GB"],
  ])("formatGb(%s) = %s", (bytes, text) => expect(formatGb(bytes)).toBe(text));

  it.each([
    [0, "0 MB"],
    [1048576, "1.0 MB"],
    [2097152, "2.0 MB"],
    [157286, "0.1 MB"],
  ])("formatMb(%s) = %s", (bytes, text) => expect(formatMb(bytes)).toBe(text));

  it.each([
    [1, 2, 50],
    [2, 3, 67],
    [5, 4, 100],
    [1, 0, 0],
    [0, 10, 0],
  ])("percentOf(%s, %s) = %s", (done, total, percent) => expect(percentOf(done, total)).toBe(percent));

  it.each([
    [3600, "1:00:00"],
    [59.9, "00:59"],
    [61, "01:01"],
    [36000 + 62, "10:01:02"],
    [-1, "--:--"],
    [Number.NaN, "--:--"],
  ])("formatDuration(%s) = %s", (seconds, text) => expect(formatDuration(seconds)).toBe(text));

  it("formats short dates and gives nothing for an unreadable one", () => {
    expect(formatDateShort(new Date(2024, 0, 5), "en-US")).toBe("Jan 05, 2024");
    expect(formatDateShort(new Date(2024, 0, 5))).toMatch(/^05 de jan\.? de 2024$/);
    expect(formatDateShort("not a date")).toBe("");
  });
});

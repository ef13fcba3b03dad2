import { describe, expect, it } from "vitest";
import { colourAt, cornerRadii, layoutText, wrapText } from "./layerRaster";

// Every character 10 px wide.
const measure = (text: string) => text.length * 10;

describe("layer texts", () => {
  it("wraps at blanks, keeps explicit breaks and breaks a word wider than the box", () => {
    expect(wrapText("um dois tres", 75, measure)).toEqual(["um dois", "tres"]);
    expect(wrapText("a\nb", 100, measure)).toEqual(["a", "b"]);
    expect(wrapText("abcdefghij", 40, measure)).toEqual(["abcd", "efgh", "ij"]);
  });

  it("a text longer than its box is drawn smaller, never cut", () => {
    const fits = layoutText("curto", 100, 500, 192, measure);
    expect(fits.scale).toBe(1);
    const long = layoutText("palavra ".repeat(20).trim(), 100, 200, 192, measure);
    expect(long.lines.length).toBeGreaterThan(2);
    expect(long.scale).toBeLessThan(1);
    expect(long.lines.length * long.lineHeight * long.scale).toBeCloseTo(192);
    expect(long.lines.join(" ")).toBe("palavra ".repeat(20).trim());
  });

  it("colour ranges: the last covering range wins", () => {
    const layer = { textColor: "#fff", colorRanges: [{ start: 0, end: 5, color: "#f00" }, { start: 3, end: 4, color: "#0f0" }] };
    expect([0, 3, 4, 5].map((i) => colourAt(layer, i))).toEqual(["#f00", "#0f0", "#f00", "#fff"]);
  });

  it("corner radii stay within half the smaller side", () => {
    expect(cornerRadii({ tl: 0.2, tr: 0.9 }, 200, 100)).toEqual({ tl: 20, tr: 50, br: 0, bl: 0 });
  });
});

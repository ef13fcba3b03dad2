import { describe, expect, it } from "vitest";
import {
  centerView,
  clampClipStart,
  clampEndEdge,
  clampStartEdge,
  clampView,
  panView,
  timeAtX,
  wheelPixels,
  zoomView,
  ZOOM_STEP,
} from "./lane";

describe("lane view", () => {
  it("zooms in around the pointer down to a 3-second window and out to the whole source", () => {
    let view = { start: 0, end: 600 };
    for (let i = 0; i < 100; i += 1) view = zoomView(view, 1 / ZOOM_STEP, 300, 600);
    expect(view.end - view.start).toBeCloseTo(3, 9);
    expect(view.start).toBeLessThanOrEqual(300);
    expect(view.end).toBeGreaterThanOrEqual(300);
    for (let i = 0; i < 100; i += 1) view = zoomView(view, ZOOM_STEP, 10, 600);
    expect(view).toEqual({ start: 0, end: 600 });
  });

  it("keeps the anchor's place while zooming and the window inside the source", () => {
    const view = zoomView({ start: 0, end: 100 }, 0.5, 25, 100);
    expect(view).toEqual({ start: 12.5, end: 62.5 });
    expect(zoomView({ start: 90, end: 100 }, 2, 100, 100)).toEqual({ start: 80, end: 100 });
  });

  it("pans and centres within the source", () => {
    expect(panView({ start: 10, end: 20 }, -50, 100)).toEqual({ start: 0, end: 10 });
    expect(panView({ start: 10, end: 20 }, 500, 100)).toEqual({ start: 90, end: 100 });
    expect(centerView({ start: 0, end: 10 }, 50, 100)).toEqual({ start: 45, end: 55 });
    expect(clampView({ start: 5, end: 5.5 }, 100)).toEqual({ start: 5, end: 8 });
    expect(clampView({ start: 0, end: 10 }, 2)).toEqual({ start: 0, end: 2 });
  });

  it("converts wheel deltas and positions", () => {
    expect(wheelPixels(3, 0, 800)).toBe(3);
    expect(wheelPixels(3, 1, 800)).toBe(48);
    expect(wheelPixels(1, 2, 800)).toBe(800);
    expect(timeAtX(200, 800, { start: 10, end: 50 })).toBe(20);
    expect(timeAtX(-5, 800, { start: 10, end: 50 })).toBe(10);
  });

  it("keeps dragged clips and edges in their limits", () => {
    expect(clampClipStart(-3, 10, 60)).toBe(0);
    expect(clampClipStart(55, 10, 60)).toBe(50);
    expect(clampStartEdge(20, 10.5)).toBe(9.5);
    expect(clampStartEdge(-1, 10.5)).toBe(0);
    expect(clampEndEdge(9, 9.5, 60)).toBe(10.5);
    expect(clampEndEdge(99, 9.5, 60)).toBe(60);
  });
});

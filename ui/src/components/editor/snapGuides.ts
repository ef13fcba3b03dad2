// What the preview's movable boxes share: snapping while Shift is held, to the frame's edges and
// centre and to the other boxes' edges and centres.
import { useEffect, useState } from "react";

/** Whether Shift is held right now (snapping and kept proportions follow it). */
export function useShiftHeld(): boolean {
  const [shift, setShift] = useState(false);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => setShift(event.shiftKey);
    window.addEventListener("keydown", onKey);
    window.addEventListener("keyup", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("keyup", onKey);
    };
  }, []);
  return shift;
}

interface PixelRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The snapping props of a movable box in a `width` × `height` frame beside `others` (in pixels). */
export function snapGuides(shift: boolean, width: number, height: number, others: readonly PixelRect[]) {
  return {
    snappable: shift,
    snapThreshold: 8,
    verticalGuidelines: [0, width / 2, width, ...others.flatMap((o) => [o.x, o.x + o.width / 2, o.x + o.width])],
    horizontalGuidelines: [0, height / 2, height, ...others.flatMap((o) => [o.y, o.y + o.height / 2, o.y + o.height])],
    snapDirections: { left: true, right: true, top: true, bottom: true, center: true, middle: true },
  };
}

/** `boxes` given as fractions of a `width` × `height` frame, in pixels. */
export const inPixels = (boxes: readonly PixelRect[], width: number, height: number): PixelRect[] =>
  boxes.map((b) => ({ x: b.x * width, y: b.y * height, width: b.width * width, height: b.height * height }));

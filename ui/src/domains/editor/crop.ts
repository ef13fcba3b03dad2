// A picture layer's crop as a box over the picture: the fractions cut from
// each side, moved and resized by dragging, never thinner than a few pixels.

export interface LayerCrop {
  cropTop: number;
  cropRight: number;
  cropBottom: number;
  cropLeft: number;
}

export type CropHandle = "move" | "nw" | "ne" | "sw" | "se";

/** The smallest crop box, in pixels of the picture as shown. */
export const MIN_CROP_PX = 8;

const clamp = (v: number, low: number, high: number) => Math.min(Math.max(v, low), high);

/**
 * The crop after a drag of (dx, dy), fractions of the picture: the body moves the box inside the
 * picture; a corner moves its two sides, keeping the box at least `minX` × `minY` (fractions).
 */
export function dragCrop(crop: LayerCrop, handle: CropHandle, dx: number, dy: number, minX: number, minY: number): LayerCrop {
  let left = crop.cropLeft;
  let top = crop.cropTop;
  let right = 1 - crop.cropRight;
  let bottom = 1 - crop.cropBottom;
  if (handle === "move") {
    const mx = clamp(dx, -left, 1 - right);
    const my = clamp(dy, -top, 1 - bottom);
    left += mx;
    right += mx;
    top += my;
    bottom += my;
  } else {
    if (handle === "nw" || handle === "sw") left = clamp(left + dx, 0, right - minX);
    else right = clamp(right + dx, left + minX, 1);
    if (handle === "nw" || handle === "ne") top = clamp(top + dy, 0, bottom - minY);
    else bottom = clamp(bottom + dy, top + minY, 1);
  }
  return { cropLeft: clamp(left, 0, 1), cropTop: clamp(top, 0, 1), cropRight: clamp(1 - right, 0, 1), cropBottom: clamp(1 - bottom, 0, 1) };
}

/** A side set on its own (the sliders): within 0..1 and leaving the box at least `min` across. */
export function cropSide(crop: LayerCrop, side: keyof LayerCrop, value: number, min = 0.02): LayerCrop {
  const opposite: Record<keyof LayerCrop, keyof LayerCrop> = { cropTop: "cropBottom", cropBottom: "cropTop", cropLeft: "cropRight", cropRight: "cropLeft" };
  return { ...crop, [side]: clamp(value, 0, Math.max(0, 1 - crop[opposite[side]] - min)) };
}

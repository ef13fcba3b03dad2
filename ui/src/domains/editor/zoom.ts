// A region's zoom track: keys of a virtual camera over its source rectangle,
// evaluated for the preview, stretched with its scene and cut with it.

export type ZoomEase = "linear" | "in" | "out" | "inOut" | "hold";

export interface ZoomKey {
  /** Seconds from the scene's start. */
  t: number;
  scale: number;
  x: number;
  y: number;
  ease?: ZoomEase;
  blur?: number;
}

export interface RegionZoom {
  keys: ZoomKey[];
}

export const MAX_ZOOM_SCALE = 6;

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);

function eased(ease: ZoomEase | undefined, r: number): number {
  switch (ease) {
    case "linear":
      return r;
    case "in":
      return r * r * r;
    case "out":
      return 1 - (1 - r) ** 3;
    case "hold":
      return r >= 1 ? 1 : 0;
    default:
      return r * r * (3 - 2 * r);
  }
}

export interface ZoomState {
  scale: number;
  x: number;
  y: number;
}

/** The camera at time t of the scene; the rest position without keys. */
export function zoomStateAt(zoom: RegionZoom | undefined, t: number, centre: { x: number; y: number }): ZoomState {
  const keys = zoom?.keys ?? [];
  if (keys.length === 0) return { scale: 1, ...centre };
  const state = { scale: keys[0]!.scale, x: keys[0]!.x, y: keys[0]!.y };
  for (let i = 1; i < keys.length; i += 1) {
    const a = keys[i - 1]!;
    const b = keys[i]!;
    const span = b.t - a.t;
    const f = span > 0.001 ? eased(b.ease, clamp((t - a.t) / span, 0, 1)) : t >= b.t ? 1 : 0;
    for (const field of ["scale", "x", "y"] as const) {
      const diff = b[field] - a[field];
      if (Math.abs(diff) >= 0.00001) state[field] += diff * f;
    }
  }
  return { scale: clamp(state.scale, 1, MAX_ZOOM_SCALE), x: clamp(state.x, 0, 1), y: clamp(state.y, 0, 1) };
}

/** Every key's time stretched from the old scene length to the new one (capped at the new length). */
export function rescaleZoomTrack(zoom: RegionZoom | undefined, oldLength: number, newLength: number): RegionZoom | undefined {
  if (!zoom || !(oldLength > 0) || !(newLength > 0)) return zoom;
  const ratio = newLength / oldLength;
  if (Math.abs(ratio - 1) <= 0.000001) return zoom;
  return { keys: zoom.keys.map((key) => ({ ...key, t: Math.min(newLength, key.t * ratio) })) };
}

/** The part of a track inside [a, b] of its scene, starting at 0, with the states at both ends as keys. */
export function clipZoomTrack(zoom: RegionZoom | undefined, a: number, b: number, centre: { x: number; y: number }): RegionZoom | undefined {
  if (!zoom || zoom.keys.length === 0) return zoom;
  const inside = zoom.keys.filter((key) => key.t > a + 0.0001 && key.t < b - 0.0001).map((key) => ({ ...key, t: key.t - a }));
  const first = zoomStateAt(zoom, a, centre);
  const last = zoomStateAt(zoom, b, centre);
  const after = zoom.keys.find((key) => key.t >= b) ?? zoom.keys[zoom.keys.length - 1]!;
  return {
    keys: [
      { t: 0, ...first, ease: "linear", blur: 0 },
      ...inside,
      { t: b - a, ...last, ease: after.ease ?? "inOut", blur: after.blur ?? 0 },
    ],
  };
}

export const hasZoomKeys = (zoom: RegionZoom | undefined): boolean => (zoom?.keys.length ?? 0) > 0;

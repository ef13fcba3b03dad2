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

export interface ZoomCentre {
  x: number;
  y: number;
}

export interface SourceBox {
  x: number;
  y: number;
  width: number;
  height: number;
}

export const KEY_NEEDLE_TOLERANCE = 0.04;

export const regionCentre = (region: SourceBox): ZoomCentre => ({ x: region.x + region.width / 2, y: region.y + region.height / 2 });

/** The part of the source the camera sees for a state. */
export function zoomSourceRect(region: SourceBox, state: ZoomState): SourceBox {
  const width = clamp(region.width / state.scale, 0, 1);
  const height = clamp(region.height / state.scale, 0, 1);
  return { x: clamp(state.x - width / 2, 0, 1 - width), y: clamp(state.y - height / 2, 0, 1 - height), width, height };
}

/** The camera after its box is dragged in the frame view by (dx, dy), fractions of the source. */
export const movedCamera = (state: ZoomState, dx: number, dy: number): ZoomState => ({ scale: state.scale, x: clamp(state.x + dx, 0, 1), y: clamp(state.y + dy, 0, 1) });

/** The scale a corner of the camera box gives, dragged `distancePx` across from the box's centre in a view `viewWidthPx` wide. */
export const cornerScale = (regionWidth: number, distancePx: number, viewWidthPx: number): number =>
  clamp(regionWidth / 2 / (Math.max(6, Math.abs(distancePx)) / Math.max(1, viewWidthPx)), 1, MAX_ZOOM_SCALE);

/** False for no keys, or keys that never leave the rest position. */
export function isZoomActive(zoom: RegionZoom | undefined, centre: ZoomCentre): boolean {
  const keys = zoom?.keys ?? [];
  return keys.some((key) => key.scale > 1.001 || Math.abs(key.x - centre.x) > 0.001 || Math.abs(key.y - centre.y) > 0.001);
}

const EASES: readonly ZoomEase[] = ["linear", "in", "out", "inOut", "hold"];

/** A track as read from a job or preset: keys with numbers only, sorted; an empty one is no zoom. */
export function normaliseZoom(zoom: RegionZoom | undefined | null): RegionZoom | undefined {
  const keys = (zoom?.keys ?? [])
    .filter((key) => [key.t, key.scale, key.x, key.y].every(Number.isFinite) && (key.blur === undefined || Number.isFinite(key.blur)))
    .map((key) => ({
      t: Math.max(0, key.t),
      scale: clamp(key.scale, 1, MAX_ZOOM_SCALE),
      x: clamp(key.x, 0, 1),
      y: clamp(key.y, 0, 1),
      ease: key.ease && EASES.includes(key.ease) ? key.ease : "inOut",
      blur: clamp(key.blur ?? 0, 0, 1),
    }))
    .sort((a, b) => a.t - b.t);
  return keys.length > 0 ? { keys } : undefined;
}

/** Index of the key within the needle tolerance of t, or -1. */
export function keyIndexAt(zoom: RegionZoom | undefined, t: number): number {
  return (zoom?.keys ?? []).findIndex((key) => Math.abs(key.t - t) <= KEY_NEEDLE_TOLERANCE);
}

/** Writes the state into the key at the needle, or creates one there. */
export function setKeyAt(zoom: RegionZoom | undefined, t: number, state: ZoomState): RegionZoom {
  const keys = [...(zoom?.keys ?? [])];
  const at = keyIndexAt(zoom, t);
  if (at >= 0) {
    keys[at] = { ...keys[at]!, scale: clamp(state.scale, 1, MAX_ZOOM_SCALE), x: clamp(state.x, 0, 1), y: clamp(state.y, 0, 1) };
    return { keys };
  }
  const next = keys.find((key) => key.t >= t);
  keys.push({ t: Math.max(0, t), scale: clamp(state.scale, 1, MAX_ZOOM_SCALE), x: clamp(state.x, 0, 1), y: clamp(state.y, 0, 1), ease: "inOut", blur: next?.blur ?? 0 });
  return { keys: keys.sort((a, b) => a.t - b.t) };
}

/** The track without the key at the needle; no keys left is no zoom. */
export function removeKeyAt(zoom: RegionZoom | undefined, t: number): RegionZoom | undefined {
  const at = keyIndexAt(zoom, t);
  if (!zoom || at < 0) return zoom;
  const keys = zoom.keys.filter((_, i) => i !== at);
  return keys.length > 0 ? { keys } : undefined;
}

/**
 * A key dragged on the curve graph: its time kept within the scene, its scale from the graph's height.
 * The graph tops out at 3×, so a higher key left at the top keeps its own scale. Answers the track
 * (sorted again) and where the dragged key now sits.
 */
export function dragCurveKey(zoom: RegionZoom, index: number, t: number, curveHeight: number, length: number): { zoom: RegionZoom; index: number } {
  const key = zoom.keys[index];
  if (!key) return { zoom, index };
  const fromGraph = scaleFromCurveY(curveHeight);
  const moved = { ...key, t: clamp(t, 0, Math.max(0, length)), scale: fromGraph >= 3 && key.scale > 3 ? key.scale : fromGraph };
  const keys = zoom.keys.map((other, i) => (i === index ? moved : other)).sort((a, b) => a.t - b.t);
  return { zoom: { keys }, index: keys.indexOf(moved) };
}

/** A right click on the curve graph: removes the key there, else adds one with the track's state. */
export function toggleCurveKey(zoom: RegionZoom | undefined, t: number, centre: ZoomCentre): RegionZoom | undefined {
  return keyIndexAt(zoom, t) >= 0 ? removeKeyAt(zoom, t) : setKeyAt(zoom, t, zoomStateAt(zoom, t, centre));
}

/** The time of the previous or next key more than the tolerance away from t. */
export function neighbourKeyTime(zoom: RegionZoom | undefined, t: number, direction: -1 | 1): number | null {
  const times = (zoom?.keys ?? []).map((key) => key.t);
  const found = direction < 0 ? times.filter((x) => x < t - KEY_NEEDLE_TOLERANCE).pop() : times.find((x) => x > t + KEY_NEEDLE_TOLERANCE);
  return found ?? null;
}

/** Frames the preview averages at t: more when the arriving key has motion blur. */
export function motionBlurFrames(zoom: RegionZoom | undefined, t: number): number {
  const keys = zoom?.keys ?? [];
  const next = keys.findIndex((key) => key.t >= t);
  if (next <= 0) return 1;
  const blur = keys[next]!.blur ?? 0;
  return blur > 0 ? Math.round(1 + 6 * blur) : 1;
}

export const READY_ZOOM_MOVES = ["pushIn", "pullOut", "inAndOut", "punch", "cut", "drift"] as const;
export type ReadyZoomMove = (typeof READY_ZOOM_MOVES)[number];

/** A ready-made move over a scene of length g around the centre; it replaces the whole track. */
export function readyZoomMove(move: ReadyZoomMove, g: number, centre: ZoomCentre): RegionZoom {
  const key = (t: number, scale: number, ease: ZoomEase, x = centre.x): ZoomKey => ({ t, scale, x, y: centre.y, ease, blur: 0 });
  switch (move) {
    case "pushIn":
      return { keys: [key(0, 1, "linear"), key(g, 1.3, "inOut")] };
    case "pullOut":
      return { keys: [key(0, 1.3, "linear"), key(g, 1, "inOut")] };
    case "inAndOut":
      return { keys: [key(0, 1, "linear"), key(g / 2, 1.35, "inOut"), key(g, 1, "inOut")] };
    case "punch":
      return { keys: [key(0, 1, "linear"), key(Math.min(0.35, 0.4 * g), 1.5, "out")] };
    case "cut":
      return { keys: [key(0, 1, "linear"), key(g / 2, 1.5, "hold")] };
    case "drift":
      return { keys: [key(0, 1.15, "linear", Math.max(0, centre.x - 0.12)), key(g, 1.35, "linear", Math.min(1, centre.x + 0.12))] };
  }
}

export interface ZoomMoveKey {
  at: number;
  scale: number;
  dx: number;
  dy: number;
  ease: ZoomEase;
  blur: number;
}

export interface ZoomMovePreset {
  id: string;
  name: string;
  createdAt: string;
  keys: ZoomMoveKey[];
}

/** A track as a saved move: times as fractions of the scene, centres as offsets from the region centre. */
export function zoomTrackToMove(zoom: RegionZoom | undefined, g: number, centre: ZoomCentre): ZoomMoveKey[] {
  return (zoom?.keys ?? []).map((key) => ({
    at: g > 0 ? clamp(key.t / g, 0, 1) : 0,
    scale: key.scale,
    dx: key.x - centre.x,
    dy: key.y - centre.y,
    ease: key.ease ?? "inOut",
    blur: key.blur ?? 0,
  }));
}

export function zoomMoveToTrack(keys: readonly ZoomMoveKey[], g: number, centre: ZoomCentre): RegionZoom | undefined {
  return normaliseZoom({
    keys: keys.map((key) => ({ t: clamp(key.at, 0, 1) * g, scale: key.scale, x: centre.x + key.dx, y: centre.y + key.dy, ease: key.ease, blur: key.blur })),
  });
}

/** "{{n}} chaves, até {{max}}x" takes the largest scale without trailing zeros. */
export const moveMaxScale = (keys: readonly ZoomMoveKey[]): string => String(Number(Math.max(1, ...keys.map((key) => key.scale)).toFixed(2)));

export interface KeyPress {
  key: string;
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
  typing: boolean;
}

/** The zoom tab's keys: its letter adds a key, Delete or Backspace removes one; never while typing or with a modifier. */
export function zoomKeyAction(press: KeyPress, addKey: string): "add" | "remove" | null {
  if (press.typing || press.ctrlKey || press.metaKey || press.altKey) return null;
  if (press.key === "Delete" || press.key === "Backspace") return "remove";
  return addKey && press.key.toLowerCase() === addKey.toLowerCase() ? "add" : null;
}

/** The curve graph's height for a scale, and its inverse. */
export const curveY = (scale: number): number => 66 - 58 * Math.min(1, (scale - 1) / 2);
export const scaleFromCurveY = (y: number): number => clamp(1 + (2 * (66 - y)) / 58, 1, 3);

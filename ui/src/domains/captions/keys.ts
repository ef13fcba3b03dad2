// The caption's position keys: where the chunk's centre sits from each key's time on. The first key
// (the anchor, at 0 s) never moves and is never removed.
import { DEFAULT_POSITION } from "../captionFrames/model";

export const DEFAULT_CAPTION_POSITION = DEFAULT_POSITION;
/** A key this close to the playhead is updated instead of adding another. */
export const KEY_SNAP_S = 0.25;
/** A retimed key stays this far from its neighbours. */
export const KEY_GAP_S = 0.02;

export interface CaptionPositionKey {
  id: string;
  time: number;
  x: number;
  y: number;
  accentColor: string;
  color?: string;
}

const ACCENTS = ["#22c55e", "#0a84ff", "#ff9500", "#bf5af2", "#ff2d55", "#00c7be", "#ffcc00"];

const newId = (): string =>
  typeof crypto !== "undefined" && typeof crypto.randomUUID === "function" ? crypto.randomUUID() : `key-${Math.random().toString(36).slice(2)}`;

export const anchorKey = (): CaptionPositionKey => ({ id: newId(), time: 0, ...DEFAULT_CAPTION_POSITION, accentColor: ACCENTS[0]! });

const sorted = (keys: CaptionPositionKey[]) => [...keys].sort((a, b) => a.time - b.time);

/** Index of the key in effect at t: the last with time ≤ t, the first before any. */
export function keyIndexAt(keys: readonly CaptionPositionKey[], t: number): number {
  let found = 0;
  keys.forEach((key, i) => {
    if (key.time <= t) found = i;
  });
  return found;
}

export function positionAt(keys: readonly CaptionPositionKey[], t: number): { x: number; y: number } {
  const key = keys[keyIndexAt(keys, t)];
  return key ? { x: key.x, y: key.y } : { ...DEFAULT_CAPTION_POSITION };
}

const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

/** A drag writes into the key in effect when it started. */
export function moveKeyAt(keys: readonly CaptionPositionKey[], t: number, x: number, y: number): CaptionPositionKey[] {
  const index = keyIndexAt(keys, t);
  return keys.map((key, i) => (i === index ? { ...key, x: clamp01(x), y: clamp01(y) } : key));
}

/** Puts a key at t with the given position (and colour); a key within the snap distance is updated. */
export function addKeyAt(keys: readonly CaptionPositionKey[], t: number, position: { x: number; y: number; color?: string }): CaptionPositionKey[] {
  const time = Math.max(0, t);
  const near = keys.findIndex((key) => Math.abs(key.time - time) <= KEY_SNAP_S);
  const place = { x: clamp01(position.x), y: clamp01(position.y), ...(position.color ? { color: position.color } : {}) };
  if (near >= 0) return keys.map((key, i) => (i === near ? { ...key, ...place } : key));
  return sorted([...keys, { id: newId(), time, ...place, accentColor: ACCENTS[keys.length % ACCENTS.length]! }]);
}

/** "Adicionar cena": the current position at the playhead. */
export const addSceneAt = (keys: readonly CaptionPositionKey[], t: number) => addKeyAt(keys, t, positionAt(keys, t));

/** Copies a key's position and colour to the playhead. */
export function duplicateKey(keys: readonly CaptionPositionKey[], id: string, t: number): CaptionPositionKey[] {
  const source = keys.find((key) => key.id === id);
  return source ? addKeyAt(keys, t, { x: source.x, y: source.y, color: source.color }) : [...keys];
}

/** Moves a key (never the first) in time, between its neighbours. */
export function retimeKey(keys: readonly CaptionPositionKey[], id: string, t: number): CaptionPositionKey[] {
  const index = keys.findIndex((key) => key.id === id);
  if (index <= 0) return [...keys];
  const low = keys[index - 1]!.time + KEY_GAP_S;
  const next = keys[index + 1];
  const high = next ? next.time - KEY_GAP_S : Infinity;
  if (!(high >= low)) return [...keys];
  const time = Math.min(high, Math.max(low, t));
  return keys.map((key, i) => (i === index ? { ...key, time } : key));
}

export function removeKey(keys: readonly CaptionPositionKey[], id: string): CaptionPositionKey[] {
  const index = keys.findIndex((key) => key.id === id);
  return index <= 0 ? [...keys] : keys.filter((_, i) => i !== index);
}

export function recentreKey(keys: readonly CaptionPositionKey[], id: string): CaptionPositionKey[] {
  return keys.map((key) => (key.id === id ? { ...key, ...DEFAULT_CAPTION_POSITION } : key));
}

export const clearKeys = (keys: readonly CaptionPositionKey[]): CaptionPositionKey[] => (keys.length ? [keys[0]!] : [anchorKey()]);

/** Moves the anchor to a design's position. */
export function moveAnchor(keys: readonly CaptionPositionKey[], position: { x: number; y: number }): CaptionPositionKey[] {
  const base = keys.length ? [...keys] : [anchorKey()];
  base[0] = { ...base[0]!, x: clamp01(position.x), y: clamp01(position.y) };
  return base;
}

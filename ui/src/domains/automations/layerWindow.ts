// When a layer shows, as fractions of the cut: the window control's rules.
import type { AutomationProfile, AutomationCard } from "./model";
import { cardsByPath } from "./plan";

export interface LayerWindow {
  from: number;
  to: number;
}

export const MIN_WINDOW_GAP = 0.02;

export const WINDOW_PRESETS: readonly { key: "whole" | "start" | "middle" | "end"; from: number; to: number }[] = [
  { key: "whole", from: 0, to: 1 },
  { key: "start", from: 0, to: 0.3 },
  { key: "middle", from: 0.45, to: 0.55 },
  { key: "end", from: 0.9, to: 1 },
];

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** The window a card's data holds (whole cut when absent). */
export function windowOf(data: Record<string, unknown> | null): LayerWindow {
  const from = typeof data?.from === "number" && Number.isFinite(data.from) ? data.from : 0;
  const to = typeof data?.to === "number" && Number.isFinite(data.to) ? data.to : 1;
  return { from, to };
}

/** Moves one end, keeping from in 0–0.98, to in 0.02–1 and the two at least 0.02 apart. */
export function moveWindowEnd(window: LayerWindow, end: "from" | "to", value: number): LayerWindow {
  if (end === "from") return { from: clamp(value, 0, Math.min(1 - MIN_WINDOW_GAP, window.to - MIN_WINDOW_GAP)), to: window.to };
  return { from: window.from, to: clamp(value, Math.max(MIN_WINDOW_GAP, window.from + MIN_WINDOW_GAP), 1) };
}

/** A click on the bar moves the nearer handle. */
export const nearerEnd = (window: LayerWindow, at: number): "from" | "to" => (Math.abs(at - window.from) <= Math.abs(at - window.to) ? "from" : "to");

export const activePreset = (window: LayerWindow) =>
  WINDOW_PRESETS.find((preset) => Math.abs(preset.from - window.from) <= 0.005 && Math.abs(preset.to - window.to) <= 0.005)?.key ?? null;

/** Seconds of the reference video with one decimal, a comma and "s" (12,5s). */
export const referenceSeconds = (fraction: number, duration: number) => `${(fraction * duration).toFixed(1).replace(".", ",")}s`;

/**
 * The scene card whose output size a preview uses: on the first path holding the
 * selected card, the last scene card at or before it; off every path, the first scene card.
 */
export function governingSceneCard(profile: AutomationProfile, selectedId: string | null): AutomationCard | null {
  const path = selectedId ? cardsByPath(profile).find((entry) => entry.cards.some((card) => card.id === selectedId)) : undefined;
  if (path) {
    const upTo = path.cards.slice(0, path.cards.findIndex((card) => card.id === selectedId) + 1);
    return upTo.filter((card) => card.kind === "editPreset").at(-1) ?? null;
  }
  return profile.cards.find((card) => card.kind === "editPreset") ?? null;
}

/** The largest centred part of a w × h source with the output's aspect, as fractions. */
export function fitRegionToAspect(sourceW: number, sourceH: number, outW: number, outH: number) {
  const source = sourceW / sourceH;
  const output = outW / outH;
  if (source > output) {
    const width = output / source;
    return { x: (1 - width) / 2, y: 0, width, height: 1 };
  }
  const height = source / output;
  return { x: 0, y: (1 - height) / 2, width: 1, height };
}

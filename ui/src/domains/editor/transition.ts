// In and out transitions of a region, a layer or a chat box: defaults, what is
// stored, and the state the preview draws at a time of the item.

export const TRANSITION_KINDS = ["none", "fade", "zoom", "fadeZoom", "slide", "fadeSlide"] as const;
export type TransitionKind = (typeof TRANSITION_KINDS)[number];
export const TRANSITION_EASINGS = ["linear", "out", "inOut"] as const;
export type TransitionEasing = (typeof TRANSITION_EASINGS)[number];
export const TRANSITION_DIRECTIONS = ["left", "right", "up", "down"] as const;
export type TransitionDirection = (typeof TRANSITION_DIRECTIONS)[number];

export interface RegionTransition {
  inKind: TransitionKind;
  inDuration: number;
  inEasing: TransitionEasing;
  inZoom: number;
  inDirection: TransitionDirection;
  outKind: TransitionKind;
  outDuration: number;
  outEasing: TransitionEasing;
  outZoom: number;
  outDirection: TransitionDirection;
}

export type TransitionSide = "in" | "out";

export const DEFAULT_TRANSITION: Readonly<RegionTransition> = Object.freeze({
  inKind: "none",
  inDuration: 0.5,
  inEasing: "out",
  inZoom: 1.15,
  inDirection: "left",
  outKind: "none",
  outDuration: 0.5,
  outEasing: "out",
  outZoom: 1.15,
  outDirection: "left",
});

const pick = <T extends string>(allowed: readonly T[], value: unknown, fallback: T): T =>
  allowed.includes(value as T) ? (value as T) : fallback;
const num = (value: unknown, fallback: number) => (typeof value === "number" && Number.isFinite(value) ? value : fallback);

/** Every field present; missing or unknown values read as the defaults. */
export function transitionOf(value: Partial<RegionTransition> | Record<string, unknown> | undefined | null): RegionTransition {
  const v = (value ?? {}) as Record<string, unknown>;
  const d = DEFAULT_TRANSITION;
  return {
    inKind: pick(TRANSITION_KINDS, v.inKind, d.inKind),
    inDuration: num(v.inDuration, d.inDuration),
    inEasing: pick(TRANSITION_EASINGS, v.inEasing, d.inEasing),
    inZoom: num(v.inZoom, d.inZoom),
    inDirection: pick(TRANSITION_DIRECTIONS, v.inDirection, d.inDirection),
    outKind: pick(TRANSITION_KINDS, v.outKind, d.outKind),
    outDuration: num(v.outDuration, d.outDuration),
    outEasing: pick(TRANSITION_EASINGS, v.outEasing, d.outEasing),
    outZoom: num(v.outZoom, d.outZoom),
    outDirection: pick(TRANSITION_DIRECTIONS, v.outDirection, d.outDirection),
  };
}

/** What an item stores: nothing when both sides are "none". */
export function normaliseTransition(value: Partial<RegionTransition> | Record<string, unknown> | undefined | null): RegionTransition | undefined {
  const full = transitionOf(value);
  return full.inKind === "none" && full.outKind === "none" ? undefined : full;
}

/** The longest duration a side may play on an item of this length. */
export const itemTransitionCap = (length: number): number => Math.max(0.05, 0.9 * Math.max(0.05, length));
/** The duration slider's maximum for an item of this length. */
export const transitionSliderMax = (length: number): number => Math.max(0.1, Math.min(3, 0.9 * Math.max(0.05, length)));

/** The other side takes this side's five values. */
export function mirrorTransition(value: RegionTransition, from: TransitionSide): RegionTransition {
  const to: TransitionSide = from === "in" ? "out" : "in";
  return {
    ...value,
    [`${to}Kind`]: value[`${from}Kind`],
    [`${to}Duration`]: value[`${from}Duration`],
    [`${to}Easing`]: value[`${from}Easing`],
    [`${to}Zoom`]: value[`${from}Zoom`],
    [`${to}Direction`]: value[`${from}Direction`],
  };
}

export interface TransitionState {
  alpha: number;
  zoom: number;
  /** Offset in item sizes: 1 is one whole width or height. */
  dx: number;
  dy: number;
}

const clamp01 = (r: number) => Math.min(Math.max(r, 0), 1);

function ease(easing: TransitionEasing, r: number): number {
  if (easing === "linear") return r;
  if (easing === "inOut") return r * r * (3 - 2 * r);
  return 1 - (1 - r) ** 3;
}

const DIRECTION: Record<TransitionDirection, [number, number]> = { left: [-1, 0], right: [1, 0], up: [0, -1], down: [0, 1] };
const fades = (kind: TransitionKind) => kind === "fade" || kind === "fadeZoom" || kind === "fadeSlide";
const zooms = (kind: TransitionKind) => kind === "zoom" || kind === "fadeZoom";
const slides = (kind: TransitionKind) => kind === "slide" || kind === "fadeSlide";

/** How the item looks at time t of its own length: opacity, extra zoom and offset. */
export function transitionState(value: Partial<RegionTransition> | Record<string, unknown> | undefined | null, t: number, length: number): TransitionState {
  const state: TransitionState = { alpha: 1, zoom: 1, dx: 0, dy: 0 };
  const tr = normaliseTransition(value);
  if (!tr) return state;
  const cap = itemTransitionCap(length);
  const side = (kind: TransitionKind, easing: TransitionEasing, zoom: number, direction: TransitionDirection, r: number, entering: boolean) => {
    if (kind === "none") return;
    const e = ease(easing, r);
    const amount = entering ? 1 - e : e;
    if (fades(kind)) state.alpha = Math.min(state.alpha, entering ? r : 1 - r);
    if (zooms(kind)) state.zoom += (Math.min(Math.max(zoom, 1), 3) - 1) * amount;
    if (slides(kind)) {
      const [x, y] = DIRECTION[direction];
      state.dx += x * amount;
      state.dy += y * amount;
    }
  };
  if (tr.inKind !== "none") {
    const d = Math.min(Math.max(tr.inDuration, 0.05), cap);
    side(tr.inKind, tr.inEasing, tr.inZoom, tr.inDirection, clamp01(t / d), true);
  }
  if (tr.outKind !== "none") {
    const d = Math.min(Math.max(tr.outDuration, 0.05), cap);
    side(tr.outKind, tr.outEasing, tr.outZoom, tr.outDirection, clamp01((t - (length - d)) / d), false);
  }
  return state;
}

/** The loop of a kind button's small sample, in seconds: the side plays over its first half. */
export const SAMPLE_LOOP_SECONDS = 1.6;

/**
 * A kind button's sample at `phase` (0..1) of its loop: the side being edited with this kind and
 * the side's own easing, zoom and direction, drawn by the same rule as the preview.
 */
export function transitionSample(value: RegionTransition, side: TransitionSide, kind: TransitionKind, phase: number): TransitionState {
  const half = SAMPLE_LOOP_SECONDS / 2;
  const sample = { ...value, inKind: "none", outKind: "none", [`${side}Kind`]: kind, [`${side}Duration`]: half };
  const t = clamp01(phase) * SAMPLE_LOOP_SECONDS;
  // The out side is shown from its start, so both samples move in the loop's first half.
  return transitionState(sample, side === "in" ? t : t + half, SAMPLE_LOOP_SECONDS);
}

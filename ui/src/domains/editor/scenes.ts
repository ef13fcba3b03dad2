// Scenes of an edit: windows of the source that tile the timeline, each with
// rows of regions (rectangles of the source) that share the output frame by
// weight, or detached regions placed freely. Every operation answers a new
// list; the editor keeps them in its undo history.
import type { RegionGrade } from "./grade";
import { prefixedUid } from "./time";
import type { RegionTransition } from "./transition";
import { clipZoomTrack, hasZoomKeys, rescaleZoomTrack, type RegionZoom } from "./zoom";

export const MIN_KF_DURATION = 0.05;
export const MIN_SLOT_PX = 96;
export const MAX_BLUR_SIGMA = 150;
export const SCENE_HISTORY_CAP = 50;
export const DEFAULT_OUT_X = 0.25;
export const DEFAULT_OUT_Y = 0.359375;
export const DEFAULT_OUT_WIDTH = 0.5;
export const DEFAULT_OUT_HEIGHT = 0.28125;

export type OutputMode = "9:16" | "original";
export type ObjectFit = "cover" | "contain" | "fill";

export interface SourceRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export const DEFAULT_REGION: Readonly<SourceRect> = Object.freeze({ x: 0.25, y: 0, width: 0.5, height: 1 });
export const FULL_FRAME: Readonly<SourceRect> = Object.freeze({ x: 0, y: 0, width: 1, height: 1 });

export interface EditorOverlay {
  file: string;
  kind: "image" | "gif" | "video";
}

export const SCENE_TRANSITION_KINDS = [
  "fadeBlack",
  "fade",
  "fadeWhite",
  "dissolve",
  "smoothLeft",
  "wipeLeft",
  "wipeRight",
  "slideLeft",
  "slideRight",
  "circleOpen",
  "zoomIn",
  "pixelize",
] as const;
export type SceneTransitionKind = (typeof SCENE_TRANSITION_KINDS)[number];

export interface SceneTransition {
  kind: SceneTransitionKind;
  duration: number;
}

export interface VolumeRange {
  startSeconds: number;
  endSeconds: number;
  volume: number;
}

/** The fields of a region that the core reads; the draft adds its uid and display-only fields. */
export interface EditorRegion extends SourceRect {
  weight?: number;
  blur?: number;
  cropBlur?: number;
  objectFit?: ObjectFit;
  flipX?: boolean;
  flipY?: boolean;
  detached?: boolean;
  outX?: number;
  outY?: number;
  outWidth?: number;
  outHeight?: number;
  outBorderWidth?: number;
  outBorderWidthTop?: number;
  outBorderWidthRight?: number;
  outBorderWidthBottom?: number;
  outBorderWidthLeft?: number;
  outBorderColor?: number;
  outBorderColorTop?: number;
  outBorderColorRight?: number;
  outBorderColorBottom?: number;
  outBorderColorLeft?: number;
  outBorderRadius?: number;
  outRadiusTL?: number;
  outRadiusTR?: number;
  outRadiusBR?: number;
  outRadiusBL?: number;
  outShadowColor?: number;
  outShadowBlur?: number;
  outShadowOffsetX?: number;
  outShadowOffsetY?: number;
  outShadowOpacity?: number;
  outMaskPath?: string;
  outBorderPath?: string;
  videoFile?: string;
  videoStart?: number;
  videoEnd?: number;
  videoVolume?: number;
  videoAudioRanges?: VolumeRange[];
  grade?: RegionGrade;
  transition?: RegionTransition;
  zoom?: RegionZoom;
}

export interface EditorRegionDraft extends EditorRegion {
  uid: string;
  videoUrl?: string;
  videoName?: string;
}

export interface EditorRowDraft {
  uid: string;
  weight: number;
  regions: EditorRegionDraft[];
}

export interface EditorSceneDraft {
  uid: string;
  startSeconds: number;
  endSeconds: number;
  rows: EditorRowDraft[];
  overlay: EditorOverlay | null;
  sceneTransition?: SceneTransition;
  name?: string;
  accentColor?: string;
  savedPresetId?: string;
}

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);
const finite = (value: number | undefined, fallback: number) => (typeof value === "number" && Number.isFinite(value) ? value : fallback);

/** A weight that is missing, not finite or not positive counts as 1. */
export const weightOf = (weight: number | undefined): number =>
  typeof weight === "number" && Number.isFinite(weight) && weight > 0 ? weight : 1;

/** The source rectangle kept inside the frame, at least 5 % on each side. */
export function clampRegion<T extends SourceRect>(region: T): T {
  const x = clamp(finite(region.x, 0), 0, 0.95);
  const y = clamp(finite(region.y, 0), 0, 0.95);
  const width = clamp(finite(region.width, 1), 0.05, 1 - x);
  const height = clamp(finite(region.height, 1), 0.05, 1 - y);
  return { ...region, x, y, width, height };
}

/** The out box of a detached region kept within its limits. */
export function clampOutBox<T extends EditorRegion>(region: T): T {
  return {
    ...region,
    outX: clamp(finite(region.outX, DEFAULT_OUT_X), -1, 2),
    outY: clamp(finite(region.outY, DEFAULT_OUT_Y), -1, 2),
    outWidth: clamp(finite(region.outWidth, DEFAULT_OUT_WIDTH), 0.05, 3),
    outHeight: clamp(finite(region.outHeight, DEFAULT_OUT_HEIGHT), 0.05, 3),
  };
}

/** The centre strip of a source wider than 9:16 (or of unknown size), else the whole width, centred. */
export function defaultRegionForSource(width: number | null | undefined, height: number | null | undefined): SourceRect {
  if (!width || !height || !(width > 0) || !(height > 0)) return { ...DEFAULT_REGION };
  const aspect = width / height;
  if (aspect > 9 / 16) return { ...DEFAULT_REGION };
  const share = Math.min(1, aspect / (9 / 16));
  return { x: 0, y: (1 - share) / 2, width: 1, height: share };
}

export const newRegion = (rect: SourceRect = DEFAULT_REGION, extra: Partial<EditorRegion> = {}): EditorRegionDraft => ({
  uid: prefixedUid("rg"),
  ...extra,
  x: rect.x,
  y: rect.y,
  width: rect.width,
  height: rect.height,
  weight: 1,
});

export const newRow = (regions: EditorRegionDraft[]): EditorRowDraft => ({ uid: prefixedUid("rw"), weight: 1, regions });

export interface SourceShape {
  mode: OutputMode;
  width: number | null;
  height: number | null;
}

/** One row with the full frame in "original" mode, else the default region of the source. */
export const defaultRow = (shape: SourceShape): EditorRowDraft =>
  newRow([newRegion(shape.mode === "original" ? FULL_FRAME : defaultRegionForSource(shape.width, shape.height))]);

/**
 * Sizes of slots sharing `total` pixels by weight: each floored to an even number, the pixels left
 * handed out two at a time to the largest remainders; equal even shares when the weights sum to 0.
 */
export function slotHeights(weights: readonly number[], total: number): number[] {
  const n = weights.length;
  if (n === 0) return [];
  const clean = weights.map((w) => (Number.isFinite(w) && w > 0 ? w : 0));
  const sum = clean.reduce((a, b) => a + b, 0);
  if (!(sum > 0)) return clean.map(() => 2 * Math.floor(total / n / 2));
  const ideal = clean.map((w) => (w / sum) * total);
  const sizes = ideal.map((v) => 2 * Math.floor(v / 2));
  let left = total - sizes.reduce((a, b) => a + b, 0);
  const order = ideal.map((v, i) => ({ i, rest: v - sizes[i]! })).sort((a, b) => b.rest - a.rest || a.i - b.i);
  for (const { i } of order) {
    if (left < 2) break;
    sizes[i]! += 2;
    left -= 2;
  }
  return sizes;
}

export interface RegionSlot {
  uid: string;
  rowIndex: number;
  regionIndex: number;
  detached: boolean;
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Where each region of a scene is drawn in an outW × outH frame: rows first, detached boxes above. */
export function sceneLayout(scene: Pick<EditorSceneDraft, "rows">, outW: number, outH: number): RegionSlot[] {
  const slots: RegionSlot[] = [];
  const rows = scene.rows
    .map((row, rowIndex) => ({ row, rowIndex, attached: row.regions.filter((r) => !r.detached) }))
    .filter((entry) => entry.attached.length > 0);
  // Weights as the core reads them: a row's missing weight counts as 1.
  const heights = slotHeights(rows.map((entry) => weightOf(entry.row.weight)), outH);
  let y = 0;
  rows.forEach((entry, k) => {
    const height = heights[k]!;
    const widths = slotHeights(entry.attached.map((r) => weightOf(r.weight)), outW);
    let x = 0;
    entry.attached.forEach((region, j) => {
      slots.push({ uid: region.uid, rowIndex: entry.rowIndex, regionIndex: entry.row.regions.indexOf(region), detached: false, x, y, width: widths[j]!, height });
      x += widths[j]!;
    });
    y += height;
  });
  scene.rows.forEach((row, rowIndex) =>
    row.regions.forEach((region, regionIndex) => {
      if (!region.detached) return;
      const box = clampOutBox(region);
      slots.push({ uid: region.uid, rowIndex, regionIndex, detached: true, x: box.outX! * outW, y: box.outY! * outH, width: box.outWidth! * outW, height: box.outHeight! * outH });
    }),
  );
  return slots;
}

export const allRegions = (scene: Pick<EditorSceneDraft, "rows">): EditorRegionDraft[] => scene.rows.flatMap((row) => row.regions);

export const sceneLength = (scene: Pick<EditorSceneDraft, "startSeconds" | "endSeconds">): number => scene.endSeconds - scene.startSeconds;

/** The scene holding time t; the last one past the end, -1 without scenes. */
export function sceneIndexAt(scenes: readonly EditorSceneDraft[], t: number): number {
  if (scenes.length === 0) return -1;
  const index = scenes.findIndex((scene) => t >= scene.startSeconds && t < scene.endSeconds);
  if (index >= 0) return index;
  return t < scenes[0]!.startSeconds ? 0 : scenes.length - 1;
}

const centreOf = (region: SourceRect) => ({ x: region.x + region.width / 2, y: region.y + region.height / 2 });

function mapZoom(rows: EditorRowDraft[], change: (zoom: RegionZoom | undefined, region: EditorRegionDraft) => RegionZoom | undefined): EditorRowDraft[] {
  return rows.map((row) => ({
    ...row,
    regions: row.regions.map((region) => {
      if (!hasZoomKeys(region.zoom)) return region;
      const zoom = change(region.zoom, region);
      if (!zoom || zoom.keys.length === 0) {
        const { zoom: _zoom, ...rest } = region;
        return rest;
      }
      return { ...region, zoom };
    }),
  }));
}

export const rescaleRowsZoom = (rows: EditorRowDraft[], oldLength: number, newLength: number): EditorRowDraft[] =>
  mapZoom(rows, (zoom) => rescaleZoomTrack(zoom, oldLength, newLength));

export const clipRowsZoom = (rows: EditorRowDraft[], a: number, b: number): EditorRowDraft[] =>
  mapZoom(rows, (zoom, region) => clipZoomTrack(zoom, a, b, centreOf(region)));

/** Copies of rows with fresh uids for rows and regions. */
export const copyRows = (rows: readonly EditorRowDraft[]): EditorRowDraft[] =>
  rows.map((row) => ({ ...row, uid: prefixedUid("rw"), regions: row.regions.map((region) => ({ ...region, uid: prefixedUid("rg") })) }));

export function newScene(startSeconds: number, endSeconds: number, rows: EditorRowDraft[], overlay: EditorOverlay | null = null): EditorSceneDraft {
  return { uid: prefixedUid("kf"), startSeconds, endSeconds, rows, overlay };
}

export type AddSceneRefusal = "keyframeAtStart" | "keyframeAtBoundary" | "keyframeNearEnd";

export interface AddSceneOptions {
  rows?: readonly EditorRowDraft[];
  overlay?: EditorOverlay | null;
  clone?: boolean;
  /** The length the given rows' zoom tracks were made for (a preset's durSeconds). */
  zoomDur?: number;
  presetId?: string;
  accentColor?: string;
}

export type AddSceneResult =
  | { ok: true; scenes: EditorSceneDraft[]; index: number; selected: string | null }
  | { ok: false; refusal: AddSceneRefusal };

/** Splits the scene under t; the new part holds copies of the given rows, else one default row. */
export function addSceneAt(scenes: readonly EditorSceneDraft[], t: number, shape: SourceShape, options: AddSceneOptions = {}): AddSceneResult {
  const index = sceneIndexAt(scenes, t);
  if (index < 0) return { ok: false, refusal: "keyframeAtStart" };
  const old = scenes[index]!;
  if (t - old.startSeconds < MIN_KF_DURATION) return { ok: false, refusal: index === 0 ? "keyframeAtStart" : "keyframeAtBoundary" };
  if (old.endSeconds - t < MIN_KF_DURATION) return { ok: false, refusal: "keyframeNearEnd" };
  const oldLength = sceneLength(old);
  const cut = t - old.startSeconds;
  const newLength = old.endSeconds - t;
  let rows = options.rows ? copyRows(options.rows) : [defaultRow(shape)];
  let oldRows = old.rows;
  if (options.clone) {
    rows = clipRowsZoom(rows, cut, oldLength);
    oldRows = clipRowsZoom(oldRows, 0, cut);
  } else {
    oldRows = rescaleRowsZoom(oldRows, oldLength, cut);
    if (options.zoomDur !== undefined) rows = rescaleRowsZoom(rows, options.zoomDur, newLength);
  }
  const { sceneTransition, ...oldRest } = old;
  const created: EditorSceneDraft = {
    ...newScene(t, old.endSeconds, rows, options.overlay ?? null),
    ...(sceneTransition ? { sceneTransition } : {}),
    ...(options.presetId ? { savedPresetId: options.presetId } : {}),
    ...(options.accentColor ? { accentColor: options.accentColor } : {}),
  };
  const next = [...scenes];
  next.splice(index, 1, { ...oldRest, endSeconds: t, rows: oldRows }, created);
  return { ok: true, scenes: next, index: index + 1, selected: rows[0]?.regions[0]?.uid ?? null };
}

/** Removes a scene (never the last): the previous scene absorbs its time, or the next starts at 0. */
export function removeScene(scenes: readonly EditorSceneDraft[], index: number): EditorSceneDraft[] {
  if (scenes.length <= 1 || index < 0 || index >= scenes.length) return [...scenes];
  const gone = scenes[index]!;
  const next = [...scenes];
  if (index > 0) {
    const previous = next[index - 1]!;
    next[index - 1] = { ...previous, endSeconds: gone.endSeconds, rows: rescaleRowsZoom(previous.rows, sceneLength(previous), gone.endSeconds - previous.startSeconds) };
  } else {
    const following = next[1]!;
    next[1] = { ...following, startSeconds: gone.startSeconds, rows: rescaleRowsZoom(following.rows, sceneLength(following), following.endSeconds - gone.startSeconds) };
  }
  next.splice(index, 1);
  return next;
}

/** Moves the boundary between scenes i and i+1, keeping both at least MIN_KF_DURATION long. */
export function setBoundary(scenes: readonly EditorSceneDraft[], index: number, t: number): EditorSceneDraft[] {
  const a = scenes[index];
  const b = scenes[index + 1];
  if (!a || !b || !Number.isFinite(t)) return [...scenes];
  const at = clamp(t, a.startSeconds + MIN_KF_DURATION, b.endSeconds - MIN_KF_DURATION);
  if (at === a.endSeconds) return [...scenes];
  const next = [...scenes];
  next[index] = { ...a, endSeconds: at, rows: rescaleRowsZoom(a.rows, sceneLength(a), at - a.startSeconds) };
  next[index + 1] = { ...b, startSeconds: at, rows: rescaleRowsZoom(b.rows, sceneLength(b), b.endSeconds - at) };
  return next;
}

/** The last scene's end follows the duration when it is more than 0.05 s off. */
export function fitToDuration(scenes: readonly EditorSceneDraft[], duration: number): EditorSceneDraft[] {
  const last = scenes[scenes.length - 1];
  if (!last || !(duration > 0) || Math.abs(last.endSeconds - duration) <= 0.05) return scenes as EditorSceneDraft[];
  const next = [...scenes];
  next[next.length - 1] = { ...last, endSeconds: Math.max(last.startSeconds + MIN_KF_DURATION, duration) };
  return next;
}

export const resetScene = (scene: EditorSceneDraft, shape: SourceShape): EditorSceneDraft => {
  const { savedPresetId: _preset, ...rest } = scene;
  return { ...rest, rows: [defaultRow(shape)], overlay: null };
};

const mapScene = (scenes: readonly EditorSceneDraft[], index: number, change: (scene: EditorSceneDraft) => EditorSceneDraft): EditorSceneDraft[] =>
  scenes.map((scene, i) => (i === index ? change(scene) : scene));

export const updateScene = mapScene;

export function updateRegion(scenes: readonly EditorSceneDraft[], index: number, uid: string, change: Partial<EditorRegionDraft>): EditorSceneDraft[] {
  return mapScene(scenes, index, (scene) => ({
    ...scene,
    rows: scene.rows.map((row) => ({ ...row, regions: row.regions.map((region) => (region.uid === uid ? { ...region, ...change } : region)) })),
  }));
}

export const addRow = (scenes: readonly EditorSceneDraft[], index: number): EditorSceneDraft[] =>
  mapScene(scenes, index, (scene) => ({ ...scene, rows: [...scene.rows, newRow([newRegion()])] }));

export const addRegionInRow = (scenes: readonly EditorSceneDraft[], index: number, rowUid: string): EditorSceneDraft[] =>
  mapScene(scenes, index, (scene) => ({
    ...scene,
    rows: scene.rows.map((row) => (row.uid === rowUid ? { ...row, regions: [...row.regions, newRegion()] } : row)),
  }));

/** Removes a region unless it is the scene's only one; rows left empty go too. */
export function removeRegion(scenes: readonly EditorSceneDraft[], index: number, uid: string): EditorSceneDraft[] {
  const scene = scenes[index];
  if (!scene || allRegions(scene).length <= 1) return [...scenes];
  return mapScene(scenes, index, (s) => ({
    ...s,
    rows: s.rows.map((row) => ({ ...row, regions: row.regions.filter((r) => r.uid !== uid) })).filter((row) => row.regions.length > 0),
  }));
}

/** A region may be detached when it is already, or when another region stays attached. */
export function canDetach(scene: Pick<EditorSceneDraft, "rows">, uid: string): boolean {
  const regions = allRegions(scene);
  const region = regions.find((r) => r.uid === uid);
  if (!region) return false;
  return !!region.detached || regions.filter((r) => !r.detached).length > 1;
}

/** Switching detach on keeps positive out sizes (and the out position) or sets the defaults. */
export function detachChange(region: EditorRegionDraft, detached: boolean): Partial<EditorRegionDraft> {
  if (!detached) return { detached: false };
  const sized = (region.outWidth ?? 0) > 0 && (region.outHeight ?? 0) > 0;
  return sized
    ? { detached: true, outX: region.outX ?? DEFAULT_OUT_X, outY: region.outY ?? DEFAULT_OUT_Y }
    : { detached: true, outX: DEFAULT_OUT_X, outY: DEFAULT_OUT_Y, outWidth: DEFAULT_OUT_WIDTH, outHeight: DEFAULT_OUT_HEIGHT };
}

function takeRegion(rows: EditorRowDraft[], uid: string): { rows: EditorRowDraft[]; region: EditorRegionDraft | null } {
  let region: EditorRegionDraft | null = null;
  const rest = rows.map((row) => ({
    ...row,
    regions: row.regions.filter((r) => {
      if (r.uid !== uid) return true;
      region = r;
      return false;
    }),
  }));
  return { rows: rest, region };
}

export function reorderWithinRow(scenes: readonly EditorSceneDraft[], index: number, rowUid: string, from: number, to: number): EditorSceneDraft[] {
  return mapScene(scenes, index, (scene) => ({
    ...scene,
    rows: scene.rows.map((row) => {
      if (row.uid !== rowUid || from === to || from < 0 || to < 0 || from >= row.regions.length || to >= row.regions.length) return row;
      const regions = [...row.regions];
      const [moved] = regions.splice(from, 1);
      regions.splice(to, 0, moved!);
      return { ...row, regions };
    }),
  }));
}

/** Moves a region into another row, before the region dropped on, else at its end. */
export function moveRegionToRow(scenes: readonly EditorSceneDraft[], index: number, uid: string, rowUid: string, beforeUid?: string): EditorSceneDraft[] {
  return mapScene(scenes, index, (scene) => {
    const { rows, region } = takeRegion(scene.rows, uid);
    if (!region || !rows.some((row) => row.uid === rowUid)) return scene;
    const placed = rows.map((row) => {
      if (row.uid !== rowUid) return row;
      const at = beforeUid ? row.regions.findIndex((r) => r.uid === beforeUid) : -1;
      const regions = [...row.regions];
      regions.splice(at < 0 ? regions.length : at, 0, region);
      return { ...row, regions };
    });
    return { ...scene, rows: placed.filter((row) => row.regions.length > 0) };
  });
}

/** Moves a region into a new row at a gap between rows (0 = above the first). */
export function moveRegionToNewRowAt(scenes: readonly EditorSceneDraft[], index: number, uid: string, gap: number): EditorSceneDraft[] {
  return mapScene(scenes, index, (scene) => {
    const sourceRow = scene.rows.find((row) => row.regions.some((r) => r.uid === uid));
    if (!sourceRow) return scene;
    const { rows, region } = takeRegion(scene.rows, uid);
    const target = scene.rows[Math.min(Math.max(gap, 0), scene.rows.length)];
    const placed = [...rows];
    const at = target ? placed.findIndex((row) => row.uid === target.uid) : placed.length;
    placed.splice(at < 0 ? placed.length : at, 0, newRow([region!]));
    return { ...scene, rows: placed.filter((row) => row.regions.length > 0) };
  });
}

/**
 * Splits a pair's total weight at a divider: `firstPx` is the first slot's new size out of the
 * pair's `pairPx` pixels, kept MIN_SLOT_PX away from either end.
 */
export function splitPairWeight(first: number, second: number, firstPx: number, pairPx: number): [number, number] {
  const total = weightOf(first) + weightOf(second);
  if (!(pairPx > 2 * MIN_SLOT_PX)) return [weightOf(first), weightOf(second)];
  const px = clamp(firstPx, MIN_SLOT_PX, pairPx - MIN_SLOT_PX);
  const a = (total * px) / pairPx;
  return [a, total - a];
}

export function adjustRowWeights(scenes: readonly EditorSceneDraft[], index: number, rowIndex: number, firstPx: number, pairPx: number): EditorSceneDraft[] {
  return mapScene(scenes, index, (scene) => {
    const a = scene.rows[rowIndex];
    const b = scene.rows[rowIndex + 1];
    if (!a || !b) return scene;
    const [wa, wb] = splitPairWeight(a.weight, b.weight, firstPx, pairPx);
    return { ...scene, rows: scene.rows.map((row, i) => (i === rowIndex ? { ...row, weight: wa } : i === rowIndex + 1 ? { ...row, weight: wb } : row)) };
  });
}

export function adjustRegionWeights(scenes: readonly EditorSceneDraft[], index: number, rowUid: string, regionIndex: number, firstPx: number, pairPx: number): EditorSceneDraft[] {
  return mapScene(scenes, index, (scene) => ({
    ...scene,
    rows: scene.rows.map((row) => {
      if (row.uid !== rowUid) return row;
      const attached = row.regions.filter((r) => !r.detached);
      const a = attached[regionIndex];
      const b = attached[regionIndex + 1];
      if (!a || !b) return row;
      const [wa, wb] = splitPairWeight(weightOf(a.weight), weightOf(b.weight), firstPx, pairPx);
      return { ...row, regions: row.regions.map((r) => (r === a ? { ...r, weight: wa } : r === b ? { ...r, weight: wb } : r)) };
    }),
  }));
}

/** The longest a transition between two scenes may last, and the window it plays over in the preview. */
export const transitionCap = (outgoing: number, incoming: number): number => Math.max(0.1, Math.min(3, 0.8 * Math.min(outgoing, incoming)));

export function transitionWindow(boundary: number, duration: number, a: number, b: number): { from: number; to: number } | null {
  const half = Math.min(duration / 2, 0.4 * a, 0.4 * b);
  if (half < 0.02) return null;
  return { from: boundary - half, to: boundary + half };
}

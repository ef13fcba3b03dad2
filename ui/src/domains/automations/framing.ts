// Edits of a scene's rows in the framing editor: regions are source
// rectangles in fractions of the source frame, laid out in weighted rows.
import { fitRegionToAspect } from "./layerWindow";

export interface FramingRegion {
  x: number;
  y: number;
  width: number;
  height: number;
  weight?: number;
  flipX?: boolean;
  flipY?: boolean;
  [key: string]: unknown;
}

export interface FramingRow {
  weight?: number;
  regions: FramingRegion[];
  [key: string]: unknown;
}

/** A region by its row and its place in the row. */
export interface RegionRef {
  row: number;
  region: number;
}

export interface Sizes {
  sourceW: number;
  sourceH: number;
  outW: number;
  outH: number;
}

export type Handle = "n" | "s" | "e" | "w" | "ne" | "nw" | "se" | "sw";
export const HANDLES: readonly Handle[] = ["nw", "n", "ne", "e", "se", "s", "sw", "w"];

export const MIN_REGION_SIDE = 0.05;

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
const weightOf = (weight: unknown) => (typeof weight === "number" && Number.isFinite(weight) && weight > 0 ? weight : 1);

export const regionAt = (rows: readonly FramingRow[], at: RegionRef | null): FramingRegion | undefined => (at ? rows[at.row]?.regions[at.region] : undefined);

const mapRegion = (rows: readonly FramingRow[], at: RegionRef, change: (region: FramingRegion) => FramingRegion): FramingRow[] =>
  rows.map((row, r) => (r !== at.row ? row : { ...row, regions: row.regions.map((region, g) => (g === at.region ? change(region) : region)) }));

/** Moves a region by a fraction of the frame, keeping it inside. */
export function moveRegion(region: FramingRegion, dx: number, dy: number): FramingRegion {
  return { ...region, x: clamp(region.x + dx, 0, 1 - region.width), y: clamp(region.y + dy, 0, 1 - region.height) };
}

/** Drags one of the eight handles: the opposite sides stay; no side below 0.05 or past the frame. */
export function resizeRegion(region: FramingRegion, handle: Handle, dx: number, dy: number): FramingRegion {
  let left = region.x;
  let top = region.y;
  let right = region.x + region.width;
  let bottom = region.y + region.height;
  if (handle.includes("w")) left = clamp(left + dx, 0, right - MIN_REGION_SIDE);
  if (handle.includes("e")) right = clamp(right + dx, left + MIN_REGION_SIDE, 1);
  if (handle.includes("n")) top = clamp(top + dy, 0, bottom - MIN_REGION_SIDE);
  if (handle.includes("s")) bottom = clamp(bottom + dy, top + MIN_REGION_SIDE, 1);
  // Rounded, so a side clamped to its minimum stores exactly that.
  const tidy = (value: number) => Math.round(value * 1e9) / 1e9;
  return { ...region, x: tidy(left), y: tidy(top), width: tidy(right - left), height: tidy(bottom - top) };
}

export const updateRegion = (rows: readonly FramingRow[], at: RegionRef, change: (region: FramingRegion) => FramingRegion): FramingRow[] => mapRegion(rows, at, change);

const freshRegion = (sizes: Sizes): FramingRegion => ({ ...fitRegionToAspect(sizes.sourceW, sizes.sourceH, sizes.outW, sizes.outH), weight: 1 });

/** "Adicionar ao lado": a new region in the selected region's row (else the first), selected. */
export function addBeside(rows: readonly FramingRow[], selected: RegionRef | null, sizes: Sizes): { rows: FramingRow[]; selected: RegionRef } {
  if (rows.length === 0) return addBelow(rows, sizes);
  const target = selected && rows[selected.row] ? selected.row : 0;
  const next = rows.map((row, r) => (r === target ? { ...row, regions: [...row.regions, freshRegion(sizes)] } : row));
  return { rows: next, selected: { row: target, region: next[target]!.regions.length - 1 } };
}

/** "Adicionar abaixo": a new row of weight 1 holding one new region, selected. */
export function addBelow(rows: readonly FramingRow[], sizes: Sizes): { rows: FramingRow[]; selected: RegionRef } {
  return { rows: [...rows, { weight: 1, regions: [freshRegion(sizes)] }], selected: { row: rows.length, region: 0 } };
}

export const toggleFlip = (rows: readonly FramingRow[], at: RegionRef, key: "flipX" | "flipY"): FramingRow[] => mapRegion(rows, at, (region) => ({ ...region, [key]: region[key] !== true }));

/** Width over height of a region's slot in the output. */
export function slotAspect(rows: readonly FramingRow[], at: RegionRef, sizes: Pick<Sizes, "outW" | "outH">): number {
  const row = rows[at.row]!;
  const rowShare = weightOf(row.weight) / rows.reduce((sum, entry) => sum + weightOf(entry.weight), 0);
  const regionShare = weightOf(row.regions[at.region]!.weight) / row.regions.reduce((sum, entry) => sum + weightOf(entry.weight), 0);
  return (sizes.outW * regionShare) / (sizes.outH * rowShare);
}

/**
 * "Ajustar à fatia": the region keeps its centre and height and takes the aspect of its slot;
 * when that width would pass the frame, it takes the whole width and the height to match.
 */
export function fitToSlot(rows: readonly FramingRow[], at: RegionRef, sizes: Sizes): FramingRow[] {
  const aspect = slotAspect(rows, at, sizes);
  return mapRegion(rows, at, (region) => {
    const cx = region.x + region.width / 2;
    const cy = region.y + region.height / 2;
    let height = region.height;
    let width = (aspect * height * sizes.sourceH) / sizes.sourceW;
    if (width > 1) {
      width = 1;
      height = Math.min(1, sizes.sourceW / (aspect * sizes.sourceH));
    }
    return { ...region, width, height, x: clamp(cx - width / 2, 0, 1 - width), y: clamp(cy - height / 2, 0, 1 - height) };
  });
}

/** "Remover caixa": only while more than one region exists; rows left empty go. */
export function removeRegion(rows: readonly FramingRow[], at: RegionRef): FramingRow[] {
  if (rows.reduce((sum, row) => sum + row.regions.length, 0) <= 1) return rows.map((row) => ({ ...row }));
  return rows
    .map((row, r) => (r === at.row ? { ...row, regions: row.regions.filter((_, g) => g !== at.region) } : row))
    .filter((row) => row.regions.length > 0);
}

export const MIN_WEIGHT_SHARE = 0.1;

/**
 * Moves the border between two neighbours (rows, or regions of one row): `share` is where the
 * border now sits within the pair, 0 to 1; their weights keep their sum.
 */
export function splitWeights(first: number | undefined, second: number | undefined, share: number): [number, number] {
  const total = weightOf(first) + weightOf(second);
  const part = clamp(share, MIN_WEIGHT_SHARE, 1 - MIN_WEIGHT_SHARE);
  return [total * part, total * (1 - part)];
}

/** The output slots of each region, in fractions of the output frame. */
export function framingLayout(rows: readonly FramingRow[]): { at: RegionRef; x: number; y: number; width: number; height: number }[] {
  const rowTotal = rows.reduce((sum, row) => sum + weightOf(row.weight), 0);
  const slots: { at: RegionRef; x: number; y: number; width: number; height: number }[] = [];
  let y = 0;
  rows.forEach((row, r) => {
    const height = weightOf(row.weight) / rowTotal;
    const total = row.regions.reduce((sum, region) => sum + weightOf(region.weight), 0);
    let x = 0;
    row.regions.forEach((region, g) => {
      const width = weightOf(region.weight) / total;
      slots.push({ at: { row: r, region: g }, x, y, width, height });
      x += width;
    });
    y += height;
  });
  return slots;
}

// Media layers over the output frame: their boxes, raster sizes, rotation,
// saved groups, and the volumes the preview plays the sound at.
import { volumeAt, type TimeWindow } from "./ranges";

export const ASSET_CANVAS_HEIGHT = 1920;
export const MISSING_SAVED_ASSET = "A mídia salva de origem não foi encontrada na biblioteca.";
export const MISSING_SAVED_AUDIO = "A trilha salva de origem não foi encontrada na biblioteca.";
export const GROUP_NAME_TAKEN = "Já existe um grupo com esse nome. Salvar vai substituí-lo.";

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** A picture's first box: 0.3 of the frame on its longer side, keeping the picture's shape. */
export function defaultAssetBox(pictureAspect: number | null | undefined, outputAspect: number | null | undefined): Box {
  const box = { x: 0.35, y: 0.35, width: 0.3, height: 0.3 };
  if (!pictureAspect || !outputAspect || !(pictureAspect > 0) || !(outputAspect > 0)) return box;
  const height = (0.3 * outputAspect) / pictureAspect;
  if (height <= 0.3) return { ...box, height };
  return { ...box, width: (0.3 * pictureAspect) / outputAspect };
}

export const assetCanvasWidth = (outW: number | null | undefined, outH: number | null | undefined): number =>
  outW && outH && outW > 0 && outH > 0 ? Math.max(2, Math.round((outW / outH) * ASSET_CANVAS_HEIGHT)) : 1080;

export const layerRasterSize = (box: Pick<Box, "width" | "height">, canvasWidth: number): { width: number; height: number } => ({
  width: Math.max(2, Math.round(box.width * canvasWidth)),
  height: Math.max(2, Math.round(box.height * ASSET_CANVAS_HEIGHT)),
});

/** A stored box: x and y in [-1, 2], sides in [0.02, 3]. */
export const clampLayerBox = (box: Box): Box => ({
  x: Math.min(Math.max(box.x, -1), 2),
  y: Math.min(Math.max(box.y, -1), 2),
  width: Math.min(Math.max(box.width, 0.02), 3),
  height: Math.min(Math.max(box.height, 0.02), 3),
});

/** The pointer's angle as a rotation: whole degrees, steps of 15° with Shift, in (-180°, 180°]. */
export function rotationDegrees(pointerDeg: number, shift: boolean): number {
  const step = shift ? 15 : 1;
  let deg = Math.round(pointerDeg / step) * step;
  deg = ((deg % 360) + 360) % 360;
  return deg > 180 ? deg - 360 : deg;
}

export interface AssetGroupItem {
  file: string;
  kind: string;
  startOffset: number;
  duration: number;
  snapshot: Record<string, unknown>;
}

export interface AssetGroup {
  id: string;
  name: string;
  items: AssetGroupItem[];
}

const groupKey = (name: string) => name.trim().toLocaleLowerCase("pt-BR");

/** The group a new one of this name would replace: same name ignoring case and blanks. */
export const groupNamed = (groups: readonly AssetGroup[], name: string): AssetGroup | undefined =>
  groups.find((group) => groupKey(group.name) === groupKey(name));

/** The list with the group added, or in place of the one of the same name (which keeps its place). */
export function withGroup(groups: readonly AssetGroup[], group: AssetGroup): AssetGroup[] {
  const existing = groupNamed(groups, group.name);
  if (!existing) return [...groups, group];
  return groups.map((other) => (other === existing ? { ...group, id: existing.id } : other));
}

export const nextGroupName = (groups: readonly AssetGroup[]): string => {
  let n = groups.length + 1;
  while (groupNamed(groups, `Grupo ${n}`)) n += 1;
  return `Grupo ${n}`;
};

/** Windows of a group's items placed at the playhead, inside the edit. */
export function groupItemWindows(items: readonly AssetGroupItem[], playhead: number, duration: number): TimeWindow[] {
  return items.map((item) => {
    const start = Math.max(0, Math.min(playhead + item.startOffset, duration - 0.05));
    const end = Math.max(start + 0.05, Math.min(duration, start + Math.max(0.05, item.duration)));
    return { startSeconds: start, endSeconds: end };
  });
}

/** The saved asset a layer overwrites, or the missing-asset error. */
export function savedAssetByFile<A extends { file: string }>(assets: readonly A[], file: string): A | { error: string } {
  return assets.find((asset) => asset.file === file) ?? { error: MISSING_SAVED_ASSET };
}

/** The extension a picked file is staged and saved with: its own, lower case; the fallback without one. */
export function fileExtension(name: string, fallback: string): string {
  const match = /\.([A-Za-z0-9]{1,5})$/.exec(name.trim());
  return match ? match[1]!.toLowerCase() : fallback;
}

export interface AudioTrackSound extends TimeWindow {
  volume: number;
  ranges?: (TimeWindow & { volume: number })[];
}

const clamp = (v: number, low: number, high: number) => Math.min(Math.max(v, low), high);

/** The source video's preview volume at editor time t. */
export const sourceVolumeAt = (mainRanges: AudioTrackSound["ranges"], master: number, previewVolume: number, t: number): number =>
  clamp(volumeAt(mainRanges, t) * master * previewVolume, 0, 1);

/** An added track's preview volume at editor time t; null when t is outside its window (it pauses). */
export function trackVolumeAt(track: AudioTrackSound, master: number, previewVolume: number, t: number): number | null {
  if (t < track.startSeconds || t >= track.endSeconds) return null;
  const offset = t - track.startSeconds;
  return clamp(volumeAt(track.ranges, offset) * track.volume * clamp(master * previewVolume, 0, 4), 0, 1);
}

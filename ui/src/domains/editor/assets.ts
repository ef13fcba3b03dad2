// Media layers of an edit: the draft the "Mídias" tab edits, new pictures,
// shapes and texts, saved assets and groups placed again, what is sent to
// save a layer, and the record of each layer in the edit job.
import { prefixedUid } from "./time";
import { defaultAssetBox, fileExtension, groupItemWindows, type AssetGroup, type AssetGroupItem, type Box } from "./layers";
import { type ShapeVariant } from "./layerRaster";
import { layerWindowAt, type TimeWindow } from "./ranges";
import type { RegionTransition } from "./transition";

export type AssetKind = "image" | "gif" | "shape" | "text";
export type ObjectFit = "contain" | "cover" | "fill";
export type TextAlign = "left" | "center" | "right";

export interface ColorRange {
  start: number;
  end: number;
  color: string;
}

export const DEFAULT_ROTATION_DEG = 0;
export const DEFAULT_OPACITY = 1;
export const DEFAULT_OBJECT_FIT: ObjectFit = "contain";
export const DEFAULT_SHAPE_COLOR = "#3b82f6";
export const DEFAULT_BLUR_AMOUNT = 0.4;
export const DEFAULT_FONT_FAMILY = "sans-serif";
export const DEFAULT_FONT_SIZE = 96;
export const DEFAULT_FONT_WEIGHT = 600;
export const DEFAULT_TEXT_COLOR = "#ffffff";
export const DEFAULT_RANGE_COLOR = "#ff5500";
export const DEFAULT_BORDER_WIDTH = 0;
export const DEFAULT_BORDER_COLOR = "#000000";
export const DEFAULT_SHADOW_COLOR = "#000000";
export const DEFAULT_SHADOW_BLUR = 24;
export const DEFAULT_SHADOW_OFFSET_X = 0;
export const DEFAULT_SHADOW_OFFSET_Y = 16;
export const DEFAULT_SHADOW_OPACITY = 0.5;
export const LAYER_HISTORY_CAP = 50;

/** Faces offered for texts besides the user's own fonts. */
export const EDITOR_FONTS: readonly string[] = [
  "sans-serif",
  "serif",
  "monospace",
  "'Inter Variable'",
  "Roboto",
  "Poppins",
  "'Montserrat Variable'",
  "'Bebas Neue'",
  "'Oswald Variable'",
  "Anton",
  "Bangers",
  "'Playfair Display Variable'",
  "Lobster",
  "Pacifico",
  "'Caveat Variable'",
  "'Permanent Marker'",
];

export interface LayerShadow {
  shadowColor?: string;
  shadowBlur?: number;
  shadowOffsetX?: number;
  shadowOffsetY?: number;
  shadowOpacity?: number;
}

export interface LayerFrame extends LayerShadow {
  borderWidth?: number;
  borderWidthTop?: number;
  borderWidthRight?: number;
  borderWidthBottom?: number;
  borderWidthLeft?: number;
  borderColor?: string;
  borderColorTop?: string;
  borderColorRight?: string;
  borderColorBottom?: string;
  borderColorLeft?: string;
  borderRadius?: number;
  radiusTL?: number;
  radiusTR?: number;
  radiusBR?: number;
  radiusBL?: number;
}

export interface EditorAssetDraft extends Box, TimeWindow, LayerFrame {
  uid: string;
  name: string;
  kind: AssetKind;
  previewUrl?: string;
  /** The picked file's own extension, kept for staging and saving ("png" for drawn layers). */
  ext?: string;
  savedFile?: string;
  accentColor?: string;
  flipX: boolean;
  flipY: boolean;
  rotationDeg: number;
  opacity: number;
  objectFit: ObjectFit;
  cropTop: number;
  cropRight: number;
  cropBottom: number;
  cropLeft: number;
  transition?: RegionTransition;
  shapeVariant?: ShapeVariant;
  color?: string;
  blurFill?: boolean;
  blurAmount?: number;
  text?: string;
  fontFamily?: string;
  fontSize?: number;
  fontWeight?: number;
  textColor?: string;
  textAlign?: TextAlign;
  colorRanges?: ColorRange[];
}

/** A saved asset as `list_assets` answers it. */
export interface SavedAsset {
  id: string;
  name: string;
  file: string;
  kind: AssetKind;
  createdAt: string;
  width: number | null;
  height: number | null;
  transforms?: Partial<Pick<EditorAssetDraft, "flipX" | "flipY" | "rotationDeg" | "opacity" | "objectFit" | "cropTop" | "cropRight" | "cropBottom" | "cropLeft" | "transition">>;
  textConfig?: Record<string, unknown>;
  shapeConfig?: Record<string, unknown>;
  imageConfig?: Record<string, unknown>;
  position?: Box;
  accentColor?: string;
}

const baseLayer = (kind: AssetKind, name: string, window: TimeWindow, box: Box): EditorAssetDraft => ({
  uid: prefixedUid("as"),
  name,
  kind,
  ...window,
  ...box,
  flipX: false,
  flipY: false,
  rotationDeg: DEFAULT_ROTATION_DEG,
  opacity: DEFAULT_OPACITY,
  objectFit: DEFAULT_OBJECT_FIT,
  cropTop: 0,
  cropRight: 0,
  cropBottom: 0,
  cropLeft: 0,
});

/** Where a new layer goes: a tenth of the edit at the time, or null when there is no room. */
export const newLayerWindow = (duration: number, at: number): TimeWindow | null => layerWindowAt(duration, at);

const stem = (fileName: string) => fileName.replace(/^.*[\\/]/, "").replace(/\.[^.]*$/, "") || fileName;

/** A picked picture: a gif layer for ".gif", else an image; an undecodable one keeps the 0.3 × 0.3 box. */
export function pictureLayer(fileName: string, previewUrl: string, pictureAspect: number | null, outputAspect: number, window: TimeWindow): EditorAssetDraft {
  const ext = fileExtension(fileName, "png");
  return { ...baseLayer(ext === "gif" ? "gif" : "image", stem(fileName), window, defaultAssetBox(pictureAspect, outputAspect)), previewUrl, ext };
}

export function shapeLayer(variant: ShapeVariant, window: TimeWindow): EditorAssetDraft {
  const box = variant === "rectangle" ? { x: 0.3, y: 0.4, width: 0.4, height: 0.2 } : { x: 0.35, y: 0.35, width: 0.3, height: 0.3 };
  return { ...baseLayer("shape", "Forma", window, box), shapeVariant: variant, color: DEFAULT_SHAPE_COLOR, blurFill: false, blurAmount: DEFAULT_BLUR_AMOUNT };
}

export function textLayer(text: string, window: TimeWindow): EditorAssetDraft {
  return {
    ...baseLayer("text", textName(text), window, { x: 0.1, y: 0.45, width: 0.8, height: 0.1 }),
    text,
    fontFamily: DEFAULT_FONT_FAMILY,
    fontSize: DEFAULT_FONT_SIZE,
    fontWeight: DEFAULT_FONT_WEIGHT,
    textColor: DEFAULT_TEXT_COLOR,
    textAlign: "center",
  };
}

/** A text layer's card label: its first 40 characters. */
export const textName = (text: string): string => [...text.trim()].slice(0, 40).join("") || "Texto";

/** Colour ranges kept inside the text and dropped when empty. */
export const clampColorRanges = (ranges: readonly ColorRange[] | undefined, length: number): ColorRange[] =>
  (ranges ?? [])
    .map((range) => ({ ...range, start: Math.max(0, Math.min(range.start, length)), end: Math.max(0, Math.min(range.end, length)) }))
    .filter((range) => range.end > range.start);

/** A text change: the name follows the text and the ranges stay inside it. */
export function withText(layer: EditorAssetDraft, text: string): EditorAssetDraft {
  const ranges = clampColorRanges(layer.colorRanges, text.length);
  const { colorRanges: _old, ...rest } = layer;
  return { ...rest, text, name: textName(text), ...(ranges.length ? { colorRanges: ranges } : {}) };
}

/** A copy at the playhead with a fresh uid, not linked to the saved asset. */
export function copyLayer(layer: EditorAssetDraft, window: TimeWindow): EditorAssetDraft {
  return { ...structuredClone(layer), uid: prefixedUid("as"), ...window };
}

/** The layer's box after a move or resize in the preview: at least 5 % of the frame each way. */
export const MIN_PREVIEW_SIDE = 0.05;

// ---- saving ------------------------------------------------------------------------------------

/** A layer's border, one width and colour for all sides or one per side. */
export const BORDER_KEYS = [
  "borderWidth",
  "borderColor",
  "borderWidthTop",
  "borderWidthRight",
  "borderWidthBottom",
  "borderWidthLeft",
  "borderColorTop",
  "borderColorRight",
  "borderColorBottom",
  "borderColorLeft",
] as const;
export const RADIUS_KEYS = ["radiusTL", "radiusTR", "radiusBR", "radiusBL"] as const;
export const SHADOW_KEYS = ["shadowColor", "shadowBlur", "shadowOffsetX", "shadowOffsetY", "shadowOpacity"] as const;
const FRAME_KEYS = ["borderRadius", ...RADIUS_KEYS, ...BORDER_KEYS] as const;

function present<K extends keyof EditorAssetDraft>(layer: EditorAssetDraft, keys: readonly K[]): Partial<Pick<EditorAssetDraft, K>> {
  const out: Partial<Pick<EditorAssetDraft, K>> = {};
  for (const key of keys) if (layer[key] !== undefined) out[key] = layer[key];
  return out;
}

/** The transforms a picture keeps: only what differs from the defaults; null when nothing does. */
export function imageTransforms(layer: EditorAssetDraft): NonNullable<SavedAsset["transforms"]> | null {
  const out: NonNullable<SavedAsset["transforms"]> = {};
  if (layer.flipX) out.flipX = true;
  if (layer.flipY) out.flipY = true;
  if (layer.rotationDeg !== DEFAULT_ROTATION_DEG) out.rotationDeg = layer.rotationDeg;
  if (layer.opacity < 1) out.opacity = layer.opacity;
  if (layer.objectFit !== DEFAULT_OBJECT_FIT) out.objectFit = layer.objectFit;
  for (const side of ["cropTop", "cropRight", "cropBottom", "cropLeft"] as const) if (layer[side] !== 0) out[side] = layer[side];
  if (layer.transition) out.transition = layer.transition;
  return Object.keys(out).length ? out : null;
}

export const shapeConfigOf = (layer: EditorAssetDraft) => ({
  shapeVariant: layer.shapeVariant ?? "rectangle",
  color: layer.color ?? DEFAULT_SHAPE_COLOR,
  blurFill: layer.blurFill ?? false,
  blurAmount: layer.blurAmount ?? DEFAULT_BLUR_AMOUNT,
  ...present(layer, FRAME_KEYS),
  ...present(layer, SHADOW_KEYS),
});

export const textConfigOf = (layer: EditorAssetDraft) => ({
  text: layer.text ?? "",
  fontFamily: layer.fontFamily ?? DEFAULT_FONT_FAMILY,
  fontSize: layer.fontSize ?? DEFAULT_FONT_SIZE,
  fontWeight: layer.fontWeight ?? DEFAULT_FONT_WEIGHT,
  textColor: layer.textColor ?? DEFAULT_TEXT_COLOR,
  textAlign: layer.textAlign ?? "center",
  ...(layer.colorRanges?.length ? { colorRanges: layer.colorRanges } : {}),
  ...present(layer, ["borderWidth", "borderColor"] as const),
  ...present(layer, SHADOW_KEYS),
});

export const imageConfigOf = (layer: EditorAssetDraft) => ({ ...present(layer, FRAME_KEYS), ...present(layer, SHADOW_KEYS) });

const positionOf = (layer: Box): Box => ({ x: layer.x, y: layer.y, width: layer.width, height: layer.height });

export interface LayerFile {
  base64: string;
  width: number | null;
  height: number | null;
}

/** The arguments of `save_asset` for a layer and its drawn or picked file. */
export function saveAssetArgs(layer: EditorAssetDraft, file: LayerFile): Record<string, unknown> {
  const common = { width: file.width, height: file.height, position: positionOf(layer), base64Data: file.base64 };
  if (layer.kind === "shape" || layer.kind === "text") {
    return {
      name: layer.name.trim() || (layer.kind === "shape" ? "Forma" : "Texto"),
      ext: "png",
      kind: layer.kind,
      ...common,
      transforms: layer.transition ? { transition: layer.transition } : null,
      textConfig: layer.kind === "text" ? textConfigOf(layer) : null,
      shapeConfig: layer.kind === "shape" ? shapeConfigOf(layer) : null,
      imageConfig: null,
      accentColor: layer.accentColor ?? null,
    };
  }
  return {
    name: layer.name.trim() || (layer.kind === "gif" ? "GIF" : "Imagem"),
    ext: layer.kind === "gif" ? "gif" : (layer.ext ?? "png"),
    kind: layer.kind,
    ...common,
    transforms: imageTransforms(layer),
    textConfig: null,
    shapeConfig: null,
    imageConfig: imageConfigOf(layer),
    accentColor: layer.accentColor ?? null,
  };
}

/** The arguments of `update_asset_file` overwriting a saved asset with the layer as it is now. */
export function updateAssetFileArgs(id: string, layer: EditorAssetDraft, file: LayerFile): Record<string, unknown> {
  const save = saveAssetArgs(layer, file);
  return {
    id,
    base64Data: save.base64Data,
    width: save.width,
    height: save.height,
    name: save.name,
    textConfig: save.textConfig,
    shapeConfig: save.shapeConfig,
    imageConfig: save.imageConfig,
    transforms: save.transforms,
    position: save.position,
    accentColor: layer.accentColor ?? "",
  };
}

// ---- placing saved assets and groups ------------------------------------------------------------

/** The file URL of a saved asset in the assets folder. */
export const assetFilePath = (assetsPath: string, file: string): string => `${assetsPath.replace(/[\\/]+$/, "")}/${file}`.replace(/\\/g, "/");

const num = (value: unknown): number | undefined => (typeof value === "number" && Number.isFinite(value) ? value : undefined);
const str = (value: unknown): string | undefined => (typeof value === "string" ? value : undefined);

/** Known fields of a saved config, copied onto a layer (anything else is ignored). */
function configFields(config: Record<string, unknown> | undefined): Partial<EditorAssetDraft> {
  if (!config) return {};
  const out: Record<string, unknown> = {};
  const numbers = ["blurAmount", "fontSize", "fontWeight", ...FRAME_KEYS.filter((k) => !k.startsWith("borderColor")), "shadowBlur", "shadowOffsetX", "shadowOffsetY", "shadowOpacity"];
  const texts = ["shapeVariant", "color", "text", "fontFamily", "textColor", "textAlign", "shadowColor", ...FRAME_KEYS.filter((k) => k.startsWith("borderColor"))];
  for (const key of numbers) if (num(config[key]) !== undefined) out[key] = config[key];
  for (const key of texts) if (str(config[key]) !== undefined) out[key] = config[key];
  if (typeof config.blurFill === "boolean") out.blurFill = config.blurFill;
  if (Array.isArray(config.colorRanges)) out.colorRanges = (config.colorRanges as ColorRange[]).filter((r) => num(r?.start) !== undefined && num(r?.end) !== undefined && str(r?.color));
  return out as Partial<EditorAssetDraft>;
}

/** A saved asset placed in the edit: its box (or the default one), transforms and settings. */
export function layerFromSaved(saved: SavedAsset, url: string, window: TimeWindow): EditorAssetDraft {
  const box = saved.position ?? { x: 0.35, y: 0.35, width: 0.3, height: 0.3 };
  const base = baseLayer(saved.kind, saved.name, window, positionOf(box));
  const t = saved.transforms ?? {};
  return {
    ...base,
    ...configFields(saved.kind === "text" ? saved.textConfig : saved.kind === "shape" ? saved.shapeConfig : saved.imageConfig),
    previewUrl: url,
    savedFile: saved.file,
    ext: fileExtension(saved.file, "png"),
    ...(saved.accentColor ? { accentColor: saved.accentColor } : {}),
    flipX: t.flipX ?? false,
    flipY: t.flipY ?? false,
    rotationDeg: t.rotationDeg ?? DEFAULT_ROTATION_DEG,
    opacity: t.opacity ?? DEFAULT_OPACITY,
    objectFit: t.objectFit ?? DEFAULT_OBJECT_FIT,
    cropTop: t.cropTop ?? 0,
    cropRight: t.cropRight ?? 0,
    cropBottom: t.cropBottom ?? 0,
    cropLeft: t.cropLeft ?? 0,
    ...(t.transition ? { transition: t.transition } : {}),
  };
}

/** What a group keeps of a layer: everything but its uid, preview URL and saved file. */
export function layerSnapshot(layer: EditorAssetDraft): Record<string, unknown> {
  const { uid: _uid, previewUrl: _url, savedFile: _file, ...rest } = layer;
  return structuredClone(rest) as Record<string, unknown>;
}

/** A group of saved layers: offsets from the earliest start, durations of at least 0.05 s. */
export function groupOf(id: string, name: string, layers: readonly EditorAssetDraft[]): AssetGroup {
  const saved = layers.filter((layer) => layer.savedFile);
  const first = Math.min(...saved.map((layer) => layer.startSeconds));
  const items: AssetGroupItem[] = saved.map((layer) => ({
    file: layer.savedFile!,
    kind: layer.kind,
    startOffset: layer.startSeconds - first,
    duration: Math.max(0.05, layer.endSeconds - layer.startSeconds),
    snapshot: layerSnapshot(layer),
  }));
  return { id, name: name.trim(), items };
}

/** A group's items as new layers at the playhead, each with its snapshot and its file in the assets folder. */
export function layersFromGroup(group: AssetGroup, assetsPath: string, playhead: number, duration: number, url: (path: string) => string): EditorAssetDraft[] {
  const windows = groupItemWindows(group.items, playhead, duration);
  return group.items.map((item, i) => {
    const snapshot = item.snapshot as Partial<EditorAssetDraft>;
    const base = baseLayer(item.kind as AssetKind, snapshot.name ?? stem(item.file), windows[i]!, { x: 0.35, y: 0.35, width: 0.3, height: 0.3 });
    return { ...base, ...snapshot, ...windows[i]!, uid: base.uid, kind: item.kind as AssetKind, savedFile: item.file, previewUrl: url(assetFilePath(assetsPath, item.file)) };
  });
}

// ---- the job ------------------------------------------------------------------------------------

export interface StagedLayer {
  /** The staged file; none for a saved layer. */
  path?: string;
  maskPath?: string;
  borderPath?: string;
}

const sideOr = (own: number | undefined, common: number | undefined) => own ?? common ?? 0;

/** Corner fractions of a layer: each corner's own radius, else the common one. */
export const layerCorners = (layer: EditorAssetDraft) => ({
  tl: sideOr(layer.radiusTL, layer.borderRadius),
  tr: sideOr(layer.radiusTR, layer.borderRadius),
  br: sideOr(layer.radiusBR, layer.borderRadius),
  bl: sideOr(layer.radiusBL, layer.borderRadius),
});

export const layerBorderWidths = (layer: EditorAssetDraft) => ({
  top: sideOr(layer.borderWidthTop, layer.borderWidth),
  right: sideOr(layer.borderWidthRight, layer.borderWidth),
  bottom: sideOr(layer.borderWidthBottom, layer.borderWidth),
  left: sideOr(layer.borderWidthLeft, layer.borderWidth),
});

export const layerBorderColours = (layer: EditorAssetDraft) => {
  const common = layer.borderColor ?? DEFAULT_BORDER_COLOR;
  return {
    top: layer.borderColorTop ?? common,
    right: layer.borderColorRight ?? common,
    bottom: layer.borderColorBottom ?? common,
    left: layer.borderColorLeft ?? common,
  };
};

/** The record of one layer in the job; times stay editor times. */
export function assetJobRecord(layer: EditorAssetDraft, staged: StagedLayer): Record<string, unknown> {
  const record: Record<string, unknown> = {
    file: staged.path ? "" : (layer.savedFile ?? ""),
    kind: layer.kind,
    startSeconds: layer.startSeconds,
    endSeconds: layer.endSeconds,
    x: layer.x,
    y: layer.y,
    width: layer.width,
    height: layer.height,
    ...(staged.path ? { ephemeralPath: staged.path } : {}),
    flipX: layer.flipX,
    flipY: layer.flipY,
    rotationDeg: layer.rotationDeg,
    opacity: layer.opacity,
    objectFit: layer.objectFit,
    cropTop: layer.cropTop,
    cropRight: layer.cropRight,
    cropBottom: layer.cropBottom,
    cropLeft: layer.cropLeft,
    ...(layer.transition ? { transition: layer.transition } : {}),
    ...present(layer, SHADOW_KEYS),
  };
  if (layer.kind === "image" || layer.kind === "gif") {
    const corners = layerCorners(layer);
    Object.assign(record, {
      borderWidth: Math.max(...Object.values(layerBorderWidths(layer))),
      borderColor: layer.borderColor ?? DEFAULT_BORDER_COLOR,
      radiusTL: corners.tl,
      radiusTR: corners.tr,
      radiusBR: corners.br,
      radiusBL: corners.bl,
      ...(staged.maskPath ? { maskEphemeralPath: staged.maskPath } : {}),
      ...(staged.borderPath ? { borderEphemeralPath: staged.borderPath } : {}),
    });
  }
  if (layer.kind === "shape" && layer.blurFill) {
    Object.assign(record, { shapeBlur: layer.blurAmount ?? DEFAULT_BLUR_AMOUNT, ...(staged.maskPath ? { maskEphemeralPath: staged.maskPath } : {}) });
  }
  return record;
}

// Scrub thumbnails: the sprite sheets the core makes for an item, and the
// frame of a sheet that shows a given time.

/** The sheets' layout (`get_item_sprites`). */
export interface SpriteIndex {
  version: number;
  /** Seconds between frames. */
  interval: number;
  count: number;
  cols: number;
  rows: number;
  thumbWidth: number;
  thumbHeight: number;
  /** Sheet files, in order. */
  files: string[];
  duration: number;
  mode: string;
  sourceMtimeMs: number;
  live: boolean;
}

/** Answer of `get_item_sprites`. */
export interface SpriteAnswer {
  available: boolean;
  generating: boolean;
  index: SpriteIndex | null;
  live: boolean;
}

/** Payload of "sprites://ready". */
export interface SpritesReady {
  id: string;
  ok: boolean;
}

export interface SpriteFrame {
  url: string;
  x: number;
  y: number;
  width: number;
  height: number;
  sheetWidth: number;
  sheetHeight: number;
}

/** A live index is asked again this often. */
export const LIVE_SPRITES_REFRESH_MS = 12_000;
/** How long new sheets may take to load before the index is used anyway. */
export const SHEET_PRELOAD_MS = 4_000;

/** The frame at `t` seconds, or null (no frames, or past the end of a live index). */
export function spriteFrameAt(index: SpriteIndex, t: number, sheetUrl: (file: string) => string): SpriteFrame | null {
  if (!(index.count > 0) || !(index.interval > 0) || index.files.length === 0 || !Number.isFinite(t)) return null;
  const perSheet = Math.max(1, index.cols * index.rows);
  let frame = Math.floor(t / index.interval);
  if (index.live && frame >= index.count) return null;
  frame = Math.min(Math.max(frame, 0), index.count - 1);
  const file = index.files[Math.floor(frame / perSheet)];
  if (file === undefined) return null;
  const cell = frame % perSheet;
  return {
    url: sheetUrl(file),
    x: (cell % index.cols) * index.thumbWidth,
    y: Math.floor(cell / index.cols) * index.thumbHeight,
    width: index.thumbWidth,
    height: index.thumbHeight,
    sheetWidth: index.cols * index.thumbWidth,
    sheetHeight: index.rows * index.thumbHeight,
  };
}

export const spriteAspect = (index: SpriteIndex | undefined): number =>
  index && index.thumbWidth > 0 && index.thumbHeight > 0 ? index.thumbWidth / index.thumbHeight : 16 / 9;

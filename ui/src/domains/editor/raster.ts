// PNGs the render reads for detached regions: a rounded-corner mask and a
// per-side border frame, drawn at the region's raster size.
import { cornersRectPath } from "../raster/canvas";

export const ASSET_CANVAS_HEIGHT = 1920;

/** The raster canvas width for an output frame; 1080 while its size is unknown. */
export const assetCanvasWidth = (outW: number | null | undefined, outH: number | null | undefined): number =>
  outW && outH && outW > 0 && outH > 0 ? Math.max(2, Math.round((outW / outH) * ASSET_CANVAS_HEIGHT)) : 1080;

export interface Corners {
  tl: number;
  tr: number;
  br: number;
  bl: number;
}

export interface Sides<T> {
  top: T;
  right: T;
  bottom: T;
  left: T;
}

/** Corner radii in pixels: a fraction of the smaller side, at most half of it. */
export function cornerPixels(fractions: Corners, w: number, h: number): Corners {
  const side = Math.min(w, h);
  const px = (f: number) => Math.min(Math.max(0, f) * side, side / 2);
  return { tl: px(fractions.tl), tr: px(fractions.tr), br: px(fractions.br), bl: px(fractions.bl) };
}

function canvasOf(w: number, h: number): { canvas: HTMLCanvasElement; ctx: CanvasRenderingContext2D } {
  const canvas = document.createElement("canvas");
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("canvas 2D indisponível");
  return { canvas, ctx };
}

const base64Of = (canvas: HTMLCanvasElement): string => canvas.toDataURL("image/png").replace(/^data:image\/png;base64,/, "");

const hex = (colour: number) => `#${(colour & 0xffffff).toString(16).padStart(6, "0")}`;

/** A white rounded rectangle on black, as base64 PNG text. */
export function rasterizeRoundedMaskPng(w: number, h: number, radii: Corners): string {
  const { canvas, ctx } = canvasOf(w, h);
  ctx.fillStyle = "#000";
  ctx.fillRect(0, 0, w, h);
  ctx.fillStyle = "#fff";
  ctx.beginPath();
  cornersRectPath(ctx, 0, 0, w, h, radii);
  ctx.fill();
  return base64Of(canvas);
}

/** Only the per-side border on a transparent raster: each side in its colour, inside its corner triangles. */
export function rasterizeBorderFramePng(w: number, h: number, radii: Corners, widths: Sides<number>, colours: Sides<number>): string {
  const { canvas, ctx } = canvasOf(w, h);
  const inner: Corners = {
    tl: Math.max(0, radii.tl - Math.max(widths.top, widths.left)),
    tr: Math.max(0, radii.tr - Math.max(widths.top, widths.right)),
    br: Math.max(0, radii.br - Math.max(widths.bottom, widths.right)),
    bl: Math.max(0, radii.bl - Math.max(widths.bottom, widths.left)),
  };
  const cx = w / 2;
  const cy = h / 2;
  const triangles: [keyof Sides<number>, [number, number][]][] = [
    ["top", [[0, 0], [w, 0], [cx, cy]]],
    ["right", [[w, 0], [w, h], [cx, cy]]],
    ["bottom", [[w, h], [0, h], [cx, cy]]],
    ["left", [[0, h], [0, 0], [cx, cy]]],
  ];
  for (const [side, points] of triangles) {
    if (!(widths[side] > 0)) continue;
    ctx.save();
    ctx.beginPath();
    points.forEach(([x, y], i) => (i === 0 ? ctx.moveTo(x, y) : ctx.lineTo(x, y)));
    ctx.closePath();
    ctx.clip();
    ctx.beginPath();
    cornersRectPath(ctx, 0, 0, w, h, radii);
    cornersRectPath(ctx, widths.left, widths.top, Math.max(0, w - widths.left - widths.right), Math.max(0, h - widths.top - widths.bottom), inner);
    ctx.fillStyle = hex(colours[side]);
    ctx.fill("evenodd");
    ctx.restore();
  }
  return base64Of(canvas);
}

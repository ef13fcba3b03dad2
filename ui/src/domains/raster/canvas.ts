// Canvas helpers the frame rasterisers share: a drawing surface, rounded
// rectangles, colours with opacity and PNG encoding to base64.

import { bytesToBase64 } from "./base64";

export type Ctx = CanvasRenderingContext2D;

/** A fresh surface of the given size; its context keeps transparency. */
export function makeSurface(width: number, height: number): { canvas: HTMLCanvasElement; ctx: Ctx } {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("canvas 2D indisponível");
  return { canvas, ctx };
}

/** Resizes the surface (which clears it) or clears it when the size is the same. */
export function resetSurface(canvas: HTMLCanvasElement, ctx: Ctx, width: number, height: number): void {
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  } else {
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, width, height);
  }
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  ctx.shadowColor = "transparent";
  ctx.shadowBlur = 0;
  ctx.shadowOffsetX = 0;
  ctx.shadowOffsetY = 0;
  ctx.filter = "none";
}

/** Adds a rounded rectangle to the current path; the radius is kept to half the smaller side. */
export function roundedRectPath(ctx: Ctx, x: number, y: number, width: number, height: number, radius: number): void {
  const r = Math.max(0, Math.min(radius, width / 2, height / 2));
  ctx.moveTo(x + r, y);
  ctx.lineTo(x + width - r, y);
  ctx.arcTo(x + width, y, x + width, y + r, r);
  ctx.lineTo(x + width, y + height - r);
  ctx.arcTo(x + width, y + height, x + width - r, y + height, r);
  ctx.lineTo(x + r, y + height);
  ctx.arcTo(x, y + height, x, y + height - r, r);
  ctx.lineTo(x, y + r);
  ctx.arcTo(x, y, x + r, y, r);
  ctx.closePath();
}

/** Adds a rectangle to the current path with its own radius at each corner, used as given. */
export function cornersRectPath(ctx: Ctx, x: number, y: number, w: number, h: number, r: { tl: number; tr: number; br: number; bl: number }): void {
  ctx.moveTo(x + r.tl, y);
  ctx.lineTo(x + w - r.tr, y);
  ctx.arcTo(x + w, y, x + w, y + r.tr, r.tr);
  ctx.lineTo(x + w, y + h - r.br);
  ctx.arcTo(x + w, y + h, x + w - r.br, y + h, r.br);
  ctx.lineTo(x + r.bl, y + h);
  ctx.arcTo(x, y + h, x, y + h - r.bl, r.bl);
  ctx.lineTo(x, y + r.tl);
  ctx.arcTo(x, y, x + r.tl, y, r.tl);
  ctx.closePath();
}

export function fillRoundedRect(ctx: Ctx, x: number, y: number, width: number, height: number, radius: number): void {
  ctx.beginPath();
  roundedRectPath(ctx, x, y, width, height, radius);
  ctx.fill();
}

/** The canvas as PNG data, base64 without the data-URI prefix (the form the core decodes). */
export async function canvasToBase64(canvas: HTMLCanvasElement): Promise<string> {
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
  if (!blob) throw new Error("falha ao codificar PNG");
  return bytesToBase64(new Uint8Array(await blob.arrayBuffer()));
}

/** How many lanes may draw at once: the machine's parallelism within [2, 8], 4 when unknown, never above the work. */
export function laneCount(work: number, parallelism: number | undefined = globalThis.navigator?.hardwareConcurrency): number {
  const machine = parallelism && parallelism > 0 ? parallelism : 4;
  return Math.max(0, Math.min(work, Math.max(2, Math.min(8, machine))));
}

/** Runs `task` over the items with at most `lanes` running at once; each lane gets its own index. */
export async function inLanes<T, R>(items: readonly T[], lanes: number, task: (item: T, lane: number, index: number) => Promise<R>): Promise<R[]> {
  const results = new Array<R>(items.length);
  let next = 0;
  const lane = async (id: number) => {
    while (next < items.length) {
      const index = next++;
      results[index] = await task(items[index]!, id, index);
    }
  };
  await Promise.all(Array.from({ length: Math.max(1, Math.min(lanes, items.length)) }, (_, id) => lane(id)));
  return results;
}

/** The colour at an opacity: hex colours become rgba(); others are taken as they are. */
export function withAlpha(color: string, alpha: number): string {
  const a = Math.min(1, Math.max(0, Number.isFinite(alpha) ? alpha : 1));
  const hex = /^#([0-9a-f]{3,8})$/i.exec(color.trim())?.[1];
  if (!hex || ![3, 4, 6, 8].includes(hex.length)) return color;
  const full = hex.length <= 4 ? [...hex].map((d) => d + d).join("") : hex;
  const [r, g, b] = [0, 2, 4].map((i) => parseInt(full.slice(i, i + 2), 16));
  const own = full.length === 8 ? parseInt(full.slice(6, 8), 16) / 255 : 1;
  return `rgba(${r}, ${g}, ${b}, ${+(a * own).toFixed(4)})`;
}

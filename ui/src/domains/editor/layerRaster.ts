// Shapes and texts of media layers drawn into PNG images of the layer canvas
// (1920 high), and the masks that round or cut a layer's picture.
import { canvasToBase64, cornersRectPath, makeSurface, type Ctx } from "../raster/canvas";
import { ensureFontLoaded } from "../raster/font";
import { layerRasterSize, type Box } from "./layers";

export const SHAPE_VARIANTS = ["rectangle", "circle", "triangle", "diamond", "star", "hexagon"] as const;
export type ShapeVariant = (typeof SHAPE_VARIANTS)[number];

const POLYGONS: Record<Exclude<ShapeVariant, "rectangle" | "circle">, number[]> = {
  triangle: [50, 0, 0, 100, 100, 100],
  diamond: [50, 0, 100, 50, 50, 100, 0, 50],
  star: [50, 0, 61, 35, 98, 35, 68, 57, 79, 91, 50, 70, 21, 91, 32, 57, 2, 35, 39, 35],
  hexagon: [25, 0, 75, 0, 100, 50, 75, 100, 25, 100, 0, 50],
};

export interface Radii {
  tl: number;
  tr: number;
  br: number;
  bl: number;
}

/** Corner radii in pixels from fractions of the smaller side, each at most half of it. */
export function cornerRadii(fractions: Partial<Radii>, width: number, height: number): Radii {
  const side = Math.min(width, height);
  const px = (f: number | undefined) => Math.min(side / 2, Math.max(0, (f ?? 0) * side));
  return { tl: px(fractions.tl), tr: px(fractions.tr), br: px(fractions.br), bl: px(fractions.bl) };
}

/** The outline of a shape filling a w × h raster. */
export function shapePath(ctx: Ctx, variant: ShapeVariant, w: number, h: number, radii: Radii): void {
  ctx.beginPath();
  if (variant === "circle") {
    ctx.ellipse(w / 2, h / 2, w / 2, h / 2, 0, 0, Math.PI * 2);
    return;
  }
  if (variant === "rectangle") {
    cornersRectPath(ctx, 0, 0, w, h, radii);
    return;
  }
  const points = POLYGONS[variant];
  for (let i = 0; i < points.length; i += 2) {
    const px = (points[i]! / 100) * w;
    const py = (points[i + 1]! / 100) * h;
    if (i === 0) ctx.moveTo(px, py);
    else ctx.lineTo(px, py);
  }
  ctx.closePath();
}

export interface ShapeLayer extends Box {
  shapeVariant?: ShapeVariant;
  color?: string;
  blurFill?: boolean;
  borderRadius?: number;
  radiusTL?: number;
  radiusTR?: number;
  radiusBR?: number;
  radiusBL?: number;
  borderWidth?: number;
  borderColor?: string;
}

export interface RasterPng {
  base64: string;
  width: number;
  height: number;
}

const layerRadii = (layer: ShapeLayer, w: number, h: number) =>
  cornerRadii(
    { tl: layer.radiusTL ?? layer.borderRadius, tr: layer.radiusTR ?? layer.borderRadius, br: layer.radiusBR ?? layer.borderRadius, bl: layer.radiusBL ?? layer.borderRadius },
    w,
    h,
  );

export async function rasterizeShape(layer: ShapeLayer, canvasWidth: number): Promise<RasterPng> {
  const { width, height } = layerRasterSize(layer, canvasWidth);
  const { canvas, ctx } = makeSurface(width, height);
  const variant = layer.shapeVariant ?? "rectangle";
  shapePath(ctx, variant, width, height, layerRadii(layer, width, height));
  if (!layer.blurFill) {
    ctx.fillStyle = layer.color ?? "#3b82f6";
    ctx.fill();
  }
  const border = Math.max(0, layer.borderWidth ?? 0);
  if (border > 0) {
    // Stroked at twice the width and clipped to the outline, so the border lies inside it.
    ctx.save();
    ctx.clip();
    ctx.lineWidth = border * 2;
    ctx.lineJoin = "round";
    ctx.strokeStyle = layer.borderColor ?? "#000000";
    ctx.stroke();
    ctx.restore();
  }
  return { base64: await canvasToBase64(canvas), width, height };
}

/** White shape on black at w × h: the cut of a frosted-glass shape. */
export async function rasterizeShapeMaskPng(layer: ShapeLayer, w: number, h: number): Promise<string> {
  const { canvas, ctx } = makeSurface(w, h);
  ctx.fillStyle = "#000";
  ctx.fillRect(0, 0, w, h);
  shapePath(ctx, layer.shapeVariant ?? "rectangle", w, h, layerRadii(layer, w, h));
  ctx.fillStyle = "#fff";
  ctx.fill();
  return canvasToBase64(canvas);
}

/** White rounded rectangle on black: the corners of a picture layer. */
export async function rasterizeRoundedMaskPng(w: number, h: number, radii: Radii): Promise<string> {
  const { canvas, ctx } = makeSurface(w, h);
  ctx.fillStyle = "#000";
  ctx.fillRect(0, 0, w, h);
  ctx.beginPath();
  cornersRectPath(ctx, 0, 0, w, h, radii);
  ctx.fillStyle = "#fff";
  ctx.fill();
  return canvasToBase64(canvas);
}

export interface TextLayout {
  lines: string[];
  lineHeight: number;
  /** Below 1 when the block is taller than the raster: it is drawn smaller, never cut. */
  scale: number;
  top: number;
}

/**
 * Lines as the page lays out pre-wrapped text in a box `width` wide: explicit breaks kept,
 * words wrapped, a word wider than the box broken between letters.
 */
export function wrapText(text: string, width: number, measure: (text: string) => number): string[] {
  const lines: string[] = [];
  for (const paragraph of text.split("\n")) {
    let line = "";
    for (const word of paragraph.split(/(?<=\s)/)) {
      if (measure((line + word).trimEnd()) <= width || line === "") {
        line += word;
      } else {
        lines.push(line.trimEnd());
        line = word;
      }
      // A single word wider than the box is broken between its letters.
      while (measure(line.trimEnd()) > width && line.trimEnd().length > 1) {
        let cut = line.length - 1;
        while (cut > 1 && measure(line.slice(0, cut)) > width) cut -= 1;
        lines.push(line.slice(0, cut));
        line = line.slice(cut);
      }
    }
    lines.push(line.trimEnd());
  }
  return lines;
}

/** `overflow`: how far the face reaches above the first line and below the last (it must fit too). */
export function layoutText(text: string, size: number, width: number, height: number, measure: (text: string) => number, overflow = 0): TextLayout {
  const lines = wrapText(text, width, measure);
  const lineHeight = 1.15 * size;
  const block = lines.length * lineHeight + 2 * overflow;
  const scale = block > height ? height / block : 1;
  return { lines, lineHeight, scale, top: (height - block * scale) / 2 + overflow * scale };
}

export interface TextLayer extends Box {
  text?: string;
  fontFamily?: string;
  fontSize?: number;
  fontWeight?: number;
  textColor?: string;
  textAlign?: "left" | "center" | "right";
  colorRanges?: { start: number; end: number; color: string }[];
  borderWidth?: number;
  borderColor?: string;
}

export async function rasterizeText(layer: TextLayer, canvasWidth: number): Promise<RasterPng> {
  const { width, height } = layerRasterSize(layer, canvasWidth);
  const { canvas, ctx } = makeSurface(width, height);
  const size = layer.fontSize ?? 96;
  const font = `${layer.fontWeight ?? 600} ${size}px ${layer.fontFamily ?? "sans-serif"}`;
  await ensureFontLoaded(font);
  ctx.font = font;
  // Lines sit on their baseline, placed from the face's own ascent: the "top" baseline is not the
  // same line in every web view (WebKitGTK draws it lower than Chromium), so texts would move.
  ctx.textBaseline = "alphabetic";
  (ctx as Ctx & { letterSpacing?: string }).letterSpacing = `${(-0.015 * size).toFixed(2)}px`;
  const face = faceExtent(ctx);
  const lineHeight = 1.15 * size;
  const layout = layoutText(layer.text ?? "", size, width, height, (text) => ctx.measureText(text).width, face ? Math.max(0, (face.ascent + face.descent - lineHeight) / 2) : 0);
  const align = layer.textAlign ?? "center";
  const baseline = face ? (layout.lineHeight - (face.ascent + face.descent)) / 2 + face.ascent : Math.max(0, (layout.lineHeight - size) / 2) + 0.8 * size;
  const outline = Math.max(0, layer.borderWidth ?? 0);
  ctx.save();
  ctx.translate(align === "center" ? width / 2 : align === "right" ? width : 0, layout.top);
  ctx.scale(layout.scale, layout.scale);
  ctx.translate(align === "center" ? -width / 2 : align === "right" ? -width : 0, 0);
  let index = 0;
  const text = layer.text ?? "";
  layout.lines.forEach((line, row) => {
    // Where this line starts in the text (wrapping may have dropped blanks or a break).
    const at = text.indexOf(line, index);
    const start = at >= 0 ? at : index;
    index = start + line.length;
    const lineWidth = ctx.measureText(line).width;
    const x0 = align === "center" ? (width - lineWidth) / 2 : align === "right" ? width - lineWidth : 0;
    const y = row * layout.lineHeight + baseline;
    const pieces = layer.colorRanges?.length
      ? [...line].map((char, i) => ({ char, x: x0 + ctx.measureText(line.slice(0, i)).width, color: colourAt(layer, start + i) }))
      : [{ char: line, x: x0, color: layer.textColor ?? "#ffffff" }];
    if (outline > 0) {
      ctx.lineWidth = outline * 2;
      ctx.lineJoin = "round";
      ctx.miterLimit = 2;
      ctx.strokeStyle = layer.borderColor ?? "#000000";
      for (const piece of pieces) ctx.strokeText(piece.char, piece.x, y);
    }
    for (const piece of pieces) {
      ctx.fillStyle = piece.color;
      ctx.fillText(piece.char, piece.x, y);
    }
  });
  ctx.restore();
  return { base64: await canvasToBase64(canvas), width, height };
}

/**
 * The face's ascent and descent: each line centres them in its height, as the page places a line
 * box; null without font metrics (the line then starts half the leading below the em box).
 */
function faceExtent(ctx: Ctx): { ascent: number; descent: number } | null {
  const metrics = ctx.measureText("Hg");
  const ascent = metrics.fontBoundingBoxAscent;
  const descent = metrics.fontBoundingBoxDescent;
  return Number.isFinite(ascent) && Number.isFinite(descent) && ascent + descent > 0 ? { ascent, descent } : null;
}

/** The colour of the character at an index: the last range covering it, else the text colour. */
export function colourAt(layer: Pick<TextLayer, "colorRanges" | "textColor">, index: number): string {
  let colour = layer.textColor ?? "#ffffff";
  for (const range of layer.colorRanges ?? []) if (index >= range.start && index < range.end) colour = range.color;
  return colour;
}


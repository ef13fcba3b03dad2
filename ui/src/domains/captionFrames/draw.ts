// Draws one caption frame onto a transparent canvas.
import { fillRoundedRect, roundedRectPath, withAlpha, type Ctx } from "../raster/canvas";
import type { CaptionStyle } from "./model";
import { bounceScale, popScale, rainbowColorAt, slideDrop, type Cue, type PlannedFrame } from "./timing";

export interface CaptionGeometry {
  /** Frame size and the scale from a 1920-pixel-high frame. */
  w: number;
  h: number;
  k: number;
}

/** The frame size for an output: at most 1920 high, the output's aspect kept. */
export function captionGeometry(outWidth: number, outHeight: number): CaptionGeometry {
  const h = Math.min(outHeight, 1920);
  const w = Math.max(2, Math.round((h / outHeight) * outWidth));
  return { w, h, k: h / 1920 };
}

export function captionFont(style: CaptionStyle, size: number): string {
  return `${style.italic ? "italic " : ""}${style.fontWeight || 600} ${size}px ${style.fontFamily}`;
}

/** How far the middle of the capitals lies above the em box's middle, from the metrics of "H". */
export function capOpticalRise(measure: (text: string) => Pick<TextMetrics, "actualBoundingBoxAscent"> & Partial<TextMetrics>): number {
  const m = measure("H");
  const ascent = m.actualBoundingBoxAscent;
  const fontAscent = m.fontBoundingBoxAscent ?? ascent;
  const fontDescent = m.fontBoundingBoxDescent ?? 0;
  return ascent / 2 - (fontAscent - fontDescent) / 2;
}

interface PlacedWord {
  text: string;
  width: number;
  x: number;
  y: number;
}

/** Splits the words into at most maxLines lines when one line would pass 90 % of the frame's width. */
function breakLines(widths: number[], space: number, maxLines: number, frameWidth: number): number[][] {
  const total = widths.reduce((sum, w) => sum + w, 0) + space * Math.max(0, widths.length - 1);
  const lines = Math.max(1, Math.min(Math.floor(maxLines) || 1, widths.length, Math.ceil(total / (frameWidth * 0.9))));
  if (lines === 1) return [widths.map((_, i) => i)];
  const target = total / lines;
  const result: number[][] = [[]];
  let run = 0;
  widths.forEach((width, i) => {
    const current = result[result.length - 1]!;
    const remaining = widths.length - i;
    const linesLeft = lines - result.length;
    if (current.length > 0 && linesLeft > 0 && (run + space + width / 2 > target || remaining <= linesLeft)) {
      result.push([i]);
      run = width;
    } else {
      current.push(i);
      run += (current.length > 1 ? space : 0) + width;
    }
  });
  return result;
}

export function drawCaptionFrame(ctx: Ctx, geometry: CaptionGeometry, style: CaptionStyle, cue: Cue, frame: PlannedFrame, maxLines: number): void {
  const { w, h, k } = geometry;
  const c = Math.max(8, (Number(style.fontSize) || 56) * k);
  const cx = frame.x * w;
  let cy = frame.y * h;
  const texts = cue.words.map((word) => (style.uppercase ? word.text.toLocaleUpperCase("pt-BR") : word.text).trim());
  ctx.font = captionFont(style, c);
  ctx.textBaseline = "middle";
  ctx.textAlign = "center";
  const widths = texts.map((text) => ctx.measureText(text).width);
  const space = ctx.measureText(" ").width;
  const rise = capOpticalRise((text) => ctx.measureText(text));

  // Entrance animation: opacity, pop scale or slide drop.
  const t = frame.entrance;
  let alpha = 1;
  let pop = 1;
  if (t < 1 && style.animEntrance) {
    if (style.animEntrance === "fade") alpha = t;
    else if (style.animEntrance === "pop") {
      alpha = Math.min(1, 2 * t);
      pop = popScale(t);
    } else {
      alpha = t;
      cy += slideDrop(t, c);
    }
  }
  const spokenScale = (style.highlightScale ?? 1) * (style.animWord === "bounce" && frame.active >= 0 ? bounceScale(frame.wordProgress) : 1);

  const lines = breakLines(widths, space, maxLines, w);
  const lineStep = 1.2 * c;
  const lineWidths = lines.map((line) => line.reduce((sum, i) => sum + widths[i]!, 0) + space * Math.max(0, line.length - 1));
  const placed: PlacedWord[] = new Array(texts.length);
  lines.forEach((line, l) => {
    const y = cy + (l - (lines.length - 1) / 2) * lineStep;
    let x = cx - lineWidths[l]! / 2;
    for (const i of line) {
      placed[i] = { text: texts[i]!, width: widths[i]!, x: x + widths[i]! / 2, y };
      x += widths[i]! + space;
    }
  });

  ctx.save();
  ctx.globalAlpha = alpha;
  if (pop !== 1) {
    ctx.translate(cx, cy);
    ctx.scale(pop, pop);
    ctx.translate(-cx, -cy);
  }

  const captionBox = (() => {
    if (!style.captionBoxColor) return null;
    const pad = ((style.captionBoxPad ?? 56) / 100) * c * 0.5;
    const bw = Math.max(...lineWidths) + 2 * pad;
    const bh = 1.15 * c + 1.2 * pad + (lines.length - 1) * lineStep;
    const radius = Math.min(((style.captionBoxRadius ?? 0) / 100) * c * 0.75, Math.min(bw, bh) / 2);
    return { x: cx - bw / 2, y: cy - bh / 2, w: bw, h: bh, radius };
  })();
  const active = frame.active >= 0 ? placed[frame.active] : undefined;
  const highlightBox = (() => {
    if (!style.highlightBoxColor || !active) return null;
    const s = Math.max(1, spokenScale);
    const bw = active.width * s;
    const bh = (c + 0.32 * c) * s;
    const radius = Math.min(((style.highlightBoxRadius ?? 0) / 100) * c * 0.75, Math.min(bw, bh) / 2);
    return { x: active.x - bw / 2, y: active.y - rise - bh / 2, w: bw, h: bh, radius };
  })();
  const box = (b: { x: number; y: number; w: number; h: number; radius: number }) => fillRoundedRect(ctx, b.x, b.y, b.w, b.h, b.radius);
  const wordText = (i: number, paint: "fill" | "stroke") => {
    const word = placed[i]!;
    const draw = () => (paint === "fill" ? ctx.fillText(word.text, 0, 0) : ctx.strokeText(word.text, 0, 0));
    ctx.save();
    ctx.translate(word.x, word.y);
    if (i === frame.active && spokenScale !== 1) ctx.scale(spokenScale, spokenScale);
    draw();
    ctx.restore();
  };

  // Glow: two soft passes of the chosen shapes.
  if (style.glowColor && (style.glowRadius ?? 0) > 0) {
    const r = ((style.glowRadius ?? 0) / 100) * c * 0.6;
    const glow = withAlpha(style.glowColor, 0.9);
    const target = style.glowTarget ?? "both";
    for (const blur of [Math.max(1, r / 2), Math.max(1, r)]) {
      ctx.save();
      ctx.shadowColor = glow;
      ctx.shadowBlur = blur;
      ctx.fillStyle = glow;
      if (target === "both") {
        if (captionBox) {
          ctx.beginPath();
          roundedRectPath(ctx, captionBox.x, captionBox.y, captionBox.w, captionBox.h, captionBox.radius);
          ctx.fill();
        }
        if (highlightBox) box(highlightBox);
        placed.forEach((_, i) => wordText(i, "fill"));
      } else if (target === "caption") {
        placed.forEach((_, i) => i !== frame.active && wordText(i, "fill"));
      } else {
        if (highlightBox) box(highlightBox);
        if (frame.active >= 0) wordText(frame.active, "fill");
      }
      ctx.restore();
    }
  }

  if (captionBox) {
    ctx.save();
    ctx.globalAlpha = alpha * (style.captionBoxOpacity ?? 0.6);
    ctx.fillStyle = style.captionBoxColor!;
    box(captionBox);
    ctx.restore();
  }
  if (highlightBox) {
    ctx.save();
    ctx.globalAlpha = alpha * (style.highlightBoxOpacity ?? 1);
    ctx.fillStyle = style.highlightBoxColor!;
    box(highlightBox);
    ctx.restore();
  }
  if (style.shadowColor) {
    ctx.shadowColor = withAlpha(style.shadowColor, style.shadowOpacity ?? 0.5);
    ctx.shadowBlur = (style.shadowBlur ?? 0) * k;
    ctx.shadowOffsetX = (style.shadowOffsetX ?? 0) * k;
    ctx.shadowOffsetY = (style.shadowOffsetY ?? 0) * k;
  }
  const border = (style.borderWidth ?? 0) * k;
  const colourOf = (i: number) => (style.highlightRainbow ? rainbowColorAt(cue.offset + i, style.rainbowMode, style.rainbowColors) : style.highlightColor);
  placed.forEach((_, i) => {
    if (border > 0) {
      ctx.lineWidth = border;
      ctx.strokeStyle = style.borderColor ?? "#000000";
      ctx.lineJoin = "round";
      ctx.miterLimit = 2;
      wordText(i, "stroke");
    }
    const lit = i === frame.active || (!!style.karaoke && frame.active >= 0 && i < frame.active);
    ctx.fillStyle = lit ? colourOf(i) : style.baseColor;
    wordText(i, "fill");
  });
  ctx.restore();
}

// The caption recipe drawn into transparent PNG frames for `attach_editor_captions`:
// every distinct look once, on a few lanes that each keep their own canvas.
import { inLanes, laneCount, makeSurface, resetSurface } from "../raster/canvas";
import { createPngEncoder } from "../raster/encoder";
import { captionFont, captionGeometry, drawCaptionFrame } from "./draw";
import { ensureFontLoaded } from "../raster/font";
import type { CaptionFrames, CaptionRecipe } from "./model";
import { allWords, buildCues, frameKey, planCaptionFrames } from "./timing";

const NOTHING: CaptionFrames = { frames: [], blank: "" };

export async function rasterizeCaptionFrames(recipe: CaptionRecipe, outWidth: number, outHeight: number): Promise<CaptionFrames> {
  if (!recipe || !(outWidth > 0) || !(outHeight > 0)) return NOTHING;
  const words = allWords(recipe.segments);
  if (words.length === 0) return NOTHING;
  const cues = buildCues(words, recipe.wordsPerChunk);
  if (cues.length === 0) return NOTHING;
  const style = recipe.style;
  const geometry = captionGeometry(outWidth, outHeight);
  const planned = planCaptionFrames(cues, style, recipe.keyframes ?? [], recipe.highlight !== false);

  // One drawing per distinct look.
  const keys = planned.map((frame) => frameKey(frame, cues[frame.cue]!, style));
  const looks = new Map<string, number>();
  keys.forEach((key, i) => {
    if (!looks.has(key)) looks.set(key, i);
  });
  await ensureFontLoaded(captionFont(style, Math.max(8, (Number(style.fontSize) || 56) * geometry.k)));

  const distinct = [...looks.entries()];
  const lanes = laneCount(distinct.length);
  const surfaces = Array.from({ length: lanes }, () => makeSurface(geometry.w, geometry.h));
  const pictures = new Map<string, string>();
  const encoder = createPngEncoder(lanes);
  let blank = "";
  try {
    await inLanes(distinct, lanes, async ([key, index], lane) => {
      const { canvas, ctx } = surfaces[lane]!;
      resetSurface(canvas, ctx, geometry.w, geometry.h);
      const frame = planned[index]!;
      drawCaptionFrame(ctx, geometry, style, cues[frame.cue]!, frame, recipe.maxLines);
      pictures.set(key, await encoder.encode(canvas));
    });
    blank = await encoder.encode(makeSurface(geometry.w, geometry.h).canvas);
  } finally {
    encoder.close();
  }
  return {
    frames: planned.map((frame, i) => ({ base64: pictures.get(keys[i]!)!, start: frame.start, end: frame.end })),
    blank,
  };
}

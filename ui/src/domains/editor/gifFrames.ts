// A GIF layer's frames for the preview: decoded, composed into whole
// pictures (each frame's patch over what the previous one left), and the
// frame shown at a time of the layer, looping.
import { decompressFrames, parseGIF, type ParsedFrame } from "gifuct-js";

export interface DecodedGif {
  width: number;
  height: number;
  /** Seconds each frame stays. */
  delays: number[];
  /** Straight RGBA of each whole frame, width × height. */
  frames: Uint8ClampedArray<ArrayBuffer>[];
}

// Web views show a frame asking for 10 ms or less for 100 ms; the preview does the same.
const frameDelay = (ms: number) => (ms > 10 ? ms : 100) / 1000;

/** The whole pictures of a GIF's frames, with their disposal applied between them. */
export function composeGifFrames(width: number, height: number, parsed: readonly Pick<ParsedFrame, "dims" | "patch" | "delay" | "disposalType">[]): DecodedGif {
  const canvas = new Uint8ClampedArray(width * height * 4);
  const frames: Uint8ClampedArray<ArrayBuffer>[] = [];
  const delays: number[] = [];
  for (const frame of parsed) {
    const { left, top, width: w, height: h } = frame.dims;
    const before = frame.disposalType === 3 ? canvas.slice() : null;
    for (let y = 0; y < h; y++) {
      const cy = top + y;
      if (cy < 0 || cy >= height) continue;
      for (let x = 0; x < w; x++) {
        const cx = left + x;
        if (cx < 0 || cx >= width) continue;
        const from = (y * w + x) * 4;
        if (frame.patch[from + 3] === 0) continue;
        const to = (cy * width + cx) * 4;
        canvas[to] = frame.patch[from]!;
        canvas[to + 1] = frame.patch[from + 1]!;
        canvas[to + 2] = frame.patch[from + 2]!;
        canvas[to + 3] = frame.patch[from + 3]!;
      }
    }
    frames.push(canvas.slice());
    delays.push(frameDelay(frame.delay));
    if (frame.disposalType === 2) {
      for (let y = Math.max(0, top); y < Math.min(height, top + h); y++) canvas.fill(0, (y * width + Math.max(0, left)) * 4, (y * width + Math.min(width, left + w)) * 4);
    } else if (before) {
      canvas.set(before);
    }
  }
  return { width, height, delays, frames };
}

export function decodeGifBytes(bytes: ArrayBuffer): DecodedGif {
  const gif = parseGIF(bytes);
  return composeGifFrames(gif.lsd.width, gif.lsd.height, decompressFrames(gif, true));
}

/** The frame shown `t` seconds into the layer, the GIF looping. */
export function gifFrameAt(delays: readonly number[], t: number): number {
  const total = delays.reduce((sum, d) => sum + d, 0);
  if (!(total > 0) || delays.length < 2) return 0;
  let at = t % total;
  if (at < 0) at += total;
  for (let i = 0; i < delays.length; i++) {
    if (at < delays[i]!) return i;
    at -= delays[i]!;
  }
  return delays.length - 1;
}

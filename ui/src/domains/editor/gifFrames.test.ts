import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { composeGifFrames, decodeGifBytes, gifFrameAt } from "./gifFrames";

describe("GIF layer frames", () => {
  it("decodes an ffmpeg GIF into whole frames with their delays", () => {
    const dir = mkdtempSync(join(tmpdir(), "qv-gif-"));
    try {
      const file = join(dir, "two.gif");
      // 0.2 s of red, then 0.3 s of blue, 8 × 6.
      execFileSync(process.env.FFMPEG_PATH ?? "ffmpeg", [
        "-v", "error", "-y",
        "-f", "lavfi", "-i", "color=c=red:s=8x6:r=5:d=0.2",
        "-f", "lavfi", "-i", "color=c=blue:s=8x6:r=10:d=0.3",
        "-filter_complex", "[0]fps=5[a];[1]fps=5[b];[a][b]concat=n=2:v=1,split[c][d];[c]palettegen=reserve_transparent=0[p];[d][p]paletteuse",
        "-loop", "0", file,
      ]);
      const bytes = readFileSync(file);
      const gif = decodeGifBytes(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
      expect([gif.width, gif.height]).toEqual([8, 6]);
      expect(gif.frames.length).toBe(gif.delays.length);
      const total = gif.delays.reduce((a, b) => a + b, 0);
      expect(total).toBeGreaterThan(0.39);
      expect(total).toBeLessThan(0.61);
      const first = [...gif.frames[0]!.slice(0, 4)];
      const last = [...gif.frames.at(-1)!.slice(0, 4)];
      expect(first[0]).toBeGreaterThan(200);
      expect(first[2]).toBeLessThan(60);
      expect(last[2]).toBeGreaterThan(200);
      expect(last[0]).toBeLessThan(60);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it("a patch keeps what the previous frame left unless it is disposed to the background or restored", () => {
    const patch = (rgba: number[], w: number, h: number) => new Uint8ClampedArray(Array.from({ length: w * h }, () => rgba).flat());
    const full = { dims: { left: 0, top: 0, width: 2, height: 1 }, patch: patch([255, 0, 0, 255], 2, 1), delay: 100 };
    const corner = { dims: { left: 1, top: 0, width: 1, height: 1 }, patch: patch([0, 0, 255, 255], 1, 1), delay: 0 };
    const kept = composeGifFrames(2, 1, [{ ...full, disposalType: 1 }, { ...corner, disposalType: 1 }]);
    expect([...kept.frames[1]!]).toEqual([255, 0, 0, 255, 0, 0, 255, 255]);
    const cleared = composeGifFrames(2, 1, [{ ...full, disposalType: 2 }, { ...corner, disposalType: 1 }]);
    expect([...cleared.frames[1]!]).toEqual([0, 0, 0, 0, 0, 0, 255, 255]);
    const restored = composeGifFrames(2, 1, [{ ...full, disposalType: 1 }, { ...corner, disposalType: 3 }, { ...corner, patch: patch([0, 0, 0, 0], 1, 1), disposalType: 1 }]);
    expect([...restored.frames[2]!]).toEqual([255, 0, 0, 255, 255, 0, 0, 255]);
    // A frame asking for no delay stays 100 ms, as web views show it.
    expect(kept.delays).toEqual([0.1, 0.1]);
  });

  it("picks the frame at a time of the layer, looping", () => {
    const delays = [0.2, 0.3];
    expect([0, 0.19, 0.2, 0.49, 0.5, 0.71, -0.1].map((t) => gifFrameAt(delays, t))).toEqual([0, 0, 1, 1, 0, 1, 1]);
    expect(gifFrameAt([0.1], 5)).toBe(0);
  });
});

// The caption and chat-box rasterisers drawing in a real browser canvas: the page
// calls them, decodes their PNGs and the test checks sampled pixels. The same
// cases run in Chromium and in WebKitGTK, the app's own web view.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";

/** Runs a self-contained function in the page of the rasterisers' fixture. */
export type PageRunner = <A, R>(fn: (arg: A) => R | Promise<R>, arg?: A) => Promise<R>;

export interface BrowserTraits {
  /** Whether the browser is known to decode pictures frame by frame (undefined: whatever it says). */
  frameDecoder?: boolean;
  /** Names the PNGs the layer cases leave under test-output for a look. */
  name?: string;
}

export function describeRasterisers(open: () => Promise<PageRunner>, traits: BrowserTraits = {}): void {
  const FFMPEG = process.env.FFMPEG_PATH ?? "ffmpeg";
  let gifUri = "";
  let pngUri = "";
  let work = "";

  beforeAll(() => {
    work = mkdtempSync(join(tmpdir(), "qv-raster-"));
    const run = (args: string[]) => execFileSync(FFMPEG, ["-hide_banner", "-loglevel", "error", "-y", ...args], { stdio: "pipe" });
    // Two 100 ms frames: red, then blue.
    run([
      "-f", "lavfi", "-i", "color=c=red:s=16x16:r=10:d=0.1",
      "-f", "lavfi", "-i", "color=c=blue:s=16x16:r=10:d=0.1",
      "-filter_complex", "[0][1]concat=n=2:v=1,split[a][b];[a]palettegen=reserve_transparent=0[p];[b][p]paletteuse",
      "-loop", "0", join(work, "emote.gif"),
    ]);
    run(["-f", "lavfi", "-i", "color=c=yellow:s=16x16", "-frames:v", "1", join(work, "emote.png")]);
    gifUri = `data:image/gif;base64,${readFileSync(join(work, "emote.gif")).toString("base64")}`;
    pngUri = `data:image/png;base64,${readFileSync(join(work, "emote.png")).toString("base64")}`;
  });

  afterAll(() => rmSync(work, { recursive: true, force: true }));

  const near = (actual: number[], wanted: number[], tolerance = 3) => actual.every((v, i) => Math.abs(v - wanted[i]!) <= tolerance);

  const words = [
    { text: "oi", start: 1, end: 1.4 },
    { text: "mundo", start: 1.5, end: 1.9 },
    { text: "bom", start: 2, end: 2.5 },
  ];

  const captionStyle = {
    fontFamily: "'DejaVu Sans'",
    fontSize: 56,
    fontWeight: 700,
    italic: false,
    uppercase: true,
    baseColor: "#ffff00",
    highlightColor: "#00ffff",
    borderWidth: 0,
    highlightScale: 1,
    highlightBoxColor: "#ff0000",
    highlightBoxRadius: 0,
    highlightBoxOpacity: 1,
  };

  describe("caption frames", () => {
    it("draws the highlight box behind the spoken word, raised by the optical rise, the base colour elsewhere", async () => {
      const page = await open();
      const result = await page(
        async ({ words, style }) => {
          const r = window.__raster;
          const recipe = { segments: [{ start: 1, end: 2.5, text: "", words }], style, keyframes: [], wordsPerChunk: 3, maxLines: 1, highlight: true };
          const { frames, blank } = await r.rasterizeCaptionFrames(recipe, 1080, 1920);
          // The layout as the drawing makes it: one centred line at (0.5, 0.85).
          const ctx = document.createElement("canvas").getContext("2d")!;
          ctx.font = r.captionFont(style, 56);
          ctx.textBaseline = "middle";
          const texts = words.map((w) => w.text.toUpperCase());
          const widths = texts.map((t) => ctx.measureText(t).width);
          const space = ctx.measureText(" ").width;
          const line = widths.reduce((a, b) => a + b, 0) + 2 * space;
          const left = 540 - line / 2;
          const centres = [left + widths[0]! / 2, left + widths[0]! + space + widths[1]! / 2, left + widths[0]! + widths[1]! + 2 * space + widths[2]! / 2];
          const rise = r.capOpticalRise((t) => ctx.measureText(t));
          const cy = 0.85 * 1920;
          const bh = 1.32 * 56;
          const top = cy - rise - bh / 2;
          const bottom = cy - rise + bh / 2;
          const x0 = centres[1]! - widths[1]! / 2;
          const x1 = centres[1]! + widths[1]! / 2;
          const second = frames[1]!.base64;
          const probe = await r.pixels(second, [
            [x0 + 2, top + 2],
            [x1 - 2, bottom - 2],
            [centres[1]!, top - 3],
            [centres[1]!, bottom + 3],
            [x0 - 4, cy],
            [10, 10],
            [1070, 1900],
          ]);
          // Colours over each word's box: what the glyphs are filled with.
          const data = await r.decode(second);
          const seen = (from: number, to: number) => {
            const colours = new Set<string>();
            for (let y = Math.round(cy - 28); y < cy + 28; y++) {
              for (let x = Math.round(from); x < to; x++) {
                const i = (y * data.width + x) * 4;
                if (data.data[i + 3] === 255) colours.add(`${data.data[i]},${data.data[i + 1]},${data.data[i + 2]}`);
              }
            }
            return [...colours];
          };
          const blankProbe = await r.pixels(blank, [[540, 960]]);
          return {
            count: frames.map((f) => [f.start, f.end]),
            probe,
            first: seen(centres[0]! - widths[0]! / 2, centres[0]! + widths[0]! / 2),
            spoken: seen(x0, x1),
            blank: blankProbe,
          };
        },
        { words, style: captionStyle },
      );
      expect(result.count).toEqual([
        [1, 1.5],
        [1.5, 2],
        [2, 2.8],
      ]);
      expect(result.probe.width).toBe(1080);
      expect(result.probe.height).toBe(1920);
      const [inTop, inBottom, above, below, beside, corner, far] = result.probe.points;
      expect(inTop).toEqual([255, 0, 0, 255]);
      expect(inBottom).toEqual([255, 0, 0, 255]);
      expect(above![3]).toBe(0);
      expect(below![3]).toBe(0);
      expect(beside![3]).toBe(0);
      expect(corner).toEqual([0, 0, 0, 0]);
      expect(far).toEqual([0, 0, 0, 0]);
      // The first word: base colour only; the spoken one: its box and its highlight colour.
      expect(result.first).toContain("255,255,0");
      expect(result.first).not.toContain("0,255,255");
      expect(result.spoken).toEqual(expect.arrayContaining(["255,0,0", "0,255,255"]));
      expect(result.spoken).not.toContain("255,255,0");
      expect(result.blank.width).toBe(1080);
      expect(result.blank.height).toBe(1920);
      expect(result.blank.points[0]![3]).toBe(0);
    });

    it("gives frames of the output's size, shares one PNG between equal looks and loads the bundled default family", async () => {
      const page = await open();
      const result = await page(async () => {
        const r = window.__raster;
        const style = {
          fontFamily: "'Oswald Variable'",
          fontSize: 96,
          fontWeight: 700,
          uppercase: true,
          baseColor: "#ffffff",
          highlightColor: "#22c55e",
          borderWidth: 10,
          borderColor: "#000000",
        };
        const segments = [
          { start: 0, end: 0.5, text: "oi", words: [{ text: "oi", start: 0, end: 0.5 }] },
          { start: 2, end: 2.5, text: "oi", words: [{ text: "oi", start: 2, end: 2.5 }] },
        ];
        const answer = await r.rasterizeCaptionFrames({ segments, style, keyframes: [], wordsPerChunk: 3, maxLines: 1, highlight: true }, 1280, 720);
        const size = await r.pixels(answer.frames[0]!.base64, [[640, 612]]);
        const none = await r.rasterizeCaptionFrames({ segments: [], style, keyframes: [], wordsPerChunk: 3, maxLines: 1, highlight: true }, 1280, 720);
        const noSize = await r.rasterizeCaptionFrames({ segments, style, keyframes: [], wordsPerChunk: 3, maxLines: 1, highlight: true }, 0, 720);
        return {
          frames: answer.frames.length,
          shared: answer.frames[0]!.base64 === answer.frames[1]!.base64,
          size: [size.width, size.height],
          oswald: document.fonts.check("700 96px 'Oswald Variable'") && [...document.fonts].some((f) => f.family.replace(/['"]/g, "") === "Oswald Variable" && f.status === "loaded"),
          blank: (await r.pixels(answer.blank, [[0, 0]])).width,
          none,
          noSize,
        };
      });
      expect(result.frames).toBe(2);
      expect(result.shared).toBe(true);
      expect(result.size).toEqual([1280, 720]);
      expect(result.blank).toBe(1280);
      expect(result.oswald).toBe(true);
      expect(result.none).toEqual({ frames: [], blank: "" });
      expect(result.noSize).toEqual({ frames: [], blank: "" });
    });
  });

  describe("encoding", () => {
    it("encodes on workers where the web view has an offscreen canvas, and on the page without one, to the same pixels", async () => {
      const page = await open();
      const result = await page(async (words) => {
        const r = window.__raster;
        let made = 0;
        const Original = window.Worker;
        window.Worker = class extends Original {
          constructor(url: string | URL, options?: WorkerOptions) {
            super(url, options);
            made++;
          }
        } as typeof Worker;
        const style = { fontFamily: "'DejaVu Sans'", fontSize: 56, fontWeight: 700, uppercase: true, baseColor: "#ffff00", highlightColor: "#00ffff", highlightBoxColor: "#ff0000" };
        const recipe = { segments: [{ start: 1, end: 2.5, text: "", words }], style, keyframes: [], wordsPerChunk: 3, maxLines: 1, highlight: true };
        const offscreen = typeof OffscreenCanvas !== "undefined";
        const viaWorkers = await r.rasterizeCaptionFrames(recipe, 540, 960);
        const workers = made;
        delete (window as { OffscreenCanvas?: unknown }).OffscreenCanvas;
        const here = await r.rasterizeCaptionFrames(recipe, 540, 960);
        const points: [number, number][] = [];
        for (let x = 100; x < 440; x += 7) points.push([x, 816]);
        const a = await r.pixels(viaWorkers.frames[1]!.base64, points);
        const b = await r.pixels(here.frames[1]!.base64, points);
        return { offscreen, workers, after: made - workers, same: JSON.stringify(a) === JSON.stringify(b), frames: [viaWorkers.frames.length, here.frames.length], blank: here.blank.length > 0 };
      }, words);
      if (result.offscreen) expect(result.workers).toBeGreaterThan(0);
      expect(result.after).toBe(0);
      expect(result.same).toBe(true);
      expect(result.frames).toEqual([3, 3]);
      expect(result.blank).toBe(true);
    });
  });

  describe("encoder", () => {
    it("answers each canvas its own picture while several lanes encode at once", async () => {
      const page = await open();
      const wrong = await page(async () => {
        const r = window.__raster;
        const encoder = r.createPngEncoder(4);
        const mismatches: number[] = [];
        let next = 0;
        await Promise.all(
          Array.from({ length: 8 }, async () => {
            const canvas = document.createElement("canvas");
            canvas.width = 540;
            canvas.height = 960;
            const ctx = canvas.getContext("2d")!;
            while (next < 40) {
              const value = next++ + 10;
              ctx.clearRect(0, 0, 540, 960);
              ctx.fillStyle = `rgb(${value}, 0, 0)`;
              ctx.fillRect(0, 0, 50, 50);
              const picture = await encoder.encode(canvas);
              const [pixel] = (await r.pixels(picture, [[10, 10]])).points;
              if (pixel![0] !== value) mismatches.push(value);
            }
          }),
        );
        encoder.close();
        return mismatches;
      });
      expect(wrong).toEqual([]);
    });
  });

  interface ChatRun {
    boxes: Record<string, unknown>[];
    records: Record<string, unknown>[];
    outW: number;
    outH: number;
    images?: Record<string, string>;
    noFrameDecoder?: boolean;
    failStage?: boolean;
    probes?: [number, number][];
  }

  /** Runs the chat rasteriser in the page with a loader of the given data URIs and a stager that keeps the PNGs. */
  function runChat(page: PageRunner, run: ChatRun) {
    return page(async (run) => {
      const r = window.__raster;
      if (run.noFrameDecoder) delete (window as { ImageDecoder?: unknown }).ImageDecoder;
      const staged = new Map<string, string>();
      const loads: string[] = [];
      const errors: string[] = [];
      const original = console.error;
      console.error = (...args: unknown[]) => errors.push(args.map(String).join(" "));
      const boxes = run.boxes.map((extra, i) => ({ ...r.defaultChatBox(`u${i}`, `Chat ${i + 1}`, 10), ...extra }));
      const answer = await r.rasterizeChatBoxes(boxes, run.records as never, run.outW, run.outH, {
        loadImage: async (url) => {
          loads.push(url);
          const uri = run.images?.[url];
          if (!uri) throw new Error("sem imagem");
          return uri;
        },
        stage: async (base64) => {
          if (run.failStage) throw new Error("disco cheio");
          const path = `/tmp/editor/stage-${staged.size}.png`;
          staged.set(path, base64);
          return path;
        },
      });
      console.error = original;
      const probe = async (path: string | undefined) => (path ? await r.pixels(staged.get(path)!, run.probes ?? []) : null);
      return {
        answer,
        loads,
        errors,
        blank: await probe(answer[0]?.blankPath),
        mask: await probe(answer[0]?.maskPath),
        frames: await Promise.all((answer[0]?.frames ?? []).map((f) => probe(f.path))),
        msgMasks: await Promise.all((answer[0]?.msgMasks ?? []).map((f) => probe(f.path))),
      };
    }, run);
  }

  const msg = (t: number, extra: Record<string, unknown> = {}) => ({ kind: "msg", t, platform: "twitch", id: `m${t}`, nick: "ana", name: "Ana", color: "#ff0000", text: "olá", ...extra });

  describe("chat-box frames", () => {
    it("fills the rounded panel, keeps the corners clear and stages blank and mask", async () => {
      const page = await open();
      // 540×960 output: s = 0.5; a box 540×480 with a corner radius of 20 px.
      const box = { x: 0, y: 0, width: 1, height: 0.5, bgColor: "#0000ff", bgOpacity: 0.5, boxRadius: 40, shadow: false, boxBlur: 0.3, msgFont: "DejaVu Sans", nickFont: "DejaVu Sans" };
      const records = [msg(1, { color: "#ff0000" }), msg(2, { color: "#00ff00", id: "n2" })];
      const result = await runChat(page, { boxes: [box], records, outW: 540, outH: 960, probes: [[270, 20], [0, 0], [2, 477], [270, 240]] });
      expect(result.answer).toHaveLength(1);
      const attached = result.answer[0]!;
      expect(attached).toMatchObject({ x: 0, y: 0, width: 1, height: 0.5, startSeconds: 0, endSeconds: 10, blur: 0.3, blankPath: "/tmp/editor/stage-0.png", maskPath: "/tmp/editor/stage-1.png" });
      expect(attached.frames.map((f) => [f.start, f.end])).toEqual([
        [0, 1],
        [1, 2],
        [2, 10],
      ]);
      expect(result.blank).toMatchObject({ width: 540, height: 480 });
      expect(result.blank!.points.every((p) => p[3] === 0)).toBe(true);
      const [maskCentre, maskCorner] = result.mask!.points;
      expect(maskCentre).toEqual([255, 255, 255, 255]);
      expect(maskCorner).toEqual([0, 0, 0, 255]);
      const last = result.frames[2]!;
      expect(near(last.points[0]!, [0, 0, 255, 128], 2)).toBe(true);
      expect(last.points[1]![3]).toBe(0);
      expect(last.points[2]![3]).toBe(0);
    });

    it("stages masks of the message bubbles for the blur behind them, one per look of the stack", async () => {
      const page = await open();
      // 540×960 output, s = 0.5: a 540×480 box, padding 9 px, bubbles from x 9 to 531, their bottom at 471.
      const box = { x: 0, y: 0, width: 1, height: 0.5, bgOpacity: 0, boxBlur: 0, msgBlur: 0.6, msgGap: 40, shadow: false, msgFont: "DejaVu Sans", nickFont: "DejaVu Sans" };
      const records = [msg(1), msg(2, { id: "n2" })];
      // A message is 26.6 px high (a 21.6 px line and 2.5 px above and below); the gap is 20 px.
      const probes: [number, number][] = [
        [270, 465],
        [270, 450],
        [3, 465],
        [270, 420],
        [270, 100],
      ];
      const result = await runChat(page, { boxes: [box], records, outW: 540, outH: 960, probes });
      const attached = result.answer[0]!;
      expect(attached.msgBlur).toBe(0.6);
      // Nothing shows before the first message: no mask there, the blank fills that time.
      expect(attached.msgMasks!.map((f) => [f.start, f.end])).toEqual([
        [1, 2],
        [2, 10],
      ]);
      const white = [255, 255, 255, 255];
      const black = [0, 0, 0, 255];
      const [one, two] = result.msgMasks.map((m) => m!.points);
      // One bubble at the bottom; the inset and the space above it stay clear.
      expect([one![0], one![1], one![2], one![3], one![4]]).toEqual([white, white, black, black, black]);
      // Two: the newest at the bottom, then 20 px clear, then the older one at 397.8 to 424.4.
      expect(two).toEqual([white, white, black, white, black]);

      // Without a blur behind the messages no mask is staged.
      const sharp = await runChat(page, { boxes: [{ ...box, msgBlur: 0 }], records, outW: 540, outH: 960 });
      expect(sharp.answer[0]!.msgMasks).toBeUndefined();
      expect(sharp.answer[0]!.msgBlur).toBeUndefined();
    });

    it("draws the newest message at the bottom and a dimmed one at 0.4 opacity", async () => {
      const page = await open();
      const rows = await page(async () => {
        const r = window.__raster;
        const staged: string[] = [];
        const box = { ...r.defaultChatBox("u", "Chat", 10), x: 0, y: 0, width: 1, height: 0.5, bgOpacity: 0, shadow: false, deletedMode: "dim" as const, msgFont: "DejaVu Sans", nickFont: "DejaVu Sans" };
        const records = [
          { kind: "msg" as const, t: 1, platform: "twitch", id: "a", nick: "ana", name: "Ana", color: "#ff0000", text: "primeira" },
          { kind: "msg" as const, t: 2, platform: "twitch", id: "b", nick: "bia", name: "Bia", color: "#00ff00", text: "segunda" },
          { kind: "msg" as const, t: 3, platform: "twitch", id: "c", nick: "caio", name: "Caio", color: "#0000ff", text: "apagada" },
          { kind: "mod" as const, t: 5, action: "delete", targetMsgId: "c" },
        ];
        const answer = await r.rasterizeChatBoxes([box], records, 540, 960, {
          stage: async (base64) => {
            staged.push(base64);
            return `/s/${staged.length - 1}.png`;
          },
        });
        const frame = answer[0]!.frames.at(-1)!;
        const data = await r.decode(staged[Number(/\/s\/(\d+)/.exec(frame.path)![1])]!);
        // The lowest row and the strongest alpha of each name colour.
        const found: Record<string, { y: number; alpha: number }> = {};
        for (let y = 0; y < data.height; y++) {
          for (let x = 0; x < data.width; x++) {
            const i = (y * data.width + x) * 4;
            const [red, green, blue, alpha] = [data.data[i]!, data.data[i + 1]!, data.data[i + 2]!, data.data[i + 3]!];
            const key = red > 200 && green < 60 && blue < 60 ? "red" : green > 200 && red < 60 && blue < 60 ? "green" : blue > 200 && red < 60 && green < 60 ? "blue" : null;
            if (!key || alpha === 0) continue;
            const entry = (found[key] ??= { y: 0, alpha: 0 });
            entry.y = Math.max(entry.y, y);
            entry.alpha = Math.max(entry.alpha, alpha);
          }
        }
        return found;
      });
      expect(rows.red!.y).toBeLessThan(rows.green!.y);
      expect(rows.green!.y).toBeLessThan(rows.blue!.y);
      expect(rows.red!.alpha).toBe(255);
      expect(Math.abs(rows.blue!.alpha - 102)).toBeLessThanOrEqual(2);
    });

    it("animates a GIF emote at 20 frames a second where the web view decodes frame by frame, a PNG emote stays still", async () => {
      const page = await open();
      const emote = (url: string) => msg(1, { parts: [{ type: "emote", name: "Kappa", url, provider: "7tv" }] });
      const box = { bgOpacity: 0, shadow: false, boxBlur: 0, endSeconds: 2 };
      const red = (p: number[]) => p[0]! > 200 && p[1]! < 50 && p[2]! < 50 && p[3]! > 200;
      const blue = (p: number[]) => p[2]! > 200 && p[0]! < 50 && p[1]! < 50 && p[3]! > 200;
      const gif = await page(async ({ records, box, images }) => {
        const r = window.__raster;
        const staged: string[] = [];
        const answer = await r.rasterizeChatBoxes([{ ...r.defaultChatBox("u", "Chat", 2), ...box }], records as never, 540, 960, {
          loadImage: async (url) => (images as Record<string, string>)[url]!,
          stage: async (base64) => {
            staged.push(base64);
            return `/s/${staged.length - 1}`;
          },
        });
        const frames = answer[0]!.frames;
        const colours = async (path: string) => {
          const data = await r.decode(staged[Number(path.slice(3))]!);
          const picked: number[][] = [];
          for (let i = 0; i < data.data.length; i += 4) if (data.data[i + 3]! > 200) picked.push([...data.data.subarray(i, i + 4)]);
          return picked;
        };
        const decoding = globalThis as { ImageDecoder?: { isTypeSupported(type: string): Promise<boolean> } };
        const decoder = !!decoding.ImageDecoder && (await decoding.ImageDecoder.isTypeSupported("image/gif"));
        return {
          decoder,
          spans: frames.map((f) => [f.start, f.end]),
          at0: await colours(frames[1]!.path),
          at100: await colours(frames[Math.min(3, frames.length - 1)]!.path),
        };
      }, { records: [emote("emote://gif")], box, images: { "emote://gif": gifUri } });
      if (traits.frameDecoder !== undefined) expect(gif.decoder).toBe(traits.frameDecoder);
      expect(gif.spans[0]).toEqual([0, 1]);
      expect(gif.spans.at(-1)![1]).toBe(2);
      expect(gif.at0.some(red)).toBe(true);
      expect(gif.at0.some(blue)).toBe(false);
      if (gif.decoder) {
        expect(gif.spans).toHaveLength(1 + 20);
        expect(gif.spans[1]).toEqual([1, 1.05]);
        expect(gif.at100.some(blue)).toBe(true);
      } else {
        // A web view that cannot decode frame by frame draws the first frame, still.
        expect(gif.spans).toHaveLength(2);
      }

      const still = await runChat(page, { boxes: [box], records: [emote("emote://png")], outW: 540, outH: 960, images: { "emote://png": pngUri } });
      expect(still.answer[0]!.frames).toHaveLength(2);
      // Without a frame-by-frame decoder the GIF is drawn still.
      const plain = await runChat(page, { boxes: [box], records: [emote("emote://gif")], outW: 540, outH: 960, images: { "emote://gif": gifUri }, noFrameDecoder: true });
      expect(plain.answer[0]!.frames).toHaveLength(2);
    });

    it("answers no box without records or output size, and logs a drawing failure with an empty list", async () => {
      const page = await open();
      const records = [msg(1)];
      expect((await runChat(page, { boxes: [{}], records: [], outW: 540, outH: 960 })).answer).toEqual([]);
      expect((await runChat(page, { boxes: [], records, outW: 540, outH: 960 })).answer).toEqual([]);
      expect((await runChat(page, { boxes: [{}], records, outW: 0, outH: 960 })).answer).toEqual([]);
      const failed = await runChat(page, { boxes: [{}], records, outW: 540, outH: 960, failStage: true });
      expect(failed.answer).toEqual([]);
      expect(failed.errors.some((e) => e.startsWith("[editor] chat raster failed:"))).toBe(true);
      // Colours and families the canvas cannot read fall back to the box's text colour and the interface font.
      const odd = await runChat(page, { boxes: [{ nickFont: 'x"; }', msgFont: "3 Fonte", bgOpacity: 0, shadow: false }], records: [msg(1, { color: "url(javascript:1)", name: "<b>Ana</b>" })], outW: 540, outH: 960, probes: [[30, 460]] });
      expect(odd.answer[0]!.frames).toHaveLength(2);
      expect(odd.errors).toEqual([]);
      // A badge that fails to load is left out; the message is still drawn.
      const badge = await runChat(page, { boxes: [{}], records: [msg(1, { badges: [{ set: "mod", v: "1", url: "badge://x" }] })], outW: 540, outH: 960 });
      expect(badge.loads).toEqual(["badge://x"]);
      expect(badge.answer[0]!.frames).toHaveLength(2);
    });
  });
  // Media layers: the PNGs are also written under test-output/pages/layers/ for a look.
  const keep = (name: string, base64: string) => {
    const dir = join(inject("outputDir"), "layers");
    mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, `${traits.name ?? "page"}-${name}.png`), Buffer.from(base64, "base64"));
  };

  describe("media layer rasters", () => {
    it("draws shapes at the layer's raster size: rounded corners, a border inside the outline, polygons and masks", async () => {
      const page = await open();
      const result = await page(async () => {
        const r = window.__raster;
        const box = { x: 0, y: 0, width: 0.25, height: 0.25 };
        const rect = await r.rasterizeShape({ ...box, shapeVariant: "rectangle", color: "#00ff00", radiusTL: 0.5, borderWidth: 20, borderColor: "#ff0000" }, 1080);
        const star = await r.rasterizeShape({ x: 0, y: 0, width: 0.3, height: 0.3, shapeVariant: "star", color: "#0000ff" }, 1080);
        const circleMask = await r.rasterizeShapeMaskPng({ ...box, shapeVariant: "circle" }, 200, 100);
        const rounded = await r.rasterizeRoundedMaskPng(100, 100, { tl: 50, tr: 50, br: 0, bl: 0 });
        const frame = r.rasterizeBorderFramePng(100, 100, { tl: 0, tr: 0, br: 0, bl: 0 }, { top: 10, right: 0, bottom: 0, left: 4 }, { top: 0xff0000, right: 0, bottom: 0, left: 0x0000ff });
        return {
          pngs: { rect: rect.base64, star: star.base64, circleMask, rounded, frame },
          rect: { size: [rect.width, rect.height], ...(await r.pixels(rect.base64, [[2, 2], [135, 5], [135, 240], [265, 470], [262, 240]])) },
          star: { size: [star.width, star.height], ...(await r.pixels(star.base64, [[162, 300], [5, 5], [162, 60], [320, 570]])) },
          circleMask: await r.pixels(circleMask, [[100, 50], [2, 2]]),
          rounded: await r.pixels(rounded, [[50, 50], [2, 2], [98, 98]]),
          frame: await r.pixels(frame, [[50, 5], [1, 50], [50, 50], [50, 95]]),
        };
      });
      for (const [name, base64] of Object.entries(result.pngs)) keep(`shape-${name}`, base64);
      expect(result.rect.size).toEqual([270, 480]);
      const [corner, top, centre, roundless, rightSide] = result.rect.points;
      expect(corner![3]).toBe(0);
      expect(near(top!, [255, 0, 0, 255])).toBe(true);
      expect(near(centre!, [0, 255, 0, 255])).toBe(true);
      // Only the top-left corner is round; the others keep their corner pixels.
      expect(near(roundless!, [255, 0, 0, 255])).toBe(true);
      expect(near(rightSide!, [255, 0, 0, 255])).toBe(true);
      expect(result.star.size).toEqual([324, 576]);
      expect(near(result.star.points[0]!, [0, 0, 255, 255])).toBe(true);
      expect(result.star.points[1]![3]).toBe(0);
      expect(near(result.star.points[2]!, [0, 0, 255, 255])).toBe(true);
      expect(result.star.points[3]![3]).toBe(0);
      expect(result.circleMask.points).toEqual([[255, 255, 255, 255], [0, 0, 0, 255]]);
      expect(result.rounded.points).toEqual([[255, 255, 255, 255], [0, 0, 0, 255], [255, 255, 255, 255]]);
      const [frameTop, frameLeft, frameInside, frameBottom] = result.frame.points;
      expect(near(frameTop!, [255, 0, 0, 255])).toBe(true);
      expect(near(frameLeft!, [0, 0, 255, 255])).toBe(true);
      expect(frameInside![3]).toBe(0);
      expect(frameBottom![3]).toBe(0);
    });

    it("draws a text longer than its box smaller, never cut; colour ranges and alignment", async () => {
      const page = await open();
      const result = await page(async () => {
        const r = window.__raster;
        const family = "'DejaVu Sans'";
        const inkOf = async (base64: string) => {
          const data = await r.decode(base64);
          let [top, bottom, left, right] = [data.height, -1, data.width, -1];
          const red: number[] = [];
          const green: number[] = [];
          for (let y = 0; y < data.height; y++) {
            for (let x = 0; x < data.width; x++) {
              const i = (y * data.width + x) * 4;
              if (data.data[i + 3]! < 128) continue;
              top = Math.min(top, y);
              bottom = Math.max(bottom, y);
              left = Math.min(left, x);
              right = Math.max(right, x);
              if (data.data[i]! > 200 && data.data[i + 1]! < 60) red.push(x);
              if (data.data[i + 1]! > 200 && data.data[i]! < 60) green.push(x);
            }
          }
          return { width: data.width, height: data.height, top, bottom, left, right, redLeft: Math.min(...red), greenRight: Math.max(...green), red: red.length, green: green.length };
        };
        const long = await r.rasterizeText({ x: 0, y: 0, width: 0.8, height: 0.05, text: "palavra ".repeat(12).trim(), fontFamily: family, fontSize: 96, fontWeight: 700, textColor: "#ffffff" }, 1080);
        const short = await r.rasterizeText({ x: 0, y: 0, width: 0.3, height: 0.05, text: "oi", fontFamily: family, fontSize: 48, textColor: "#ffffff" }, 1080);
        const ranged = await r.rasterizeText({ x: 0, y: 0, width: 0.5, height: 0.1, text: "AB", fontFamily: family, fontSize: 150, textColor: "#00ff00", colorRanges: [{ start: 1, end: 2, color: "#ff0000" }] }, 1080);
        const left = await r.rasterizeText({ x: 0, y: 0, width: 0.5, height: 0.05, text: "I", fontFamily: family, fontSize: 60, textAlign: "left" }, 1080);
        const right = await r.rasterizeText({ x: 0, y: 0, width: 0.5, height: 0.05, text: "I", fontFamily: family, fontSize: 60, textAlign: "right" }, 1080);
        const outlined = await r.rasterizeText({ x: 0, y: 0, width: 0.5, height: 0.1, text: "O", fontFamily: family, fontSize: 150, textColor: "#00ff00", borderWidth: 6, borderColor: "#ff0000" }, 1080);
        const ctx = document.createElement("canvas").getContext("2d")!;
        return {
          letterSpacing: "letterSpacing" in ctx,
          pngs: { long: long.base64, short: short.base64, ranged: ranged.base64, left: left.base64, right: right.base64, outlined: outlined.base64 },
          long: await inkOf(long.base64),
          short: await inkOf(short.base64),
          ranged: await inkOf(ranged.base64),
          left: await inkOf(left.base64),
          right: await inkOf(right.base64),
          outlined: await inkOf(outlined.base64),
        };
      });
      for (const [name, base64] of Object.entries(result.pngs)) keep(`text-${name}-${result.letterSpacing ? "spaced" : "unspaced"}`, base64);
      const { long, short } = result;
      expect([long.width, long.height]).toEqual([864, 96]);
      // Scaled down to fit: the block fills the raster's height, its first and last lines drawn, none beyond.
      expect(long.top).toBeLessThan(0.15 * long.height);
      expect(long.bottom).toBeGreaterThan(0.85 * long.height);
      expect(long.right - long.left).toBeLessThan(0.5 * long.width);
      // A short text is centred both ways at its own size.
      expect(Math.abs((short.left + short.right) / 2 - short.width / 2)).toBeLessThan(4);
      expect(Math.abs((short.top + short.bottom) / 2 - short.height / 2)).toBeLessThan(8);
      expect(result.ranged.green).toBeGreaterThan(0);
      expect(result.ranged.red).toBeGreaterThan(0);
      expect(result.ranged.greenRight).toBeLessThan(result.ranged.redLeft);
      expect(result.left.left).toBeLessThan(20);
      expect(result.right.right).toBeGreaterThan(result.right.width - 20);
      // The outline is stroked under the fill: red at the edge, green inside.
      expect(result.outlined.red).toBeGreaterThan(0);
      expect(result.outlined.green).toBeGreaterThan(0);
    });
  });
}

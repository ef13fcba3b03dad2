import { describe, expect, it } from "vitest";
import { defaultCaptionStyle, type CaptionStyle, type CaptionWord } from "./model";
import { bounceScale, buildCues, frameKey, planCaptionFrames, rainbowColorAt, type Cue } from "./timing";
import { capOpticalRise, captionGeometry } from "./draw";

const word = (text: string, start: number, end: number): CaptionWord => ({ text, start, end });
const still: CaptionStyle = defaultCaptionStyle(1080, 1920);

describe("cues", () => {
  it("closes a cue at n words, after a pause of more than 0.6 s and at the last word", () => {
    const words = [word("a", 0, 0.3), word("b", 0.3, 0.6), word("c", 1.3, 1.5), word("d", 1.5, 1.8), word("e", 1.8, 2), word("f", 2, 2.2)];
    const cues = buildCues(words, 3);
    expect(cues.map((cue) => cue.words.map((w) => w.text).join(""))).toEqual(["ab", "cde", "f"]);
    expect(cues.map((cue) => [cue.start, cue.end, cue.offset])).toEqual([
      [0, 0.6, 0],
      [1.3, 2, 2],
      [2, 2.2, 5],
    ]);
  });

  it("sorts words by start and counts at least one word per cue", () => {
    const cues = buildCues([word("b", 1, 1.2), word("a", 0, 0.2)], 0.4);
    expect(cues.map((cue) => cue.words[0]!.text)).toEqual(["a", "b"]);
  });
});

describe("frame timing", () => {
  const cue3: Cue[] = buildCues([word("um", 1, 1.4), word("dois", 1.5, 1.9), word("três", 2, 2.5)], 3);

  it("gives one range per word with highlight, the last held 0.3 s past the cue", () => {
    const frames = planCaptionFrames(cue3, still, [], true);
    expect(frames.map((f) => [f.start, f.end, f.active])).toEqual([
      [1, 1.5, 0],
      [1.5, 2, 1],
      [2, 2.8, 2],
    ]);
  });

  it("holds only until the next cue starts when that is sooner", () => {
    const cues = buildCues([word("a", 0, 0.5), word("b", 0.6, 1), word("c", 1.1, 1.2)], 2);
    const frames = planCaptionFrames(cues, still, [], true);
    expect(frames[1]).toMatchObject({ start: 0.6, end: 1.1, active: 1 });
    expect(frames[2]).toMatchObject({ start: 1.1, active: 0 });
    expect(frames[2]!.end).toBeCloseTo(1.5, 9);
  });

  it("gives one range without highlight, and one frame per range when still", () => {
    expect(planCaptionFrames(cue3, still, [], false).map((f) => [f.start, f.end, f.active, f.entrance])).toEqual([[1, 2.8, -1, 1]]);
  });

  it("keeps a range at least 0.02 s long", () => {
    const cues = buildCues([word("a", 0, 0.001), word("b", 0.001, 0.002)], 2);
    expect(planCaptionFrames(cues, still, [], true)[0]).toMatchObject({ start: 0, end: 0.02 });
  });

  it("cuts the first 0.25 s of a fade entrance into steps of about 45 ms, then one still frame", () => {
    const frames = planCaptionFrames(cue3, { ...still, animEntrance: "fade" }, [], true);
    const first = frames.filter((f) => f.active === 0);
    expect(first).toHaveLength(7);
    const steps = first.slice(0, 6);
    for (const step of steps) expect(step.end - step.start).toBeCloseTo(0.25 / 6, 9);
    expect(steps.map((f) => +f.entrance.toFixed(3))).toEqual([1 / 12, 3 / 12, 5 / 12, 7 / 12, 9 / 12, 11 / 12].map((v) => +v.toFixed(3)));
    expect(first[6]).toMatchObject({ start: 1.25, end: 1.5, entrance: 1 });
    // Later words of the cue start after the entrance: one frame each.
    expect(frames.filter((f) => f.active === 1)).toHaveLength(1);
  });

  it("never cuts more than 8 steps", () => {
    const frames = planCaptionFrames(buildCues([word("longa", 0, 3)], 1), { ...still, animEntrance: "pop", animWord: "bounce" }, [], true);
    expect(frames.length).toBe(6 + 1);
    const wide = planCaptionFrames(buildCues([word("x", 0, 3)], 1), { ...still, animEntrance: "fade" }, [], true);
    expect(wide.length).toBeLessThanOrEqual(9);
  });

  it("takes the position of the last keyframe at or before the range start", () => {
    const keys = [
      { time: 1.2, x: 0.3, y: 0.2 },
      { time: 1.8, x: 0.7, y: 0.6 },
    ];
    const frames = planCaptionFrames(cue3, still, keys, true);
    expect(frames.map((f) => [f.x, f.y])).toEqual([
      [0.3, 0.2],
      [0.3, 0.2],
      [0.7, 0.6],
    ]);
    expect(planCaptionFrames(cue3, still, [], false)[0]).toMatchObject({ x: 0.5, y: 0.85 });
  });

  it("gives equal keys to frames that look the same", () => {
    const cues = buildCues([word("oi", 0, 0.5), word("oi", 1.5, 2)], 1);
    const frames = planCaptionFrames(cues, still, [], true);
    expect(frameKey(frames[0]!, cues[0]!, still)).toBe(frameKey(frames[1]!, cues[1]!, still));
    const rainbow = { ...still, highlightRainbow: true };
    expect(frameKey(frames[0]!, cues[0]!, rainbow)).not.toBe(frameKey(frames[1]!, cues[1]!, rainbow));
  });
});

describe("looks", () => {
  it.each([
    [0, "palette", "#ff3b30"],
    [9, "palette", "#ff9500"],
    [13, "spectrum", "hsl(30 100% 55%)"],
    [4, "custom", "#ffcc00"],
  ] as const)("rainbow colour %i in %s is %s", (index, mode, colour) => expect(rainbowColorAt(index, mode, ["#ff2d55", "#ffcc00", "#0a84ff"])).toBe(colour));

  it("bounces up past 1 and settles at 1", () => {
    expect(bounceScale(0)).toBeCloseTo(0.8, 9);
    expect(Math.max(...[0.1, 0.2, 0.26, 0.3, 0.4].map(bounceScale))).toBeGreaterThan(1.1);
    expect(bounceScale(1)).toBe(1);
  });

  it("rises by half the capital height less half the font box", () => {
    expect(capOpticalRise(() => ({ actualBoundingBoxAscent: 40, fontBoundingBoxAscent: 50, fontBoundingBoxDescent: 20 }))).toBe(5);
    expect(capOpticalRise(() => ({ actualBoundingBoxAscent: 40 }))).toBe(0);
  });

  it.each([
    [1080, 1920, 1080, 1920],
    [1280, 720, 1280, 720],
    [2160, 3840, 1080, 1920],
  ])("an output of %i×%i gives %i×%i frames", (w, h, fw, fh) => expect(captionGeometry(w, h)).toMatchObject({ w: fw, h: fh }));
});

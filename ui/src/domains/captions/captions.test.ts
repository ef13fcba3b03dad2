import { describe, expect, it, vi } from "vitest";
import { buildCues, cueAt } from "./cues";
import { addKeyAt, addSceneAt, anchorKey, clearKeys, moveKeyAt, positionAt, removeKey, retimeKey, type CaptionPositionKey } from "./keys";
import { buildCaptionRecipe, CAPTION_PLAN_FAILED, captionRecipeForSubmit, type CaptionRecipeInput } from "./recipe";
import { applyDesignStyle, captionJobStyle, editorCaptionStyle, rememberedStyleOf, resolveCaptionStyle, restoreRememberedStyle } from "./style";

const word = (start: number, end: number, text = "w") => ({ start, end, text });
const key = (id: string, time: number, x = 0.5, y = 0.85): CaptionPositionKey => ({ id, time, x, y, accentColor: "#fff" });

describe("cues", () => {
  it("a pause longer than 0.6 s closes a chunk early", () => {
    const words = [word(0, 0.4), word(0.5, 0.9), word(1.6, 2), word(2.1, 2.5), word(2.6, 3), word(3.1, 3.4)];
    expect(buildCues(words, 3).map((cue) => cue.words.length)).toEqual([2, 3, 1]);
  });

  it("a cue disappears when the next one starts, not at its end plus the hold", () => {
    const cues = buildCues([word(4, 5), word(5.1, 6)], 1);
    expect(cueAt(cues, 5.05)?.cue.start).toBe(4);
    expect(cueAt(cues, 5.1)?.cue.start).toBe(5.1);
    // With no next cue the hold keeps it 0.3 s.
    expect(cueAt(cues, 6.29)?.cue.start).toBe(5.1);
    expect(cueAt(cues, 6.3)).toBeNull();
    // Paused between cues the nearest earlier one stays.
    expect(cueAt(cues, 9, true)?.cue.start).toBe(5.1);
    expect(cueAt(cues, 3.9)).toBeNull();
  });

  it("the spoken word is the last started one", () => {
    const cues = buildCues([word(0, 0.5, "a"), word(0.6, 1, "b"), word(1.1, 1.5, "c")], 3);
    expect(cueAt(cues, 0.7)?.active).toBe(1);
    expect(cueAt(cues, 1.6)?.active).toBe(2);
  });
});

describe("position keys", () => {
  const keys = [key("a", 0, 0.5, 0.85), key("b", 8, 0.2, 0.3)];

  it("the position at t is the last key at or before t, the first before any", () => {
    expect(positionAt(keys, 7.9)).toEqual({ x: 0.5, y: 0.85 });
    expect(positionAt(keys, 8)).toEqual({ x: 0.2, y: 0.3 });
    expect(positionAt([key("a", 1, 0.1, 0.1)], 0)).toEqual({ x: 0.1, y: 0.1 });
  });

  it("dragging at 10 s with keys at 0 s and 8 s changes only the 8 s key", () => {
    const moved = moveKeyAt(keys, 10, 0.6, 0.4);
    expect(moved[0]).toEqual(keys[0]);
    expect(moved[1]).toMatchObject({ id: "b", time: 8, x: 0.6, y: 0.4 });
  });

  it("adding a scene within 0.25 s of a key updates it, else adds one in time order", () => {
    const updated = addKeyAt(keys, 8.2, { x: 0.9, y: 0.1 });
    expect(updated).toHaveLength(2);
    expect(updated[1]).toMatchObject({ id: "b", time: 8, x: 0.9, y: 0.1 });
    const added = addSceneAt(keys, 4);
    expect(added.map((k) => k.time)).toEqual([0, 4, 8]);
    expect(added[1]).toMatchObject({ x: 0.5, y: 0.85 });
  });

  it("the first key cannot move or go; others retime between their neighbours", () => {
    const three = [key("a", 0), key("b", 4), key("c", 8)];
    expect(retimeKey(three, "a", 3)[0]!.time).toBe(0);
    expect(removeKey(three, "a")).toHaveLength(3);
    expect(retimeKey(three, "b", 100)[1]!.time).toBeCloseTo(7.98);
    expect(retimeKey(three, "b", -5)[1]!.time).toBeCloseTo(0.02);
    expect(retimeKey(three, "c", 20)[2]!.time).toBe(20);
    expect(removeKey(three, "b").map((k) => k.id)).toEqual(["a", "c"]);
    expect(clearKeys(three).map((k) => k.id)).toEqual(["a"]);
    expect(anchorKey()).toMatchObject({ time: 0, x: 0.5, y: 0.85 });
  });
});

describe("caption style", () => {
  it("the job style leaves switched-off groups out and maps the rest", () => {
    const style = editorCaptionStyle(1080, 1920);
    expect(captionJobStyle(style)).toEqual({
      fontFamily: "'Oswald Variable'",
      fontSize: 56,
      fontWeight: 700,
      italic: false,
      uppercase: true,
      baseColor: "#ffffff",
      highlightColor: "#22c55e",
      borderWidth: 10,
      borderColor: "#000000",
      highlightScale: 1,
    });
    const rich = {
      ...style,
      bold: false,
      shadow: { ...style.shadow, enabled: true },
      captionBox: { ...style.captionBox, enabled: true },
      highlightBox: { ...style.highlightBox, enabled: true },
      highlightRainbow: true,
      rainbowMode: "custom" as const,
      karaoke: true,
      animEntrance: "pop" as const,
      animWord: "bounce" as const,
      glow: { ...style.glow, enabled: true, target: "highlight" as const },
    };
    expect(captionJobStyle(rich)).toMatchObject({
      fontWeight: 600,
      shadowColor: "#000000",
      shadowBlur: 24,
      shadowOffsetY: 16,
      shadowOpacity: 0.5,
      captionBoxColor: "#000000",
      captionBoxRadius: 20,
      captionBoxOpacity: 0.6,
      captionBoxPad: 56,
      highlightBoxColor: "#ff2d55",
      highlightBoxPad: 40,
      highlightRainbow: true,
      rainbowMode: "custom",
      rainbowColors: ["#ff2d55", "#ffcc00", "#0a84ff"],
      karaoke: true,
      animEntrance: "pop",
      animWord: "bounce",
      glowColor: "#22d3ee",
      glowRadius: 40,
      glowTarget: "word",
    });
    expect(captionJobStyle({ ...rich, rainbowMode: "palette" }).rainbowColors).toBeUndefined();
  });

  it("resolveCaptionStyle fills a partial style, merging its groups field by field", () => {
    const resolved = resolveCaptionStyle({ captionColor: "#ff0000", shadow: { enabled: true, blur: 8 }, glow: { color: "#00ff00" } }, 1920, 1080);
    expect(resolved.fontSize).toBe(96);
    expect(resolved.captionColor).toBe("#ff0000");
    expect(resolved.shadow).toEqual({ enabled: true, color: "#000000", blur: 8, offsetX: 0, offsetY: 0, opacity: 1 });
    expect(resolved.glow).toEqual({ enabled: false, color: "#00ff00", radius: 40, target: "both" });
    expect(resolveCaptionStyle(null, 1080, 1920)).toMatchObject({ fontSize: 56, wordsPerChunk: 3, highlightBox: { enabled: false, pad: 40 } });
  });

  it("a remembered style loads field by field: 2 words per chunk stays 3, wrong types and empty rainbow are ignored", () => {
    const current = editorCaptionStyle(1080, 1920);
    const loaded = restoreRememberedStyle(current, {
      wordsPerChunk: 2,
      maxLines: "2",
      bold: false,
      rainbowColors: [],
      captionBox: { enabled: true },
      fontSize: 300,
      fontFamily: "Inter",
    });
    expect(loaded.wordsPerChunk).toBe(3);
    expect(loaded.maxLines).toBe(1);
    expect(loaded.bold).toBe(false);
    expect(loaded.rainbowColors).toEqual(current.rainbowColors);
    expect(loaded.captionBox).toEqual({ ...current.captionBox, enabled: true });
    expect(loaded.fontSize).toBe(56); // follows the output size
    expect(loaded.fontFamily).toBe("Inter");
    expect(restoreRememberedStyle(current, { wordsPerChunk: 4 }).wordsPerChunk).toBe(4);
    expect(rememberedStyleOf(current)).not.toHaveProperty("fontSize");
  });

  it("a design applies every present field, 2 words per chunk and its font size included", () => {
    const applied = applyDesignStyle(editorCaptionStyle(1080, 1920), { wordsPerChunk: 2, fontSize: 120, position: { x: 0.1, y: 0.2 } });
    expect(applied.wordsPerChunk).toBe(2);
    expect(applied.fontSize).toBe(120);
    expect(applied).not.toHaveProperty("position");
  });
});

describe("buildCaptionRecipe", () => {
  const transcript = { language: "pt", durationSeconds: 2, segments: [{ start: 0, end: 1, text: "Oi", words: [word(0, 1, "Oi")] }] };
  const input = (over: Partial<CaptionRecipeInput> = {}): CaptionRecipeInput => ({
    output: { width: 1080, height: 1920 },
    transcript: null,
    transcribeOnRender: true,
    active: true,
    source: { sourceRel: "edits/a.mp4", durationSeconds: 12, startSeconds: 2, endSeconds: 14 },
    planSources: async () => ({ mainSkip: false, mainMutedRanges: [{ start: 1, end: 2 }], extraSources: [] }),
    options: { model: "large-v3", language: "pt", useGpu: true, resourceUsage: "maximum" },
    style: editorCaptionStyle(1080, 1920),
    keys: [key("a", 0), key("b", 3, 0.4, 0.2)],
    ...over,
  });

  it("with a transcript: the caption job and the output size, no plan", async () => {
    const recipe = await buildCaptionRecipe(input({ transcript }));
    expect(recipe).toEqual({
      recipe: {
        segments: transcript.segments,
        style: captionJobStyle(editorCaptionStyle(1080, 1920)),
        keyframes: [
          { time: 0, x: 0.5, y: 0.85 },
          { time: 3, x: 0.4, y: 0.2 },
        ],
        wordsPerChunk: 3,
        maxLines: 1,
        highlight: true,
      },
      width: 1080,
      height: 1920,
    });
  });

  it("left to the render: empty segments and the plan with its options", async () => {
    const recipe = await buildCaptionRecipe(input());
    expect(recipe?.recipe.segments).toEqual([]);
    expect(recipe?.transcribePlan).toEqual({
      mainSkip: false,
      mainMutedRanges: [{ start: 1, end: 2 }],
      extraSources: [],
      model: "large-v3",
      language: "pt",
      useGpu: true,
      resourceUsage: "maximum",
      vad: false,
      wordTimestamps: true,
      sourceRel: "edits/a.mp4",
      durationSeconds: 12,
      startSeconds: 2,
      endSeconds: 14,
    });
  });

  it("nothing while the output size is unknown, with the switch off, or when inactive", async () => {
    expect(await buildCaptionRecipe(input({ output: null, transcript }))).toBeNull();
    expect(await buildCaptionRecipe(input({ transcribeOnRender: false }))).toBeNull();
    expect(await buildCaptionRecipe(input({ active: false }))).toBeNull();
    expect(await captionRecipeForSubmit(input({ active: false }))).toEqual({ recipe: null });
  });

  it("a silent edit with no other source gives no recipe and the submit refuses", async () => {
    const silent = input({ planSources: async () => ({ mainSkip: true, mainMutedRanges: [], extraSources: [] }) });
    expect(await buildCaptionRecipe(silent)).toBeNull();
    expect(await captionRecipeForSubmit(silent)).toEqual({ error: CAPTION_PLAN_FAILED });
    vi.spyOn(console, "error").mockImplementation(() => {});
    const failing = input({
      planSources: async () => {
        throw "sem áudio";
      },
    });
    expect(await captionRecipeForSubmit(failing)).toEqual({ error: CAPTION_PLAN_FAILED });
    // In original mode before the size is known, a transcript cannot be sent either.
    expect(await captionRecipeForSubmit(input({ output: null, transcript }))).toEqual({ error: CAPTION_PLAN_FAILED });
  });
});

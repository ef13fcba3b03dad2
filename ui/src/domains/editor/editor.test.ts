import { describe, expect, it } from "vitest";
import type { LibraryItem } from "../library/model";
import { addSegment, clipOfSource, joinableItems, mergeSegment, outputLength, removeClips, setClipEdge, splitAtOutput, type AdjustClip } from "./adjust";
import { checkpoint, commit, historyKey, historyOf, redo, undo } from "./history";
import { buildEditorJob, submitProblem } from "./job";
import { nextStepMs, playerKeyAction } from "./keys";
import { aspectMismatch, presetBodyOf, presetRows, type KeyframePreset } from "./presets";
import {
  addSceneAt,
  canDetach,
  defaultRegionForSource,
  removeRegion,
  removeScene,
  sceneLayout,
  setBoundary,
  slotHeights,
  splitPairWeight,
  type EditorSceneDraft,
  type SourceShape,
} from "./scenes";
import { formatTimeMs, parseTimeMs } from "./time";
import { rescaleZoomTrack, zoomStateAt } from "./zoom";

const shape: SourceShape = { mode: "9:16", width: 1920, height: 1080 };

const source = { itemId: "item-1", sourceRel: "videos/a.mp4", title: "Partida", durationSeconds: 10, width: 1920, height: 1080, filesFolderId: null };

function scene(start: number, end: number, regions = 1, uid = `kf-${start}`): EditorSceneDraft {
  return {
    uid,
    startSeconds: start,
    endSeconds: end,
    overlay: null,
    rows: [{ uid: `rw-${start}`, weight: 1, regions: Array.from({ length: regions }, (_, i) => ({ uid: `rg-${start}-${i}`, x: 0.25, y: 0, width: 0.5, height: 1, weight: 1 })) }],
  };
}

describe("time texts", () => {
  it.each([
    [0, "00:00.000"],
    [65.5, "01:05.500"],
    [3725.25, "1:02:05.250"],
    [-3, "00:00.000"],
    [Number.NaN, "00:00.000"],
    [Number.POSITIVE_INFINITY, "00:00.000"],
    [59.9996, "01:00.000"],
  ])("%s s reads %s", (seconds, text) => expect(formatTimeMs(seconds)).toBe(text));

  it.each([
    ["12", 12],
    ["12.5", 12.5],
    ["1:05.25", 65.25],
    ["1:02:03", 3723],
    ["1:75", null],
    ["abc", null],
    ["", null],
  ])("%j parses to %s", (text, seconds) => expect(parseTimeMs(text)).toBe(seconds));
});

describe("adjust clips", () => {
  const ten = (): AdjustClip[] => [clipOfSource(source)];

  it("splits a 10 s clip at 1 s but not at 0.5 s or 9.5 s", () => {
    expect(splitAtOutput(ten(), 0.5)).toBeNull();
    expect(splitAtOutput(ten(), 9.5)).toBeNull();
    const split = splitAtOutput(ten(), 1)!;
    expect(split.clips.map((c) => [c.startSec, c.endSec])).toEqual([
      [0, 1],
      [1, 10],
    ]);
    expect(split.created).toBe(split.clips[1]);
  });

  it("maps output time through the speed", () => {
    const fast = [{ ...clipOfSource(source), speed: 2 }];
    expect(outputLength(fast[0]!)).toBe(5);
    const split = splitAtOutput(fast, 2)!;
    expect(split.clips[0]!.endSec).toBe(4);
    expect(split.clips[1]!.startSec).toBe(4);
  });

  it("never removes the last clip", () => {
    const clips = splitAtOutput(ten(), 5)!.clips;
    expect(removeClips(clips, new Set(clips.map((c) => c.uid)))).toEqual(clips);
    expect(removeClips(clips, new Set([clips[0]!.uid]))).toEqual([clips[1]]);
  });

  it("sends segments as mm:ss.mmm with speed only when not 1", () => {
    const clip = { ...clipOfSource(source), startSec: 61.25, endSec: 70 };
    expect(mergeSegment(clip)).toEqual({ sourceRel: "videos/a.mp4", start: "01:01.250", end: "01:10.000" });
    expect(mergeSegment({ ...clip, speed: 2 })).toEqual({ sourceRel: "videos/a.mp4", start: "01:01.250", end: "01:10.000", speed: 2 });
  });

  it("keeps edges clear of the other clips of the source and a second long", () => {
    const [a, b] = splitAtOutput(ten(), 4)!.clips as [AdjustClip, AdjustClip];
    const clips = [a, { ...b, startSec: 6 }];
    expect(setClipEdge(clips, a.uid, "end", 8)[0]!.endSec).toBe(6);
    expect(setClipEdge(clips, clips[1]!.uid, "start", 0.5)[1]!.startSec).toBe(4);
    expect(setClipEdge(clips, a.uid, "end", 0.2)[0]!.endSec).toBe(1);
  });

  it("adds a segment in the free gap at the playhead", () => {
    const one = { ...clipOfSource(source), startSec: 0, endSec: 3 };
    const added = addSegment([one], one, 5)!;
    expect([added.startSec, added.endSec]).toEqual([5, 6]);
    const full = { ...one, endSec: 10 };
    expect(addSegment([full], full, 5)).toBeNull();
  });

  it("lists joinable items of the clips' size", () => {
    const item = (id: string, width: number, height: number, extra: Partial<LibraryItem> = {}): LibraryItem => ({
      id, title: id, fileName: `${id}.mp4`, type: "download", status: "complete", date: "2026-01-01T00:00:00Z", width, height, ...extra,
    });
    const vertical = [{ ...clipOfSource({ ...source, width: 1080, height: 1920 }) }];
    const items = [item("wide", 1920, 1080), item("tall", 1080, 1920), item("queued", 1080, 1920, { status: "queued" }), item("nofile", 1080, 1920, { fileName: null })];
    expect(joinableItems(items, vertical).map((i) => i.id)).toEqual(["tall"]);
  });
});

describe("layout", () => {
  it.each([
    [[1, 1, 1], 1920, [640, 640, 640]],
    [[1, 2], 1080, [360, 720]],
    [[0, 0, 0, 0], 1080, [270, 270, 270, 270]],
    [[1, 1, 1], 1000, [334, 334, 332]],
    [[1], 1081, [1080]],
  ])("slotHeights(%j, %d) = %j", (weights, total, sizes) => expect(slotHeights(weights, total)).toEqual(sizes));

  it("lays attached rows by weight and detached boxes on top", () => {
    const s = scene(0, 4, 2);
    s.rows[0]!.regions[1] = { ...s.rows[0]!.regions[1]!, detached: true, outX: 0.25, outY: 0.5, outWidth: 0.5, outHeight: 0.25 };
    s.rows.push({ uid: "rw-2", weight: 2, regions: [{ uid: "rg-x", x: 0, y: 0, width: 1, height: 1 }] });
    const slots = sceneLayout(s, 1080, 1920);
    expect(slots.map((slot) => [slot.uid, slot.x, slot.y, slot.width, slot.height])).toEqual([
      ["rg-0-0", 0, 0, 1080, 640],
      ["rg-x", 0, 640, 1080, 1280],
      ["rg-0-1", 270, 960, 540, 480],
    ]);
  });

  it("gives the default region of a source", () => {
    expect(defaultRegionForSource(1920, 1080)).toEqual({ x: 0.25, y: 0, width: 0.5, height: 1 });
    expect(defaultRegionForSource(null, null)).toEqual({ x: 0.25, y: 0, width: 0.5, height: 1 });
    expect(defaultRegionForSource(1080, 1920)).toEqual({ x: 0, y: 0, width: 1, height: 1 });
    expect(defaultRegionForSource(1080, 1080)).toEqual({ x: 0.25, y: 0, width: 0.5, height: 1 });
    const narrow = defaultRegionForSource(540, 1920);
    expect(narrow.height).toBeCloseTo(0.5);
    expect(narrow.y).toBeCloseTo(0.25);
  });

  it("splits a pair's weight at the divider, a slot at least 96 px", () => {
    expect(splitPairWeight(1, 1, 480, 960)).toEqual([1, 1]);
    expect(splitPairWeight(1, 1, 10, 960)).toEqual([0.2, 1.8]);
  });
});

describe("scenes", () => {
  it("refuses a scene 0.04 s into the second scene, and at the start or the end", () => {
    const scenes = [scene(0, 4), scene(4, 10)];
    expect(addSceneAt(scenes, 4.04, shape)).toEqual({ ok: false, refusal: "keyframeAtBoundary" });
    expect(addSceneAt(scenes, 0.01, shape)).toEqual({ ok: false, refusal: "keyframeAtStart" });
    expect(addSceneAt(scenes, 9.97, shape)).toEqual({ ok: false, refusal: "keyframeNearEnd" });
  });

  it("splits the scene under the playhead and hands over its transition", () => {
    const scenes = [{ ...scene(0, 10), sceneTransition: { kind: "fade" as const, duration: 0.6 } }];
    const result = addSceneAt(scenes, 4, shape, { rows: scenes[0]!.rows, clone: true });
    if (!result.ok) throw new Error(result.refusal);
    expect(result.scenes.map((s) => [s.startSeconds, s.endSeconds])).toEqual([
      [0, 4],
      [4, 10],
    ]);
    expect(result.scenes[0]!.sceneTransition).toBeUndefined();
    expect(result.scenes[1]!.sceneTransition).toEqual({ kind: "fade", duration: 0.6 });
    expect(result.scenes[1]!.rows[0]!.uid).not.toBe(scenes[0]!.rows[0]!.uid);
    expect(result.index).toBe(1);
    expect(result.selected).toBe(result.scenes[1]!.rows[0]!.regions[0]!.uid);
  });

  it("keeps boundaries 0.05 s from the neighbours and at least one scene", () => {
    const scenes = [scene(0, 4), scene(4, 10)];
    expect(setBoundary(scenes, 0, 12)[0]!.endSeconds).toBe(9.95);
    expect(setBoundary(scenes, 0, -1)[1]!.startSeconds).toBe(0.05);
    expect(removeScene([scene(0, 10)], 0)).toHaveLength(1);
    expect(removeScene(scenes, 1).map((s) => [s.startSeconds, s.endSeconds])).toEqual([[0, 10]]);
    expect(removeScene(scenes, 0).map((s) => [s.startSeconds, s.endSeconds])).toEqual([[0, 10]]);
  });

  it("keeps the last region and the last attached region", () => {
    const one = [scene(0, 4)];
    expect(removeRegion(one, 0, "rg-0-0")).toEqual(one);
    const two = scene(0, 4, 2);
    expect(canDetach(two, "rg-0-0")).toBe(true);
    two.rows[0]!.regions[0]!.detached = true;
    expect(canDetach(two, "rg-0-1")).toBe(false);
    expect(canDetach(two, "rg-0-0")).toBe(true);
  });

  it("stretches a preset's zoom keys from its length to the scene's", () => {
    const s = scene(0, 4);
    s.rows[0]!.regions[0]!.zoom = { keys: [{ t: 0, scale: 1, x: 0.5, y: 0.5 }, { t: 2, scale: 2, x: 0.5, y: 0.5 }] };
    const body = presetBodyOf(s, "Dupla", 1080, 1920);
    expect(body.durSeconds).toBe(4);
    expect(body.rows[0]!.regions[0]).not.toHaveProperty("uid");
    const preset: KeyframePreset = { id: "p1", createdAt: "", ...body };
    const rows = presetRows(preset, 10);
    expect(rows[0]!.regions[0]!.zoom!.keys.map((k) => k.t)).toEqual([0, 5]);
    const applied = addSceneAt([scene(0, 20)], 10, shape, { rows: presetRows(preset, 10), presetId: "p1" });
    if (!applied.ok) throw new Error(applied.refusal);
    expect(applied.scenes[1]!.rows[0]!.regions[0]!.zoom!.keys[1]!.t).toBe(5);
    expect(applied.scenes[1]!.savedPresetId).toBe("p1");
  });

  it("evaluates and rescales zoom tracks", () => {
    const zoom = { keys: [{ t: 0, scale: 1, x: 0.5, y: 0.5, ease: "linear" as const }, { t: 2, scale: 3, x: 0.5, y: 0.5, ease: "linear" as const }] };
    expect(zoomStateAt(zoom, 1, { x: 0.5, y: 0.5 }).scale).toBe(2);
    expect(rescaleZoomTrack(zoom, 2, 2)).toBe(zoom);
  });

  it("marks presets of another aspect", () => {
    expect(aspectMismatch({ outW: 1080, outH: 1920 }, 1080, 1920)).toBe(false);
    expect(aspectMismatch({ outW: 1920, outH: 1080 }, 1080, 1920)).toBe(true);
  });
});

describe("history and keys", () => {
  it("undoes, redoes, caps and clears the redo list on a new change", () => {
    let h = historyOf(0);
    for (let i = 1; i <= 60; i += 1) h = commit(h, i, 50);
    expect(h.past).toHaveLength(50);
    h = undo(undo(h));
    expect(h.present).toBe(58);
    h = redo(h);
    expect(h.present).toBe(59);
    h = commit(h, 100, 50);
    expect(h.future).toEqual([]);
    expect(checkpoint(h, 50).past.at(-1)).toBe(100);
  });

  it.each([
    [{ key: "z", ctrlKey: true, shiftKey: false }, "undo"],
    [{ key: "y", ctrlKey: true, shiftKey: false }, "redo"],
    [{ key: "Z", ctrlKey: true, shiftKey: true }, "redo"],
    [{ key: "z", ctrlKey: false, shiftKey: false }, null],
  ])("%j → %s", (event, action) => expect(historyKey({ metaKey: false, altKey: false, ...event }, false)).toBe(action));

  it("steps by 1 ms growing to 100 ms on repeat", () => {
    let step = nextStepMs(0, false);
    expect(step).toBe(1);
    for (let i = 0; i < 200; i += 1) step = nextStepMs(step, true);
    expect(step).toBe(100);
    expect(nextStepMs(step, false)).toBe(1);
    expect(playerKeyAction(".", 3)).toEqual({ kind: "seek", delta: 0.003, pause: true });
    expect(playerKeyAction("ArrowLeft", 1)).toEqual({ kind: "seek", delta: -5, pause: false });
  });
});

describe("submit", () => {
  it("refuses in order: the name, then a 9 ms scene", () => {
    const scenes = [scene(0, 0.009), scene(0.009, 10)];
    expect(submitProblem("  ", "a.mp4", scenes)).toEqual({ key: "editor.errors.nameRequired" });
    expect(submitProblem("Corte", null, scenes)).toEqual({ key: "editor.errors.noSource" });
    expect(submitProblem("Corte", "a.mp4", [])).toEqual({ key: "editor.errors.noKeyframes" });
    expect(submitProblem("Corte", "a.mp4", scenes)).toEqual({ key: "editor.errors.tooShort", n: 1 });
    const small = [scene(0, 4), scene(4, 10)];
    small[1]!.rows[0]!.regions[0]!.width = 0.04;
    expect(submitProblem("Corte", "a.mp4", small)).toEqual({ key: "editor.errors.regionTooSmall", n: 2 });
    expect(submitProblem("Corte", "a.mp4", [{ ...scene(0, 4), rows: [] }])).toEqual({ key: "editor.errors.noRegions", n: 1 });
  });

  it("builds the job of a trimmed clip: scene times shifted, names and uids left out", () => {
    const first = { ...scene(0, 4), name: "Abertura", accentColor: "#ff0000", sceneTransition: { kind: "fadeBlack" as const, duration: 0.5 } };
    const second = { ...scene(4, 8), name: "Fim", overlay: { file: "logo.png", kind: "image" as const } };
    second.rows[0]!.regions[0] = { ...second.rows[0]!.regions[0]!, videoUrl: "asset://x", videoName: "x.mp4", videoFile: "abc.mp4", videoStart: 0 };
    const job = buildEditorJob({ name: "  Melhores momentos ", sourceRel: "videos/a.mp4", scenes: [first, second], trimStart: 12.5, outputMode: "9:16" });
    expect(JSON.parse(JSON.stringify(job))).toEqual({
      title: "Melhores momentos",
      sourceRel: "videos/a.mp4",
      keyframes: [
        {
          startSeconds: 12.5,
          endSeconds: 16.5,
          rows: [{ weight: 1, regions: [{ x: 0.25, y: 0, width: 0.5, height: 1, weight: 1 }] }],
          overlay: null,
          sceneTransition: { kind: "fadeBlack", duration: 0.5 },
        },
        {
          startSeconds: 16.5,
          endSeconds: 20.5,
          rows: [{ weight: 1, regions: [{ x: 0.25, y: 0, width: 0.5, height: 1, weight: 1, videoFile: "abc.mp4", videoStart: 0 }] }],
          overlay: { file: "logo.png", kind: "image" },
        },
      ],
      options: {
        assets: [],
        audios: [],
        audioRanges: [],
        audioMasterVolume: 1,
        preserveOriginal: false,
        captionRecipe: null,
        chatPending: false,
        chatChannels: [],
      },
    });
    expect(buildEditorJob({ name: "x", sourceRel: "s", scenes: [first], trimStart: 0, outputMode: "original" }).options.preserveOriginal).toBe(true);
  });
});

describe("flow", () => {
  it("edits one clip at speed 1 directly and compiles anything else", async () => {
    const { confirmPlan } = await import("./flow");
    const one = [{ ...clipOfSource(source), startSec: 2, endSec: 8 }];
    expect(confirmPlan(one, "9:16")).toEqual({ kind: "direct", outputMode: "9:16", trim: { trimStart: 2, trimEnd: 8 } });
    expect(confirmPlan([{ ...one[0]!, speed: 2 }], "16:9")).toEqual({ kind: "compile", outputMode: "original" });
    expect(confirmPlan([...one, ...one], "9:16").kind).toBe("compile");
  });

  it("drops a compile answer that arrives after the flow moved on, removing its file", async () => {
    const { compileClips } = await import("./flow");
    const clips = [clipOfSource(source), { ...clipOfSource(source), speed: 2 }];
    const cleaned: string[] = [];
    const cleanup = async (rel: string) => void cleaned.push(rel);
    let segments: unknown[] = [];
    const ok = await compileClips(clips, () => true, { compile: async (s) => ((segments = s), { rel: ".editor_compiled/a.mp4" }), cleanup });
    expect(ok).toEqual({ kind: "done", answer: { rel: ".editor_compiled/a.mp4" } });
    expect(segments).toEqual([
      { sourceRel: "videos/a.mp4", start: "00:00.000", end: "00:10.000" },
      { sourceRel: "videos/a.mp4", start: "00:00.000", end: "00:10.000", speed: 2 },
    ]);
    expect(await compileClips(clips, () => false, { compile: async () => ({ rel: ".editor_compiled/b.mp4" }), cleanup })).toEqual({ kind: "stale" });
    expect(cleaned).toEqual([".editor_compiled/b.mp4"]);
    const failing = { compile: () => Promise.reject("Falha ao juntar"), cleanup };
    expect(await compileClips(clips, () => true, failing)).toEqual({ kind: "failed", error: "Falha ao juntar" });
    expect(await compileClips(clips, () => false, failing)).toEqual({ kind: "stale" });
  });

  it("counts the preparing percent up, never back", async () => {
    const { nextPercent } = await import("./flow");
    expect(nextPercent(0, 12.4)).toBe(12);
    expect(nextPercent(40, 30)).toBe(40);
    expect(nextPercent(40, "x")).toBe(40);
    expect(nextPercent(99, 250)).toBe(100);
  });
});

describe("lanes and staging", () => {
  it("zooms the editor's lanes down to one second and the clip lane to three", async () => {
    const { zoomView } = await import("../clips/lane");
    let view = { start: 0, end: 60 };
    let clipView = view;
    for (let i = 0; i < 60; i += 1) {
      view = zoomView(view, 1 / 1.2, 30, 60, 1);
      clipView = zoomView(clipView, 1 / 1.2, 30, 60);
    }
    expect(view.end - view.start).toBeCloseTo(1, 9);
    expect(clipView.end - clipView.start).toBeCloseTo(3, 9);
  });

  it("stages masks only for detached regions with corners of a pixel or a border", async () => {
    const { needsStaging, rasterSize, cornerFractions } = await import("./staging");
    const box = { x: 0, y: 0, width: 1, height: 1, detached: true, outX: 0, outY: 0, outWidth: 0.5, outHeight: 0.25 };
    expect(needsStaging(box, 1080, 1920)).toBe(false);
    expect(needsStaging({ ...box, outBorderRadius: 0.2 }, 1080, 1920)).toBe(true);
    expect(needsStaging({ ...box, outBorderWidthTop: 4 }, 1080, 1920)).toBe(true);
    expect(needsStaging({ ...box, detached: false, outBorderRadius: 0.2 }, 1080, 1920)).toBe(false);
    expect(rasterSize(box, 1080, 1920)).toEqual({ w: 540, h: 480 });
    expect(cornerFractions({ ...box, outBorderRadius: 0.2, outRadiusTL: 0.5 })).toEqual({ tl: 0.5, tr: 0.1, br: 0.1, bl: 0.1 });
  });
});

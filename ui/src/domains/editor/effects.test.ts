import { describe, expect, it } from "vitest";
import { remapChatRecords } from "../chatBoxes/states";
import { cropSide, dragCrop } from "./crop";
import { gradeCssFilter, lookGrade, normaliseGrade, selectedLook } from "./grade";
import { assetCanvasWidth, defaultAssetBox, groupItemWindows, groupNamed, rotationDegrees, savedAssetByFile, sourceVolumeAt, trackVolumeAt, withGroup, fileExtension } from "./layers";
import { buildRangeAt, dragBar, layerWindowAt, moveRangeTo, placeRange, resizeRangeEdge } from "./ranges";
import { mirrorTransition, normaliseTransition, transitionOf, transitionSample, transitionSliderMax, transitionState } from "./transition";
import {
  clipZoomTrack,
  cornerScale,
  dragCurveKey,
  isZoomActive,
  motionBlurFrames,
  movedCamera,
  normaliseZoom,
  readyZoomMove,
  removeKeyAt,
  rescaleZoomTrack,
  setKeyAt,
  toggleCurveKey,
  zoomMoveToTrack,
  zoomSourceRect,
  zoomStateAt,
  zoomTrackToMove,
  type RegionZoom,
} from "./zoom";

const centre = { x: 0.5, y: 0.5 };

describe("zoom tracks", () => {
  it("a hold key stays at the first value until its time", () => {
    const zoom: RegionZoom = { keys: [{ t: 0, scale: 1, x: 0.5, y: 0.5 }, { t: 2, scale: 2, x: 0.5, y: 0.5, ease: "hold" }] };
    expect(zoomStateAt(zoom, 1.99, centre).scale).toBe(1);
    expect(zoomStateAt(zoom, 2, centre).scale).toBe(2);
    expect(zoomStateAt(zoom, 3, centre).scale).toBe(2);
  });

  it("keys closer than a millisecond step at the second key", () => {
    const zoom: RegionZoom = { keys: [{ t: 1, scale: 1, x: 0.5, y: 0.5 }, { t: 1.0005, scale: 3, x: 0.5, y: 0.5, ease: "linear" }] };
    expect(zoomStateAt(zoom, 1.0004, centre).scale).toBe(1);
    expect(zoomStateAt(zoom, 1.0005, centre).scale).toBe(3);
  });

  it("the camera box stays inside the source", () => {
    const rect = zoomSourceRect({ x: 0.25, y: 0, width: 0.5, height: 1 }, { scale: 2, x: 0.98, y: 0.1 });
    expect(rect.width).toBeCloseTo(0.25);
    expect(rect.height).toBeCloseTo(0.5);
    expect(rect.x).toBeCloseTo(0.75);
    expect(rect.y).toBe(0);
  });

  it("rescales with the scene and cuts to a window with the states at both ends", () => {
    const zoom: RegionZoom = { keys: [{ t: 0, scale: 1, x: 0.5, y: 0.5 }, { t: 4, scale: 3, x: 0.5, y: 0.5, ease: "linear", blur: 0.5 }] };
    expect(rescaleZoomTrack(zoom, 4, 2)!.keys.map((k) => k.t)).toEqual([0, 2]);
    expect(rescaleZoomTrack(zoom, 4, 4)).toBe(zoom);
    const cut = clipZoomTrack(zoom, 1, 3, centre)!;
    expect(cut.keys.map((k) => [k.t, k.scale, k.ease, k.blur])).toEqual([
      [0, 1.5, "linear", 0],
      [2, 2.5, "linear", 0.5],
    ]);
  });

  it("drops broken keys, sorts, and stores an empty track as none", () => {
    expect(normaliseZoom({ keys: [] })).toBeUndefined();
    const read = normaliseZoom({ keys: [{ t: 2, scale: 9, x: 0.5, y: 0.5 }, { t: Number.NaN, scale: 1, x: 0, y: 0 }, { t: 0, scale: 1, x: 0.5, y: 0.5 }] })!;
    expect(read.keys.map((k) => [k.t, k.scale, k.ease])).toEqual([
      [0, 1, "inOut"],
      [2, 6, "inOut"],
    ]);
    expect(isZoomActive(read, centre)).toBe(true);
    expect(isZoomActive({ keys: [{ t: 0, scale: 1.0005, x: 0.5, y: 0.5 }] }, centre)).toBe(false);
  });

  it("edits the key at the needle or adds one, and removes it", () => {
    let zoom = setKeyAt(undefined, 1, { scale: 2, x: 0.4, y: 0.5 });
    zoom = setKeyAt(zoom, 0, { scale: 1, x: 0.5, y: 0.5 });
    zoom = setKeyAt(zoom, 1.03, { scale: 2.5, x: 0.4, y: 0.5 });
    expect(zoom.keys.map((k) => [k.t, k.scale])).toEqual([
      [0, 1],
      [1, 2.5],
    ]);
    expect(removeKeyAt(zoom, 0.97)!.keys).toHaveLength(1);
    expect(removeKeyAt(removeKeyAt(zoom, 1), 0)).toBeUndefined();
  });

  it("a key dragged on the curve keeps inside the scene, re-sorts, and a key above 3× left at the top keeps its scale", () => {
    const zoom: RegionZoom = { keys: [{ t: 0, scale: 1, x: 0.5, y: 0.5 }, { t: 2, scale: 5, x: 0.4, y: 0.5 }, { t: 3, scale: 1.5, x: 0.5, y: 0.5 }] };
    const ahead = dragCurveKey(zoom, 0, 2.5, 37, 4);
    expect(ahead.zoom.keys.map((k) => [k.t, k.scale])).toEqual([[2, 5], [2.5, 2], [3, 1.5]]);
    expect(ahead.index).toBe(1);
    expect(dragCurveKey(zoom, 1, 9, 0, 4).zoom.keys.map((k) => [k.t, k.scale])).toEqual([[0, 1], [3, 1.5], [4, 5]]);
    expect(dragCurveKey(zoom, 1, 1, 66, 4).zoom.keys[1]).toMatchObject({ t: 1, scale: 1, x: 0.4 });
    const early = dragCurveKey(zoom, 2, -1, 0, 4);
    expect(early.zoom.keys[early.index]).toMatchObject({ t: 0, scale: 3 });
  });

  it("the frame view's camera: a moved box keeps its centre on the source, a corner gives the level within 1× and 6×", () => {
    expect(movedCamera({ scale: 2, x: 0.5, y: 0.5 }, 0.7, -0.2)).toEqual({ scale: 2, x: 1, y: 0.3 });
    expect(cornerScale(0.5, 30, 240)).toBe(2);
    expect(cornerScale(0.5, -30, 240)).toBe(2);
    expect(cornerScale(0.5, 0, 240)).toBe(6);
    expect(cornerScale(0.5, 200, 240)).toBe(1);
  });

  it("a right click on the curve removes the key within 0.04 s, else adds one with the state there", () => {
    const zoom: RegionZoom = { keys: [{ t: 0, scale: 1, x: 0.5, y: 0.5, ease: "linear" }, { t: 2, scale: 2, x: 0.5, y: 0.5, ease: "linear" }] };
    expect(toggleCurveKey(zoom, 1.97, centre)!.keys.map((k) => k.t)).toEqual([0]);
    expect(toggleCurveKey(zoom, 1, centre)!.keys.map((k) => [k.t, k.scale])).toEqual([[0, 1], [1, 1.5], [2, 2]]);
    expect(toggleCurveKey(undefined, 1, centre)!.keys).toMatchObject([{ t: 1, scale: 1, x: 0.5, y: 0.5 }]);
  });

  it("builds the ready moves; a drift near the left edge starts at x 0", () => {
    const drift = readyZoomMove("drift", 4, { x: 0.05, y: 0.5 });
    expect(drift.keys.map((k) => [k.t, k.scale])).toEqual([
      [0, 1.15],
      [4, 1.35],
    ]);
    expect(drift.keys[0]!.x).toBe(0);
    expect(drift.keys[1]!.x).toBeCloseTo(0.17);
    expect(zoomStateAt(drift, 0, { x: 0.05, y: 0.5 }).x).toBe(0);
    expect(readyZoomMove("punch", 0.5, centre).keys[1]!.t).toBeCloseTo(0.2);
    expect(readyZoomMove("punch", 4, centre).keys[1]).toMatchObject({ t: 0.35, scale: 1.5, ease: "out" });
    expect(readyZoomMove("inAndOut", 4, centre).keys.map((k) => k.scale)).toEqual([1, 1.35, 1]);
    expect(readyZoomMove("cut", 4, centre).keys[1]).toMatchObject({ t: 2, ease: "hold" });
    for (const move of ["pushIn", "pullOut"] as const) expect(readyZoomMove(move, 3, centre).keys.every((k) => k.blur === 0)).toBe(true);
  });

  it("a saved move follows another region's centre and scene length", () => {
    const track = readyZoomMove("pushIn", 4, { x: 0.6, y: 0.5 });
    const move = zoomTrackToMove(track, 4, { x: 0.5, y: 0.5 });
    expect(move[1]).toMatchObject({ at: 1, scale: 1.3 });
    expect(move[1]!.dx).toBeCloseTo(0.1);
    const applied = zoomMoveToTrack(move, 2, { x: 0.3, y: 0.4 })!;
    expect(applied.keys[1]!.t).toBe(2);
    expect(applied.keys[1]!.x).toBeCloseTo(0.4);
    expect(applied.keys[1]!.y).toBeCloseTo(0.4);
  });

  it("motion blur averages more frames towards a blurred key", () => {
    const zoom: RegionZoom = { keys: [{ t: 0, scale: 1, x: 0.5, y: 0.5 }, { t: 2, scale: 2, x: 0.5, y: 0.5, blur: 0.5 }] };
    expect(motionBlurFrames(zoom, 1)).toBe(4);
    expect(motionBlurFrames(zoom, 3)).toBe(1);
    expect(motionBlurFrames(undefined, 1)).toBe(1);
  });
});

describe("colour grades", () => {
  it("a grade back at neutral is removed from the region", () => {
    expect(normaliseGrade({ brightness: 1.0004, contrast: 1, saturation: 1, hue: 0, sepia: 0, invert: 0 })).toBeUndefined();
    expect(normaliseGrade({ brightness: 1.2 })).toMatchObject({ brightness: 1.2, contrast: 1 });
  });

  it("the filter lists only the changed terms in a fixed order", () => {
    expect(gradeCssFilter(undefined)).toBe("none");
    expect(gradeCssFilter({ hue: -12, saturation: 1.1, brightness: 1.02 })).toBe("brightness(1.0200) saturate(1.1000) hue-rotate(-12.00deg)");
    expect(gradeCssFilter(lookGrade("negative"))).toBe("invert(1.0000)");
    expect(gradeCssFilter({ contrast: 0, sepia: 0.5 })).toBe("contrast(0.0000) sepia(0.5000)");
  });

  it("knows which look is chosen", () => {
    expect(selectedLook(undefined)).toBe("none");
    expect(selectedLook(lookGrade("noir"))).toBe("noir");
    expect(selectedLook({ saturation: 0, contrast: 1.26 })).toBeNull();
  });
});

describe("transitions", () => {
  it("a 2 s fade on a 1 s region plays over 0.9 s", () => {
    const tr = { inKind: "fade", inDuration: 2 };
    expect(transitionState(tr, 0.45, 1).alpha).toBeCloseTo(0.5);
    expect(transitionState(tr, 0.9, 1).alpha).toBe(1);
    expect(transitionSliderMax(1)).toBeCloseTo(0.9);
    expect(transitionSliderMax(10)).toBe(3);
  });

  it("zoom and slide sides add their amounts; out runs to the end", () => {
    const tr = transitionOf({ inKind: "zoom", inZoom: 1.5, inEasing: "linear", outKind: "fadeSlide", outDirection: "up", outEasing: "linear", outDuration: 1 });
    expect(transitionState(tr, 0, 10)).toEqual({ alpha: 1, zoom: 1.5, dx: 0, dy: 0 });
    expect(transitionState(tr, 0.25, 10).zoom).toBeCloseTo(1.25);
    const late = transitionState(tr, 9.5, 10);
    expect(late.alpha).toBeCloseTo(0.5);
    expect(late.dy).toBeCloseTo(-0.5);
    expect(transitionState(undefined, 0, 1)).toEqual({ alpha: 1, zoom: 1, dx: 0, dy: 0 });
  });

  it("a kind's sample plays the edited side over the loop's first half, with the side's own zoom and direction", () => {
    const base = transitionOf({ inZoom: 1.2, outDirection: "up" });
    expect([0, 0.25, 0.5, 0.9].map((p) => transitionSample(base, "in", "fade", p).alpha)).toEqual([0, 0.5, 1, 1]);
    expect([0, 0.25, 0.5, 0.9].map((p) => Number(transitionSample(base, "out", "fade", p).alpha.toFixed(6)))).toEqual([1, 0.5, 0, 0]);
    expect(transitionSample(base, "in", "zoom", 0).zoom).toBeCloseTo(1.2);
    expect(transitionSample(base, "in", "slide", 0)).toMatchObject({ dx: -1, dy: 0, alpha: 1 });
    expect(transitionSample(base, "out", "slide", 0.5)).toMatchObject({ dx: 0, dy: -1 });
    // The other side never shows in a sample.
    expect(transitionSample({ ...base, outKind: "fade" }, "in", "zoom", 0.9).alpha).toBe(1);
  });

  it("both sides none is stored as none; mirror copies a side", () => {
    expect(normaliseTransition({ inKind: "none", outKind: "none", inDuration: 1 })).toBeUndefined();
    const mirrored = mirrorTransition(transitionOf({ inKind: "slide", inDirection: "down", inDuration: 0.8 }), "in");
    expect(mirrored).toMatchObject({ outKind: "slide", outDirection: "down", outDuration: 0.8 });
  });
});

describe("lane windows", () => {
  it("a new layer lasts a tenth of the edit, at least half a second", () => {
    expect(layerWindowAt(3, 0)).toEqual({ startSeconds: 0, endSeconds: 0.5 });
    expect(layerWindowAt(60, 10)).toEqual({ startSeconds: 10, endSeconds: 16 });
    expect(layerWindowAt(60, 58)).toEqual({ startSeconds: 54, endSeconds: 60 });
    expect(layerWindowAt(Number.NaN, 0)).toBeNull();
  });

  const ranges = [
    { startSeconds: 2, endSeconds: 4 },
    { startSeconds: 6, endSeconds: 8 },
  ];

  it("a range at the cursor goes into the gap there, else the next gap", () => {
    expect(buildRangeAt(ranges, 10, 5)).toEqual({ startSeconds: 5, endSeconds: 5.5 });
    expect(buildRangeAt(ranges, 10, 3)).toEqual({ startSeconds: 4, endSeconds: 4.5 });
    expect(buildRangeAt(ranges, 10, 9.8)).toEqual({ startSeconds: 9.5, endSeconds: 10 });
    expect(placeRange([{ startSeconds: 0, endSeconds: 9.7 }], 10, 9.8, 1)).toBeNull();
  });

  it("a dragged range stops at its neighbour, and an edge keeps it half a second long", () => {
    expect(moveRangeTo(ranges, 1, 3, 10)[1]).toEqual({ startSeconds: 4, endSeconds: 6 });
    expect(moveRangeTo(ranges, 1, 9, 10)[1]).toEqual({ startSeconds: 8, endSeconds: 10 });
    expect(resizeRangeEdge(ranges, 1, "start", 7.9, 10)[1]).toEqual({ startSeconds: 7.5, endSeconds: 8 });
    expect(resizeRangeEdge(ranges, 0, "end", 7, 10)[0]).toEqual({ startSeconds: 2, endSeconds: 6 });
  });

  it("the magnet snaps a bar to another's edge within 8 px, and not when off", () => {
    const bar = { startSeconds: 0, endSeconds: 1 };
    const other = [{ startSeconds: 5, endSeconds: 6 }];
    // 100 px per second: 0.07 s is 7 px.
    expect(dragBar(bar, 4.93, other, 10, 100, true)).toEqual({ startSeconds: 5, endSeconds: 6 });
    expect(dragBar(bar, 3.95, other, 10, 100, true).startSeconds).toBeCloseTo(4);
    expect(dragBar(bar, 4.93, other, 10, 100, false).startSeconds).toBeCloseTo(4.93);
    expect(dragBar(bar, 4.8, other, 10, 100, true).startSeconds).toBeCloseTo(4.8);
  });
});

describe("layers", () => {
  it("a picture's first box keeps its shape in 0.3 of the frame", () => {
    const out = 1080 / 1920;
    expect(defaultAssetBox(1, out)).toEqual({ x: 0.35, y: 0.35, width: 0.3, height: 0.3 * out });
    const tall = defaultAssetBox(0.25, out);
    expect(tall.height).toBe(0.3);
    expect(tall.width).toBeCloseTo((0.3 * 0.25) / out);
    expect(defaultAssetBox(null, out)).toEqual({ x: 0.35, y: 0.35, width: 0.3, height: 0.3 });
    expect(assetCanvasWidth(1080, 1920)).toBe(1080);
    expect(assetCanvasWidth(1920, 1080)).toBe(3413);
    expect(assetCanvasWidth(0, 0)).toBe(1080);
  });

  it("a crop box: corners move their sides within the picture and a minimum, the body keeps its size, a slider leaves the box open", () => {
    const none = { cropTop: 0, cropRight: 0, cropBottom: 0, cropLeft: 0 };
    expect(dragCrop(none, "se", -0.5, -0.4, 0.04, 0.08)).toEqual({ cropTop: 0, cropRight: 0.5, cropBottom: expect.closeTo(0.4), cropLeft: 0 });
    expect(dragCrop(none, "nw", 2, 2, 0.04, 0.08)).toMatchObject({ cropLeft: 0.96, cropTop: 0.92 });
    expect(dragCrop(none, "ne", 0.3, -0.3, 0.04, 0.08)).toEqual(none);
    const half = { cropTop: 0, cropRight: 0.5, cropBottom: 0.5, cropLeft: 0 };
    expect(dragCrop(half, "move", 0.8, -0.2, 0.04, 0.08)).toEqual({ cropTop: 0, cropRight: 0, cropBottom: 0.5, cropLeft: 0.5 });
    expect(cropSide({ ...none, cropBottom: 0.9 }, "cropTop", 0.9)).toMatchObject({ cropTop: expect.closeTo(0.08), cropBottom: 0.9 });
    expect(cropSide(none, "cropLeft", -1).cropLeft).toBe(0);
  });

  it("rotation snaps to whole degrees, 15° with Shift, within a half turn", () => {
    expect(rotationDegrees(37.4, false)).toBe(37);
    expect(rotationDegrees(37.4, true)).toBe(30);
    expect(rotationDegrees(190, false)).toBe(-170);
    expect(rotationDegrees(-180, false)).toBe(180);
  });

  it("a group named like another in other case replaces it", () => {
    const groups = [{ id: "g1", name: "Abertura", items: [] }];
    expect(groupNamed(groups, "  ABERTURA ")).toBe(groups[0]);
    const next = withGroup(groups, { id: "g2", name: "abertura", items: [{ file: "a.png", kind: "image", startOffset: 0, duration: 1, snapshot: {} }] });
    expect(next).toHaveLength(1);
    expect(next[0]).toMatchObject({ id: "g1", name: "abertura" });
    expect(groupItemWindows([{ file: "a", kind: "image", startOffset: 3, duration: 4, snapshot: {} }], 8, 10)).toEqual([{ startSeconds: 9.95, endSeconds: 10 }]);
  });

  it("overwriting a layer whose saved asset is gone says so", () => {
    expect(savedAssetByFile([{ file: "x.png" }], "y.png")).toEqual({ error: "A mídia salva de origem não foi encontrada na biblioteca." });
    expect(fileExtension("voz.WAV", "mp3")).toBe("wav");
    expect(fileExtension("foto.jpeg", "png")).toBe("jpeg");
    expect(fileExtension("sem", "mp3")).toBe("mp3");
  });
});

describe("sound in the preview", () => {
  it("master volume 0 silences the source and every track", () => {
    const track = { startSeconds: 1, endSeconds: 5, volume: 0.8, ranges: [{ startSeconds: 0, endSeconds: 1, volume: 0.5 }] };
    expect(sourceVolumeAt([], 0, 1, 2)).toBe(0);
    expect(trackVolumeAt(track, 0, 1, 2)).toBe(0);
    expect(trackVolumeAt(track, 1, 1, 1.5)).toBeCloseTo(0.4);
    expect(trackVolumeAt(track, 1, 1, 3)).toBeCloseTo(0.8);
    expect(trackVolumeAt(track, 1, 1, 6)).toBeNull();
    expect(sourceVolumeAt([{ startSeconds: 2, endSeconds: 4, volume: 0 }], 1, 1, 3)).toBe(0);
  });
});

describe("chat on the edit's time", () => {
  it("two joined clips at speed 2: lead kept before the first, the second after the first's half length", () => {
    const records = { rec: [{ t: 0 }, { t: 150 }, { t: 310 }, { t: 590 }] };
    const out = remapChatRecords(
      [
        { sourceKey: "rec", startSec: 100, endSec: 200, speed: 2 },
        { sourceKey: "rec", startSec: 300, endSec: 400, speed: 2 },
      ],
      records,
    );
    expect(out.map((r) => r.t)).toEqual([-50, 25, 55]);
  });
});

describe("the main track", () => {
  it("adds silent ranges at the cursor, moves them between neighbours and hands them to the job", async () => {
    const { addRangeAt, mainGainAt, moveRange, setRangeVolume, soundForJob, defaultMainSound } = await import("./sound");
    const { buildEditorJob } = await import("./job");
    let sound = defaultMainSound();
    const first = addRangeAt(sound, 10, 2);
    sound = first.sound;
    expect(sound.ranges[0]).toMatchObject({ startSeconds: 2, endSeconds: 2.5, volume: 0 });
    sound = addRangeAt(sound, 10, 2.2).sound;
    expect(sound.ranges.map((r) => r.startSeconds)).toEqual([2, 2.5]);
    sound = moveRange(sound, first.uid!, 5, 10);
    expect(sound.ranges[0]).toMatchObject({ startSeconds: 2, endSeconds: 2.5 });
    sound = setRangeVolume(sound, first.uid!, 0.5);
    expect(mainGainAt({ ...sound, master: 0.8 }, 2.1)).toBeCloseTo(0.4);
    expect(mainGainAt({ ...sound, master: 0 }, 9)).toBe(0);
    expect(soundForJob(sound).audioRanges[0]).toEqual({ startSeconds: 2, endSeconds: 2.5, volume: 0.5 });
    const job = buildEditorJob({ name: "x", sourceRel: "a.mp4", scenes: [], trimStart: 0, outputMode: "9:16", sound: { ...sound, master: 0.7 } });
    expect(job.options.audioMasterVolume).toBe(0.7);
    expect(job.options.audioRanges).toHaveLength(2);
    expect(job.options.chatPending).toBe(false);
  });
});

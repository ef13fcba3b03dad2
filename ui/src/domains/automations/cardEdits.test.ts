import { describe, expect, it } from "vitest";
import type { AutomationCard } from "./model";
import {
  captionDesignOfCard,
  chatBackdrop,
  chatBoxOfCard,
  gradeOfCard,
  keepInFrame,
  ownStyleOf,
  sceneOfCard,
  seamDuration,
  seamOfCard,
  transitionOfCard,
  withDataKey,
  withLayerBox,
  withOwnStyle,
  withSeam,
} from "./cardEdits";

const card = (kind: string, config: Record<string, unknown> = {}): AutomationCard => ({ id: `${kind}-1`, kind, x: 0, y: 0, config });
const warm = { brightness: 1.2, contrast: 1, saturation: 1.3, hue: 0, sepia: 0, invert: 0 };

describe("card edits", () => {
  it("sets and removes one key of the data, dropping data left empty", () => {
    const graded = withDataKey({ confirmBefore: true }, "grade", warm);
    expect(graded).toEqual({ confirmBefore: true, data: { grade: warm } });
    expect(withDataKey(graded, "grade", undefined)).toEqual({ confirmBefore: true });
    expect(withDataKey({ data: { seam: null, transition: { inKind: "fade" } } }, "transition", undefined)).toEqual({ data: { seam: null } });
  });

  it("reads a scene card's own scene, else the saved scene its legacy key names by id or by name", () => {
    const rows = [{ weight: 1, regions: [{ x: 0.25, y: 0, width: 0.5, height: 1 }] }];
    const presets = [{ id: "k1", label: "Vertical", value: { id: "k1", name: "Vertical", rows, outW: 720, outH: 1280, durSeconds: 8 } }];
    const own = { rows: [], overlay: null, outW: 1920, outH: 1080, preserveSource: true };
    expect(sceneOfCard(card("editPreset", { data: own, preset: "k1" }), presets)).toBe(own);
    for (const preset of ["k1", "Vertical"]) expect(sceneOfCard(card("editPreset", { preset }), presets)).toEqual({ rows, overlay: null, outW: 720, outH: 1280, zoomDur: 8 });
    expect(sceneOfCard(card("editPreset", { preset: "Outra" }), presets)).toBeNull();
    expect(sceneOfCard(card("editPreset", { preset: "k1" }), [{ id: "k1", label: "Vertical", value: { name: "sem linhas" } }])).toBeNull();
    expect(sceneOfCard(card("editPreset"))).toBeNull();
  });

  it("reads a card's grade, else the saved look its legacy key names by id or by name", () => {
    const presets = [{ id: "g1", label: "Quente", value: { grade: warm } }];
    expect(gradeOfCard(card("grade", { data: { grade: { brightness: 2 } } }), presets)).toEqual({ brightness: 2 });
    expect(gradeOfCard(card("grade", { gradePreset: "g1" }), presets)).toEqual(warm);
    expect(gradeOfCard(card("grade", { gradePreset: "Quente" }), presets)).toEqual(warm);
    expect(gradeOfCard(card("grade", { gradePreset: "sumiu" }), presets)).toBeUndefined();
    expect(gradeOfCard(card("grade"))).toBeUndefined();
    const transitions = [{ id: "t1", label: "Entrada", value: { transition: { inKind: "fade" } } }];
    expect(transitionOfCard(card("transition", { transitionPreset: "Entrada" }), transitions)).toEqual({ inKind: "fade" });
    const captions = [{ id: "c1", label: "Amarela", value: { style: { color: "#ff0" } } }];
    expect(captionDesignOfCard(card("caption", { style: "c1" }), captions)).toEqual({ color: "#ff0" });
    expect(captionDesignOfCard(card("caption", { data: { design: { color: "#fff" } }, style: "c1" }), captions)).toEqual({ color: "#fff" });
  });

  it.each([
    [0.6, 0.6],
    [0.02, 0.1],
    [0.1, 0.1],
    [3, 3],
    [9, 3],
    [0.62, 0.6],
    [0.63, 0.65],
    [Number.NaN, 0.6],
  ])("a seam of %s seconds is stored as %s", (given, stored) => {
    expect(seamDuration(given)).toBe(stored);
    expect(withSeam({}, { kind: "fade", duration: given })).toEqual({ data: { seam: { kind: "fade", duration: stored } } });
  });

  it("stores a plain cut as a null seam and keeps the transition beside it", () => {
    const config = withSeam({ data: { transition: { inKind: "fade" }, seam: { kind: "dissolve", duration: 1 } } }, null);
    expect(config).toEqual({ data: { transition: { inKind: "fade" }, seam: null } });
    expect(seamOfCard(card("transition", config))).toBeNull();
    expect(seamOfCard(card("transition", { data: { seam: { kind: "wipeLeft", duration: 5 } } }))).toEqual({ kind: "wipeLeft", duration: 3 });
  });

  it("gives a chat card without a box the default box lasting the reference video", () => {
    const box = chatBoxOfCard(card("chatOverlay"), 42);
    expect(box).toMatchObject({ name: "chat", startSeconds: 0, endSeconds: 42, x: 0.06, width: 0.88 });
    expect(chatBoxOfCard(card("chatOverlay"), 0).endSeconds).toBe(1);
    expect(chatBoxOfCard(card("chatOverlay", { data: { box: { fontSize: 50, uid: "u" } } }), 10)).toMatchObject({ fontSize: 50, uid: "u", bgOpacity: 0.4 });
    expect([chatBackdrop(box), chatBackdrop({ bgColor: "#112233", bgOpacity: 0 }), chatBackdrop({ bgColor: "#112233", bgOpacity: 2 })]).toEqual(["#00000066", "#11223300", "#112233ff"]);
  });

  it.each([
    [{ x: -0.2, y: 0.5, width: 0.5, height: 0.2 }, { x: 0, y: 0.5, width: 0.5, height: 0.2 }],
    [{ x: 0.9, y: 0.95, width: 0.5, height: 0.2 }, { x: 0.5, y: 0.8, width: 0.5, height: 0.2 }],
    [{ x: 0.1, y: 0.1, width: 0.01, height: 2 }, { x: 0.1, y: 0, width: 0.05, height: 1 }],
  ])("keeps the layer box %j in the frame as %j", (box, kept) => {
    const result = keepInFrame(box);
    for (const key of ["x", "y", "width", "height"] as const) expect(result[key]).toBeCloseTo(kept[key], 9);
  });

  it("moves a layer box, keeping its window and own style", () => {
    const moved = withLayerBox(card("text", { content: "a", data: { x: 0.1, y: 0.1, width: 0.2, height: 0.2, from: 0.3, to: 0.6, text: { text: "a" } } }), { x: 0.4, y: 0.5, width: 0.3, height: 0.1 });
    expect(moved).toEqual({ content: "a", data: { x: 0.4, y: 0.5, width: 0.3, height: 0.1, from: 0.3, to: 0.6, text: { text: "a" } } });
    const fresh = withLayerBox(card("media", { asset: "m" }), { x: 0, y: 0, width: 0.5, height: 0.5 }, { position: { x: 0.7, y: 0.7, width: 0.2, height: 0.2 } });
    expect(fresh).toEqual({ asset: "m", data: { x: 0, y: 0, width: 0.5, height: 0.5 } });
  });

  it("an own style replaces the other kind's; typed words become the content; image settings drop the own transition", () => {
    const base = card("text", { content: "{canal}", textAsset: "", data: { x: 0, y: 0, width: 1, height: 1, shape: { color: "#f00" } } });
    const styled = withOwnStyle(base, "text", { text: "Oi, {canal}", fontSize: 60 });
    expect(styled).toEqual({ content: "Oi, {canal}", textAsset: "", data: { x: 0, y: 0, width: 1, height: 1, text: { text: "Oi, {canal}", fontSize: 60 } } });
    const shaped = withOwnStyle(card("shape", { data: { x: 0, y: 0, width: 1, height: 1, text: { text: "x" } } }), "shape", { color: "#00f" });
    expect(shaped).toEqual({ data: { x: 0, y: 0, width: 1, height: 1, shape: { color: "#00f" } } });
    const imaged = withOwnStyle(card("media", { asset: "m", data: { x: 0, y: 0, width: 1, height: 1, transition: { inKind: "fade" } } }), "image", { borderRadius: 0.1 });
    expect(imaged).toEqual({ asset: "m", data: { x: 0, y: 0, width: 1, height: 1, image: { borderRadius: 0.1 } } });
    expect(withOwnStyle(card("shape"), "shape", { color: "#00f" }).data).toMatchObject({ x: 0.25, y: 0.4, width: 0.5, height: 0.2 });
  });

  it("starts a text card's own style from its content", () => {
    expect(ownStyleOf(card("text", { content: "{canal} ao vivo" }), "text")).toMatchObject({ text: "{canal} ao vivo", fontSize: 96, textColor: "#ffffff" });
    expect(ownStyleOf(card("text", { content: "x", data: { text: { text: "y", fontSize: 40 } } }), "text")).toMatchObject({ text: "y", fontSize: 40, fontWeight: 600 });
    expect(ownStyleOf(card("shape"), "shape")).toMatchObject({ variant: "rectangle", color: "#3b82f6" });
  });
});

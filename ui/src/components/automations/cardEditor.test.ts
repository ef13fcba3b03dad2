import { describe, expect, it } from "vitest";
import { i18n } from "../../i18n";
import { blankScene } from "../../domains/automations/registry";
import { importBase, switchFormat } from "./CardEditorDialog";
import { paletteGroups } from "./CardPalette";
import { captionReady } from "../captions/CaptionSetup";
import { framingStart, withoutEditorIds } from "./SceneFraming";

describe("card editor", () => {
  it("switches a one-region scene to 9:16 and back, refitting the region", () => {
    const vertical = switchFormat(blankScene(1920, 1080), true, 1920, 1080);
    expect(vertical).toMatchObject({ preserveSource: false, outW: 1080, outH: 1920 });
    const region = (vertical.rows[0] as { regions: { x: number; width: number; height: number }[] }).regions[0]!;
    expect(region.width).toBeCloseTo(0.31640625, 6);
    expect(region.height).toBe(1);
    const original = switchFormat(vertical, false, 1920, 1080);
    expect(original).toMatchObject({ preserveSource: true, outW: 1920, outH: 1080 });
    expect((original.rows[0] as { regions: unknown[] }).regions[0]).toEqual({ x: 0, y: 0, width: 1, height: 1 });
  });

  it("keeps a transition card's seam when a base is imported, and copies the saved record", () => {
    const card = { id: "tr", kind: "transition", x: 0, y: 0, config: { data: { seam: { kind: "fade", duration: 0.6 }, transition: { in: "x" } } } };
    const saved = { transition: { in: "slide" } };
    expect(importBase(card, { id: "p", label: "P", value: saved }, 10)).toEqual({ data: { transition: { in: "slide" }, seam: { kind: "fade", duration: 0.6 } } });
    const chat = importBase({ id: "c", kind: "chatOverlay", x: 0, y: 0, config: {} }, { id: "Box", label: "Box", value: { width: 0.3 } }, 0.2);
    expect(chat!.data).toMatchObject({ box: { name: "chat", endSeconds: 1, width: 0.3 } });
  });

  it.each([
    [60, { from: 10, to: 20 }, 15],
    [60, null, 19.8],
    [0.1, null, 0],
    [0.12, null, 0.02],
  ])("starts the framing editor of a %s s video with window %j at %s s", (duration, window, start) => {
    expect(framingStart(duration, window)).toBeCloseTo(start, 9);
  });

  it("stores framing rows without the editor's ids", () => {
    expect(withoutEditorIds([{ id: "r", weight: 1, regions: [{ id: "g", x: 0, y: 0, width: 1, height: 1 }] }])).toEqual([
      { weight: 1, regions: [{ x: 0, y: 0, width: 1, height: 1 }] },
    ]);
  });
});

describe("palette", () => {
  const t = i18n.getFixedT("pt");
  it("groups the offered kinds by category and searches titles and hints", () => {
    expect(paletteGroups(t, "").map((group) => group.category)).toEqual(["video", "edit", "layers", "audio", "publish", "organize", "flow"]);
    expect(paletteGroups(t, "").flatMap((group) => group.kinds.map((spec) => spec.kind))).not.toContain("describe");
    expect(paletteGroups(t, "  LEGENDA ").flatMap((group) => group.kinds.map((spec) => spec.kind))).toEqual(["caption"]);
    expect(paletteGroups(t, "zzz")).toEqual([]);
  });
});

describe("caption setup", () => {
  it("is ready only with the program and the chosen model installed", () => {
    const models = [{ id: "base", installed: true }, { id: "small", installed: false }];
    expect(captionReady(true, models, undefined)).toBe(true);
    expect(captionReady(true, models, "small")).toBe(false);
    expect(captionReady(false, models, "base")).toBe(false);
  });
});

import { describe, expect, it } from "vitest";
import { defaultConfig, pickLayerAsset } from "./registry";
import { assetEntries, chatPresetEntries, layerAssetOf, overlayEntries, regionPresetEntries, scenePresetEntries, type SavedAsset } from "./savedSources";

const asset = (id: string, kind: SavedAsset["kind"], fields: Partial<SavedAsset> = {}): SavedAsset => ({ id, name: `Nome ${id}`, file: `${id}.png`, kind, ...fields });

describe("saved sources", () => {
  it("splits the saved assets into the media, text and shape lists", () => {
    const lists = assetEntries([asset("a", "image"), asset("b", "text"), asset("c", "gif"), asset("d", "shape")], "/data/assets/");
    expect(lists.media.map((entry) => entry.id)).toEqual(["a", "c"]);
    expect(lists.textAssets.map((entry) => [entry.id, entry.label])).toEqual([["b", "Nome b"]]);
    expect(lists.shapeAssets.map((entry) => entry.id)).toEqual(["d"]);
    expect(lists.media[0]!.url).toBe("file:///data/assets/a.png");
    expect(assetEntries([], null).media[0]).toBeUndefined();
    expect(assetEntries([asset("a", "image")]).media[0]!.url).toBeNull();
  });

  it("lays a saved asset's settings flat, as the layer cards read them", () => {
    const text = asset("t", "text", {
      textConfig: { text: "Olá", fontFamily: "serif", fontSize: 80, fontWeight: 700, textColor: "#ff0000", textAlign: "left" },
      transforms: { flipX: true, opacity: 0.5, transition: { inKind: "fade" } },
      position: { x: 0.1, y: 0.2, width: 0.3, height: 0.1 },
    });
    expect(layerAssetOf(text)).toEqual({
      id: "t",
      kind: "text",
      file: "t.png",
      position: { x: 0.1, y: 0.2, width: 0.3, height: 0.1 },
      flipX: true,
      opacity: 0.5,
      transition: { inKind: "fade" },
      textStyle: text.textConfig,
      text: "Olá",
    });
    const shape = layerAssetOf(asset("s", "shape", { shapeConfig: { shapeVariant: "star", color: "#00ff00", borderRadius: 0.2 } }));
    expect(shape).toMatchObject({ shapeVariant: "star", shapeStyle: { color: "#00ff00" }, position: null });
  });

  it.each([
    ["{canal}", "Olá"],
    ["", "Olá"],
    ["{titulo}", "{titulo}"],
  ])("picking a saved text asset for a card whose content is %j leaves %j", (content, expected) => {
    const saved = layerAssetOf(asset("t", "text", { textConfig: { text: "Olá", fontFamily: "serif", fontSize: 80, fontWeight: 700, textColor: "#ff0000", textAlign: "left" } }));
    const picked = pickLayerAsset("text", { ...defaultConfig("text"), content }, null, saved);
    expect(picked.config).toMatchObject({ textAsset: "t", content: expected });
    expect(picked.data).toMatchObject({ x: 0.25, y: 0.4, width: 0.5, height: 0.2, text: { fontFamily: "serif", borderWidth: 0 } });
  });

  it("a saved shape brings its own corners and colour", () => {
    const saved = layerAssetOf(asset("s", "shape", { shapeConfig: { shapeVariant: "star", color: "#00ff00", borderRadius: 0.2 }, position: { x: 0, y: 0, width: 1, height: 0.5 } }));
    const picked = pickLayerAsset("shape", defaultConfig("shape"), { x: 0.5, y: 0.5, width: 0.1, height: 0.1, from: 0.2 }, saved);
    expect(picked.data).toMatchObject({ x: 0, y: 0, width: 1, height: 0.5, from: 0.2, shape: { variant: "star", color: "#00ff00", radiusTL: 0.2, radiusBL: 0.2, borderWidth: 0 } });
  });

  it("lists overlays, chat box presets by name and the grade and transition presets", () => {
    expect(overlayEntries([{ id: "o", name: "Moldura", file: "o.png", kind: "image" }], "/data/overlays")).toEqual([
      { id: "o", label: "Moldura", value: { id: "o", name: "Moldura", file: "o.png", kind: "image" }, url: "file:///data/overlays/o.png" },
    ]);
    expect(chatPresetEntries({ Escuro: { fontSize: 40 } })).toEqual([{ id: "Escuro", label: "Escuro", value: { fontSize: 40 } }]);
    expect(chatPresetEntries(null)).toEqual([]);
    const grade = { id: "g", name: "Quente", createdAt: "", grade: { brightness: 1.2, contrast: 1, saturation: 1, hue: 0, sepia: 0, invert: 0 } };
    const lists = regionPresetEntries({ grades: [grade], transitions: [] });
    expect(lists.gradePresets).toEqual([{ id: "g", label: "Quente", value: grade }]);
    expect(lists.transitionPresets).toEqual([]);
    expect(regionPresetEntries(undefined)).toEqual({ gradePresets: [], transitionPresets: [] });
    const scene = { id: "k", name: "Vertical", createdAt: "", rows: [] };
    expect(scenePresetEntries([scene])).toEqual([{ id: "k", label: "Vertical", value: scene }]);
    expect(scenePresetEntries(null)).toEqual([]);
  });
});

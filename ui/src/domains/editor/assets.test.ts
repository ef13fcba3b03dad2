import { describe, expect, it, vi } from "vitest";
import {
  assetJobRecord,
  clampColorRanges,
  copyLayer,
  groupOf,
  imageTransforms,
  layerFromSaved,
  layersFromGroup,
  newLayerWindow,
  pictureLayer,
  saveAssetArgs,
  shapeLayer,
  textLayer,
  updateAssetFileArgs,
  withText,
  type SavedAsset,
} from "./assets";
import { stageLayers } from "./layerStaging";

vi.mock("./layerRaster", async (original) => ({
  ...(await original<typeof import("./layerRaster")>()),
  rasterizeShape: async () => ({ base64: "U0hBUEU=", width: 10, height: 10 }),
  rasterizeText: async () => ({ base64: "VEVYVA==", width: 10, height: 10 }),
  rasterizeShapeMaskPng: async () => "TUFTSw==",
  rasterizeRoundedMaskPng: async () => "Uk9VTkQ=",
}));
vi.mock("./raster", async (original) => ({ ...(await original<typeof import("./raster")>()), rasterizeBorderFramePng: () => "Qk9SREVS" }));

const win = { startSeconds: 1, endSeconds: 2 };

describe("new layers", () => {
  it.each([
    [3, 0.5],
    [60, 6],
  ])("a layer added in a %s s edit lasts %s s", (duration, length) => {
    const window = newLayerWindow(duration, 0)!;
    expect(window.endSeconds - window.startSeconds).toBeCloseTo(length);
  });

  it("no window without a known duration", () => expect(newLayerWindow(0, 0)).toBeNull());

  it("a .gif makes a gif layer, a .jpg an image staged as jpg; an undecodable one is 0.3 × 0.3", () => {
    const gif = pictureLayer("dança.GIF", "blob:1", 1, 16 / 9, win);
    expect(gif.kind).toBe("gif");
    expect(gif.name).toBe("dança");
    const jpeg = pictureLayer("foto.jpeg", "blob:2", null, 16 / 9, win);
    expect(jpeg).toMatchObject({ kind: "image", ext: "jpeg", x: 0.35, y: 0.35, width: 0.3, height: 0.3, objectFit: "contain", opacity: 1 });
    expect(jpeg.uid).toMatch(/^as-/);
  });

  it("shapes and texts start in their own boxes", () => {
    expect(shapeLayer("rectangle", win)).toMatchObject({ x: 0.3, y: 0.4, width: 0.4, height: 0.2, color: "#3b82f6", blurAmount: 0.4 });
    expect(shapeLayer("star", win)).toMatchObject({ x: 0.35, y: 0.35, width: 0.3, height: 0.3 });
    expect(textLayer("Olá", win)).toMatchObject({ x: 0.1, y: 0.45, width: 0.8, height: 0.1, fontSize: 96, fontWeight: 600, textColor: "#ffffff", fontFamily: "sans-serif", name: "Olá" });
  });

  it("a text names its card with its first 40 characters; ranges stay inside it", () => {
    const long = withText(textLayer("", win), "x".repeat(50));
    expect(long.name).toHaveLength(40);
    const ranged = withText({ ...textLayer("abcdef", win), colorRanges: [{ start: 2, end: 6, color: "#f00" }, { start: 5, end: 6, color: "#0f0" }] }, "abc");
    expect(ranged.colorRanges).toEqual([{ start: 2, end: 3, color: "#f00" }]);
    expect(clampColorRanges([{ start: 4, end: 9, color: "#f00" }], 3)).toEqual([]);
  });

  it("a copy has its own uid and window", () => {
    const layer = textLayer("a", win);
    const copy = copyLayer(layer, { startSeconds: 5, endSeconds: 6 });
    expect(copy.uid).not.toBe(layer.uid);
    expect(copy).toMatchObject({ text: "a", startSeconds: 5, endSeconds: 6 });
  });
});

describe("saving", () => {
  it("a picture sends only the transforms that differ from the defaults, or null", () => {
    const layer = pictureLayer("a.png", "blob:1", 1, 1, win);
    expect(imageTransforms(layer)).toBeNull();
    expect(imageTransforms({ ...layer, flipX: true, opacity: 0.5, cropLeft: 0.1, objectFit: "cover" })).toEqual({ flipX: true, opacity: 0.5, cropLeft: 0.1, objectFit: "cover" });
  });

  it("save and overwrite arguments by kind", () => {
    const shape = { ...shapeLayer("circle", win), name: " ", borderWidth: 4 };
    const args = saveAssetArgs(shape, { base64: "AA==", width: 5, height: 6 });
    expect(args).toMatchObject({ name: "Forma", ext: "png", kind: "shape", width: 5, height: 6, transforms: null, textConfig: null, accentColor: null });
    expect(args.shapeConfig).toEqual({ shapeVariant: "circle", color: "#3b82f6", blurFill: false, blurAmount: 0.4, borderWidth: 4 });
    const gif = { ...pictureLayer("x.gif", "blob:1", 1, 1, win), name: "" };
    expect(saveAssetArgs(gif, { base64: "AA==", width: null, height: null })).toMatchObject({ name: "GIF", ext: "gif", kind: "gif", imageConfig: {}, transforms: null });
    const update = updateAssetFileArgs("id-1", textLayer("oi", win), { base64: "AA==", width: 5, height: 6 });
    expect(update).toMatchObject({ id: "id-1", name: "oi", accentColor: "", textConfig: { text: "oi", textAlign: "center" }, shapeConfig: null });
  });
});

describe("saved media and groups", () => {
  const saved: SavedAsset = {
    id: "a1",
    name: "Logo",
    file: "a1.png",
    kind: "image",
    createdAt: "",
    width: 10,
    height: 10,
    transforms: { flipY: true, opacity: 0.7 },
    imageConfig: { radiusTL: 0.2, borderColor: "#ff0000", evil: "x" },
    position: { x: 0.1, y: 0.2, width: 0.3, height: 0.4 },
  };

  it("a saved asset is placed with its box, transforms and appearance", () => {
    const layer = layerFromSaved(saved, "asset://a1.png", win);
    expect(layer).toMatchObject({ savedFile: "a1.png", x: 0.1, y: 0.2, width: 0.3, height: 0.4, flipY: true, opacity: 0.7, radiusTL: 0.2, borderColor: "#ff0000", previewUrl: "asset://a1.png" });
    expect(layer).not.toHaveProperty("evil");
    const { position: _p, ...noBox } = saved;
    expect(layerFromSaved(noBox, "u", win)).toMatchObject({ x: 0.35, y: 0.35, width: 0.3, height: 0.3 });
  });

  it("a group keeps offsets from its earliest layer and comes back at the playhead, inside the edit", () => {
    const a = { ...layerFromSaved(saved, "u", { startSeconds: 4, endSeconds: 6 }) };
    const b = { ...textLayer("oi", { startSeconds: 5, endSeconds: 5.01 }), savedFile: "t.png" };
    const unsaved = textLayer("fora", win);
    const group = groupOf("g1", " Meu grupo ", [a, b, unsaved]);
    expect(group.name).toBe("Meu grupo");
    expect(group.items.map((item) => [item.file, item.startOffset, item.duration])).toEqual([
      ["a1.png", 0, 2],
      ["t.png", 1, 0.05],
    ]);
    expect(group.items[1]!.snapshot).not.toHaveProperty("uid");
    expect(group.items[1]!.snapshot).not.toHaveProperty("savedFile");
    const placed = layersFromGroup(group, "/data/assets/", 9, 10, (path) => `file://${path}`);
    expect(placed.map((layer) => [layer.startSeconds, layer.endSeconds])).toEqual([
      [9, 10],
      [9.95, 10],
    ]);
    expect(placed[1]).toMatchObject({ kind: "text", text: "oi", savedFile: "t.png", previewUrl: "file:///data/assets/t.png" });
    expect(placed[0]!.uid).not.toBe(a.uid);
  });
});

describe("the job", () => {
  it("a saved layer keeps its file; a staged one has an empty file and its path; times are editor times", () => {
    const saved = { ...pictureLayer("a.png", "u", 1, 1, win), savedFile: "a1.png" };
    expect(assetJobRecord(saved, {})).toMatchObject({ file: "a1.png", kind: "image", startSeconds: 1, endSeconds: 2, borderWidth: 0, borderColor: "#000000", radiusTL: 0 });
    expect(assetJobRecord(saved, {})).not.toHaveProperty("ephemeralPath");
    const text = assetJobRecord(textLayer("a", win), { path: "/stage/a.png" });
    expect(text).toMatchObject({ file: "", ephemeralPath: "/stage/a.png", kind: "text" });
    expect(text).not.toHaveProperty("radiusTL");
    const frosted = assetJobRecord({ ...shapeLayer("circle", win), blurFill: true, blurAmount: 0.7 }, { path: "/s.png", maskPath: "/m.png" });
    expect(frosted).toMatchObject({ shapeBlur: 0.7, maskEphemeralPath: "/m.png" });
  });

  it("stages each layer in order with its own extension, masks for rounded pictures, and skips a picture without a URL", async () => {
    const staged: [string, string][] = [];
    const stage = async (ext: string, base64: string) => {
      staged.push([ext, base64]);
      return `/stage/${staged.length}.${ext}`;
    };
    const jpeg = { ...pictureLayer("f.JPG", "blob:jpeg", 1, 1, win), borderRadius: 0.2, borderWidth: 3 };
    const { previewUrl: _u, ...noUrl } = pictureLayer("g.png", "x", 1, 1, win);
    const layers = [shapeLayer("circle", win), jpeg, noUrl, { ...textLayer("t", win), savedFile: "t.png" }, { ...shapeLayer("star", win), blurFill: true }];
    const records = await stageLayers(layers, 1080, { stage, read: async (url) => (url === "blob:jpeg" ? "SlBFRw==" : "") });
    expect(records.map((r) => r.kind)).toEqual(["shape", "image", "text", "shape"]);
    expect(staged).toEqual([
      ["png", "U0hBUEU="],
      ["jpg", "SlBFRw=="],
      ["png", "Uk9VTkQ="],
      ["png", "Qk9SREVS"],
      ["png", "U0hBUEU="],
      ["png", "TUFTSw=="],
    ]);
    expect(records[1]).toMatchObject({ ephemeralPath: "/stage/2.jpg", maskEphemeralPath: "/stage/3.png", borderEphemeralPath: "/stage/4.png", borderWidth: 3 });
    expect(records[2]).toMatchObject({ file: "t.png" });
    expect(records[3]).toMatchObject({ maskEphemeralPath: "/stage/6.png", shapeBlur: 0.4 });
  });

  it("a square picture with sides that differ gets a mask and a frame, one border all round gets neither", async () => {
    const stage = async (ext: string, base64: string) => `/stage/${base64}.${ext}`;
    const read = async () => "QQ==";
    const square = pictureLayer("a.png", "blob:a", 1, 1, win);
    const cases: [Partial<typeof square>, boolean][] = [
      [{ borderWidth: 4 }, false],
      [{ borderWidth: 4, borderWidthTop: 10 }, true],
      [{ borderWidth: 4, borderColorLeft: "#ff0000" }, true],
      [{ borderWidth: 0, borderColorLeft: "#ff0000" }, false],
    ];
    for (const [sides, framed] of cases) {
      const [record] = await stageLayers([{ ...square, ...sides }], 1080, { stage, read });
      expect(record!.maskEphemeralPath !== undefined, JSON.stringify(sides)).toBe(framed);
      expect(record!.borderEphemeralPath !== undefined, JSON.stringify(sides)).toBe(framed);
    }
  });

  it("a failing mask leaves the layer without it", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    let n = 0;
    const stage = async (ext: string) => {
      n += 1;
      if (n === 2) throw new Error("disco cheio");
      return `/stage/${n}.${ext}`;
    };
    const records = await stageLayers([{ ...pictureLayer("a.png", "blob:a", 1, 1, win), borderRadius: 0.3 }], 1080, { stage, read: async () => "QQ==" });
    expect(records[0]).toMatchObject({ ephemeralPath: "/stage/1.png" });
    expect(records[0]).not.toHaveProperty("maskEphemeralPath");
    expect(error).toHaveBeenCalled();
    error.mockRestore();
  });
});

import { describe, expect, it } from "vitest";
import type { AutomationProfile } from "./model";
import {
  ACTIONS,
  actionSpec,
  cardData,
  CATEGORY_ORDER,
  defaultConfig,
  fieldVisible,
  newCard,
  outputCanvas,
  PALETTE_KINDS,
  pickLayerAsset,
  reviewCards,
  reviewOf,
  withCardData,
} from "./registry";

describe("card registry", () => {
  it("lists every kind once, in palette order of categories, with the category tone", () => {
    const kinds = ACTIONS.map((spec) => spec.kind);
    expect(new Set(kinds).size).toBe(kinds.length);
    expect(kinds).toHaveLength(21);
    expect(actionSpec("caption")).toMatchObject({ category: "layers", tone: "indigo", icon: "captions", review: "caption" });
    expect(actionSpec("trigger")).toBeUndefined();
    const order = ACTIONS.map((spec) => CATEGORY_ORDER.indexOf(spec.category));
    expect([...order].sort((a, b) => a - b)).toEqual(order);
  });

  it("never offers the legacy describe card", () => {
    expect(PALETTE_KINDS.map((spec) => spec.kind)).not.toContain("describe");
    expect(actionSpec("describe")?.legacy).toBe(true);
  });

  it.each([
    ["grade", {}],
    ["trigger", {}],
    ["caption", { confirmBefore: true }],
    [
      "condition",
      { condField: "condDuration", condOp: "condGt", condOpText: "condContains", condSeconds: "60", condMegabytes: "100", condText: "" },
    ],
    ["volume", { level: "levelMid" }],
  ])("gives %s the default config %j", (kind, config) => {
    expect(defaultConfig(kind)).toEqual(config);
    expect(Object.keys(defaultConfig(kind))).toEqual(Object.keys(config));
  });

  it("names new cards after their kind", () => {
    const card = newCard("caption", 10, 20);
    expect(card.id).toMatch(/^caption-[0-9a-z]{8}$/);
    expect(card).toMatchObject({ kind: "caption", x: 10, y: 20, config: { confirmBefore: true } });
  });

  it.each([
    ["publish", { pubMode: "pubDirect" }, null],
    ["publish", { pubMode: "pubSchedule" }, null],
    ["publish", {}, "publish"],
    ["publish", { pubMode: "pubReview" }, "publish"],
    ["caption", {}, "caption"],
    ["caption", { confirmBefore: false }, null],
    ["caption", { confirmBefore: "false" }, "caption"],
    ["grade", {}, null],
    ["media", {}, "layer"],
    ["nope", {}, null],
  ])("reviewOf(%s, %j) is %s", (kind, config, review) => {
    expect(reviewOf(kind, config)).toBe(review);
  });

  it("sorts review cards by x, keeping card order on ties", () => {
    const profile: AutomationProfile = {
      id: "p",
      name: "p",
      context: "extraction",
      links: [],
      cards: [
        { id: "t", kind: "trigger", x: 0, y: 0, config: {} },
        { id: "b", kind: "caption", x: 500, y: 0, config: {} },
        { id: "a", kind: "editPreset", x: 260, y: 0, config: {} },
        { id: "c", kind: "media", x: 500, y: 9, config: {} },
        { id: "g", kind: "grade", x: 100, y: 0, config: {} },
      ],
    };
    expect(reviewCards(profile).map((card) => card.id)).toEqual(["a", "b", "c"]);
  });

  it("shows condition fields by the chosen field and keeps hidden values", () => {
    const fields = actionSpec("condition")!.fields;
    const config: Record<string, unknown> = { ...defaultConfig("condition"), condField: "condName" };
    expect(fields.filter((field) => fieldVisible(field, config)).map((field) => field.key)).toEqual(["condField", "condOpText", "condText"]);
    expect(config.condSeconds).toBe("60");
  });

  it("reads card data only from an object", () => {
    expect(cardData({ config: { data: [1] } })).toBeNull();
    expect(cardData({ config: {} })).toBeNull();
    expect(cardData({ config: { data: { a: 1 } } })).toEqual({ a: 1 });
    expect(withCardData({ a: 1, data: { x: 1 } }, null)).toEqual({ a: 1 });
    expect(withCardData({ a: 1 }, { x: 2 })).toEqual({ a: 1, data: { x: 2 } });
  });
});

describe("pickLayerAsset", () => {
  it("takes the words of a text asset only over an empty or {canal} content", () => {
    const asset = { id: "t1", kind: "text", text: "Olá", textStyle: { fontSize: 40 } };
    const picked = pickLayerAsset("text", { textAsset: "", content: "{canal}" }, null, asset);
    expect(picked.config).toMatchObject({ textAsset: "t1", content: "Olá" });
    expect(picked.data).toMatchObject({ x: 0.25, y: 0.4, width: 0.5, height: 0.2, text: { fontSize: 40, fontFamily: "sans-serif", textColor: "#ffffff" } });
    expect(pickLayerAsset("text", { content: "{titulo}" }, null, asset).config.content).toBe("{titulo}");
  });

  it("uses the asset's position, keeps the window and fills the shape style", () => {
    const asset = { id: "s1", kind: "shape", position: { x: 0.1, y: 0.2, width: 0.3, height: 0.4 }, shapeStyle: { borderRadius: 8 } };
    const picked = pickLayerAsset("shape", {}, { x: 0, y: 0, width: 1, height: 1, from: 0.2, to: 0.5, text: {} }, asset);
    expect(picked.data).toMatchObject({ x: 0.1, y: 0.2, width: 0.3, height: 0.4, from: 0.2, to: 0.5 });
    expect(picked.data!.shape).toMatchObject({ variant: "rectangle", color: "#3b82f6", radiusTL: 8, radiusBL: 8, borderWidth: 0 });
    expect(picked.data!.text).toBeUndefined();
  });

  it("clears the source and the data without an asset, and leaves other kinds alone", () => {
    expect(pickLayerAsset("media", { asset: "m1", confirmBefore: true }, { x: 0 }, null)).toEqual({
      config: { asset: "", confirmBefore: true },
      data: null,
    });
    expect(pickLayerAsset("caption", { a: 1 }, { b: 2 }, { id: "x" })).toEqual({ config: { a: 1 }, data: { b: 2 } });
  });
});

describe("outputCanvas", () => {
  const portrait = { outW: 1080, outH: 1920, preserveSource: false };
  it.each([
    [portrait, 1920, 1080, { width: 1080, height: 1920 }],
    [{ ...portrait, preserveSource: true }, 1920, 1080, { width: 1920, height: 1080 }],
    [null, undefined, undefined, { width: 1920, height: 1080 }],
    [null, 1280, 720, { width: 1280, height: 720 }],
    [{ preserveSource: false }, 1280, 720, { width: 1280, height: 720 }],
    [portrait, 0, 720, { width: 1080, height: 1920 }],
  ])("scene %j over %s × %s gives %j", (scene, w, h, size) => {
    expect(outputCanvas(scene, w, h)).toEqual(size);
  });
});

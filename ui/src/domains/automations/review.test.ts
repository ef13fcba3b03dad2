import { afterEach, describe, expect, it } from "vitest";
import { buildCutPlan, joinGroups, type CutTarget } from "../liveClip/plan";
import { takePublishSeed } from "../publish/seed";
import { registerOverrides, registerPublishSeed, takeOverrides } from "./handOver";
import type { AutomationCard, AutomationProfile } from "./model";
import {
  applyToRest,
  collapseAnswers,
  emptyAnswers,
  extractReviewSteps,
  overridesOf,
  plainRows,
  readAnswers,
  reviewSceneRows,
  runReviewSteps,
  scopedSets,
  seedAnswers,
  shownOverlay,
} from "./review";

const card = (id: string, kind: string, x: number, config: Record<string, unknown> = {}): AutomationCard => ({ id, kind, x, y: 0, config });
const link = (from: string, to: string, y = 0) => ({ id: `${from}-${to}-${y}`, from, to });
function profile(cards: AutomationCard[], links: Array<[string, string]>): AutomationProfile {
  return { id: "p", name: "Corte", context: "extraction", cards: [card("t", "trigger", 0), ...cards], links: links.map(([from, to]) => link(from, to)) };
}
const target = (id: string): CutTarget => ({ id, title: id.toUpperCase(), durationSeconds: 500 });

describe("review steps", () => {
  it.each([
    ["a publish card in direct mode never asks", profile([card("pub", "publish", 100, { pubMode: "pubDirect" })], [["t", "pub"]]), []],
    ["a scene card with confirmBefore off does not ask", profile([card("s", "editPreset", 100, { confirmBefore: false })], [["t", "s"]]), []],
    ["the paths' order wins over x", profile([card("txt", "text", 300), card("s", "editPreset", 100)], [["t", "txt"], ["txt", "s"]]), ["txt", "s"]],
  ])("%s", (_name, given, expected) => {
    expect(runReviewSteps(given).map((step) => step.card.id)).toEqual(expected);
  });

  it("asks a card on two paths once, shared over both versions, with each path's scene", () => {
    const forked = profile(
      [card("cap", "caption", 100), card("s1", "editPreset", 200), card("s2", "editPreset", 200), card("o2", "overlay", 300, { confirmBefore: false })],
      [["t", "cap"], ["cap", "s1"], ["cap", "s2"], ["s2", "o2"]],
    );
    expect(runReviewSteps(forked).map(({ card: c, version, versions, shared, sceneCardId, overlayCardId }) => [c.id, version, versions, shared, sceneCardId, overlayCardId])).toEqual([
      ["cap", 1, 2, true, "s1", null],
      ["s1", 1, 2, false, "s1", null],
      ["s2", 2, 2, false, "s2", "o2"],
    ]);
  });

  const scenePublish = profile([card("s", "editPreset", 100), card("pub", "publish", 200)], [["t", "s"], ["s", "pub"]]);
  const plan = buildCutPlan(
    [{ id: "a", name: "A", start: "10", end: "20" }, { id: "b", name: "B", start: "30", end: "40" }],
    [target("rec"), target("vod")],
    "rec",
    true,
  ).filter((cut) => cut.id !== "vod:b");

  it("join mode, three cuts, scene and publish reviews: three scene steps and one publish step", () => {
    const steps = extractReviewSteps(scenePublish, joinGroups(plan, "all"), "join");
    expect(steps.map((step) => [step.card.id, step.scopeId, step.tail])).toEqual([
      ["s", "rec:a", false],
      ["s", "rec:b", false],
      ["s", "vod:a", false],
      ["pub", "rec", true],
    ]);
  });
  it("separate mode asks every card of every cut; per source gives a publish step per source", () => {
    expect(extractReviewSteps(scenePublish, joinGroups(plan, "perTarget"), "separate").map((step) => `${step.card.id}@${step.scopeId}`)).toEqual([
      "s@rec:a", "pub@rec:a", "s@rec:b", "pub@rec:b", "s@vod:a", "pub@vod:a",
    ]);
    expect(extractReviewSteps(scenePublish, joinGroups(plan, "perTarget"), "join").filter((step) => step.tail).map((step) => step.scopeId)).toEqual(["rec", "vod"]);
  });
});

describe("answers into overrides", () => {
  const reviewing = profile(
    [card("txt", "text", 100), card("cap", "caption", 200), card("ov", "overlay", 300), card("med", "media", 400), card("pub", "publish", 500)],
    [["t", "txt"], ["txt", "cap"], ["cap", "ov"], ["ov", "med"], ["med", "pub"]],
  );
  it("untouched answers write only the review mark", () => {
    expect(overridesOf(reviewing, emptyAnswers())).toEqual({ __reviewed: true });
  });
  it("writes each set under its key; blank texts are left out, empty picks kept; an off card writes only its mark", () => {
    const sets = emptyAnswers();
    sets.texts = { txt: "   ", cap: "x" };
    sets.picks = { ov: "", med: "asset-1" };
    sets.designs = { cap: { font: "A" } };
    sets.offs = { cap: true };
    sets.publishes = { pub: { titlePattern: "T" } };
    sets.layers = { txt: { x: 0.1 } };
    sets.scenes = { s: [{ uid: "rw-1", weight: 2, regions: [{ uid: "rg-1", x: 0, y: 0, width: 1, height: 1 }] }] };
    expect(overridesOf(reviewing, sets)).toEqual({
      "__textBox:txt": { x: 0.1 },
      "__off:cap": true,
      "__overlay:ov": "",
      "__asset:med": "asset-1",
      "__publishCfg:pub": { titlePattern: "T" },
      "__sceneRows:s": [{ weight: 2, regions: [{ x: 0, y: 0, width: 1, height: 1 }] }],
      __reviewed: true,
    });
  });
  it("Aplicar aos demais copies the words of the first cut to the other two and leaves their rows", () => {
    const answers = emptyAnswers();
    answers.texts["c1:txt"] = "Gol!";
    answers.offs["c2:txt"] = true;
    answers.scenes["c2:s"] = [{ weight: 1, regions: [{ x: 0.2, y: 0, width: 0.5, height: 1 }] }];
    const next = applyToRest(answers, "txt", "c1", ["c1", "c2", "c3"], "s");
    expect(["c1", "c2", "c3"].map((scope) => scopedSets(next, scope).texts.txt)).toEqual(["Gol!", "Gol!", "Gol!"]);
    expect(next.offs).toEqual({});
    expect(plainRows(next.scenes["c2:s"]!)).toEqual(plainRows(answers.scenes["c2:s"]!));
    expect(next.scenes["c3:s"]).toBeUndefined();
  });
  it("on a scene step copies the rows with fresh uids", () => {
    const answers = emptyAnswers();
    answers.scenes["c1:s"] = [{ uid: "x", weight: 1, regions: [{ uid: "y", x: 0.1, y: 0, width: 0.5, height: 1 }] }];
    const next = applyToRest(answers, "s", "c1", ["c1", "c2"], "s");
    expect(plainRows(next.scenes["c2:s"]!)).toEqual(plainRows(answers.scenes["c1:s"]!));
    expect(next.scenes["c2:s"]![0]!.uid).not.toBe("x");
  });
});

describe("answer conversions", () => {
  const cuts = [
    { id: "rec:a", targetId: "rec" },
    { id: "rec:b", targetId: "rec" },
    { id: "vod:a", targetId: "vod" },
  ];
  it("collapses per target with later scopes winning, rows without uids, silent targets left out", () => {
    const answers = emptyAnswers();
    answers.texts = { "rec:a:txt": "one", "rec:b:txt": "two", "rec:pub": "ignored-as-text" };
    answers.publishes = { "rec:pub": { description: "D" } };
    answers.scenes = { "rec:a:s": [{ uid: "u", weight: 1, regions: [{ uid: "r", x: 0, y: 0, width: 1, height: 1 }] }] };
    expect(collapseAnswers(answers, cuts, ["rec", "vod"])).toEqual({
      rec: { ...emptyAnswers(), texts: { txt: "two", pub: "ignored-as-text" }, publishes: { pub: { description: "D" } }, scenes: { s: [{ weight: 1, regions: [{ x: 0, y: 0, width: 1, height: 1 }] }] } },
    });
  });
  it("seeds every scope of the same target, with fresh uids and the older single scene", () => {
    const remembered = readAnswers({
      rec: { texts: { txt: "Gol" }, scene: { rows: [{ weight: 1, regions: [{ x: 0.3, y: 0, width: 0.4, height: 1 }] }] } },
      vod: { scenes: { s: [{ weight: 1, regions: [{ x: 0, y: 0, width: 1, height: 1 }] }] } },
      broken: [1, 2],
      text: "no",
    });
    expect(Object.keys(remembered)).toEqual(["rec", "vod"]);
    const seeded = seedAnswers(remembered, cuts, ["rec", "vod"], ["s"]);
    expect(seeded.texts).toEqual({ "rec:a:txt": "Gol", "rec:b:txt": "Gol", "rec:txt": "Gol" });
    expect(Object.keys(seeded.scenes).sort()).toEqual(["rec:a:s", "rec:b:s", "rec:s", "vod:a:s", "vod:s"]);
    expect(plainRows(seeded.scenes["rec:a:s"]!)).toEqual([{ weight: 1, regions: [{ x: 0.3, y: 0, width: 0.4, height: 1 }] }]);
    expect(typeof seeded.scenes["rec:a:s"]![0]!.regions[0]!.uid).toBe("string");
  });
  it("a round trip through the memory gives the same answers back", () => {
    const answers = emptyAnswers();
    answers.texts["vod:a:txt"] = "Vai";
    answers.picks["vod:a:ov"] = "";
    const again = seedAnswers(readAnswers(JSON.parse(JSON.stringify(collapseAnswers(answers, cuts, ["rec", "vod"])))), cuts, ["rec", "vod"], []);
    expect(again.texts).toEqual({ "vod:a:txt": "Vai", "vod:txt": "Vai" });
    expect(again.picks).toEqual({ "vod:a:ov": "", "vod:ov": "" });
  });
  it("readAnswers keeps only objects", () => {
    expect(readAnswers(null)).toEqual({});
    expect(readAnswers([{ a: 1 }])).toEqual({});
    expect(readAnswers({ a: { x: 1 }, b: [], c: null })).toEqual({ a: { x: 1 } });
  });
});

describe("hand-overs", () => {
  afterEach(() => {
    takeOverrides("clip");
    takePublishSeed("clip");
  });
  it("merges registrations, later keys winning, and taking removes them", () => {
    registerOverrides("clip", { a: 1, b: 1 });
    registerOverrides("clip", { b: 2 });
    expect(takeOverrides("clip")).toEqual({ a: 1, b: 2 });
    expect(takeOverrides("clip")).toBeNull();
    const channel = { id: "ch", name: "Canal", connectedAccounts: [], networks: {} } as unknown as Parameters<typeof registerPublishSeed>[1][number];
    registerPublishSeed("clip", [channel]);
    expect(takePublishSeed("clip")).toEqual([channel]);
    expect(takePublishSeed("clip")).toBeNull();
  });
});


describe("scene rows of a review step", () => {
  it("takes a blank scene of the source without a card scene, with fresh uids", () => {
    const rows = reviewSceneRows(undefined, 1280, 720, 10);
    expect(plainRows(rows)).toEqual([{ weight: 1, regions: [{ x: 0, y: 0, width: 1, height: 1 }] }]);
    expect(typeof rows[0]!.uid).toBe("string");
  });
  it("stretches the scene's zoom tracks to the video's length", () => {
    const zoom = { keys: [{ t: 0, scale: 1, x: 0.5, y: 0.5 }, { t: 5, scale: 2, x: 0.5, y: 0.5 }] };
    const scene = card("s", "editPreset", 0, { data: { rows: [{ weight: 1, regions: [{ x: 0, y: 0, width: 1, height: 1, zoom }] }], zoomDur: 10, outW: 1080, outH: 1920 } });
    const rows = reviewSceneRows(scene, 1920, 1080, 30);
    expect((rows[0]!.regions[0]!.zoom as typeof zoom).keys.map((key) => key.t)).toEqual([0, 15]);
  });
});

describe("shown overlay", () => {
  const overlays = [
    { id: "ov1", label: "Moldura", value: { id: "ov1", name: "Moldura", file: "ov1.png", kind: "image" }, url: "/o/ov1.png" },
    { id: "ov2", label: "Chuva", value: { id: "ov2", name: "Chuva", file: "ov2.webm", kind: "video" }, url: "/o/ov2.webm" },
  ];
  const overlayCard = card("o", "overlay", 100, { overlayAsset: "ov1" });
  const scene = card("s", "editPreset", 50, { data: { rows: [], overlay: { file: "ov2.webm", kind: "video" } } });
  it.each([
    ["the card's saved overlay", overlayCard, undefined, undefined, { url: "/o/ov1.png", kind: "image" }],
    ["the pick over the card's", overlayCard, "ov2", undefined, { url: "/o/ov2.webm", kind: "video" }],
    ["an older profile's name", card("o", "overlay", 100, { overlayAsset: "Moldura" }), undefined, undefined, { url: "/o/ov1.png", kind: "image" }],
    ["a pick of none shows none, not the scene's", overlayCard, "", scene, null],
    ["a deleted saved overlay falls back to the scene's own", card("o", "overlay", 100, { overlayAsset: "gone" }), undefined, scene, { url: "/o/ov2.webm", kind: "video" }],
    ["no overlay card: the scene's own", undefined, undefined, scene, { url: "/o/ov2.webm", kind: "video" }],
    ["nothing at all", undefined, undefined, undefined, null],
  ])("%s", (_name, given, pick, sceneCard, expected) => {
    expect(shownOverlay(given, pick, sceneCard, overlays)).toEqual(expected);
  });
});

import { describe, expect, it } from "vitest";
import { card, clip, harness } from "../../testing/automationEngine";
import { evaluateCondition, findFolder, readDecimal } from "./actions";
import { buildJoinSegments, buildRenderPlan, layerWindow, rescaleZoomTrack, startRenderGroup } from "./renderPlan";
import { resolveTitle, resolveVars } from "./vars";

const item = clip({ id: "clip", title: "Live", date: "2026-03-05T18:05:00", durationSeconds: 3725, chatChannels: ["twitch:Alguem"] });

describe("placeholders", () => {
  it.each([
    ["{titulo} | {canal} | {plataforma}", {}, "Live | alguem | twitch"],
    ["{data} {hora}", {}, "05-03-2026 18h05"],
    ["{versao} {nada} {a-b}", {}, "{versao} {nada} {a-b}"],
    ["v{versao}", { versao: "2" }, "v2"],
    ["{titulo}", { titulo: "Outro" }, "Outro"],
  ])("%j gives %j", (text, extra, expected) => {
    expect(resolveVars(text, item, extra)).toBe(expected);
  });

  it.each([
    [3725, "1h02m"],
    [65.4, "1m05s"],
    [9, "9s"],
    [-3, "0s"],
    [null, ""],
  ])("{duracao} of %j is %j", (seconds, expected) => {
    expect(resolveVars("{duracao}", { ...item, durationSeconds: seconds })).toBe(expected);
  });

  it("the channel falls back to the source address's host", () => {
    const fromUrl = { title: "x", sourceUrl: "https://www.youtube.com/watch?v=abc" };
    expect(resolveVars("{canal}/{plataforma}", fromUrl)).toBe("youtube/youtube");
    expect(resolveVars("{canal}/{plataforma}/{data}", { title: "x", date: "não é data" })).toBe("//");
  });

  it.each([
    [" - corte: {titulo}? .", "corte Live"],
    ['a<b>c:"d"/e\\f|g?h*i', "abcdefghi"],
    ["  muitos    espaços  ", "muitos espaços"],
    ["..--.", "Live"],
    ["../../etc/passwd", "etcpasswd"],
  ])("resolveTitle of %j is %j", (pattern, expected) => {
    expect(resolveTitle(pattern, item)).toBe(expected);
  });
});

describe("condition rule", () => {
  const cond = (config: Record<string, unknown>) => ({ config });
  it.each([
    [{ condField: "condDuration", condSeconds: "60" }, { durationSeconds: 30 }, null, false],
    [{ condField: "condDuration", condSeconds: "" }, { durationSeconds: 1 }, null, true],
    [{ condField: "condDuration", condOp: "condLt", condSeconds: "60,5" }, { durationSeconds: 60.2 }, null, true],
    [{ condField: "condSize", condMegabytes: "100" }, {}, 100 * 1024 * 1024, false],
    [{ condField: "condSize", condMegabytes: "100" }, {}, 100 * 1024 * 1024 + 1, true],
    [{ condField: "condPlatform", condText: "twitch" }, { sourceUrl: "https://www.twitch.tv/alguem" }, null, true],
    [{ condField: "condPlatform", condText: "twitch" }, { sourceUrl: null }, null, false],
    [{ condField: "condName", condText: "LIVE" }, { title: "minha live" }, null, true],
    [{ condField: "condName", condText: "  " }, { title: "minha live" }, null, false],
    [{ condField: "outro" }, {}, null, false],
  ])("%j on %j (size %j) holds: %j", (config, fields, size, holds) => {
    expect(evaluateCondition(cond(config), { title: "x", ...fields }, size)).toBe(holds);
  });

  it("reads decimals with a comma; letters are not numbers", () => {
    expect([readDecimal("1,5"), readDecimal(""), readDecimal("abc"), readDecimal("1e3")]).toEqual([1.5, 0, Number.NaN, Number.NaN]);
  });

  it("finds a folder by id, exact name, then name in other letter case", () => {
    const folders = [{ id: "a", name: "Cortes" }, { id: "b", name: "cortes" }, { id: "Cortes", name: "z" }] as never[];
    expect(findFolder(folders, "Cortes")).toMatchObject({ id: "Cortes" });
    expect(findFolder(folders, "cortes")).toMatchObject({ id: "b" });
    expect(findFolder([{ id: "a", name: "Cortes" }] as never[], " CORTES ")).toMatchObject({ id: "a" });
    expect(findFolder(folders, "  ")).toBeNull();
  });
});

describe("render plan", () => {
  it.each([
    [0.95, 1, 10, 9.5, 10],
    [0.99, 1, 10, 9.9, 10.4],
    [1, 0, 10, 0, 10],
    [undefined, undefined, 8, 0, 8],
  ])("a window from %j to %j on %j s lasts %j–%j", (from, to, d, start, end) => {
    const window = layerWindow({ from, to }, d);
    expect(window.startSeconds).toBeCloseTo(start, 6);
    expect(window.endSeconds).toBeCloseTo(end, 6);
  });

  it("rescales zoom keys to the cut, dropping empty tracks", () => {
    expect(rescaleZoomTrack({ keys: [{ time: 5 }, { time: 10 }] }, 10, 4)).toEqual({ keys: [{ time: 2 }, { time: 4 }] });
    expect(rescaleZoomTrack({ keys: [] }, 10, 4)).toBeUndefined();
    const same = { keys: [{ time: 1 }] };
    expect(rescaleZoomTrack(same, 10, 10.0000001)).toBe(same);
  });

  it("two media and two grade cards: both images are layers, only the second grade applies", async () => {
    const h = harness();
    h.saved.assets.push({ id: "m1", name: "Logo", file: "logo.png", kind: "image", position: { x: 0.1, y: 0.1, width: 0.2, height: 0.2 } }, { id: "m2", name: "Gif", file: "a.gif", kind: "gif" });
    const cards = [
      card("a", "media", 0, { asset: "Logo" }),
      card("g1", "grade", 0, { data: { grade: { saturation: 2 } } }),
      card("b", "media", 0, { asset: "m2", data: { x: 0.5, y: 0.5, width: 0.1, height: 0.1, from: 0.5, opacity: 0.5 } }),
      card("g2", "grade", 0, { data: { grade: { saturation: 0 } } }),
    ];
    const plan = await buildRenderPlan(cards, clip({ id: "clip", durationSeconds: 10 }), 10, h.ctx.stores, h.ctx.render, {});
    expect(plan.assets).toMatchObject([
      { file: "logo.png", kind: "image", x: 0.1, width: 0.2, startSeconds: 0, endSeconds: 10, opacity: 1 },
      { file: "a.gif", kind: "gif", x: 0.5, startSeconds: 5, endSeconds: 10, opacity: 0.5 },
    ]);
    expect(plan.keyframes[0]!.rows[0]!.regions[0]!.grade).toEqual({ saturation: 0 });
    expect(plan.preserveOriginal).toBe(true);
    expect(plan.audioMasterVolume).toBe(1);
  });

  it("a text card's words: {canal} resolves, {versao} stays, drawn with its own style at 1920 high", async () => {
    const h = harness();
    const cards = [
      card("scene", "editPreset", 0, { data: { rows: [{ weight: 1, regions: [{ x: 0, y: 0, width: 1, height: 1 }] }], overlay: { file: "o.png", kind: "image" }, outW: 1080, outH: 1920 } }),
      card("t", "text", 0, { content: "{canal} - {versao}", data: { x: 0.1, y: 0.2, width: 0.8, height: 0.1, text: { fontSize: 80, textColor: "#fff" } } }),
      card("ov", "overlay", 0, { overlayAsset: "x" }),
    ];
    const plan = await buildRenderPlan(cards, item, 10, h.ctx.stores, h.ctx.render, { "__overlay:ov": "" });
    const drawn = h.called("rasterize")[0]!.args as { kind: string; layer: { text: string }; width: number };
    expect(drawn.kind).toBe("text");
    expect(drawn.layer.text).toBe("alguem - {versao}");
    expect(drawn.width).toBe(1080);
    expect(plan.assets).toMatchObject([{ file: "", ephemeralPath: "/tmp/staged/layer.png", kind: "text", x: 0.1 }]);
    // The review picked no overlay: the scene's own overlay goes.
    expect(plan.keyframes[0]!.overlay).toBeNull();
    expect(plan.preserveOriginal).toBe(false);
    expect([plan.outW, plan.outH]).toEqual([1080, 1920]);
  });

  it("reviewed rows win over the scene's; a caption card always captions", async () => {
    const h = harness();
    const rows = [{ weight: 1, regions: [{ x: 0.1, y: 0.1, width: 0.5, height: 0.5 }] }];
    const cards = [card("scene", "editPreset", 0), card("cap", "caption", 0)];
    const plan = await buildRenderPlan(cards, item, 12, h.ctx.stores, h.ctx.render, { "__sceneRows:scene": rows });
    expect(plan.keyframes[0]!.rows).toEqual(rows);
    expect(plan.captionRecipe).toMatchObject({
      width: 1920,
      height: 1080,
      recipe: { segments: [], keyframes: [{ time: 0, x: 0.5, y: 0.85 }] },
      transcribePlan: { model: "base", language: "auto", useGpu: false, resourceUsage: "medium", sourceRel: "clip.mp4", durationSeconds: 12, wordTimestamps: true },
    });
  });

  it.each([
    [{ fileName: null }, "noSource"],
    [{ durationSeconds: 0 }, "noDuration"],
  ])("an item %j cannot render: %s", async (fields, tag) => {
    const h = harness();
    await expect(startRenderGroup([card("scene", "editPreset", 0)], clip({ id: "c", ...fields }), h.ctx.stores, h.ctx.render, {})).rejects.toMatchObject({ tag });
  });

  it("a chat card on an item with chat hands its box over after queueing", async () => {
    const h = harness();
    const cards = [card("chat", "chatOverlay", 0, { data: { box: { uid: "u", name: "chat", x: 0.1 } } })];
    await startRenderGroup(cards, item, h.ctx.stores, h.ctx.render, {});
    expect(h.called("start_editor")[0]!.args).toMatchObject({ chatPending: true, chatChannels: ["twitch:Alguem"], captionRecipe: null });
    expect(h.called("hand_over_chat")).toHaveLength(1);
  });

  it("join segments: intro, the item, outro, found among complete items", () => {
    const items = [clip({ id: "i", title: "Abertura" }), clip({ id: "o", title: "Fim", status: "processing" })];
    const cards = [card("a", "addIntro", 0, { video: "Abertura" }), card("b", "addOutro", 0, { video: "o" })];
    expect(buildJoinSegments(cards, clip({ id: "x" }), items)).toEqual([
      { sourceRel: "i.mp4", start: null, end: null },
      { sourceRel: "x.mp4", start: null, end: null },
    ]);
    expect(buildJoinSegments([cards[1]!], clip({ id: "x" }), items)).toBeNull();
  });
});

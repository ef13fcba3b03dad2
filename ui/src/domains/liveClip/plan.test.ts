import { describe, expect, it } from "vitest";
import type { Clip } from "../clips/model";
import { buildCutPlan, extractCuts, extractionGuard, joinedDuration, joinGroups, livingCuts, panelClipCheck, profileSeam, seamSecondsOf, skippedCount, type CutTarget, type ExtractCall } from "./plan";

const clip = (id: string, start: string, end: string, name = `Clipe ${id}`): Clip => ({ id, name, start, end });
const target = (id: string, durationSeconds: number): CutTarget => ({ id, title: id.toUpperCase(), durationSeconds });

describe("buildCutPlan", () => {
  it("cuts a live co-target from its own live edge, clamped to what it recorded", () => {
    const plan = buildCutPlan([clip("a", "70", "100")], [target("rec", 100), target("other", 20), target("fresh", 0)], "rec", false);
    expect(plan.map(({ id, start, end, byDuration, skipped, clamped }) => ({ id, start, end, byDuration, skipped, clamped }))).toEqual([
      { id: "rec:a", start: 70, end: 100, byDuration: false, skipped: false, clamped: false },
      { id: "other:a", start: 0, end: 20, byDuration: true, skipped: false, clamped: true },
      { id: "fresh:a", start: 70, end: 100, byDuration: true, skipped: false, clamped: false },
    ]);
  });
  it.each([
    [110, { start: 100, end: 110, skipped: false, clamped: true }],
    [90, { start: 100, end: 90, skipped: true, clamped: false }],
    [100.4, { start: 100, end: 100.4, skipped: true, clamped: false }],
    [0, { start: 100, end: 130, skipped: false, clamped: false }],
  ])("a finished co-target of %d s", (duration, expected) => {
    const cut = buildCutPlan([clip("a", "100", "130")], [target("vod", 200), target("o", duration)], "vod", true)[1]!;
    expect({ start: cut.start, end: cut.end, skipped: cut.skipped, clamped: cut.clamped }).toEqual(expected);
  });
  it("leaves out clips that do not parse, trims names and applies cut windows", () => {
    const plan = buildCutPlan([clip("a", "x", "10"), clip("b", "10", "20", "  Gol  ")], [target("rec", 50)], "rec", false, { "rec:b": { start: 12, end: 12.2 } });
    expect(plan).toHaveLength(1);
    expect(plan[0]).toMatchObject({ name: "Gol", start: 12, end: 12.2, edited: true, skipped: true, primary: true });
    expect(livingCuts(plan)).toEqual([]);
  });
});

describe("guards", () => {
  const t = (key: string) => ({ "liveClip.errors.rangeRequired": "Marque início e fim na timeline.", "content.cut.startBeforeEnd": "O início vem depois do fim." })[key] ?? key;
  const texts = { rangeRequired: "Marque início e fim na timeline.", clipLabel: (n: number) => `Clipe ${n}` };
  it("asks for a clip, or names the bad one", () => {
    expect(extractionGuard([], panelClipCheck(t), texts)).toBe("Marque início e fim na timeline.");
    expect(extractionGuard([clip("a", "1", "5"), clip("b", "9", "4")], panelClipCheck(t), texts)).toBe("Clipe 2 — O início vem depois do fim.");
    expect(extractionGuard([clip("a", "1", "")], panelClipCheck(t), texts)).toBe("Clipe 1 — Marque início e fim na timeline.");
    expect(extractionGuard([clip("a", "1", "5")], panelClipCheck(t), texts)).toBeNull();
  });
});

describe("extraction", () => {
  it("counts a target whose cuts were all skipped once per cut, and an ended target once", () => {
    const plan = buildCutPlan([clip("a", "100", "130"), clip("b", "140", "150")], [target("vod", 200), target("short", 90)], "vod", true);
    expect(skippedCount(plan, ["short", "gone"])).toBe(3);
  });
  it("lets every primary cut settle before the failure, then stops", async () => {
    const plan = buildCutPlan([clip("a", "1", "5"), clip("b", "6", "9")], [target("rec", 10), target("co", 30)], "rec", false);
    const calls: ExtractCall[] = [];
    const made: string[] = [];
    const outcome = await extractCuts(plan, ["co"], async (call) => {
      calls.push(call);
      if (call.startSeconds === 1) throw "disco cheio";
      return `clip-${call.startSeconds}`;
    }, (cut, id) => made.push(`${cut.id}=${id}`));
    expect(outcome.failure).toBe("disco cheio");
    expect(made).toEqual(["rec:b=clip-6"]);
    expect(calls.every((call) => call.recordingId === "rec")).toBe(true);
  });
  it("cuts co-targets after the primary ones, live-edge cuts with their length", async () => {
    const plan = buildCutPlan([clip("a", "70", "100")], [target("rec", 100), target("co", 20), target("bad", 50)], "rec", false);
    const calls: ExtractCall[] = [];
    const outcome = await extractCuts(plan, ["co", "bad"], async (call) => {
      calls.push(call);
      if (call.recordingId === "bad") throw new Error("não");
      return `n${calls.length}`;
    }, () => {});
    expect(calls[0]).toEqual({ recordingId: "rec", title: "Clipe a", startSeconds: 70, endSeconds: 100, targetDuration: null });
    expect(calls[1]).toEqual({ recordingId: "co", title: "Clipe a", startSeconds: 0, endSeconds: 20, targetDuration: 20 });
    expect(outcome).toMatchObject({ failure: null, primaryCount: 1, coStarted: 1, coFailed: 1, skipped: 0 });
  });
});

describe("joinGroups and joinedDuration", () => {
  const plan = buildCutPlan([clip("a", "10", "20"), clip("b", "30", "50")], [target("rec", 100), target("vod", 100)], "rec", true);
  const ids = (groups: ReturnType<typeof joinGroups>) => groups.map((group) => [group.targetId, group.targetTitle, group.cuts.map((cut) => cut.id)]);
  it.each([
    ["all over two targets gives one group titled by the primary", "all" as const, {}, [["__all", "REC", ["rec:a", "rec:b", "vod:a", "vod:b"]]]],
    ["per target gives one group each", "perTarget" as const, {}, [["rec", "REC", ["rec:a", "rec:b"]], ["vod", "VOD", ["vod:a", "vod:b"]]]],
    ["the order moves cuts; missing ones go last in their order", "all" as const, { __all: ["vod:b", "rec:b"] }, [["__all", "REC", ["vod:b", "rec:b", "rec:a", "vod:a"]]]],
  ])("%s", (_name, grouping, order, expected) => {
    expect(ids(joinGroups(plan, grouping, order))).toEqual(expected);
  });
  it("one target with grouping all stays that target's group; no cuts give no group", () => {
    expect(ids(joinGroups(plan.filter((cut) => cut.targetId === "vod"), "all"))).toEqual([["vod", "VOD", ["vod:a", "vod:b"]]]);
    expect(joinGroups([], "all")).toEqual([]);
  });
  it.each([
    [[10, 20, 30], 0.5, 59],
    [[10, 20, 30], 0, 60],
    [[10, 20, 30], -3, 60],
    [[1], 5, 1],
    [[1, 1], 5, 0],
    [[], 0.5, 0],
  ])("lengths %j with a seam of %d s join to %d s", (lengths, seam, expected) => {
    let at = 0;
    const clips = lengths.map((length, index) => {
      const cut = clip(String(index), String(at), String(at + length));
      at += length + 1;
      return cut;
    });
    expect(joinedDuration(buildCutPlan(clips, [target("rec", 500)], "rec", true), seam)).toBe(expected);
  });
  it("reads the seam of the first transition card", () => {
    const card = (kind: string, config: Record<string, unknown>) => ({ id: kind, kind, x: 0, y: 0, config });
    const profile = { cards: [card("grade", {}), card("transition", { data: { seam: { kind: "fade", duration: 0.5 } } }), card("transition", { data: { seam: { duration: 2 } } })] };
    expect(profileSeam(profile)).toEqual({ kind: "fade", duration: 0.5 });
    expect(seamSecondsOf(profile)).toBe(0.5);
    expect(seamSecondsOf({ cards: [card("transition", {})] })).toBe(0);
    expect(seamSecondsOf(null)).toBe(0);
  });
});

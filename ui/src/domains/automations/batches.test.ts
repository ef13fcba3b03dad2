import { beforeAll, describe, expect, it, vi } from "vitest";
import { i18n } from "../../i18n";
import type { LibraryItem } from "../library/model";
import { buildCutPlan, joinGroups, type CutTarget } from "../liveClip/plan";
import { batchPass, batchPump, joinBatches, type AutomationBatch, type BatchPumpContext, type BatchRun } from "./batches";
import type { AutomationCard, AutomationProfile } from "./model";

const card = (id: string, kind: string): AutomationCard => ({ id, kind, x: 0, y: 0, config: {} });
const linear: AutomationProfile = { id: "p", name: "Corte", context: "extraction", cards: [card("t", "trigger"), card("s", "editPreset"), card("m", "moveToFolder")], links: [{ id: "l1", from: "t", to: "s" }, { id: "l2", from: "s", to: "m" }] };
const forked: AutomationProfile = {
  ...linear,
  cards: [card("t", "trigger"), card("s", "editPreset"), card("v1", "grade"), card("v2", "caption")],
  links: [{ id: "l1", from: "t", to: "s" }, { id: "l2", from: "s", to: "v1" }, { id: "l3", from: "s", to: "v2" }],
};

const item = (id: string, fields: Partial<LibraryItem> = {}): LibraryItem => ({ id, title: id, type: "edit", status: "complete", date: "2026-01-01T00:00:00Z", fileName: `${id}.mp4`, width: 1080, height: 1920, ...fields });
const run = (itemId: string, status: string, overrides: Record<string, unknown> = {}, reason: string | null = null): BatchRun => ({ id: `run-${itemId}`, itemId, status, reason, overrides, batchId: "b" });
const batch = (fields: Partial<AutomationBatch> = {}): AutomationBatch => ({
  id: "b", profileId: "p", profileName: "Corte", targetId: "rec", targetTitle: "Live", title: "Live", memberIds: ["c1", "c2", "c3"], folderId: "f",
  seam: { kind: "fade", duration: 0.5 }, overrides: { "__off:x": true }, status: "waiting", createdAt: 1, endedAt: null, reason: null, mergedId: null, mergedIds: {}, ...fields,
});

function context(fields: Partial<BatchPumpContext>) {
  const written: AutomationBatch[] = [];
  const runs: BatchRun[] = [];
  const merges: Array<{ title: string; segments: unknown[]; target: unknown }> = [];
  const deleted: string[] = [];
  const placed: Array<[string, string | null]> = [];
  let merged = 0;
  const ctx: BatchPumpContext = {
    items: [],
    profiles: [linear],
    runs: [],
    batches: [],
    startMerge: async (title, segments, target) => {
      merges.push({ title, segments, target });
      merged += 1;
      return `merged-${merged}`;
    },
    deleteItem: async (id) => void deleted.push(id),
    placeInFolder: (id, folder) => void placed.push([id, folder]),
    makeJoinedRun: (profile, _item, itemId, extra) => ({ id: "joined", itemId, status: "pending", ...extra, overrides: extra.overrides, batchId: extra.batchId, profileId: profile.id } as BatchRun),
    persistRun: (made) => void runs.push(made),
    persistBatch: (made) => void written.push(made),
    now: () => 99,
    ...fields,
  };
  return { ctx, written, runs, merges, deleted, placed };
}

beforeAll(() => i18n.changeLanguage("pt"));

describe("joinBatches", () => {
  const targets: CutTarget[] = [{ id: "rec", title: "Live principal", durationSeconds: 500 }, { id: "vod", title: "Outra", durationSeconds: 500 }];
  const plan = buildCutPlan([{ id: "a", name: "A", start: "10", end: "20" }, { id: "b", name: "B", start: "30", end: "40" }], targets, "rec", true).filter((cut) => cut.id !== "vod:b");
  const base = { profile: linear, folderId: "f", seam: null, perGroup: { __all: { k: 1 } }, failure: null, now: 5 };

  it("grouping all, three cuts from two recordings: one waiting batch titled by the primary, members in order", () => {
    const groups = joinGroups(plan, "all", { __all: ["vod:a", "rec:b", "rec:a"] });
    const clips = new Map([["rec:a", "c1"], ["rec:b", "c2"], ["vod:a", "c3"]]);
    const [made, ...rest] = joinBatches({ ...base, groups, batchIds: new Map([["__all", "b1"]]), clips });
    expect(rest).toEqual([]);
    expect(made).toMatchObject({ id: "b1", title: "Live principal", targetTitle: "Live principal", targetId: "vod", memberIds: ["c3", "c2", "c1"], status: "waiting", overrides: { k: 1 }, reason: null, endedAt: null, mergedId: null });
  });
  it.each([
    ["a cut without a clip", null, new Map([["rec:a", "c1"]]), "Um dos cortes falhou, e o vídeo unido sairia diferente do que você confirmou."],
    ["a failed extraction", "Gravação não encontrada", new Map([["rec:a", "c1"], ["rec:b", "c2"]]), "Gravação não encontrada"],
  ])("%s writes the batch as an error", (_name, failure, clips, reason) => {
    const groups = joinGroups(plan.filter((cut) => cut.targetId === "rec"), "all");
    expect(joinBatches({ ...base, failure, groups, batchIds: new Map([["rec", "b1"]]), clips })[0]).toMatchObject({ status: "error", reason, endedAt: 5 });
  });
  it("a group without any clip writes no batch", () => {
    expect(joinBatches({ ...base, groups: joinGroups(plan, "perTarget"), batchIds: new Map([["rec", "b1"], ["vod", "b2"]]), clips: new Map([["rec:a", "c1"]])}).map((made) => made.id)).toEqual(["b1"]);
  });
});

describe("batch pump", () => {
  const members = [item("c1"), item("c2"), item("c3")];

  it.each([
    ["a member deleted while rendering", [item("c1"), item("c3")], [run("c1", "success")], "Um dos cortes não está mais na biblioteca."],
    ["a member item in error", [item("c1", { status: "error" }), item("c2"), item("c3")], [], "Um dos cortes falhou, e o vídeo unido sairia diferente do que você confirmou."],
    ["a member run that failed", members, [run("c1", "error", {}, "A renderização não terminou.")], "A renderização não terminou."],
    ["a cancelled member run without a reason", members, [run("c1", "cancelled")], "Um dos cortes falhou, e o vídeo unido sairia diferente do que você confirmou."],
    ["a member complete without end automation or run", members, [], "Um dos cortes falhou, e o vídeo unido sairia diferente do que você confirmou."],
    ["a rendered piece gone", members, [run("c1", "success", { __currentItem: "r1" }), run("c2", "success"), run("c3", "success")], "Um dos pedaços renderizados não está mais na biblioteca."],
  ])("%s fails the batch", async (_name, items, runs, reason) => {
    const { ctx, written } = context({ items, runs, batches: [batch({ createdAt: 99 - 60_000 })] });
    await batchPass(ctx);
    expect(written).toEqual([expect.objectContaining({ status: "error", reason, endedAt: 99 })]);
  });

  it("waits for a member of a batch made a moment ago that is not listed yet", async () => {
    const { ctx, written } = context({ items: [item("c2"), item("c3")], runs: [], batches: [batch()] });
    await batchPass(ctx);
    expect(written).toEqual([]);
  });

  it("waits while a member has no run yet or its run is still going", async () => {
    const waiting = [item("c1", { automation: { extract: null, end: "p", overrides: null, batch: "b" } }), item("c2"), item("c3")];
    for (const runs of [[], [run("c1", "success"), run("c2", "running")]]) {
      const { ctx, written } = context({ items: waiting, runs, batches: [batch()] });
      await batchPass(ctx);
      expect(written).toEqual([]);
    }
  });

  it("merges the renders with the seam, places the merge and moves to merging; then completes with the joined run", async () => {
    const items = [...members, item("r1", { width: 720, height: 1280 }), item("r2"), item("r3")];
    const runs = [run("c1", "success", { __currentItem: "r1" }), run("c2", "success", { __currentItem: "r2" }), run("c3", "success", { __currentItem: "r3" })];
    const first = context({ items, runs, batches: [batch()] });
    await batchPass(first.ctx);
    expect(first.merges).toEqual([
      {
        title: "Live",
        segments: [
          { sourceRel: "r1.mp4", start: null, end: null, transitionToNext: { kind: "fade", duration: 0.5 } },
          { sourceRel: "r2.mp4", start: null, end: null, transitionToNext: { kind: "fade", duration: 0.5 } },
          { sourceRel: "r3.mp4", start: null, end: null, transitionToNext: null },
        ],
        target: [720, 1280],
      },
    ]);
    expect(first.placed).toEqual([["merged-1", "f"]]);
    const merging = first.written[0]!;
    expect(merging).toMatchObject({ status: "merging", mergedIds: { "": "merged-1" } });

    const pendingMerge = context({ items: [...items, item("merged-1", { status: "processing" })], runs, batches: [merging] });
    await batchPass(pendingMerge.ctx);
    expect(pendingMerge.written).toEqual([]);

    const done = context({ items: [...items, item("merged-1")], runs, batches: [merging] });
    await batchPass(done.ctx);
    expect(done.deleted).toEqual(["r1", "r2", "r3"]);
    expect(done.runs).toEqual([
      expect.objectContaining({ itemId: "merged-1", batchId: "b", half: "joined", overrides: { "__off:x": true, __reviewed: true, __originItems: ["c1", "c2", "c3"], __currentItem: "merged-1" } }),
    ]);
    expect(done.written).toEqual([expect.objectContaining({ status: "done", reason: null, endedAt: 99, mergedIds: { "": "merged-1" } })]);
  });

  it("two versions make two merges, the second titled with (2)", async () => {
    const runs = members.map((member) => run(member.id, "success"));
    const { ctx, merges, written } = context({ items: members, runs, profiles: [forked], batches: [batch()] });
    await batchPass(ctx);
    expect(merges.map((merge) => merge.title)).toEqual(["Live", "Live (2)"]);
    expect(written[0]).toMatchObject({ status: "merging", mergedIds: { v1: "merged-1", v2: "merged-2" } });
  });

  it("one member is the path's result as it is, without a merge; the joined run works on its render", async () => {
    const one = batch({ memberIds: ["c1"] });
    const runs = [run("c1", "success", { __currentItem: "r1" })];
    const first = context({ items: [item("c1"), item("r1")], runs, batches: [one] });
    await batchPass(first.ctx);
    expect(first.merges).toEqual([]);
    expect(first.written[0]).toMatchObject({ status: "merging", mergedIds: { "": "r1" } });
    const done = context({ items: [item("c1"), item("r1")], runs, batches: [first.written[0]!] });
    await batchPass(done.ctx);
    expect(done.deleted).toEqual([]);
    expect(done.runs[0]).toMatchObject({ itemId: "r1" });
  });

  it("deleting the profile meanwhile still completes the merge and ends done without a joined run", async () => {
    const { ctx, runs, written } = context({ items: [...members, item("m")], profiles: [], batches: [batch({ status: "merging", mergedIds: { "": "m" } })] });
    await batchPass(ctx);
    expect(runs).toEqual([]);
    expect(written).toEqual([expect.objectContaining({ status: "done", reason: "A automação foi apagada antes da etapa final." })]);
  });

  it.each([
    ["no merged id", batch({ status: "merging" }), []],
    ["a merged item in error", batch({ status: "merging", mergedIds: { "": "m" } }), [item("m", { status: "error" })]],
    ["a merged item that vanished", batch({ status: "merging", mergedIds: { "": "m" } }), []],
    ["a version without its merged id", batch({ status: "merging", profileId: "p2", mergedIds: { v1: "m" } }), [item("m")]],
  ])("%s fails a merging batch with the merge text", async (_name, given, items) => {
    const { ctx, written } = context({ items, profiles: [linear, { ...forked, id: "p2" }], batches: [given] });
    await batchPass(ctx);
    expect(written).toEqual([expect.objectContaining({ status: "error", reason: "A emenda dos cortes falhou." })]);
  });

  it("a merge refused by the core fails the batch with its text", async () => {
    const { ctx, written } = context({ items: members, runs: members.map((member) => run(member.id, "success")), batches: [batch()], startMerge: () => Promise.reject("Sem espaço em disco") });
    await batchPass(ctx);
    expect(written).toEqual([expect.objectContaining({ status: "error", reason: "Sem espaço em disco" })]);
  });

  it("a start during a pass asks for one more pass after it, and a throwing pass is logged", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    let passes = 0;
    let release: () => void = () => {};
    const gate = new Promise<void>((resolve) => (release = resolve));
    const pump = batchPump(() => {
      passes += 1;
      if (passes === 2) throw new Error("boom");
      return context({ items: members, runs: members.map((member) => run(member.id, "success")), batches: [batch()], startMerge: () => gate.then(() => "m") }).ctx;
    });
    const first = pump.start();
    void pump.start();
    void pump.start();
    release();
    await first;
    expect(passes).toBe(2);
    expect(error).toHaveBeenCalledWith("batch pump failed", expect.any(Error));
    error.mockRestore();
  });

  it("a pass with nothing to do (lists not loaded yet) leaves the pump ready for the next start", async () => {
    const contexts: Array<BatchPumpContext | null> = [null, context({ items: members, runs: members.map((member) => run(member.id, "success")), batches: [batch()] }).ctx];
    const written: AutomationBatch[] = [];
    const pump = batchPump(() => {
      const next = contexts.shift() ?? null;
      return next ? { ...next, persistBatch: (made) => void written.push(made) } : null;
    });
    await pump.start();
    await pump.start();
    expect(written).toEqual([expect.objectContaining({ status: "merging" })]);
  });
});

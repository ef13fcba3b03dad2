import { expect, it, vi } from "vitest";
import type { LibraryItem } from "../library/model";
import { filterVods, liveCandidates, liveChosenCount, restoredVodTargets, toggled, vodCandidates } from "./coExtract";
import { markEverywhere, runningCoTargets } from "./markers";

const item = (id: string, fields: Partial<LibraryItem> = {}): LibraryItem => ({ id, title: id, type: "recording", status: "processing", date: "2026-01-01T00:00:00Z", ...fields });

it("lists the other live recordings and the chosen ended ones, live first, each by title", () => {
  const items = [item("self"), item("z", { title: "Zeta" }), item("a", { title: "Alfa" }), item("old", { title: "Beta", status: "complete" }), item("gone", { status: "complete" }), item("dl", { type: "download" })];
  expect(liveCandidates(items, "self", ["old"]).map((candidate) => candidate.id)).toEqual(["a", "z", "old"]);
  expect(liveChosenCount(items, ["old", "a", "missing"])).toBe(1);
  expect(toggled(["a"], "b")).toEqual(["a", "b"]);
  expect(toggled(["a", "b"], "a")).toEqual(["b"]);
});

it("orders finished videos newest first with unreadable dates last, and filters by origin and title", () => {
  const items = [
    item("self", { status: "complete" }),
    item("v1", { title: "Final", status: "complete", date: "2026-03-01T00:00:00Z" }),
    item("d1", { title: "final do campeonato", type: "download", status: "complete", date: "2026-04-01T00:00:00Z" }),
    item("x", { title: "Sem data", status: "complete", date: "?" }),
    item("live", { date: "2026-05-01T00:00:00Z" }),
    item("edit", { type: "edit", status: "complete" }),
  ];
  const candidates = vodCandidates(items, "self");
  expect(candidates.map((candidate) => [candidate.item.id, candidate.origin])).toEqual([
    ["d1", "download"],
    ["v1", "vod"],
    ["x", "vod"],
  ]);
  expect(filterVods(candidates, "vod", "").map((candidate) => candidate.item.id)).toEqual(["v1", "x"]);
  expect(filterVods(candidates, "all", " FINAL ").map((candidate) => candidate.item.id)).toEqual(["d1", "v1"]);
  expect(restoredVodTargets(["v1", "live", "gone", "v1", "self"], items, "self")).toEqual(["v1"]);
});

it("marks the running co-lives each at its own time and counts the ones that took it", async () => {
  const self = item("rec", { sourceUrl: "https://kick.com/canal", coExtractIds: ["a", "b", "ended", "rec"] });
  const items = [self, item("a"), item("b"), item("ended", { status: "complete" })];
  expect(runningCoTargets(self, items).map((other) => other.id)).toEqual(["a", "b"]);
  const elapsed: Record<string, number> = { a: 40, b: 70 };
  const sent: Array<[string, unknown]> = [];
  const add = vi.fn(async (id: string, marker: unknown) => {
    sent.push([id, marker]);
    if (id === "b") throw "falhou";
  });
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  expect(await markEverywhere({ item: self, items, live: true, at: -3, text: "  gol ", elapsedOf: (id) => elapsed[id] ?? 0, add })).toEqual({ ok: true, others: 1 });
  expect(sent).toEqual([
    ["rec", { channel: "kick:canal", nick: "", text: "gol", atSeconds: 0 }],
    ["a", { channel: "kick:canal", nick: "", text: "gol", atSeconds: 40 }],
    ["b", { channel: "kick:canal", nick: "", text: "gol", atSeconds: 70 }],
  ]);
  // A finished video marks only itself; a refused marker on it stops everything.
  expect(await markEverywhere({ item: self, items, live: false, at: 5, text: "", elapsedOf: () => 0, add })).toEqual({ ok: true, others: 0 });
  const refuse = vi.fn(async () => Promise.reject("não"));
  expect(await markEverywhere({ item: self, items, live: true, at: 5, text: "", elapsedOf: () => 0, add: refuse })).toEqual({ ok: false });
  expect(refuse).toHaveBeenCalledTimes(1);
});

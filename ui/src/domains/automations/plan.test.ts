import { describe, expect, it } from "vitest";
import type { AutomationCard, AutomationLink, AutomationProfile } from "./model";
import { cardsByPath, childrenOf, pathIds, planSteps } from "./plan";

const card = (id: string, kind: string, y = 0): AutomationCard => ({ id, kind, x: 0, y, config: {} });
const link = (from: string, to: string, branch?: "yes" | "no"): AutomationLink => ({ id: `${from}-${to}`, from, to, ...(branch ? { branch } : {}) });
const profile = (cards: AutomationCard[], links: AutomationLink[]): AutomationProfile => ({ id: "p", name: "p", context: "extraction", cards, links });

describe("step planning", () => {
  const fork = profile(
    [card("t", "trigger"), card("A", "grade"), card("B", "rename", 300), card("C", "wait", 100)],
    [link("t", "A"), link("A", "B"), link("A", "C")],
  );

  it("walks depth-first with children ordered by y", () => {
    expect(planSteps(fork).map((step) => step.cardId)).toEqual(["A", "C", "B"]);
    expect(planSteps(fork)[0]).toEqual({ cardId: "A", kind: "grade", status: "pending", startedAt: null, endedAt: null, reason: null });
    expect(pathIds(fork)).toEqual(["C", "B"]);
    expect(cardsByPath(fork).map((path) => path.cards.map((c) => c.id))).toEqual([
      ["A", "C"],
      ["A", "B"],
    ]);
  });

  it("puts yes and unlabelled links before no, whatever their y", () => {
    const condition = profile(
      [card("t", "trigger"), card("k", "condition"), card("n", "wait", 0), card("u", "wait", 500)],
      [link("t", "k"), link("k", "n", "no"), link("k", "u")],
    );
    expect(childrenOf(condition, "k").map((l) => l.to)).toEqual(["u", "n"]);
    expect(planSteps(condition).map((step) => step.cardId)).toEqual(["k", "u", "n"]);
  });

  it("skips unreachable cards, missing targets and cards reached twice", () => {
    const odd = profile(
      [card("t", "trigger"), card("A", "wait"), card("lone", "wait"), card("B", "wait")],
      [link("t", "A"), link("A", "ghost"), link("A", "B"), link("t", "B"), link("B", "t")],
    );
    expect(planSteps(odd).map((step) => step.cardId)).toEqual(["A", "B"]);
  });

  it("gives a bare trigger one empty trunk and no trigger nothing", () => {
    expect(cardsByPath(profile([card("t", "trigger")], []))).toEqual([{ pathId: "", cards: [] }]);
    expect(cardsByPath(profile([card("A", "wait")], []))).toEqual([]);
    expect(planSteps(profile([card("A", "wait")], []))).toEqual([]);
  });
});

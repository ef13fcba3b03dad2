import { describe, expect, it } from "vitest";
import type { AutomationCard, AutomationLink, AutomationProfile } from "./model";
import { addCard, addDrawnLink, canLink, duplicateCard, leafCount, placeNewCard, removeCards } from "./graph";
import { planSteps } from "./plan";

const card = (id: string, kind: string, x = 0, y = 0): AutomationCard => ({ id, kind, x, y, config: {} });
const link = (from: string, to: string, branch?: "yes" | "no"): AutomationLink => ({ id: `${from}-${to}`, from, to, ...(branch ? { branch } : {}) });
const profile = (cards: AutomationCard[], links: AutomationLink[]): AutomationProfile => ({ id: "p", name: "p", context: "extraction", cards, links });

const chain = profile(
  [card("t", "trigger", 0, 120), card("a", "grade", 260, 120), card("b", "wait", 520, 120), card("c", "rename", 780, 120), card("d", "wait", 100, 400)],
  [link("t", "a"), link("a", "b"), link("b", "c")],
);

describe("linking rules", () => {
  it.each([
    ["d", "b", false, "target already has a parent"],
    ["c", "a", false, "target is an ancestor"],
    ["c", "c", false, "same card"],
    ["c", "t", false, "into the trigger"],
    ["c", "ghost", false, "missing card"],
    ["c", "d", true, "free card"],
  ])("%s → %s is %s (%s)", (from, to, allowed) => {
    expect(canLink(chain, from, to)).toBe(allowed);
  });

  it("stores a drawn link with the library's id, once", () => {
    const withCondition = profile([card("t", "trigger"), card("k", "condition"), card("x", "wait")], [link("t", "k")]);
    const once = addDrawnLink(withCondition, "k", "x", "no");
    expect(once.links.at(-1)).toEqual({ id: "xy-edge__kno-x", from: "k", to: "x", branch: "no" });
    expect(addDrawnLink(once, "k", "x", "no")).toBe(once);
    expect(addDrawnLink(chain, "c", "d").links.at(-1)).toEqual({ id: "xy-edge__c-d", from: "c", to: "d" });
  });
});

describe("adding cards", () => {
  it("attaches to the right-most card, 260 to its right, when nothing is selected", () => {
    expect(placeNewCard(chain, null)).toMatchObject({ x: 1040, y: 120, branch: undefined });
    expect(placeNewCard(chain, null).parent?.id).toBe("c");
  });

  it("goes 100 below the lowest child of the selected card", () => {
    const forked = { ...chain, links: [...chain.links, link("a", "d")] };
    expect(placeNewCard(forked, "a")).toMatchObject({ x: 520, y: 500 });
  });

  it("links under a condition as yes, then no, then yes", () => {
    let flow = profile([card("t", "trigger"), card("k", "condition", 260, 120)], [link("t", "k")]);
    const branches: (string | undefined)[] = [];
    for (let i = 0; i < 3; i += 1) {
      const place = placeNewCard(flow, "k");
      branches.push(place.branch);
      const added = addCard(flow, "wait", { ...place, parentId: place.parent!.id });
      expect(added.profile.links.at(-1)!.id).toBe(`link-${added.card.id}`);
      flow = added.profile;
    }
    expect(branches).toEqual(["yes", "no", "yes"]);
  });
});

describe("removing and duplicating", () => {
  it("leaves the cards after a removed middle card unlinked and out of the run", () => {
    const removed = removeCards(chain, ["b"]);
    expect(removed.cards.map((c) => c.id)).toEqual(["t", "a", "c", "d"]);
    expect(removed.links).toEqual([link("t", "a")]);
    expect(planSteps(removed).map((s) => s.cardId)).toEqual(["a"]);
  });

  it("never removes the trigger, but removes selected links", () => {
    const kept = removeCards(chain, ["t"], ["a-b"]);
    expect(kept.cards.map((c) => c.id)).toContain("t");
    expect(kept.links.map((l) => l.id)).toEqual(["t-a", "b-c"]);
  });

  it("duplicates a card 100 below, unlinked, with a copy of its config", () => {
    const { profile: next, card: copy } = duplicateCard(chain, "b");
    expect(copy).toMatchObject({ kind: "wait", x: 520, y: 220 });
    expect(next.links).toHaveLength(chain.links.length);
    expect(duplicateCard(chain, "t").card).toBeNull();
  });

  it("counts the leaves below a card", () => {
    const tree = profile([card("t", "trigger"), card("a", "wait"), card("b", "wait"), card("c", "wait"), card("e", "wait")], [link("t", "a"), link("a", "b"), link("a", "c"), link("c", "e")]);
    expect(leafCount(tree, "a")).toBe(2);
    expect(leafCount(tree, "e")).toBe(1);
  });
});

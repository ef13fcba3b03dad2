import { describe, expect, it } from "vitest";
import type { SelectionGroup } from "./model";
import { EMPTY_SELECTION, extendSelection, toggleInSelection, type Selection } from "./selection";

const groups: Record<string, SelectionGroup> = {
  q1: "queued",
  q2: "queued",
  c1: "complete",
  c2: "complete",
  c3: "complete",
  e1: "error",
};
const groupOf = (id: string) => groups[id];
const shown = ["q1", "c1", "q2", "c2", "e1", "c3"];
const ids = (selection: Selection) => [...selection.ids].sort();

describe("selection", () => {
  it("Ctrl toggles within a group and restarts with a card of another group", () => {
    let selection = toggleInSelection(EMPTY_SELECTION, "c1", groupOf);
    selection = toggleInSelection(selection, "c2", groupOf);
    expect(ids(selection)).toEqual(["c1", "c2"]);
    selection = toggleInSelection(selection, "c1", groupOf);
    expect(ids(selection)).toEqual(["c2"]);
    selection = toggleInSelection(selection, "e1", groupOf);
    expect(ids(selection)).toEqual(["e1"]);
    expect(selection.anchor).toBe("e1");
  });

  it("Shift adds only the clicked card's group between anchor and card", () => {
    let selection = toggleInSelection(EMPTY_SELECTION, "c1", groupOf);
    selection = extendSelection(selection, "c3", shown, groupOf);
    expect(ids(selection)).toEqual(["c1", "c2", "c3"]);
    expect(selection.anchor).toBe("c3");
    // backwards from the new anchor
    selection = extendSelection(toggleInSelection(EMPTY_SELECTION, "c3", groupOf), "c1", shown, groupOf);
    expect(ids(selection)).toEqual(["c1", "c2", "c3"]);
  });

  it("Shift from an anchor of another group selects the card alone", () => {
    const selection = extendSelection(toggleInSelection(EMPTY_SELECTION, "q1", groupOf), "c2", shown, groupOf);
    expect(ids(selection)).toEqual(["c2"]);
  });

  it("Shift starts afresh when the existing selection is of another group", () => {
    // anchor c1 (complete) but the selection holds queued cards only
    const mixed: Selection = { ids: new Set(["q1", "q2"]), anchor: "c1" };
    expect(ids(extendSelection(mixed, "c3", shown, groupOf))).toEqual(["c1", "c2", "c3"]);
  });

  it("Shift with an anchor or card outside the shown list selects the card alone", () => {
    const selection: Selection = { ids: new Set(["c1"]), anchor: "gone" };
    expect(ids(extendSelection(selection, "c2", shown, groupOf))).toEqual(["c2"]);
    expect(ids(extendSelection(EMPTY_SELECTION, "c2", shown, groupOf))).toEqual(["c2"]);
  });
});

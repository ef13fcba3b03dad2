// Multi-selection of cards: Ctrl toggles, Shift selects a range, and a
// selection only ever holds cards of one group.
import type { SelectionGroup } from "./model";

export interface Selection {
  ids: ReadonlySet<string>;
  /** The card last Ctrl- or Shift-clicked. */
  anchor: string | null;
}

export const EMPTY_SELECTION: Selection = { ids: new Set(), anchor: null };

type GroupOf = (id: string) => SelectionGroup | undefined;

const only = (id: string): Selection => ({ ids: new Set([id]), anchor: id });

/** The group of the selection, from its first card still in the list. */
export function selectionGroup(selection: Selection, groupOf: GroupOf): SelectionGroup | undefined {
  for (const id of selection.ids) {
    const group = groupOf(id);
    if (group !== undefined) return group;
  }
  return undefined;
}

/** Ctrl-click: toggles the card; a card of another group starts a new selection. */
export function toggleInSelection(selection: Selection, id: string, groupOf: GroupOf): Selection {
  const current = selectionGroup(selection, groupOf);
  if (current !== undefined && current !== groupOf(id)) return only(id);
  const ids = new Set(selection.ids);
  if (ids.has(id)) ids.delete(id);
  else ids.add(id);
  return { ids, anchor: id };
}

/** Shift-click: adds the cards of the clicked card's group between the anchor and it, in the shown order. */
export function extendSelection(selection: Selection, id: string, shown: readonly string[], groupOf: GroupOf): Selection {
  const { anchor } = selection;
  const from = anchor === null ? -1 : shown.indexOf(anchor);
  const to = shown.indexOf(id);
  if (from < 0 || to < 0) return only(id);
  const group = groupOf(id);
  if (groupOf(anchor!) !== group) return only(id);
  const ids = new Set(selectionGroup(selection, groupOf) === group ? selection.ids : []);
  const [low, high] = from <= to ? [from, to] : [to, from];
  for (let i = low; i <= high; i += 1) {
    const candidate = shown[i]!;
    if (groupOf(candidate) === group) ids.add(candidate);
  }
  return { ids, anchor: id };
}

// How a click changes the editor's selection of clips or layers.

/** A click selects one, or clears it when it was the only one selected; Shift, Ctrl or Meta (`toggle`) add or drop it. */
export function clickSelection(current: ReadonlySet<string>, uid: string, toggle: boolean): Set<string> {
  if (toggle) {
    const next = new Set(current);
    if (next.has(uid)) next.delete(uid);
    else next.add(uid);
    return next;
  }
  return current.size === 1 && current.has(uid) ? new Set() : new Set([uid]);
}

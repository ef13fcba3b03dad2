// The edit's media layers with their own undo history and selection.
import { useCallback, useMemo, useState } from "react";
import { LAYER_HISTORY_CAP, type EditorAssetDraft } from "../../domains/editor/assets";
import { checkpoint, commit, historyOf, redo, replacePresent, undo, type History } from "../../domains/editor/history";
import { clickSelection } from "../../domains/editor/selection";

export interface EditorLayersApi {
  layers: EditorAssetDraft[];
  selected: ReadonlySet<string>;
  /** A committed change: one undo step. */
  change(next: EditorAssetDraft[]): void;
  /** A live change (drags, dialogs): no undo step. */
  live(next: EditorAssetDraft[]): void;
  /** The start of a drag or a dialog: one undo step for what follows. */
  snapshot(): void;
  update(uid: string, partial: Partial<EditorAssetDraft>, how?: "commit" | "live"): void;
  add(layers: EditorAssetDraft[]): void;
  remove(uids: ReadonlySet<string>): void;
  select(uid: string, toggle: boolean): void;
  setSelected(uids: ReadonlySet<string>): void;
  undo(): void;
  redo(): void;
}

export function useEditorLayers(): EditorLayersApi {
  const [history, setHistory] = useState<History<EditorAssetDraft[]>>(() => historyOf([]));
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set());
  const layers = history.present;
  const change = useCallback((next: EditorAssetDraft[]) => setHistory((h) => commit(h, next, LAYER_HISTORY_CAP)), []);
  const live = useCallback((next: EditorAssetDraft[]) => setHistory((h) => replacePresent(h, next)), []);
  const snapshot = useCallback(() => setHistory((h) => checkpoint(h, LAYER_HISTORY_CAP)), []);
  const update = useCallback((uid: string, partial: Partial<EditorAssetDraft>, how: "commit" | "live" = "commit") => {
    setHistory((h) => {
      const next = h.present.map((layer) => (layer.uid === uid ? { ...layer, ...partial } : layer));
      return how === "commit" ? commit(h, next, LAYER_HISTORY_CAP) : replacePresent(h, next);
    });
  }, []);
  const add = useCallback((added: EditorAssetDraft[]) => {
    if (added.length === 0) return;
    setHistory((h) => commit(h, [...h.present, ...added], LAYER_HISTORY_CAP));
    setSelected(new Set(added.map((layer) => layer.uid)));
  }, []);
  const remove = useCallback((uids: ReadonlySet<string>) => {
    setHistory((h) => commit(h, h.present.filter((layer) => !uids.has(layer.uid)), LAYER_HISTORY_CAP));
    setSelected((current) => new Set([...current].filter((uid) => !uids.has(uid))));
  }, []);
  const select = useCallback((uid: string, toggle: boolean) => {
    setSelected((current) => clickSelection(current, uid, toggle));
  }, []);
  return useMemo(
    () => ({
      layers,
      selected,
      change,
      live,
      snapshot,
      update,
      add,
      remove,
      select,
      setSelected,
      undo: () => setHistory((h) => undo(h)),
      redo: () => setHistory((h) => redo(h)),
    }),
    [layers, selected, change, live, snapshot, update, add, remove, select],
  );
}

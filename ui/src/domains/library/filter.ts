// Which items a grid shows and in which order: the `LibraryFilter` record the
// core keeps in the interface preferences, and the rule that applies it.
import { platformOfUrl, type ItemStatus, type LibraryItem, type VideoType } from "./model";

export type FilterKind = VideoType;
export type FilterStatus = Exclude<ItemStatus, "moving">;
export type SortKey = "status" | "kind" | "date" | "title" | "duration" | "platform";
export type SortDirection = "asc" | "desc";

export interface SortCriterion {
  key: SortKey;
  direction: SortDirection;
}

export interface LibraryFilter {
  showKinds: Record<FilterKind | "folders", boolean>;
  showStatuses: Record<FilterStatus, boolean>;
  sortCriteria: SortCriterion[];
  statusOrder: FilterStatus[];
  kindOrder: FilterKind[];
}

export const FILTER_KINDS: readonly FilterKind[] = ["download", "recording", "vod", "edit", "upload"];
export const FILTER_STATUSES: readonly FilterStatus[] = ["queued", "processing", "complete", "error", "cancelled"];
export const SORT_KEYS: readonly SortKey[] = ["status", "kind", "date", "title", "duration", "platform"];

// Key order as the core writes the record.
export const DEFAULT_LIBRARY_FILTER: LibraryFilter = Object.freeze({
  showKinds: { download: true, recording: true, vod: true, edit: true, upload: true, folders: true },
  showStatuses: { queued: true, processing: true, complete: true, error: true, cancelled: true },
  sortCriteria: [
    { key: "status", direction: "asc" },
    { key: "date", direction: "desc" },
  ],
  statusOrder: [...FILTER_STATUSES],
  kindOrder: [...FILTER_KINDS],
}) as LibraryFilter;

/** A fresh copy of the default filter, safe to change. */
export const defaultLibraryFilter = (): LibraryFilter => structuredClone(DEFAULT_LIBRARY_FILTER);

/** A recording is a VOD once complete. */
export const kindOfItem = (item: Pick<LibraryItem, "type" | "status">): FilterKind =>
  item.type === "recording" ? (item.status === "complete" ? "vod" : "recording") : item.type;

export type PlatformValue = "local" | "youtube" | "twitch" | "kick" | "other";

export const platformOfItem = (item: Pick<LibraryItem, "sourceUrl">): PlatformValue =>
  item.sourceUrl ? platformOfUrl(item.sourceUrl) : "local";

// Case and accents ignored, as the web view's locale compares at base sensitivity.
const collator = new Intl.Collator(undefined, { sensitivity: "base" });
export const compareText = (a: string, b: string): number => collator.compare(a, b);

const positionIn = <T>(order: readonly T[], value: T): number => {
  const index = order.indexOf(value);
  return index < 0 ? order.length : index;
};

// A value some items lack (no duration, an unreadable date) sorts after the others in either direction.
type Missing = { missing: true };
const MISSING: Missing = { missing: true };
type Value = number | string | Missing;

const dateValue = (date: string): number | Missing => {
  const time = Date.parse(date);
  return Number.isFinite(time) ? time : MISSING;
};

function valueOf(item: LibraryItem, key: SortKey, filter: LibraryFilter): Value {
  switch (key) {
    case "status":
      return positionIn(filter.statusOrder, item.status as FilterStatus);
    case "kind":
      return positionIn(filter.kindOrder, kindOfItem(item));
    case "date":
      return dateValue(item.date);
    case "title":
      return item.title ?? "";
    case "duration":
      return typeof item.durationSeconds === "number" && Number.isFinite(item.durationSeconds) ? item.durationSeconds : MISSING;
    case "platform":
      return platformOfItem(item);
  }
}

/** Status and kind follow their custom orders; their direction is ignored. */
const DIRECTED: Record<SortKey, boolean> = {
  status: false,
  kind: false,
  date: true,
  title: true,
  duration: true,
  platform: true,
};

const shownBy = (item: LibraryItem, filter: LibraryFilter): boolean =>
  item.status === "moving" ||
  (filter.showKinds[kindOfItem(item)] !== false && filter.showStatuses[item.status as FilterStatus] !== false);

// Sort values are computed once per item, not once per comparison, and kept while the item object
// lives: a change of the list hands on the unchanged items as the same objects.
const sortValues = new WeakMap<LibraryItem, { signature: string; values: Value[] }>();

function sortValuesOf(item: LibraryItem, criteria: readonly SortCriterion[], filter: LibraryFilter, signature: string): Value[] {
  let known = sortValues.get(item);
  if (known?.signature !== signature) {
    known = { signature, values: criteria.map((c) => valueOf(item, c.key, filter)) };
    sortValues.set(item, known);
  }
  return known.values;
}

interface FilterRun {
  items: readonly LibraryItem[];
  filter: LibraryFilter;
  result: LibraryItem[];
}
// The last few runs: a change of one item in a large list keeps the order found before.
const recentRuns: FilterRun[] = [];
const RECENT_RUNS = 4;

// When `items` is a recent run's list with some items replaced by items of the same id that the filter
// shows and orders alike, that run's result with them replaced; otherwise null.
function fromRecentRun(
  items: readonly LibraryItem[],
  filter: LibraryFilter,
  criteria: readonly SortCriterion[],
  signature: string,
): LibraryItem[] | null {
  for (const run of recentRuns) {
    if (run.filter !== filter || run.items.length !== items.length) continue;
    let replaced: Map<LibraryItem, LibraryItem> | null = null;
    let alike = true;
    for (let i = 0; i < items.length && alike; i += 1) {
      const now = items[i]!;
      const before = run.items[i]!;
      if (now === before) continue;
      const nowValues = sortValuesOf(now, criteria, filter, signature);
      const beforeValues = sortValuesOf(before, criteria, filter, signature);
      alike =
        now.id === before.id &&
        shownBy(now, filter) === shownBy(before, filter) &&
        nowValues.every((value, k) => value === beforeValues[k]);
      if (alike) (replaced ??= new Map()).set(before, now);
    }
    if (!alike) continue;
    return replaced ? withReplaced(run.result, replaced) : run.result.slice();
  }
  return null;
}

// A few items replaced are found by the engine's own search, far quicker than a call per item.
function withReplaced(result: readonly LibraryItem[], replaced: ReadonlyMap<LibraryItem, LibraryItem>): LibraryItem[] {
  if (replaced.size > 16) return result.map((item) => replaced.get(item) ?? item);
  const next = result.slice();
  for (const [before, now] of replaced) {
    const at = next.indexOf(before);
    if (at >= 0) next[at] = now;
  }
  return next;
}

function remember(run: FilterRun): LibraryItem[] {
  recentRuns.unshift({ ...run, result: run.result.slice() });
  recentRuns.length = Math.min(recentRuns.length, RECENT_RUNS);
  return run.result;
}

/** The items the filter shows, in its order; the core's order breaks every tie. */
export function filterLibrary(items: readonly LibraryItem[], filter: LibraryFilter): LibraryItem[] {
  const criteria = filter.sortCriteria ?? [];
  const signature = JSON.stringify([criteria.map((c) => c.key), filter.statusOrder, filter.kindOrder]);
  const known = fromRecentRun(items, filter, criteria, signature);
  if (known) return remember({ items, filter, result: known });
  const shown = items.filter((item) => shownBy(item, filter));
  if (criteria.length === 0) return remember({ items, filter, result: shown });
  const values = shown.map((item) => sortValuesOf(item, criteria, filter, signature));
  const keys = sortKeys(values, criteria);
  const width = criteria.length;
  const order = Array.from(shown, (_, index) => index);
  order.sort((a, b) => {
    for (let i = 0; i < width; i += 1) {
      const difference = keys[a * width + i]! - keys[b * width + i]!;
      if (difference !== 0) return difference;
    }
    return a - b;
  });
  return remember({ items, filter, result: order.map((index) => shown[index]!) });
}

// The keys whose values are texts; the others' are numbers.
const TEXT_KEYS: ReadonlySet<SortKey> = new Set<SortKey>(["title", "platform"]);

// A missing value's key: after every other in either direction.
const MISSING_KEY = Number.MAX_VALUE;

// Each item's values as numbers in the criteria's order: a descending key negated (but for status and
// kind), a text by its rank among the texts in the collator's order (texts equal to it share it), a
// missing value after every other; sorting many items then compares numbers only.
function sortKeys(values: readonly Value[][], criteria: readonly SortCriterion[]): Float64Array {
  const width = criteria.length;
  const keys = new Float64Array(values.length * width);
  criteria.forEach((criterion, column) => {
    const sign = DIRECTED[criterion.key] && criterion.direction === "desc" ? -1 : 1;
    const rankOf = new Map<string, number>();
    if (TEXT_KEYS.has(criterion.key)) {
      const texts = [...new Set(values.map((row) => row[column]).filter((value): value is string => typeof value === "string"))];
      texts.sort(compareText);
      texts.forEach((text, at) => rankOf.set(text, at > 0 && compareText(texts[at - 1]!, text) === 0 ? rankOf.get(texts[at - 1]!)! : at));
    }
    values.forEach((row, at) => {
      const value = row[column]!;
      keys[at * width + column] = typeof value === "object" ? MISSING_KEY : sign * (typeof value === "number" ? value : rankOf.get(value)!);
    });
  });
  return keys;
}

/** Titles holding the query (trimmed, lower-cased); an empty query keeps none. */
export function searchByTitle(items: readonly LibraryItem[], query: string): LibraryItem[] {
  const needle = query.trim().toLowerCase();
  if (needle === "") return [];
  return items.filter((item) => (item.title ?? "").toLowerCase().includes(needle));
}

/** The folder view's search: titles holding the text, every item while it is empty. */
export function keepTitlesWith(items: readonly LibraryItem[], text: string): LibraryItem[] {
  const needle = text.trim().toLowerCase();
  return needle === "" ? [...items] : items.filter((item) => (item.title ?? "").toLowerCase().includes(needle));
}

// ---- edits the filter dialog makes ----

export const toggleKind = (filter: LibraryFilter, kind: FilterKind | "folders"): LibraryFilter => ({
  ...filter,
  showKinds: { ...filter.showKinds, [kind]: !filter.showKinds[kind] },
});

export const toggleStatus = (filter: LibraryFilter, status: FilterStatus): LibraryFilter => ({
  ...filter,
  showStatuses: { ...filter.showStatuses, [status]: !filter.showStatuses[status] },
});

export const addCriterion = (filter: LibraryFilter, key: SortKey): LibraryFilter =>
  filter.sortCriteria.some((c) => c.key === key)
    ? filter
    : { ...filter, sortCriteria: [...filter.sortCriteria, { key, direction: "asc" }] };

export const removeCriterion = (filter: LibraryFilter, key: SortKey): LibraryFilter => ({
  ...filter,
  sortCriteria: filter.sortCriteria.filter((c) => c.key !== key),
});

export const flipDirection = (filter: LibraryFilter, key: SortKey): LibraryFilter => ({
  ...filter,
  sortCriteria: filter.sortCriteria.map((c) =>
    c.key === key ? { ...c, direction: c.direction === "asc" ? "desc" : "asc" } : c,
  ),
});

/** The list with the entry at `from` moved to the place of `to`. */
export function moveEntry<T>(list: readonly T[], from: number, to: number): T[] {
  const next = [...list];
  if (from < 0 || from >= next.length || to < 0 || to >= next.length || from === to) return next;
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved as T);
  return next;
}

export const unusedKeys = (filter: LibraryFilter): SortKey[] =>
  SORT_KEYS.filter((key) => !filter.sortCriteria.some((c) => c.key === key));

import { describe, expect, it } from "vitest";
import {
  addCriterion,
  defaultLibraryFilter,
  DEFAULT_LIBRARY_FILTER,
  filterLibrary,
  flipDirection,
  keepTitlesWith,
  kindOfItem,
  moveEntry,
  platformOfItem,
  removeCriterion,
  searchByTitle,
  toggleKind,
  unusedKeys,
  type LibraryFilter,
  type SortCriterion,
} from "./filter";
import type { LibraryItem } from "./model";

let serial = 0;
const item = (fields: Partial<LibraryItem>): LibraryItem => ({
  id: `i${(serial += 1)}`,
  title: "vídeo",
  type: "download",
  status: "complete",
  date: "2024-05-01T10:00:00Z",
  durationSeconds: 60,
  ...fields,
});

const ids = (items: LibraryItem[]) => items.map((entry) => entry.id);
const sortedBy = (criteria: SortCriterion[], extra: Partial<LibraryFilter> = {}): LibraryFilter => ({
  ...defaultLibraryFilter(),
  sortCriteria: criteria,
  ...extra,
});

describe("filtering", () => {
  const running = item({ id: "running", type: "recording", status: "processing" });
  const vod = item({ id: "vod", type: "recording", status: "complete" });
  const moving = item({ id: "moving", status: "moving" });
  const failed = item({ id: "failed", status: "error" });
  const list = [running, vod, moving, failed];

  it("shows everything with the default filter; a moving item sorts after every listed status", () => {
    expect(ids(filterLibrary(list, DEFAULT_LIBRARY_FILTER))).toEqual(["running", "vod", "failed", "moving"]);
  });

  it("hides finished recordings but not running ones when VOD is unticked", () => {
    const filter = { ...toggleKind(defaultLibraryFilter(), "vod"), sortCriteria: [] };
    expect(ids(filterLibrary(list, filter))).toEqual(["running", "moving", "failed"]);
  });

  it("always keeps moving items, whatever the flags", () => {
    const filter: LibraryFilter = {
      ...defaultLibraryFilter(),
      showKinds: { download: false, recording: false, vod: false, edit: false, upload: false, folders: false },
      showStatuses: { queued: false, processing: false, complete: false, error: false, cancelled: false },
    };
    expect(ids(filterLibrary(list, filter))).toEqual(["moving"]);
  });
});

describe("ordering", () => {
  it("keeps the core's order without criteria", () => {
    const list = [item({ id: "new", date: "2024-05-03T00:00:00Z" }), item({ id: "old", date: "2024-01-01T00:00:00Z" })];
    expect(ids(filterLibrary(list, sortedBy([])))).toEqual(["new", "old"]);
  });

  it("puts items without a duration last in both directions; two without tie", () => {
    const list = [
      item({ id: "none1", durationSeconds: null, status: "queued" }),
      item({ id: "short", durationSeconds: 10 }),
      item({ id: "none2", durationSeconds: undefined }),
      item({ id: "long", durationSeconds: 300 }),
    ];
    expect(ids(filterLibrary(list, sortedBy([{ key: "duration", direction: "desc" }])))).toEqual([
      "long",
      "short",
      "none1",
      "none2",
    ]);
    expect(ids(filterLibrary(list, sortedBy([{ key: "duration", direction: "asc" }])))).toEqual([
      "short",
      "long",
      "none1",
      "none2",
    ]);
  });

  it("ties titles that differ only in case and accents, keeping the core's order", () => {
    const list = [item({ id: "b", title: "Ação" }), item({ id: "a", title: "acao" }), item({ id: "z", title: "Abacate" })];
    expect(ids(filterLibrary(list, sortedBy([{ key: "title", direction: "asc" }])))).toEqual(["z", "b", "a"]);
    expect(ids(filterLibrary(list, sortedBy([{ key: "title", direction: "desc" }])))).toEqual(["b", "a", "z"]);
  });

  it("compares dates as times, whatever their offsets; unreadable dates last", () => {
    const list = [
      item({ id: "late", date: "2024-05-01T09:30:00-03:00" }), // 12:30 UTC
      item({ id: "broken", date: "ontem" }),
      item({ id: "early", date: "2024-05-01T11:00:00Z" }),
    ];
    expect(ids(filterLibrary(list, sortedBy([{ key: "date", direction: "desc" }])))).toEqual(["late", "early", "broken"]);
    expect(ids(filterLibrary(list, sortedBy([{ key: "date", direction: "asc" }])))).toEqual(["early", "late", "broken"]);
  });

  it("keeps its order over a changed list only while the changed items sort and show alike", () => {
    const list = [
      item({ id: "a", date: "2024-05-01T10:00:00Z", title: "A" }),
      item({ id: "b", date: "2024-05-03T10:00:00Z", title: "B" }),
      item({ id: "c", date: "2024-05-02T10:00:00Z", title: "C" }),
    ];
    const filter = sortedBy([{ key: "date", direction: "desc" }], {
      showStatuses: { ...DEFAULT_LIBRARY_FILTER.showStatuses, error: false },
    });
    expect(ids(filterLibrary(list, filter))).toEqual(["b", "c", "a"]);
    const cases: { change: Partial<LibraryItem>; order: string[] }[] = [
      { change: { title: "C renomeado" }, order: ["b", "c", "a"] },
      { change: { date: "2024-05-04T10:00:00Z" }, order: ["c", "b", "a"] },
      { change: { status: "error" }, order: ["b", "a"] },
    ];
    for (const { change, order } of cases) {
      const changed = list.map((entry) => (entry.id === "c" ? { ...entry, ...change } : entry));
      const shown = filterLibrary(changed, filter);
      expect(ids(shown)).toEqual(order);
      expect(shown.find((entry) => entry.id === "c")).toBe(changed.find((entry) => entry.id === "c" && order.includes("c")));
    }
    // Another item in a place is another list.
    const swapped = [list[0]!, item({ id: "d", date: "2024-05-05T10:00:00Z" }), list[2]!];
    expect(ids(filterLibrary(swapped, filter))).toEqual(["d", "c", "a"]);
    // Many items renamed at once keep the order too, each shown as its new object.
    const many = Array.from({ length: 40 }, (_, i) => item({ id: `m${i}`, date: `2024-06-${String((i % 28) + 1).padStart(2, "0")}T10:00:00Z` }));
    const before = filterLibrary(many, filter);
    const renamed = many.map((entry) => ({ ...entry, title: `${entry.title} 2` }));
    const after = filterLibrary(renamed, filter);
    expect(ids(after)).toEqual(ids(before));
    expect(after.every((entry) => renamed.includes(entry))).toBe(true);
  });

  it("orders many random items as one criterion after another, missing values last, ties in the core's order", () => {
    let seed = 68;
    const random = (n: number) => ((seed = (seed * 1103515245 + 12345) % 2147483648), seed % n);
    const titles = ["Árvore", "arvore", "Bola", "bola", "Casa", "", "Zé", "ze"];
    const sources = [null, "https://www.twitch.tv/a", "https://youtube.com/watch?v=1", "https://kick.com/b", "https://example.com/x"];
    const list = Array.from({ length: 300 }, () =>
      item({
        title: titles[random(titles.length)]!,
        type: (["download", "recording", "edit", "upload"] as const)[random(4)]!,
        status: (["queued", "processing", "complete", "error", "cancelled"] as const)[random(5)]!,
        date: random(9) === 0 ? "quando" : `2024-05-0${1 + random(3)}T10:00:00Z`,
        durationSeconds: random(5) === 0 ? null : random(4) * 30,
        sourceUrl: sources[random(sources.length)]!,
      }),
    );
    // What each key means, written plainly: missing values (null) after the others in either direction.
    const plain = (entry: LibraryItem, key: SortCriterion["key"], filter: LibraryFilter): number | string | null => {
      switch (key) {
        case "status":
          return filter.statusOrder.indexOf(entry.status as never);
        case "kind":
          return filter.kindOrder.indexOf(kindOfItem(entry));
        case "date":
          return Number.isFinite(Date.parse(entry.date)) ? Date.parse(entry.date) : null;
        case "title":
          return entry.title;
        case "duration":
          return entry.durationSeconds ?? null;
        case "platform":
          return platformOfItem(entry);
      }
    };
    const collator = new Intl.Collator(undefined, { sensitivity: "base" });
    for (let round = 0; round < 30; round += 1) {
      const keys = ["status", "kind", "date", "title", "duration", "platform"] as const;
      const criteria: SortCriterion[] = Array.from({ length: 1 + random(3) }, () => ({
        key: keys[random(keys.length)]!,
        direction: random(2) ? "asc" : "desc",
      }));
      const filter = sortedBy(criteria);
      const expected = list
        .map((entry, index) => ({ entry, index }))
        .sort((a, b) => {
          for (const { key, direction } of criteria) {
            const [x, y] = [plain(a.entry, key, filter), plain(b.entry, key, filter)];
            if (x === null || y === null) {
              if (x !== y) return x === null ? 1 : -1;
              continue;
            }
            const order = typeof x === "number" ? x - (y as number) : collator.compare(x, y as string);
            const directed = key !== "status" && key !== "kind" && direction === "desc" ? -order : order;
            if (directed !== 0) return directed;
          }
          return a.index - b.index;
        })
        .map(({ entry }) => entry.id);
      expect(ids(filterLibrary([...list], filter)), JSON.stringify(criteria)).toEqual(expected);
    }
  });

  it("orders status and kind by their custom orders, ignoring the direction", () => {
    const list = [
      item({ id: "done", status: "complete" }),
      item({ id: "fail", status: "error" }),
      item({ id: "wait", status: "queued" }),
      item({ id: "move", status: "moving" }),
    ];
    const filter = sortedBy([{ key: "status", direction: "desc" }], {
      statusOrder: ["error", "queued", "processing", "complete", "cancelled"],
    });
    expect(ids(filterLibrary(list, filter))).toEqual(["fail", "wait", "done", "move"]);
    // The same item objects under another order or key are sorted anew, not by the values kept for them.
    const reordered = sortedBy([{ key: "status", direction: "desc" }], {
      statusOrder: ["complete", "queued", "processing", "error", "cancelled"],
    });
    expect(ids(filterLibrary(list, reordered))).toEqual(["done", "wait", "fail", "move"]);
    expect(ids(filterLibrary(list, sortedBy([{ key: "title", direction: "asc" }])))).toEqual(ids(list));

    const kinds = [
      item({ id: "rec", type: "recording", status: "processing" }),
      item({ id: "vod", type: "recording", status: "complete" }),
      item({ id: "edit", type: "edit" }),
      item({ id: "up", type: "upload" }),
    ];
    const byKind = sortedBy([{ key: "kind", direction: "asc" }], { kindOrder: ["vod", "upload", "recording"] });
    expect(ids(filterLibrary(kinds, byKind))).toEqual(["vod", "up", "rec", "edit"]);
  });

  it("orders platforms by name and lets later criteria break ties", () => {
    const list = [
      item({ id: "yt", sourceUrl: "https://youtu.be/abc", title: "b" }),
      item({ id: "local", sourceUrl: null }),
      item({ id: "tw2", sourceUrl: "https://www.TWITCH.tv/x", title: "b" }),
      item({ id: "kick", sourceUrl: "https://kick.com/x" }),
      item({ id: "tw1", sourceUrl: "https://twitch.tv/y", title: "a" }),
      item({ id: "other", sourceUrl: "https://example.com/v.mp4" }),
    ];
    const filter = sortedBy([
      { key: "platform", direction: "asc" },
      { key: "title", direction: "asc" },
    ]);
    expect(ids(filterLibrary(list, filter))).toEqual(["kick", "local", "other", "tw1", "tw2", "yt"]);
  });

  it("sorts the default way: queued first, then newest first", () => {
    const list = [
      item({ id: "old-done", date: "2024-01-01T00:00:00Z" }),
      item({ id: "new-done", date: "2024-06-01T00:00:00Z" }),
      item({ id: "queued", status: "queued", date: "2023-01-01T00:00:00Z" }),
    ];
    expect(ids(filterLibrary(list, DEFAULT_LIBRARY_FILTER))).toEqual(["queued", "new-done", "old-done"]);
  });
});

describe("filter edits and search", () => {
  it("adds each key once, flips, removes and reorders", () => {
    let filter: LibraryFilter = { ...defaultLibraryFilter(), sortCriteria: [] };
    for (const key of ["status", "kind", "date", "title", "duration", "platform", "date"] as const) filter = addCriterion(filter, key);
    expect(filter.sortCriteria).toHaveLength(6);
    expect(unusedKeys(filter)).toEqual([]);
    filter = removeCriterion(filter, "title");
    expect(unusedKeys(filter)).toEqual(["title"]);
    filter = flipDirection(filter, "date");
    expect(filter.sortCriteria.find((c) => c.key === "date")?.direction).toBe("desc");
    expect(moveEntry(["a", "b", "c", "d"], 3, 1)).toEqual(["a", "d", "b", "c"]);
    expect(moveEntry(["a", "b"], 0, 5)).toEqual(["a", "b"]);
    expect(DEFAULT_LIBRARY_FILTER.sortCriteria).toHaveLength(2);
  });

  it("finds titles holding the lower-cased query, in any folder", () => {
    const list = [item({ id: "a", title: "GRANDE FINAL" }), item({ id: "b", title: "treino", folderId: "f1" }), item({ id: "c", title: "Final B", folderId: "f2" })];
    expect(ids(searchByTitle(list, "  final "))).toEqual(["a", "c"]);
    expect(searchByTitle(list, "   ")).toEqual([]);
    expect(ids(keepTitlesWith(list, "  TREINO"))).toEqual(["b"]);
    expect(ids(keepTitlesWith(list, " "))).toEqual(["a", "b", "c"]);
  });
});

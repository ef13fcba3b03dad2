import { expect, it } from "vitest";
import type { LibraryItem } from "../../domains/library/model";
import type { DetectedMoment } from "../../domains/moments/api";
import { globalItemsOf, mergeMoments } from "./GlobalMoments";

const m = (id: string, from: number, seen = false) => ({ id, from, seen }) as DetectedMoment;

it("replaces the list on the first load, then only appends new moments by time", () => {
  const first = mergeMoments(null, [m("b", 50), m("a", 10)]);
  expect(first.map((x) => x.id)).toEqual(["a", "b"]);
  // "a" was seen meanwhile and is no longer listed by the core: it stays.
  const later = mergeMoments([{ ...first[0]!, seen: true }, first[1]!], [m("b", 50), m("d", 90), m("c", 5)]);
  expect(later.map((x) => x.id)).toEqual(["a", "b", "c", "d"]);
  expect(later[0]!.seen).toBe(true);
});

it("lists recordings with chat channels, with the duration of complete ones", () => {
  const item = (id: string, extra: Partial<LibraryItem>): LibraryItem => ({ id, title: id, type: "recording", status: "complete", date: "", ...extra });
  const items = globalItemsOf(
    [item("a", { chatChannels: ["twitch:ana"], durationSeconds: 120 }), item("b", { chatChannels: [] }), item("c", { chatChannels: ["kick:c"], status: "processing" }), item("d", { type: "download", chatChannels: ["x"] })],
    "",
    [],
  );
  expect(items.map(({ id, channel, vodDuration }) => ({ id, channel, vodDuration }))).toEqual([
    { id: "a", channel: "twitch:ana", vodDuration: 120 },
    { id: "c", channel: "kick:c", vodDuration: null },
  ]);
});

it("hands an unchanged item's entry on as it was, and makes it anew for a changed item or content folder", () => {
  const kept: LibraryItem = { id: "a", title: "A", type: "recording", status: "complete", date: "", chatChannels: ["twitch:ana"], fileName: "a/a.mp4" };
  const folders: [] = [];
  const [first] = globalItemsOf([kept], "/c", folders);
  expect(globalItemsOf([kept], "/c", folders)[0]).toBe(first);
  const renamed = globalItemsOf([{ ...kept, title: "B" }], "/c", folders)[0]!;
  expect(renamed).not.toBe(first);
  expect(renamed.title).toBe("B");
  const moved = globalItemsOf([kept], "/d", folders)[0]!;
  expect(moved.playUrl).not.toBe(first!.playUrl);
});

import { describe, expect, it } from "vitest";
import type { Folder } from "../folders/model";
import type { LibraryItem } from "../library/model";
import { countByKind, deletionPlan, emptySelection, hasRunningJobs, planItemCount, usedShare } from "./model";

const item = (id: string, type: LibraryItem["type"], status: LibraryItem["status"], folderId: string | null = null) =>
  ({ id, type, status, folderId, title: id }) as LibraryItem;
const folder = (id: string) => ({ id, name: id }) as Folder;

const items = [
  item("vod", "recording", "complete"),
  item("live", "recording", "processing"),
  item("d1", "download", "complete", "f1"),
  item("d2", "download", "complete"),
  item("e1", "edit", "complete", "f1"),
  item("u1", "upload", "complete", "f2"),
];
const folders = [folder("f1"), folder("f2")];

describe("storage figures", () => {
  it("shows no share without a drive size and caps it at 100", () => {
    expect(usedShare(10, 0)).toBeNull();
    expect(usedShare(1, 3)).toBe(33);
    expect(usedShare(5, 3)).toBe(100);
  });

  it("is busy while anything is queued or processing", () => {
    expect(hasRunningJobs(items)).toBe(true);
    expect(hasRunningJobs([item("a", "download", "complete"), item("b", "edit", "error")])).toBe(false);
    expect(hasRunningJobs(null)).toBe(false);
  });
});

describe("selective delete", () => {
  it("counts finished recordings as VODs and running ones as recordings", () => {
    expect(countByKind(items)).toEqual({ download: 2, recording: 1, vod: 1, edit: 1, upload: 1 });
    const plan = deletionPlan(items, folders, { ...emptySelection(), kinds: ["vod"] });
    expect(plan).toEqual([{ kind: "item", itemId: "vod" }]);
  });

  it("counts an item that is both in a selected folder and of a selected kind once", () => {
    const selection = { kinds: ["download" as const], folderIds: ["f1"], deleteFolders: true };
    const plan = deletionPlan(items, folders, selection);
    expect(plan).toEqual([
      { kind: "folder", folderId: "f1", itemIds: ["d1", "e1"] },
      { kind: "item", itemId: "d2" },
    ]);
    expect(planItemCount(plan)).toBe(3);
  });

  it("deletes a folder's items one by one when the folders stay, in the order they were picked", () => {
    const plan = deletionPlan(items, folders, { kinds: [], folderIds: ["f2", "f1"], deleteFolders: false });
    expect(plan.map((step) => (step.kind === "item" ? step.itemId : step.folderId))).toEqual(["u1", "d1", "e1"]);
  });

  it("ignores a selected folder that no longer exists", () => {
    expect(deletionPlan(items, [folder("f2")], { kinds: [], folderIds: ["f1"], deleteFolders: true })).toEqual([]);
  });
});

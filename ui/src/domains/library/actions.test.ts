import { describe, expect, it } from "vitest";
import { cardButtons, deleteKeyAction, groupActions, groupMenu, singleMenu, type MenuEntry } from "./actions";

const names = (entries: MenuEntry[]) =>
  entries.map((entry) => (entry === "separator" ? "—" : `${entry.action}${entry.destructive ? "!" : ""}`));

describe("card buttons", () => {
  it.each([
    ["recording", "finalizing", true, []],
    ["recording", "warming", true, ["stop"]],
    ["recording", "running", true, ["clip", "stop"]],
    ["recording", "running", false, ["stop"]],
    ["queued", null, false, ["cancel"]],
    ["processing", null, true, ["cancel"]],
    ["vod", null, true, ["clip", "rename", "delete"]],
    ["vod", null, false, ["rename", "delete"]],
    ["complete", null, true, ["download", "publish", "rename", "edit", "delete"]],
  ] as const)("%s (%s, file %s) → %j", (state, phase, hasFile, ids) => {
    expect(cardButtons(state, phase, hasFile).map((button) => button.id)).toEqual(ids);
  });

  it("enables download, publish and edit only for complete items, download only with a file", () => {
    const enabled = (state: "complete" | "error", hasFile: boolean) =>
      cardButtons(state, null, hasFile).filter((button) => button.enabled).map((button) => button.id);
    expect(enabled("complete", true)).toEqual(["download", "publish", "rename", "edit", "delete"]);
    expect(enabled("complete", false)).toEqual(["publish", "rename", "edit", "delete"]);
    expect(enabled("error", true)).toEqual(["rename", "delete"]);
  });
});

describe("menus", () => {
  it.each([
    ["recording", "running", true, true, ["extractClip", "chatLog", "stopRecording!"]],
    ["recording", "warming", true, false, ["stopRecording!"]],
    ["recording", "finalizing", true, true, ["delete!"]],
    ["queued", null, false, false, ["removeFromQueue!"]],
    ["processing", null, false, false, ["cancel!"]],
    ["vod", null, true, true, ["extractClip", "chatLog", "rename", "move", "—", "properties", "—", "delete!"]],
    ["vod", null, false, false, ["rename", "move", "—", "properties", "—", "delete!"]],
    ["complete", null, true, true, ["rename", "move", "—", "properties", "—", "delete!"]],
    ["error", null, true, false, ["rename", "—", "delete!"]],
    ["cancelled", null, false, false, ["rename", "—", "delete!"]],
    ["transient", null, true, false, ["delete!"]],
  ] as const)("%s (%s, file %s, chat %s) → %j", (state, phase, hasFile, hasChat, expected) => {
    expect(names(singleMenu(state, phase, hasFile, hasChat))).toEqual(expected);
  });

  it.each([
    ["complete", ["groupMove", "—", "groupDelete!"], ["move", "delete"], "delete"],
    ["recording", ["groupStop!"], ["stop"], null],
    ["queued", ["groupRemoveFromQueue!"], ["removeFromQueue"], "removeFromQueue"],
    ["processing", ["groupCancel!"], ["cancel"], "cancel"],
    ["error", ["groupDelete!"], ["delete"], "delete"],
    ["cancelled", ["groupDelete!"], ["delete"], "delete"],
    ["transient", [], [], null],
  ] as const)("a %s selection: menu %j, bar %j, Delete key %s", (group, menu, bar, key) => {
    expect(names(groupMenu(group))).toEqual(menu);
    expect(groupActions(group)).toEqual(bar);
    expect(deleteKeyAction(group)).toBe(key);
  });
});

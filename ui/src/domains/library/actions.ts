// Which buttons a card shows, which entries its menu holds, and what a
// selection of one group can do: decided by the card's state alone.
import type { CardState, RecordingPhase, SelectionGroup } from "./model";

export type CardButton = "clip" | "stop" | "cancel" | "download" | "publish" | "rename" | "edit" | "delete";

export interface ButtonSpec {
  id: CardButton;
  enabled: boolean;
}

const on = (id: CardButton, enabled = true): ButtonSpec => ({ id, enabled });

/** The buttons under a card's title. */
export function cardButtons(state: CardState, phase: RecordingPhase | null, hasFile: boolean): ButtonSpec[] {
  switch (state) {
    case "recording":
      if (phase === "finalizing") return [];
      return [...(phase === "running" && hasFile ? [on("clip")] : []), on("stop")];
    case "queued":
    case "processing":
      return [on("cancel")];
    case "vod":
      return [...(hasFile ? [on("clip")] : []), on("rename"), on("delete")];
    default: {
      const complete = state === "complete";
      return [on("download", complete && hasFile), on("publish", complete), on("rename"), on("edit", complete), on("delete")];
    }
  }
}

export type MenuAction =
  | "extractClip"
  | "chatLog"
  | "stopRecording"
  | "removeFromQueue"
  | "cancel"
  | "rename"
  | "move"
  | "properties"
  | "delete"
  | "groupMove"
  | "groupDelete"
  | "groupStop"
  | "groupRemoveFromQueue"
  | "groupCancel";

export type MenuEntry = { action: MenuAction; destructive: boolean } | "separator";

const entry = (action: MenuAction, destructive = false): MenuEntry => ({ action, destructive });

/** The right-click menu of one card. */
export function singleMenu(state: CardState, phase: RecordingPhase | null, hasFile: boolean, hasChat: boolean): MenuEntry[] {
  const chat = hasChat ? [entry("chatLog")] : [];
  switch (state) {
    case "recording":
      if (phase === "finalizing") return [entry("delete", true)];
      return [...(phase === "running" && hasFile ? [entry("extractClip")] : []), ...chat, entry("stopRecording", true)];
    case "queued":
      return [entry("removeFromQueue", true)];
    case "processing":
      return [entry("cancel", true)];
    case "vod":
      return [
        ...(hasFile ? [entry("extractClip")] : []),
        ...chat,
        entry("rename"),
        entry("move"),
        "separator",
        entry("properties"),
        "separator",
        entry("delete", true),
      ];
    case "complete":
      return [entry("rename"), entry("move"), "separator", entry("properties"), "separator", entry("delete", true)];
    case "error":
    case "cancelled":
      return [entry("rename"), "separator", entry("delete", true)];
    default:
      return [entry("delete", true)];
  }
}

export type GroupAction = "move" | "delete" | "stop" | "removeFromQueue" | "cancel";

/** What a selection of one group can do, in the order the bar shows it. */
export function groupActions(group: SelectionGroup): GroupAction[] {
  switch (group) {
    case "complete":
      return ["move", "delete"];
    case "recording":
      return ["stop"];
    case "queued":
      return ["removeFromQueue"];
    case "processing":
      return ["cancel"];
    case "error":
    case "cancelled":
      return ["delete"];
    default:
      return [];
  }
}

const GROUP_MENU: Record<GroupAction, MenuAction> = {
  move: "groupMove",
  delete: "groupDelete",
  stop: "groupStop",
  removeFromQueue: "groupRemoveFromQueue",
  cancel: "groupCancel",
};

/** The right-click menu of a card inside a selection of more than one. */
export function groupMenu(group: SelectionGroup): MenuEntry[] {
  const entries: MenuEntry[] = [];
  for (const action of groupActions(group)) {
    if (action === "move") entries.push(entry(GROUP_MENU[action]), "separator");
    else entries.push(entry(GROUP_MENU[action], true));
  }
  return entries;
}

/** The group action the Delete key runs: delete, remove from the queue or cancel. */
export function deleteKeyAction(group: SelectionGroup): GroupAction | null {
  return groupActions(group).find((action) => action === "delete" || action === "removeFromQueue" || action === "cancel") ?? null;
}

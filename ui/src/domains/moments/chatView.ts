// What the chat list draws: moderation applied, the tab and platform chosen,
// each message once and at most the last 1,200.
import type { ChatPlatform } from "../chat/event";
import type { ChatRecord } from "../chat/record";

export const CHAT_VIEW_DRAWN = 1200;
export const PLATFORM_ORDER: readonly ChatPlatform[] = ["twitch", "kick", "youtube"];

export type ChatTab = "all" | "events";
export type DeletedMode = "dim" | "hide" | "show";

export interface ChatRow {
  key: string;
  record: Exclude<ChatRecord, { kind: "mod" }>;
  deleted: boolean;
}

export function chatPlatforms(records: readonly ChatRecord[]): ChatPlatform[] {
  const present = new Set(records.filter((record) => record.kind !== "mod").map((record) => record.platform));
  return PLATFORM_ORDER.filter((platform) => present.has(platform));
}

export function chatRows(
  records: readonly ChatRecord[],
  choice: { tab: ChatTab; platform: ChatPlatform | null; deleted: DeletedMode },
  limit = CHAT_VIEW_DRAWN,
): ChatRow[] {
  const deletedIds = new Set<string>();
  const banned = new Set<string>();
  for (const record of records) {
    if (record.kind !== "mod") continue;
    if (record.action === "delete" && record.targetMsgId) deletedIds.add(record.targetMsgId);
    if ((record.action === "ban" || record.action === "timeout") && record.targetNick) banned.add(record.targetNick.toLowerCase());
  }
  const seen = new Set<string>();
  const rows: ChatRow[] = [];
  records.forEach((record, index) => {
    if (record.kind === "mod") return;
    if (choice.tab === "events" && record.kind !== "event") return;
    if (choice.platform !== null && record.platform !== choice.platform) return;
    const key = record.kind === "msg" && record.id ? `m:${record.id}` : `${record.kind}:${index}`;
    if (seen.has(key)) return;
    seen.add(key);
    const deleted = record.kind === "msg" && (deletedIds.has(record.id) || banned.has(record.nick.toLowerCase()));
    if (deleted && choice.deleted === "hide") return;
    rows.push({ key, record, deleted: deleted && choice.deleted === "dim" });
  });
  return rows.length > limit ? rows.slice(rows.length - limit) : rows;
}

/** Near enough to the bottom to follow new records again. */
export const followThreshold = (scrollable: number): number => Math.max(4, Math.min(48, 0.2 * scrollable));

// The chat boxes of an edit as the editor changes them, and the chat they
// replay: the source's records on the editor's time, the count of a cut, and
// the records copied onto the new item.
import { invoke } from "../../core/bridge";
import { defaultChatBox, type ChatBoxDraft, type ChatBoxPreset, type ChatBoxRecord } from "../chatBoxes/model";
import { applyPreset } from "../chatBoxes/model";
import { remapChatRecords, type ChatSegment } from "../chatBoxes/states";
import { MIN_WINDOW } from "./ranges";

export const CHAT_LEAD_SECONDS = 180;
export const CHAT_MIN_W = 0.1;
export const CHAT_MIN_H = 0.08;

const clamp = (v: number, low: number, high: number) => Math.min(Math.max(v, low), high);

const newUid = (): string =>
  typeof crypto !== "undefined" && typeof crypto.randomUUID === "function" ? crypto.randomUUID() : `${Math.random().toString(36).slice(2)}${Date.now().toString(36)}`;

/** A new box over the whole edit (with a design laid over it when given), added last. */
export function addChatBox(boxes: readonly ChatBoxDraft[], name: string, duration: number, design?: Partial<ChatBoxPreset>): { boxes: ChatBoxDraft[]; uid: string } {
  const base = defaultChatBox(newUid(), name, duration);
  const box = design ? applyPreset(base, design) : base;
  return { boxes: [...boxes, box], uid: box.uid };
}

/** A copy right after the box, named "<name> (<suffix>)", moved by 0.02 (at most 0.9) each way. */
export function copyChatBox(boxes: readonly ChatBoxDraft[], uid: string, suffix: string): { boxes: ChatBoxDraft[]; uid: string | null } {
  const index = boxes.findIndex((box) => box.uid === uid);
  if (index < 0) return { boxes: [...boxes], uid: null };
  const box = boxes[index]!;
  const copy: ChatBoxDraft = { ...box, uid: newUid(), name: `${box.name} (${suffix})`, x: Math.min(0.9, box.x + 0.02), y: Math.min(0.9, box.y + 0.02) };
  return { boxes: [...boxes.slice(0, index + 1), copy, ...boxes.slice(index + 1)], uid: copy.uid };
}

export const updateChatBox = (boxes: readonly ChatBoxDraft[], uid: string, change: (box: ChatBoxDraft) => ChatBoxDraft): ChatBoxDraft[] =>
  boxes.map((box) => (box.uid === uid ? change(box) : box));

export const removeChatBox = (boxes: readonly ChatBoxDraft[], uid: string): ChatBoxDraft[] => boxes.filter((box) => box.uid !== uid);

/** The start field kept in [0, end - 0.5]; a value that does not read leaves the box. */
export const withBoxStart = (box: ChatBoxDraft, value: number): ChatBoxDraft =>
  Number.isFinite(value) ? { ...box, startSeconds: clamp(value, 0, Math.max(0, box.endSeconds - MIN_WINDOW)) } : box;

/** The end field kept in [start + 0.5, duration]. */
export const withBoxEnd = (box: ChatBoxDraft, value: number, duration: number): ChatBoxDraft =>
  Number.isFinite(value) ? { ...box, endSeconds: clamp(value, box.startSeconds + MIN_WINDOW, Math.max(box.startSeconds + MIN_WINDOW, duration)) } : box;

/** A box moved or resized in the frame: at least 10 % wide and 8 % high, inside the frame. */
export function withBoxRect(box: ChatBoxDraft, rect: { x: number; y: number; width: number; height: number }): ChatBoxDraft {
  const width = clamp(rect.width, CHAT_MIN_W, 1);
  const height = clamp(rect.height, CHAT_MIN_H, 1);
  return { ...box, width, height, x: clamp(rect.x, 0, 1 - width), y: clamp(rect.y, 0, 1 - height) };
}

/** The design preview's time: the playhead kept inside the box's window. */
export const previewTimeOf = (box: ChatBoxDraft, t: number): number => clamp(t, box.startSeconds, Math.max(box.startSeconds, box.endSeconds - 0.001));

/** Records as read from the core: objects with a time and a known kind, others dropped. */
export function chatRecordsOf(answer: unknown): ChatBoxRecord[] {
  if (!Array.isArray(answer)) return [];
  return answer.filter(
    (r): r is ChatBoxRecord => !!r && typeof r === "object" && typeof (r as ChatBoxRecord).t === "number" && ["msg", "event", "mod"].includes((r as ChatBoxRecord).kind),
  );
}

/** The records of a source used directly, on the editor's time: one clip from the trim start. */
export function directChatRecords(records: readonly ChatBoxRecord[], trimStart: number, trimEnd: number | null): ChatBoxRecord[] {
  const end = trimEnd !== null && Number.isFinite(trimEnd) ? trimEnd : Number.POSITIVE_INFINITY;
  return remapChatRecords([{ sourceKey: "source", startSec: trimStart, endSec: end }], { source: records }, 0, CHAT_LEAD_SECONDS);
}

/** Messages and events of the cut, moderation records not counted. */
export const chatMessageCount = (records: readonly ChatBoxRecord[]): number => records.filter((record) => record.kind !== "mod").length;

/** What the new item keeps of a directly used source's chat: a lead around the cut, shifted onto its time. */
export function chatCopyOf(records: readonly ChatBoxRecord[], trimStart: number, trimEnd: number | null): ChatBoxRecord[] {
  const end = trimEnd !== null && Number.isFinite(trimEnd) ? trimEnd : Number.POSITIVE_INFINITY;
  return records.filter((r) => r.t >= trimStart - CHAT_LEAD_SECONDS && r.t <= end + CHAT_LEAD_SECONDS).map((r) => ({ ...r, t: r.t - trimStart }));
}

export interface ChatClip {
  sourceRel: string;
  startSec: number;
  endSec: number;
  speed?: number;
}

export interface CompiledChat {
  records: ChatBoxRecord[];
  channels: string[];
}

/**
 * The chat of joined clips: each distinct source that is a library item with chat channels is read
 * once; the records of every source are laid on the compiled timeline. Null when none had chat or
 * anything failed.
 */
export async function compiledChatOf(
  clips: readonly ChatClip[],
  items: readonly { id: string; fileName?: string | null; chatChannels?: string[] | null }[],
  read: (recordingId: string) => Promise<unknown> = (recordingId) => invoke<unknown>("read_chat_records", { recordingId }),
): Promise<CompiledChat | null> {
  try {
    const bySource: Record<string, ChatBoxRecord[]> = {};
    const channels = new Set<string>();
    for (const rel of new Set(clips.map((clip) => clip.sourceRel))) {
      const item = items.find((candidate) => candidate.fileName === rel);
      if (!item || !(item.chatChannels?.length)) continue;
      const records = chatRecordsOf(await read(item.id));
      if (records.length === 0) continue;
      bySource[rel] = records;
      for (const channel of item.chatChannels) channels.add(channel);
    }
    if (Object.keys(bySource).length === 0) return null;
    const segments: ChatSegment[] = clips.map((clip) => ({ sourceKey: clip.sourceRel, startSec: clip.startSec, endSec: clip.endSec, ...(clip.speed ? { speed: clip.speed } : {}) }));
    const records = remapChatRecords(segments, bySource, 0, CHAT_LEAD_SECONDS);
    return records.length > 0 ? { records, channels: [...channels] } : null;
  } catch (error) {
    console.error("read_chat_records failed", error);
    return null;
  }
}

/** Designs by name in locale order, those containing the search text. */
export function designList(designs: Readonly<Record<string, ChatBoxPreset>>, search: string): [string, ChatBoxPreset][] {
  const needle = search.trim().toLocaleLowerCase("pt-BR");
  return Object.entries(designs)
    .filter(([name]) => needle === "" || name.toLocaleLowerCase("pt-BR").includes(needle))
    .sort(([a], [b]) => a.localeCompare(b, "pt-BR"));
}

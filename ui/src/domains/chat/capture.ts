// Live chat of every running recording, captured while the main window is
// open: each event of a recording's chat channels becomes a record on the
// recording's timeline and is appended to its "chat.jsonl" in batches.
import { insideShell, invoke, listen, type Unlisten } from "../../core/bridge";
import type { LibraryItem, RecordingProgress } from "../library/model";
import { chatAssetsFor } from "./emotes";
import { anchorElapsed, createElapsedAnchors, elapsedNow } from "./elapsed";
import type { ChatEvent } from "./event";
import { chatPoolKey, parseChannelKey, pinnedVideoFromUrl } from "./keys";
import { subscribeChat } from "./pool";
import { enrichChatEvent, type ChatRecord } from "./record";
import { watchLibraryItems } from "../library/hooks";

export const CAPTURE_BATCH = 50;
export const CAPTURE_FLUSH_MS = 1000;
/** A failed append is tried again this many times, this far apart, before its batch is dropped. */
export const APPEND_RETRIES = 3;
export const APPEND_RETRY_MS = 1000;

interface CapturingItem {
  id: string;
  /** Normalised channel keys ("twitch:foo"). */
  keys: Set<string>;
  /** The YouTube video the recording reads, if any. */
  video: string | null;
}

interface Subscription {
  channelKey: string;
  video: string | null;
  stop: () => void;
}

export interface CaptureOptions {
  /** Monotonic milliseconds, for the time base. */
  clock?: () => number;
}

const normalKey = (key: unknown): string | null => {
  const ref = typeof key === "string" ? parseChannelKey(key) : null;
  return ref ? `${ref.platform}:${ref.channel}` : null;
};

function capturingItems(list: unknown): CapturingItem[] {
  const items: CapturingItem[] = [];
  for (const item of Array.isArray(list) ? (list as LibraryItem[]) : []) {
    if (!item || item.type !== "recording" || (item.status !== "queued" && item.status !== "processing")) continue;
    const keys = new Set((Array.isArray(item.chatChannels) ? item.chatChannels : []).map(normalKey).filter((key): key is string => key !== null));
    if (keys.size > 0 && typeof item.id === "string") items.push({ id: item.id, keys, video: pinnedVideoFromUrl(item.sourceUrl) });
  }
  return items;
}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export type AppendRecords = (recordingId: string, records: ChatRecord[]) => Promise<unknown>;

export interface RecordBatches {
  /** Adds one record to the item's batch; a full batch is sent at once. */
  add(recordingId: string, record: ChatRecord): void;
  /** Sends every waiting batch. */
  sendAll(): void;
}

/**
 * Batches of records per item. A failed append is tried again a few times
 * before the batch is dropped, and one item's batches leave in order.
 */
export function createRecordBatches(append: AppendRecords): RecordBatches {
  const buffers = new Map<string, ChatRecord[]>();
  const chains = new Map<string, Promise<void>>();

  const deliver = async (recordingId: string, records: ChatRecord[]) => {
    for (let attempt = 0; ; attempt += 1) {
      try {
        await append(recordingId, records);
        return;
      } catch (error) {
        if (attempt >= APPEND_RETRIES) {
          console.error(`chat records of ${recordingId} dropped`, error);
          return;
        }
        await wait(APPEND_RETRY_MS);
      }
    }
  };

  const send = (id: string) => {
    const records = buffers.get(id);
    if (!records || records.length === 0) return;
    buffers.delete(id);
    const next = (chains.get(id) ?? Promise.resolve()).then(() => deliver(id, records));
    chains.set(id, next);
    void next.then(() => {
      if (chains.get(id) === next) chains.delete(id);
    });
  };

  return {
    add(recordingId, record) {
      let buffer = buffers.get(recordingId);
      if (!buffer) buffers.set(recordingId, (buffer = []));
      buffer.push(record);
      if (buffer.length >= CAPTURE_BATCH) send(recordingId);
    },
    sendAll() {
      for (const id of [...buffers.keys()]) send(id);
    },
  };
}

/** Starts the capture; the answer stops it, sending what still waits. */
export function startLiveChatCapture(options: CaptureOptions = {}): () => void {
  // Outside the shell there is nothing to record.
  if (!insideShell()) return () => {};
  const anchors = createElapsedAnchors(options.clock);
  const progress = new Map<string, number>();
  const subscriptions = new Map<string, Subscription>();
  const batches = createRecordBatches((recordingId, records) => invoke("append_chat_records", { recordingId, records }));
  let items: CapturingItem[] = [];
  let stopped = false;

  const onEvent = (channelKey: string, video: string | null, event: ChatEvent) => {
    if (stopped) return;
    const { emotes, badges } = chatAssetsFor(event);
    for (const item of items) {
      if (!item.keys.has(channelKey)) continue;
      if (video && item.video && video !== item.video) continue;
      batches.add(item.id, enrichChatEvent(event, elapsedNow(anchors, progress, item.id), emotes, badges));
    }
  };

  const follow = (list: unknown) => {
    items = capturingItems(list);
    const wanted = new Map<string, { channelKey: string; video: string | null }>();
    for (const item of items) {
      for (const channelKey of item.keys) {
        const video = channelKey.startsWith("youtube:") ? item.video : null;
        wanted.set(chatPoolKey(channelKey, video), { channelKey, video });
      }
    }
    for (const [poolKey, subscription] of [...subscriptions]) {
      if (wanted.has(poolKey)) continue;
      subscriptions.delete(poolKey);
      subscription.stop();
    }
    for (const [poolKey, { channelKey, video }] of wanted) {
      if (subscriptions.has(poolKey)) continue;
      const stop = subscribeChat(channelKey, (event) => onEvent(channelKey, video, event), video);
      subscriptions.set(poolKey, { channelKey, video, stop });
    }
  };

  const unlisten: Unlisten[] = [
    // The list comes from the library store the window's screens share: one read, one listener.
    watchLibraryItems((list) => {
      if (!stopped) follow(list);
    }),
    listen<RecordingProgress>("library://recording-progress", (payload) => {
      if (!payload || typeof payload.id !== "string" || typeof payload.elapsedSeconds !== "number") return;
      progress.set(payload.id, payload.elapsedSeconds);
      anchorElapsed(anchors, progress);
    }),
  ];
  const timer = setInterval(() => batches.sendAll(), CAPTURE_FLUSH_MS);

  return () => {
    if (stopped) return;
    stopped = true;
    clearInterval(timer);
    for (const stop of unlisten) stop();
    for (const subscription of subscriptions.values()) subscription.stop();
    subscriptions.clear();
    batches.sendAll();
  };
}

// One reader per pool key, shared by every view and capture that wants that
// chat; the reader starts with the first listener and stops with the last.
import type { ChatEvent, Disconnect } from "./event";
import { connectKickChat } from "./kick";
import { chatPoolKey, parseChannelKey } from "./keys";
import { connectTwitchChat } from "./twitch";
import { connectYouTubeChat } from "./youtube";

export type ChatListener = (event: ChatEvent) => void;

interface PoolEntry {
  // One box per subscription, so the same function subscribed twice is two listeners.
  listeners: Set<{ listener: ChatListener }>;
  disconnect: Disconnect;
}

const pool = new Map<string, PoolEntry>();

/** Number of live pool entries (for views and tests). */
export const chatPoolSize = (): number => pool.size;

/**
 * Adds `listener` to the chat of `channelKey` ("twitch:foo"); with a pinned
 * video, a YouTube channel's chat is read from that video. Answers the
 * unsubscribe function; an invalid key subscribes nothing.
 */
export function subscribeChat(channelKey: string, listener: ChatListener, pinnedVideo?: string | null): () => void {
  const ref = parseChannelKey(channelKey);
  if (!ref) return () => {};
  const pinned = ref.platform === "youtube" ? (pinnedVideo ?? null) : null;
  const key = chatPoolKey(`${ref.platform}:${ref.channel}`, pinned);
  let entry = pool.get(key);
  if (!entry) {
    const listeners: PoolEntry["listeners"] = new Set();
    const emit = (event: ChatEvent) => {
      for (const box of [...listeners]) {
        try {
          box.listener(event);
        } catch (error) {
          console.error(error);
        }
      }
    };
    const created: PoolEntry = { listeners, disconnect: () => {} };
    pool.set(key, created);
    entry = created;
    created.disconnect =
      ref.platform === "twitch"
        ? connectTwitchChat(ref.channel, emit)
        : ref.platform === "kick"
          ? connectKickChat(ref.channel, emit)
          : connectYouTubeChat(ref.channel, emit, pinned);
  }
  const box = { listener };
  const owner = entry;
  owner.listeners.add(box);
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    owner.listeners.delete(box);
    if (owner.listeners.size === 0 && pool.get(key) === owner) {
      pool.delete(key);
      owner.disconnect();
    }
  };
}

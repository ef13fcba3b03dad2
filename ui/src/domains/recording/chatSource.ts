// The chat command executor's one seam to the live chat readers, which tests
// replace with a chat of their own.
import { chatPoolKey, subscribeChat, type ChatEvent } from "../chat";

export type { ChatEvent };

export interface ChatSource {
  subscribeChat(key: string, handler: (event: ChatEvent) => void, pinnedVideoId?: string | null): () => void;
  chatPoolKey(key: string, pinnedVideoId?: string | null): string;
}

const live: ChatSource = { subscribeChat, chatPoolKey };
let replaced: ChatSource | null = null;

/** Puts another chat in place of the live readers; null goes back to them. */
export function registerChatSource(source: ChatSource | null): void {
  replaced = source;
}

export const chatSource = (): ChatSource => replaced ?? live;

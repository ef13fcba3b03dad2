// The one seam to the live chat readers: `subscribeChat` and `chatPoolKey` of
// the chat domain, found when that domain is part of the build. Without it the
// chat command executor has nothing to read and stays idle.

/** A normalized chat event (fields the recording screens read). */
export interface ChatEvent {
  kind: "msg" | "event" | "mod" | string;
  platform?: string;
  channel?: string;
  id?: string;
  ts?: number;
  /** Lower case. */
  nick: string;
  name?: string;
  text: string;
  /** The YouTube author's channel id, where the reader gives one. */
  authorChannelId?: string | null;
}

export interface ChatSource {
  subscribeChat(key: string, handler: (event: ChatEvent) => void, pinnedVideoId?: string | null): () => void;
  chatPoolKey(key: string, pinnedVideoId?: string | null): string;
}

let registered: ChatSource | null = null;

/** Puts a chat source in place (tests, or a build that wires it by hand). */
export function registerChatSource(source: ChatSource | null): void {
  registered = source;
}

function discovered(): ChatSource | null {
  // The two functions may live in different files of the chat domain.
  const modules = Object.values(import.meta.glob(["../chat/*.ts", "../chat/*.tsx", "!../chat/*.test.*"], { eager: true })) as Array<Partial<ChatSource>>;
  const subscribe = modules.find((module) => typeof module.subscribeChat === "function")?.subscribeChat;
  const poolKey = modules.find((module) => typeof module.chatPoolKey === "function")?.chatPoolKey;
  return subscribe && poolKey ? { subscribeChat: subscribe, chatPoolKey: poolKey } : null;
}

export function chatSource(): ChatSource | null {
  if (!registered) registered = discovered();
  return registered;
}

// The one shape every chat reader delivers, live or replayed: a message, a
// platform event (subscriptions, raids, cheers, superchats...) or a moderation.

export type ChatPlatform = "twitch" | "kick" | "youtube";

export interface ChatBadge {
  set: string;
  v: string;
  /** Only where the platform gives the badge's image. */
  url?: string;
}

export interface ChatFlags {
  mod: boolean;
  sub: boolean;
  vip: boolean;
  broadcaster: boolean;
  first: boolean;
}

export interface ChatReply {
  id: string | null;
  nick: string | null;
  name: string;
  text: string;
}

/** A Twitch emote and the code-point ranges [first, last] it covers in the text. */
export interface TwitchEmote {
  id: string;
  ranges: Array<[number, number]>;
}

export type ChatPart = { type: "text"; content: string } | { type: "emote"; name: string; url: string; provider: string };

interface ChatEventBase {
  platform: ChatPlatform;
  /** The channel part of the channel key, lower-case. */
  channel: string;
  /** Milliseconds since the Unix epoch. */
  ts: number;
}

export interface ChatMessage extends ChatEventBase {
  kind: "msg";
  /** The empty text when the platform gives none. */
  id: string;
  nick: string;
  name: string;
  /** A CSS colour, the empty text when none. */
  color: string;
  badges: ChatBadge[];
  flags: ChatFlags;
  reply: ChatReply | null;
  text: string;
  twitchEmotes: TwitchEmote[] | null;
  roomId: string | null;
  /** YouTube only: the message in text and emote pieces. */
  parts?: ChatPart[];
}

export type ChatNoticeType =
  | "subscription"
  | "resub"
  | "subgift"
  | "submysterygift"
  | "raid"
  | "cheer"
  | "superchat"
  | "membership";

/** What a notice says, the same in the live event and in the stored record. */
export interface ChatNoticeFields {
  type: ChatNoticeType;
  nick: string;
  name: string;
  color: string | null;
  tier: string | null;
  months: number | null;
  streak: number | null;
  recipient: string | null;
  giftCount: number | null;
  bits: number | null;
  raiderCount: number | null;
  text: string | null;
}

export interface ChatNotice extends ChatEventBase, ChatNoticeFields {
  kind: "event";
  id: string;
}

export type ChatModAction = "delete" | "ban" | "timeout" | "clear";

export interface ChatModeration extends ChatEventBase {
  kind: "mod";
  action: ChatModAction;
  targetMsgId: string | null;
  targetNick: string | null;
}

export type ChatEvent = ChatMessage | ChatNotice | ChatModeration;

export type ChatEmit = (event: ChatEvent) => void;

/** Stops a reader; calling it again does nothing. */
export type Disconnect = () => void;

/** A platform event with every count absent, for readers to fill in. */
export function notice(
  base: Pick<ChatNotice, "platform" | "channel" | "ts" | "id" | "type" | "nick" | "name">,
  fields: Partial<Omit<ChatNotice, "kind">> = {},
): ChatNotice {
  return {
    kind: "event",
    ...base,
    color: null,
    tier: null,
    months: null,
    streak: null,
    recipient: null,
    giftCount: null,
    bits: null,
    raiderCount: null,
    text: null,
    ...fields,
  };
}

// Platform payloads are outside input: read them field by field, never trusting a shape.
export const asObject = (value: unknown): Record<string, unknown> =>
  value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
export const asText = (value: unknown): string | null => (typeof value === "string" ? value : null);
export const asNumber = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) ? value : null);
export const parseJsonText = (text: unknown): unknown => {
  if (typeof text !== "string") return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
};

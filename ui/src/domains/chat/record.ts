// The stored shape of one chat event ("chat.jsonl" line), built the same way
// for live capture and for the replay of past broadcasts.
import { endpoint } from "../../core/endpoints";
import type { ChatBadge, ChatEvent, ChatFlags, ChatMessage, ChatModAction, ChatNoticeFields, ChatPart, ChatPlatform, ChatReply, TwitchEmote } from "./event";

export type EmoteProvider = "twitch" | "kick" | "7tv" | "bttv" | "youtube";

export interface EmoteRef {
  url: string;
  provider: EmoteProvider;
}

/** A channel's third-party emotes by name. */
export type EmoteMap = ReadonlyMap<string, EmoteRef>;

/** A badge's image, or none. */
export type BadgeResolver = (badge: { set: string; v: string }) => string | null | undefined;

export interface StoredBadge {
  set: string;
  v: string;
  url: string | null;
}

export interface ChatMessageRecord {
  kind: "msg";
  t: number;
  ts: number;
  platform: ChatPlatform;
  channel: string;
  id: string;
  nick: string;
  name: string;
  color: string;
  badges: StoredBadge[];
  flags: ChatFlags;
  reply: ChatReply | null;
  text: string;
  parts: ChatPart[];
}

export interface ChatEventRecord extends ChatNoticeFields {
  kind: "event";
  t: number;
  ts: number;
  platform: ChatPlatform;
  channel: string;
}

export interface ChatModRecord {
  kind: "mod";
  t: number;
  ts: number;
  platform: ChatPlatform;
  channel: string;
  action: ChatModAction;
  targetMsgId: string | null;
  targetNick: string | null;
}

export type ChatRecord = ChatMessageRecord | ChatEventRecord | ChatModRecord;

const twitchEmoteUrl = (id: string) => `${endpoint("twitch-emotes")}/${encodeURIComponent(id)}/default/dark/2.0`;
const kickEmoteUrl = (id: string) => `${endpoint("kick-emotes")}/${id}/fullsize`;

// "[emote:" digits ":" name "]"
const KICK_EMOTE_CODE = /\[emote:(\d+):([^\]]+)\]/g;
const RUNS = /\s+|\S+/gu;

// Collects parts, joining neighbouring text into one text part.
class PartList {
  readonly parts: ChatPart[] = [];
  private pending = "";

  text(content: string): void {
    this.pending += content;
  }

  emote(name: string, ref: EmoteRef): void {
    this.close();
    this.parts.push({ type: "emote", name, url: ref.url, provider: ref.provider });
  }

  // Text split into whitespace and word runs; a word the map names becomes an emote.
  split(content: string, map: EmoteMap | null | undefined): void {
    if (!map || map.size === 0) {
      this.text(content);
      return;
    }
    for (const [run] of content.matchAll(RUNS)) {
      const ref = map.get(run);
      if (ref && !/^\s/u.test(run)) this.emote(run, ref);
      else this.text(run);
    }
  }

  done(): ChatPart[] {
    this.close();
    return this.parts;
  }

  private close(): void {
    if (this.pending !== "") this.parts.push({ type: "text", content: this.pending });
    this.pending = "";
  }
}

/** Twitch's own emote ranges (code points, inclusive) first, the map's emotes in the text between. */
export function tokenizeTwitch(text: string, emotes: readonly TwitchEmote[] | null | undefined, map?: EmoteMap | null): ChatPart[] {
  const points = [...text];
  const ranges = (emotes ?? [])
    .flatMap((emote) => emote.ranges.map(([first, last]) => ({ id: emote.id, first, last })))
    .sort((a, b) => a.first - b.first);
  const list = new PartList();
  let at = 0;
  for (const { id, first, last } of ranges) {
    // Overlapping, reversed or out-of-text ranges are the platform's mistakes: skipped.
    if (!Number.isInteger(first) || !Number.isInteger(last) || first < at || last < first || last >= points.length) continue;
    list.split(points.slice(at, first).join(""), map);
    list.emote(points.slice(first, last + 1).join(""), { url: twitchEmoteUrl(id), provider: "twitch" });
    at = last + 1;
  }
  list.split(points.slice(at).join(""), map);
  return list.done();
}

/** Kick's emote codes become Kick emotes, the map's emotes are found in the text between. */
export function tokenizeKick(text: string, map?: EmoteMap | null): ChatPart[] {
  const list = new PartList();
  let at = 0;
  for (const match of text.matchAll(KICK_EMOTE_CODE)) {
    list.split(text.slice(at, match.index), map);
    list.emote(match[2]!, { url: kickEmoteUrl(match[1]!), provider: "kick" });
    at = match.index! + match[0].length;
  }
  list.split(text.slice(at), map);
  return list.done();
}

/** A Kick text with every emote code replaced by the emote's name. */
export function kickPlainText(text: string): string {
  return text.replace(KICK_EMOTE_CODE, (_code, _id, name: string) => name);
}

const storedBadge = (badge: ChatBadge, resolve: BadgeResolver | null | undefined): StoredBadge => ({
  set: badge.set,
  v: badge.v,
  url: (typeof badge.url === "string" && badge.url !== "" ? badge.url : null) ?? resolve?.(badge) ?? null,
});

/** The stored record of a chat event placed `t` seconds into the item's media. */
export function enrichChatEvent(event: ChatMessage, t: number, map?: EmoteMap | null, badges?: BadgeResolver | null): ChatMessageRecord;
export function enrichChatEvent(event: ChatEvent, t: number, map?: EmoteMap | null, badges?: BadgeResolver | null): ChatRecord;
export function enrichChatEvent(event: ChatEvent, t: number, map?: EmoteMap | null, badges?: BadgeResolver | null): ChatRecord {
  const { platform, channel, ts } = event;
  switch (event.kind) {
    case "msg": {
      const parts = event.parts
        ? event.parts.map((part) => ({ ...part }))
        : platform === "twitch"
          ? tokenizeTwitch(event.text, event.twitchEmotes, map)
          : platform === "kick"
            ? tokenizeKick(event.text, map)
            : event.text === ""
              ? []
              : [{ type: "text" as const, content: event.text }];
      return {
        kind: "msg",
        t,
        ts,
        platform,
        channel,
        id: event.id,
        nick: event.nick,
        name: event.name,
        color: event.color,
        badges: event.badges.map((badge) => storedBadge(badge, badges)),
        flags: { ...event.flags },
        reply: event.reply ? { ...event.reply } : null,
        text: platform === "kick" ? kickPlainText(event.text) : event.text,
        parts,
      };
    }
    case "event":
      return {
        kind: "event",
        t,
        ts,
        platform,
        channel,
        type: event.type,
        nick: event.nick,
        name: event.name,
        color: event.color,
        tier: event.tier,
        months: event.months,
        streak: event.streak,
        recipient: event.recipient,
        giftCount: event.giftCount,
        bits: event.bits,
        raiderCount: event.raiderCount,
        text: event.text,
      };
    case "mod":
      return { kind: "mod", t, ts, platform, channel, action: event.action, targetMsgId: event.targetMsgId, targetNick: event.targetNick };
  }
}

// Twitch chat lines (IRC with Twitch's tags) and their chat events.
import { notice, type ChatBadge, type ChatEvent, type TwitchEmote } from "./event";

export interface IrcLine {
  tags: Record<string, string>;
  /** The prefix's text before "!", lower-cased; null without a prefix. */
  nick: string | null;
  command: string;
  params: string;
  /** What follows the first ":" of the parameters; null when there is none. */
  trailing: string | null;
}

// Applied in this order, so "\\s" reads as a blank after a backslash would.
function unescapeTag(value: string): string {
  if (!value.includes("\\")) return value;
  return value
    .replaceAll("\\s", " ")
    .replaceAll("\\:", ";")
    .replaceAll("\\r", "\r")
    .replaceAll("\\n", "\n")
    .replaceAll("\\\\", "\\");
}

function parseTags(text: string): Record<string, string> {
  const tags: Record<string, string> = {};
  let at = 0;
  while (at <= text.length) {
    let end = text.indexOf(";", at);
    if (end < 0) end = text.length;
    const equals = text.indexOf("=", at);
    if (equals >= 0 && equals < end) tags[text.slice(at, equals)] = unescapeTag(text.slice(equals + 1, end));
    else if (end > at) tags[text.slice(at, end)] = "";
    at = end + 1;
  }
  return tags;
}

/** One IRC line, or null when it holds no command. */
export function parseIrcLine(line: string): IrcLine | null {
  let at = 0;
  let tags: Record<string, string> = {};
  if (line.startsWith("@")) {
    const blank = line.indexOf(" ");
    if (blank < 0) return null;
    tags = parseTags(line.slice(1, blank));
    at = blank + 1;
  }
  let nick: string | null = null;
  if (line.startsWith(":", at)) {
    const blank = line.indexOf(" ", at);
    if (blank < 0) return null;
    const prefix = line.slice(at + 1, blank);
    const bang = prefix.indexOf("!");
    nick = (bang < 0 ? prefix : prefix.slice(0, bang)).toLowerCase();
    at = blank + 1;
  }
  if (at >= line.length) return null;
  const blank = line.indexOf(" ", at);
  const command = blank < 0 ? line.slice(at) : line.slice(at, blank);
  if (command === "") return null;
  const params = blank < 0 ? "" : line.slice(blank + 1);
  const colon = params.indexOf(":");
  return { tags, nick, command, params, trailing: colon < 0 ? null : params.slice(colon + 1) };
}

const nonEmpty = (value: string | undefined): string | null => (value === undefined || value === "" ? null : value);

// A count tag as a number; missing, not a number or 0 count as absent.
const count = (value: string | undefined): number | null => {
  if (value === undefined || value === "") return null;
  const number = Number(value);
  return Number.isFinite(number) && number !== 0 ? number : null;
};

function parseBadges(text: string | undefined): ChatBadge[] {
  if (!text) return [];
  const badges: ChatBadge[] = [];
  for (const item of text.split(",")) {
    const slash = item.indexOf("/");
    const set = slash < 0 ? item : item.slice(0, slash);
    if (set !== "") badges.push({ set, v: slash < 0 ? "" : item.slice(slash + 1) });
  }
  return badges;
}

function parseEmotes(text: string | undefined): TwitchEmote[] | null {
  if (!text) return null;
  const emotes: TwitchEmote[] = [];
  for (const item of text.split("/")) {
    const colon = item.indexOf(":");
    if (colon <= 0) continue;
    const ranges: Array<[number, number]> = [];
    for (const pair of item.slice(colon + 1).split(",")) {
      const dash = pair.indexOf("-");
      if (dash <= 0) continue;
      const first = Number(pair.slice(0, dash));
      const last = Number(pair.slice(dash + 1));
      if (pair.slice(dash + 1) !== "" && Number.isFinite(first) && Number.isFinite(last)) ranges.push([first, last]);
    }
    if (ranges.length > 0) emotes.push({ id: item.slice(0, colon), ranges });
  }
  return emotes.length > 0 ? emotes : null;
}

const USERNOTICE_TYPES = {
  sub: "subscription",
  resub: "resub",
  subgift: "subgift",
  submysterygift: "submysterygift",
  raid: "raid",
} as const;

/** The chat event of one parsed line of `channel`, or null for lines that carry none. */
export function mapIrcLine(line: IrcLine, channel: string, now: number = Date.now()): ChatEvent | null {
  const { tags, nick } = line;
  const sent = Number(tags["tmi-sent-ts"]);
  const ts = Number.isFinite(sent) && sent > 0 ? sent : now;
  const base = { platform: "twitch" as const, channel, ts };
  switch (line.command) {
    case "PRIVMSG": {
      if (!nick) return null;
      const name = nonEmpty(tags["display-name"]) ?? nick;
      const text = line.trailing ?? "";
      if (tags.bits !== undefined) {
        const bits = Number(tags.bits);
        return notice(
          { ...base, id: tags.id ?? "", type: "cheer", nick, name },
          { color: nonEmpty(tags.color), bits: tags.bits !== "" && Number.isFinite(bits) ? bits : null, text: line.trailing },
        );
      }
      const badges = parseBadges(tags.badges);
      const has = (set: string) => badges.some((badge) => badge.set === set);
      const replyName = tags["reply-parent-display-name"];
      return {
        kind: "msg",
        ...base,
        id: tags.id ?? "",
        nick,
        name,
        color: tags.color ?? "",
        badges,
        flags: {
          mod: tags.mod === "1" || has("moderator"),
          sub: tags.subscriber === "1" || has("subscriber"),
          vip: has("vip"),
          broadcaster: has("broadcaster"),
          first: tags["first-msg"] === "1",
        },
        reply:
          replyName === undefined
            ? null
            : {
                id: tags["reply-parent-msg-id"] ?? null,
                nick: tags["reply-parent-user-login"]?.toLowerCase() ?? null,
                name: replyName,
                text: tags["reply-parent-msg-body"] ?? "",
              },
        text,
        twitchEmotes: parseEmotes(tags.emotes),
        roomId: tags["room-id"] ?? null,
      };
    }
    case "USERNOTICE": {
      const msgId = tags["msg-id"];
      const type = msgId !== undefined && Object.hasOwn(USERNOTICE_TYPES, msgId) ? USERNOTICE_TYPES[msgId as keyof typeof USERNOTICE_TYPES] : null;
      if (!type) return null;
      const login = nonEmpty(tags.login);
      const name =
        (type === "raid" ? nonEmpty(tags["msg-param-displayName"]) : null) ??
        nonEmpty(tags["display-name"]) ??
        login ??
        nick ??
        "";
      return notice(
        { ...base, id: tags.id ?? "", type, nick: (login ?? nick ?? "").toLowerCase(), name },
        {
          color: nonEmpty(tags.color),
          tier: nonEmpty(tags["msg-param-sub-plan"]),
          months: count(tags["msg-param-cumulative-months"]),
          streak: count(tags["msg-param-streak-months"]),
          giftCount: count(tags["msg-param-mass-gift-count"]),
          raiderCount: count(tags["msg-param-viewerCount"]),
          recipient: nonEmpty(tags["msg-param-recipient-display-name"]),
          text: nonEmpty(tags["system-msg"]) ?? nonEmpty(line.trailing ?? undefined),
        },
      );
    }
    case "CLEARMSG":
      return { kind: "mod", ...base, action: "delete", targetMsgId: nonEmpty(tags["target-msg-id"]), targetNick: nonEmpty(tags.login) };
    case "CLEARCHAT": {
      const target = nonEmpty(line.trailing ?? undefined);
      if (target === null) return { kind: "mod", ...base, action: "clear", targetMsgId: null, targetNick: null };
      const action = tags["ban-duration"] !== undefined ? "timeout" : "ban";
      return { kind: "mod", ...base, action, targetMsgId: null, targetNick: target.toLowerCase() };
    }
    default:
      return null;
  }
}

/** The events of one WebSocket text frame; `answer` gets the PONG of every PING. */
export function readIrcFrame(frame: string, channel: string, answer: (line: string) => void, now?: number): ChatEvent[] {
  const events: ChatEvent[] = [];
  for (const line of frame.split("\r\n")) {
    if (line === "") continue;
    if (line.startsWith("PING")) {
      answer(line.replace("PING", "PONG"));
      continue;
    }
    const parsed = parseIrcLine(line);
    const event = parsed && mapIrcLine(parsed, channel, now);
    if (event) events.push(event);
  }
  return events;
}

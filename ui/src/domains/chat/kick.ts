// The Kick reader: the core keeps the realtime session and pushes every chat
// publication as an envelope; this turns the envelopes of one channel into
// chat events.
import { invoke, listen } from "../../core/bridge";
import { asNumber, asObject, asText, notice, parseJsonText, type ChatBadge, type ChatEmit, type ChatEvent, type Disconnect } from "./event";

export interface KickChatStatus {
  channel: string;
  connected: boolean;
  problem: "missing" | "blocked" | "unreachable" | null;
}

export interface KickChatEnvelope {
  channel: string;
  event: string;
  data: string;
}

// Subscriptions left by an earlier load of this window are dropped once, before the first subscribe.
let released: Promise<void> | null = null;
const releaseEarlierLoad = (): Promise<void> =>
  (released ??= invoke("kick_chat_release_window").then(
    () => undefined,
    () => undefined,
  ));

function kickBadges(value: unknown): ChatBadge[] {
  const badges: ChatBadge[] = [];
  for (const item of Array.isArray(value) ? value : []) {
    if (typeof item === "string") {
      if (item !== "") badges.push({ set: item, v: "" });
      continue;
    }
    const badge = asObject(item);
    const set = asText(badge.type) ?? "";
    if (set === "") continue;
    // A subscriber badge's months sit in its count, its text is only "Subscriber".
    const months = set === "subscriber" ? asNumber(badge.count) : null;
    badges.push({ set, v: months !== null ? String(months) : (asText(badge.text) ?? "") });
  }
  return badges;
}

// The first non-empty text among the places a user name may sit.
const nameOf = (...places: unknown[]): string | null => {
  for (const place of places) {
    const text = asText(place);
    if (text) return text;
  }
  return null;
};

/** The chat event of one envelope's event name and parsed data, or null. */
export function mapKickEvent(event: string, data: unknown, channel: string, now: number = Date.now()): ChatEvent | null {
  const d = asObject(data);
  const base = { platform: "kick" as const, channel, ts: now };
  const user = asObject(d.user);
  switch (event) {
    case "App\\Events\\ChatMessageEvent": {
      const sender = asObject(d.sender);
      const username = asText(sender.username);
      const content = asText(d.content);
      if (username === null || content === null) return null;
      const identity = asObject(sender.identity);
      const badges = kickBadges(identity.badges);
      const has = (...sets: string[]) => badges.some((badge) => sets.includes(badge.set));
      const metadata = asObject(d.metadata);
      const original = asObject(metadata.original_message);
      const replyTo = asText(asObject(metadata.original_sender).username);
      const created = typeof d.created_at === "string" ? Date.parse(d.created_at) : NaN;
      return {
        kind: "msg",
        ...base,
        ts: Number.isFinite(created) ? created : now,
        id: asText(d.id) ?? "",
        nick: username.toLowerCase(),
        name: username,
        color: asText(identity.color) ?? "",
        badges,
        flags: { mod: has("moderator"), sub: has("subscriber", "sub_gifter"), vip: has("vip"), broadcaster: has("broadcaster"), first: false },
        reply:
          d.type === "reply" && replyTo !== null
            ? { id: asText(original.id) ?? asText(d.thread_parent_id) ?? null, nick: replyTo.toLowerCase(), name: replyTo, text: asText(original.content) ?? "" }
            : null,
        text: content,
        twitchEmotes: null,
        roomId: null,
      };
    }
    case "App\\Events\\SubscriptionEvent": {
      const name = nameOf(d.username, user.username);
      return name === null ? null : notice({ ...base, id: "", type: "subscription", nick: name.toLowerCase(), name }, { months: asNumber(d.months) });
    }
    case "App\\Events\\GiftedSubscriptionsEvent": {
      const name = nameOf(user.username);
      return name === null ? null : notice({ ...base, id: "", type: "submysterygift", nick: name.toLowerCase(), name }, { giftCount: asNumber(d.amount) });
    }
    case "App\\Events\\StreamHostEvent": {
      const name = nameOf(d.host_username, user.username);
      return name === null ? null : notice({ ...base, id: "", type: "raid", nick: name.toLowerCase(), name }, { raiderCount: asNumber(d.number_viewers) });
    }
    case "App\\Events\\MessageDeletedEvent":
      return { kind: "mod", ...base, action: "delete", targetMsgId: asText(asObject(d.message).id) ?? asText(d.message_id), targetNick: null };
    case "App\\Events\\UserBannedEvent":
      return { kind: "mod", ...base, action: "ban", targetMsgId: null, targetNick: asText(user.username)?.toLowerCase() ?? null };
    default:
      return null;
  }
}

export function connectKickChat(channel: string, emit: ChatEmit): Disconnect {
  const slug = channel.toLowerCase();
  let stopped = false;
  let settingUp = true;
  let subscribed = false;
  const unlisten = listen<unknown>("kick-chat://envelope", (payload) => {
    const envelope = asObject(payload);
    if (stopped || envelope.channel !== slug) return;
    const event = asText(envelope.event);
    const data = parseJsonText(envelope.data);
    if (!event || data === undefined) return;
    const mapped = mapKickEvent(event, data, slug);
    if (mapped) emit(mapped);
  });
  const unsubscribe = () => {
    if (subscribed) void invoke("kick_chat_unsubscribe", { channel: slug }).catch(() => undefined);
    subscribed = false;
  };

  void (async () => {
    await releaseEarlierLoad();
    try {
      await invoke("kick_chat_subscribe", { channel: slug });
      subscribed = true;
    } catch {
      console.warn(`[kick:${slug}] não foi possível pedir o chat`);
    }
    settingUp = false;
    if (stopped) unsubscribe();
  })();

  return () => {
    if (stopped) return;
    stopped = true;
    unlisten();
    if (!settingUp) unsubscribe();
  };
}

/** Follows the status of every Kick session; answers the unlisten function. */
export function listenKickChatStatus(handler: (status: KickChatStatus) => void): () => void {
  return listen<unknown>("kick-chat://status", (payload) => {
    const status = asObject(payload);
    const channel = asText(status.channel);
    if (channel === null || typeof status.connected !== "boolean") return;
    const problem = status.problem === "missing" || status.problem === "blocked" || status.problem === "unreachable" ? status.problem : null;
    handler({ channel, connected: status.connected, problem });
  });
}

export type KickChatTrouble = "blocked" | "missing" | "unreachable" | "reconnecting";

/** What a view of several Kick channels shows: the first trouble that applies, by precedence, or null. */
export function kickChatTrouble(statuses: ReadonlyMap<string, KickChatStatus>, channels: readonly string[]): KickChatTrouble | null {
  const last = channels.map((channel) => statuses.get(channel.toLowerCase())).filter((status) => status !== undefined);
  for (const problem of ["blocked", "missing", "unreachable"] as const) if (last.some((status) => status.problem === problem)) return problem;
  return last.some((status) => status.problem === null && !status.connected) ? "reconnecting" : null;
}

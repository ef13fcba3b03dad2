// The stand-in core's part for live chat: Kick subscriptions with their
// "kick-chat://status" and "kick-chat://envelope" events, the YouTube probe
// and live-chat commands answering compact JSON texts as the core does, the
// push signaller's start and stop with "youtube-signaler://push", and
// captured-shape platform payloads for tests to replay.

import type { ChatEvent, ChatMessage } from "../domains/chat/event";

type Fire = (event: string, payload: unknown) => void;
type Args = Record<string, unknown>;

export interface YouTubeChatFixture {
  /** Pages answered in turn by `yt_poll_chat`; past the last, the chat has ended. */
  pages: Array<{ actions: unknown[]; timeoutMs?: number | null }>;
}

export interface ChatStandInState {
  /** Kick channels subscribed by this window, once per subscription. */
  kickSubscriptions: string[];
  kickReleases: number;
  /** Channel handle → the `yt_probe_live` answer (a `LiveProbeResult`); others are offline. */
  ytProbes: Record<string, unknown>;
  /** Video id → its live chat; other videos have no chat window. */
  ytChats: Record<string, YouTubeChatFixture>;
  /** Video ids whose signaller runs. */
  ytSignalers: string[];
}

export function defaultChatState(): ChatStandInState {
  return { kickSubscriptions: [], kickReleases: 0, ytProbes: {}, ytChats: {}, ytSignalers: [] };
}

export const CHAT_REQUIRED_KEYS: Record<string, string[]> = {
  kick_chat_subscribe: ["channel"],
  kick_chat_unsubscribe: ["channel"],
  yt_probe_live: ["input"],
  yt_open_chat: ["videoId"],
  yt_poll_chat: ["continuation", "apiKey", "clientName", "clientVersion"],
  yt_signaler_start: ["videoId"],
  yt_signaler_stop: ["videoId"],
};

export const YT_CONTEXT = { apiKey: "AIzaStandInKey", clientName: "WEB", clientVersion: "2.20250101.00.00" };

export function chatCommands(state: ChatStandInState, fire: Fire): Record<string, (args: Args) => unknown> {
  const slug = (value: unknown) => String(value).trim().toLowerCase();
  return {
    kick_chat_subscribe: ({ channel }) => {
      const name = slug(channel);
      if (name === "") throw "canal vazio";
      state.kickSubscriptions.push(name);
      fire("kick-chat://status", { channel: name, connected: true, problem: null });
      return null;
    },
    kick_chat_unsubscribe: ({ channel }) => {
      const at = state.kickSubscriptions.indexOf(slug(channel));
      if (at >= 0) state.kickSubscriptions.splice(at, 1);
      return null;
    },
    kick_chat_release_window: () => {
      state.kickReleases += 1;
      state.kickSubscriptions = [];
      return null;
    },
    yt_probe_live: ({ input }) => {
      const handle = String(input).replace(/^@/, "");
      if (handle.trim() === "") throw "Canal inválido";
      return JSON.stringify(state.ytProbes[handle] ?? { status: "offline", channel_id: null, feed: 0 });
    },
    yt_open_chat: ({ videoId }) => {
      if (!state.ytChats[String(videoId)]) throw "Janela do chat não respondeu";
      return JSON.stringify({ context: YT_CONTEXT, continuation: `${String(videoId)}|0` });
    },
    yt_poll_chat: ({ continuation }) => {
      const [videoId = "", index = "0"] = String(continuation).split("|");
      const page = state.ytChats[videoId]?.pages[Number(index)];
      if (!page) throw "Sem resposta do chat";
      const last = Number(index) + 1 >= (state.ytChats[videoId]?.pages.length ?? 0);
      return JSON.stringify({ actions: page.actions, continuation: last ? null : `${videoId}|${Number(index) + 1}`, timeoutMs: page.timeoutMs ?? null });
    },
    yt_signaler_start: ({ videoId }) => {
      if (String(videoId).trim() === "") throw "videoId vazio";
      state.ytSignalers.push(String(videoId));
      return null;
    },
    yt_signaler_stop: ({ videoId }) => {
      state.ytSignalers = state.ytSignalers.filter((id) => id !== videoId);
      return null;
    },
  };
}

// ---- captured-shape payloads -------------------------------------------------------------

/** A Kick envelope as the core emits it: the event data stays JSON text. */
export const kickEnvelope = (channel: string, event: string, data: unknown) => ({
  channel,
  event,
  data: typeof data === "string" ? data : JSON.stringify(data),
});

export function kickChatMessage(fields: { id?: string; username: string; content: string; color?: string; badges?: unknown[]; createdAt?: string; reply?: { id: string; username: string; content: string } }) {
  return {
    id: fields.id ?? "7d2c9e0a-4a1b-4a43-9d51-0f0f1f2e3d4c",
    chatroom_id: 668,
    content: fields.content,
    type: fields.reply ? "reply" : "message",
    created_at: fields.createdAt ?? "2025-03-01T20:15:42+00:00",
    sender: {
      id: 4242,
      username: fields.username,
      slug: fields.username.toLowerCase(),
      identity: { color: fields.color ?? "#75FD46", badges: fields.badges ?? [] },
    },
    ...(fields.reply
      ? {
          metadata: {
            original_sender: { id: 77, username: fields.reply.username },
            original_message: { id: fields.reply.id, content: fields.reply.content },
            message_ref: "1740859999000",
          },
        }
      : {}),
  };
}

const ytRuns = (runs: Array<string | { emoji: string; url: string; shortcut?: string }>) => ({
  runs: runs.map((run) =>
    typeof run === "string"
      ? { text: run }
      : {
          emoji: {
            emojiId: run.emoji,
            shortcuts: run.shortcut ? [run.shortcut] : [],
            image: { thumbnails: [{ url: `${run.url}=s24` }, { url: run.url }], accessibility: { accessibilityData: { label: run.emoji } } },
          },
        },
  ),
});

type YtBadge = "OWNER" | "MODERATOR" | { member: string; url: string };

const ytAuthor = (author: string, badges: YtBadge[] = []) => ({
  authorName: { simpleText: author },
  authorExternalChannelId: `UC${author.replace(/\W/g, "")}`,
  authorBadges: badges.map((badge) =>
    typeof badge === "string"
      ? { liveChatAuthorBadgeRenderer: { icon: { iconType: badge }, tooltip: badge === "OWNER" ? "Proprietário" : "Moderador", accessibility: { accessibilityData: { label: badge } } } }
      : { liveChatAuthorBadgeRenderer: { customThumbnail: { thumbnails: [{ url: `${badge.url}=s16` }, { url: badge.url }] }, tooltip: badge.member, accessibility: { accessibilityData: { label: badge.member } } } },
  ),
});

const addItem = (item: unknown) => ({ clickTrackingParams: "CAEQl98BIhMI", addChatItemAction: { item, clientId: "CJ" } });

export const ytText = (id: string, author: string, runs: Array<string | { emoji: string; url: string; shortcut?: string }>, options: { badges?: YtBadge[]; usec?: string } = {}) =>
  addItem({ liveChatTextMessageRenderer: { id, timestampUsec: options.usec ?? "1740859200123456", message: ytRuns(runs), ...ytAuthor(author, options.badges) } });

export const ytSuperchat = (id: string, author: string, amount: string, runs: string[] = []) =>
  addItem({
    liveChatPaidMessageRenderer: {
      id,
      timestampUsec: "1740859201000000",
      purchaseAmountText: { simpleText: amount },
      ...(runs.length > 0 ? { message: ytRuns(runs) } : {}),
      headerBackgroundColor: 4278239141,
      ...ytAuthor(author),
    },
  });

export const ytSticker = (id: string, author: string, amount: string, url: string, label: string) =>
  addItem({
    liveChatPaidStickerRenderer: {
      id,
      timestampUsec: "1740859202000000",
      sticker: { thumbnails: [{ url: `${url}=s40` }, { url }], accessibility: { accessibilityData: { label } } },
      purchaseAmountText: { simpleText: amount },
      ...ytAuthor(author),
    },
  });

export const ytMembership = (id: string, author: string, headline: { primary?: string; subtext?: string }, runs: string[] = []) =>
  addItem({
    liveChatMembershipItemRenderer: {
      id,
      timestampUsec: "1740859203000000",
      ...(headline.primary ? { headerPrimaryText: { runs: [{ text: headline.primary }] } } : {}),
      ...(headline.subtext ? { headerSubtext: { simpleText: headline.subtext } } : {}),
      ...(runs.length > 0 ? { message: ytRuns(runs) } : {}),
      ...ytAuthor(author, [{ member: "Membro (1 mês)", url: "https://yt3.ggpht.example/badge" }]),
    },
  });

export const ytGiftPurchase = (id: string, author: string, primary: string) =>
  addItem({
    liveChatSponsorshipsGiftPurchaseAnnouncementRenderer: {
      id,
      timestampUsec: "1740859204000000",
      authorExternalChannelId: "UCgift",
      header: {
        liveChatSponsorshipsHeaderRenderer: {
          ...ytAuthor(author),
          primaryText: { runs: [{ text: "Sent " }, { text: primary, bold: true }, { text: " memberships" }] },
          image: { thumbnails: [{ url: "https://www.gstatic.example/gift.png" }] },
        },
      },
    },
  });

export const ytGiftRedemption = (id: string, author: string, message: string) =>
  addItem({
    liveChatSponsorshipsGiftRedemptionAnnouncementRenderer: { id, timestampUsec: "1740859205000000", message: { runs: [{ text: message }] }, ...ytAuthor(author) },
  });

export const ytDeleted = (targetItemId: string) => ({
  markChatItemAsDeletedAction: { deletedStateMessage: { runs: [{ text: "[mensagem removida]" }] }, targetItemId },
});

export const ytBanAuthor = (externalChannelId: string) => ({
  markChatItemsByAuthorAsDeletedAction: { deletedStateMessage: { runs: [{ text: "[mensagem removida]" }] }, externalChannelId },
});

/** A maker of chat messages as the capture hands them on: numbered m1, m2, … one millisecond apart, from "ana" in "foo". */
export function chatMessages(): (platform: "twitch" | "youtube", text: string, fields?: Partial<ChatMessage>) => ChatEvent {
  let serial = 0;
  return (platform, text, fields = {}) => ({
    kind: "msg",
    platform,
    channel: "foo",
    ts: 1740859200000 + serial,
    id: `m${(serial += 1)}`,
    nick: "ana",
    name: "Ana",
    color: "",
    badges: [],
    flags: { mod: false, sub: false, vip: false, broadcaster: false, first: false },
    reply: null,
    text,
    twitchEmotes: null,
    roomId: null,
    ...fields,
  });
}

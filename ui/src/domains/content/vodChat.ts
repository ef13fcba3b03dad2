// The chat of a past broadcast, fetched page by page next to a downloaded
// clip and appended to the clip's "chat.jsonl". Runs beside the interface,
// one replay per item, and swallows every failure: a replay that cannot go
// on ends with what it already appended.
import type { CommandName } from "../../core/names";
import { loadKickBadgeResolver, loadKickEmotes, loadTwitchBadgeResolver, loadTwitchEmotes } from "../chat/emotes";
import type { ChatBadge, ChatMessage, TwitchEmote } from "../chat/event";
import { enrichChatEvent, type ChatRecord } from "../chat/record";

export type { ChatMessage } from "../chat/event";

export type Invoke = <T>(name: CommandName, args?: object) => Promise<T>;

export type VodChatMeta =
  | { channelKey: string; durationSec: number | null; twitch: { videoId: string; login: string; roomId: string } }
  | { channelKey: string; durationSec: number | null; kick: { channelId: number; slug: string; vodStartMs: number } };

export const VOD_META_ERRORS = { twitch: "VOD sem dono resolvível", kick: "VOD Kick sem metadados resolvíveis" } as const;

const parseJson = (text: unknown): unknown => {
  if (typeof text !== "string") return text;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
};
const obj = (value: unknown): Record<string, unknown> =>
  value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
const str = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);
const num = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) ? value : null);

export async function twitchVodMeta(invoke: Invoke, videoId: string): Promise<VodChatMeta> {
  const answer = obj(parseJson(await invoke<string>("fetch_twitch_vod_meta", { videoId })));
  const video = obj(obj(answer.data).video);
  const owner = obj(video.owner);
  const login = str(owner.login);
  const id = owner.id === undefined || owner.id === null ? null : String(owner.id);
  if (!login || !id) throw VOD_META_ERRORS.twitch;
  return { channelKey: `twitch:${login.toLowerCase()}`, durationSec: num(video.lengthSeconds), twitch: { videoId, login, roomId: id } };
}

export async function kickVodMeta(invoke: Invoke, videoUuid: string): Promise<VodChatMeta> {
  const answer = obj(parseJson(await invoke<string>("fetch_kick_vod_meta", { videoUuid })));
  const livestream = obj(answer.livestream);
  const channelId = num(livestream.channel_id);
  const slug = str(obj(livestream.channel).slug);
  const start = typeof livestream.start_time === "string" ? Date.parse(livestream.start_time.replace(" ", "T")) : NaN;
  if (channelId === null || !slug || !Number.isFinite(start)) throw VOD_META_ERRORS.kick;
  const duration = num(livestream.duration);
  return {
    channelKey: `kick:${slug.toLowerCase()}`,
    durationSec: duration === null ? null : duration / 1000,
    kick: { channelId, slug, vodStartMs: start },
  };
}

const flagsOf = (badges: readonly ChatBadge[]) => {
  const has = (...sets: string[]) => badges.some((badge) => sets.includes(badge.set));
  return { mod: has("moderator"), sub: has("subscriber", "founder"), vip: has("vip"), broadcaster: has("broadcaster"), first: false };
};

/** Messages of one Twitch chat page, with their offsets into the broadcast. */
export function twitchPageMessages(page: unknown, login: string, roomId: string, now = Date.now()) {
  const first = Array.isArray(page) ? page[0] : page;
  const comments = obj(obj(obj(obj(first).data).video).comments);
  const edges = Array.isArray(comments.edges) ? comments.edges : [];
  const hasNext = obj(comments.pageInfo).hasNextPage === true;
  const messages: Array<{ message: ChatMessage; offset: number }> = [];
  for (const edge of edges) {
    const node = obj(obj(edge).node);
    const id = str(node.id);
    const offset = num(node.contentOffsetSeconds);
    const commenter = obj(node.commenter);
    const nickLogin = str(commenter.login);
    if (!id || offset === null || !nickLogin) continue;
    const body = obj(node.message);
    const fragments = Array.isArray(body.fragments) ? body.fragments.map(obj) : [];
    let text = "";
    const emotes: TwitchEmote[] = [];
    for (const fragment of fragments) {
      const piece = typeof fragment.text === "string" ? fragment.text : "";
      const emote = obj(fragment.emote);
      const emoteId = str(emote.emoteID) ?? str(emote.id)?.split(";")[0] ?? null;
      const start = [...text].length;
      if (emoteId && piece !== "") emotes.push({ id: emoteId, ranges: [[start, start + [...piece].length - 1]] });
      text += piece;
    }
    const badges = (Array.isArray(body.userBadges) ? body.userBadges.map(obj) : [])
      .filter((badge) => str(badge.setID))
      .map((badge) => ({ set: String(badge.setID), v: typeof badge.version === "string" ? badge.version : "" }));
    const created = typeof node.createdAt === "string" ? Date.parse(node.createdAt) : NaN;
    messages.push({
      offset,
      message: {
        kind: "msg",
        platform: "twitch",
        channel: login,
        id,
        ts: Number.isFinite(created) ? created : now,
        nick: nickLogin.toLowerCase(),
        name: str(commenter.displayName) ?? nickLogin,
        color: typeof body.userColor === "string" ? body.userColor : "",
        badges,
        flags: flagsOf(badges),
        reply: null,
        text,
        twitchEmotes: emotes.length > 0 ? emotes : null,
        roomId,
      },
    });
  }
  return { edges: edges.length, hasNext, messages };
}

/** Messages of one Kick chat page. */
export function kickPageMessages(page: unknown, slug: string): ChatMessage[] {
  const messages = obj(obj(page).data).messages;
  const out: ChatMessage[] = [];
  for (const entry of Array.isArray(messages) ? messages.map(obj) : []) {
    const id = str(entry.id);
    const ts = typeof entry.created_at === "string" ? Date.parse(entry.created_at) : NaN;
    const sender = obj(entry.sender);
    const username = str(sender.username);
    const type = entry.type;
    if (!id || !Number.isFinite(ts) || !username) continue;
    if (type !== undefined && type !== null && type !== "message" && type !== "reply") continue;
    const identity = obj(sender.identity);
    const badges = (Array.isArray(identity.badges) ? identity.badges.map(obj) : [])
      .filter((badge) => str(badge.type))
      .map((badge) => ({ set: String(badge.type), v: "" }));
    out.push({
      kind: "msg",
      platform: "kick",
      channel: slug,
      id,
      ts,
      nick: (str(sender.slug) ?? username).toLowerCase(),
      name: username,
      color: typeof identity.color === "string" ? identity.color : "",
      badges,
      flags: flagsOf(badges),
      reply: null,
      text: typeof entry.content === "string" ? entry.content : "",
      twitchEmotes: null,
      roomId: null,
    });
  }
  return out;
}

export const REPLAY_MARGIN_SECONDS = 180;
export const FLUSH_RECORDS = 200;
export const PAGE_TRIES = 3;
const MAX_PAGES = 10_000;
const EXISTENCE_CHECK_EVERY = 20;

export interface ReplayOptions {
  invoke: Invoke;
  sleep?: (ms: number) => Promise<void>;
  itemId: string;
  meta: VodChatMeta;
  clipStart: number;
  /** None: open-ended. */
  clipEnd: number | null;
}

const running = new Set<string>();
const defaultSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Replays a past broadcast's chat into one item; a second start for the same item is ignored while one runs. */
export async function replayVodChat(options: ReplayOptions): Promise<void> {
  if (running.has(options.itemId)) return;
  running.add(options.itemId);
  try {
    await replay(options);
  } catch (error) {
    console.error("vod chat replay failed", error);
  } finally {
    running.delete(options.itemId);
  }
}

async function replay({ invoke, sleep = defaultSleep, itemId, meta, clipStart, clipEnd }: ReplayOptions): Promise<void> {
  const windowStart = clipStart - REPLAY_MARGIN_SECONDS;
  const windowEnd = clipEnd === null ? null : clipEnd + REPLAY_MARGIN_SECONDS;
  const seen = new Set<string>();
  let buffer: ChatRecord[] = [];
  // The channel's emotes and badge images load first.
  const [emotes, badges] =
    "twitch" in meta
      ? await Promise.all([loadTwitchEmotes(meta.twitch.roomId), loadTwitchBadgeResolver(meta.twitch.roomId)])
      : await Promise.all([loadKickEmotes(meta.kick.slug), loadKickBadgeResolver(meta.kick.slug)]);
  const flush = async () => {
    if (buffer.length === 0) return;
    const records = buffer;
    buffer = [];
    await invoke("append_chat_records", { recordingId: itemId, records }).catch(() => undefined);
  };
  const fetchPage = async <T>(name: CommandName, args: object): Promise<T | null> => {
    for (let attempt = 1; attempt <= PAGE_TRIES; attempt += 1) {
      try {
        return await invoke<T>(name, args);
      } catch {
        if (attempt < PAGE_TRIES) await sleep(500 * attempt);
      }
    }
    return null;
  };
  const itemExists = async () => {
    try {
      const items = await invoke<Array<{ id: string }>>("get_library");
      return !Array.isArray(items) || items.some((item) => item?.id === itemId);
    } catch {
      return true;
    }
  };
  // A message past the window ends the replay; one seen before or before the window is not kept.
  const take = (message: ChatMessage, offset: number): "kept" | "seen" | "early" | "past" => {
    if (seen.has(message.id)) return "seen";
    seen.add(message.id);
    if (offset < windowStart) return "early";
    if (windowEnd !== null && offset > windowEnd) return "past";
    buffer.push(enrichChatEvent(message, offset - clipStart, emotes, badges));
    return "kept";
  };

  try {
    if ("twitch" in meta) {
      const { videoId, login, roomId } = meta.twitch;
      let cursor = Math.max(0, windowStart);
      for (let page = 1; page <= MAX_PAGES; page += 1) {
        if (windowEnd !== null && cursor > windowEnd) break;
        if (page % EXISTENCE_CHECK_EVERY === 0 && !(await itemExists())) break;
        const answer = await fetchPage<string>("fetch_twitch_vod_chat_page", { videoId, cursor: null, offsetSeconds: cursor });
        if (answer === null) break;
        const { edges, hasNext, messages } = twitchPageMessages(parseJson(answer), login, roomId);
        if (edges === 0) break;
        let fresh = 0;
        let latest = -Infinity;
        let past = false;
        for (const { message, offset } of messages) {
          const outcome = take(message, offset);
          if (outcome === "past") {
            past = true;
            break;
          }
          if (outcome !== "seen") {
            fresh += 1;
            latest = Math.max(latest, offset);
          }
        }
        if (buffer.length >= FLUSH_RECORDS) await flush();
        if (past) break;
        if (!hasNext && fresh === 0) break;
        cursor = fresh > 0 && latest > cursor ? latest : cursor + 1;
        await sleep(60);
      }
    } else {
      const { channelId, slug, vodStartMs } = meta.kick;
      let cursor = vodStartMs + 1000 * Math.max(0, windowStart);
      const endMs = windowEnd === null ? null : vodStartMs + 1000 * windowEnd;
      for (let page = 1; page <= MAX_PAGES; page += 1) {
        if (endMs !== null && cursor > endMs) break;
        if (page % EXISTENCE_CHECK_EVERY === 0 && !(await itemExists())) break;
        const answer = await fetchPage<string>("fetch_kick_vod_chat_page", { channelId, startTime: new Date(cursor).toISOString() });
        if (answer === null) break;
        const messages = kickPageMessages(parseJson(answer), slug);
        let fresh = 0;
        let latest = -Infinity;
        let past = false;
        for (const message of messages) {
          latest = Math.max(latest, message.ts);
          const outcome = take(message, (message.ts - vodStartMs) / 1000);
          if (outcome === "past") {
            past = true;
            break;
          }
          if (outcome !== "seen") fresh += 1;
        }
        if (buffer.length >= FLUSH_RECORDS) await flush();
        if (past) break;
        if (latest > cursor) cursor = fresh > 0 ? latest : latest + 1000;
        else if (messages.length === 0 && windowEnd === null && page > 1) break;
        else cursor += 5000;
        await sleep(120);
      }
    }
  } finally {
    await flush();
  }
}

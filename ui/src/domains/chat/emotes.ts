// Third-party emotes (7TV, BetterTTV) and badge images of a chat channel.
// Each is loaded once per channel and kept for the life of the page; a load
// that fails only leaves emotes or badges out.
import { invoke } from "../../core/bridge";
import { endpoint } from "../../core/endpoints";
import { asNumber, asObject, asText, parseJsonText, type ChatEvent } from "./event";
import type { BadgeResolver, EmoteMap, EmoteRef } from "./record";

type Entries = Array<[string, EmoteRef]>;

// A plain GET without credentials; a failure or a refusal counts as nothing.
async function getJson(url: string): Promise<unknown> {
  try {
    const response = await fetch(url, { credentials: "omit" });
    if (!response.ok) return null;
    return (await response.json()) as unknown;
  } catch {
    return null;
  }
}

interface Slot<T> {
  value: T | null;
  promise: Promise<T>;
}

const slots = new Map<string, Slot<unknown>>();

function once<T>(key: string, load: () => Promise<T>): Slot<T> {
  const known = slots.get(key) as Slot<T> | undefined;
  if (known) return known;
  const slot: Slot<T> = { value: null, promise: Promise.resolve(null as T) };
  slots.set(key, slot as Slot<unknown>);
  slot.promise = load().then((value) => (slot.value = value));
  return slot;
}

/** Forgets every loaded channel (a fresh page, for tests). */
export function forgetChatAssets(): void {
  slots.clear();
}

/** The url of a 7TV emote: a .webp file when there is one, preferring 2x, 3x, 1x; null without files. */
export function sevenTvEmoteUrl(emote: unknown): string | null {
  const entry = asObject(emote);
  const fromData = asObject(entry.data).host;
  const host = asObject(fromData !== undefined && fromData !== null ? fromData : entry.host);
  const base = asText(host.url);
  const names = (Array.isArray(host.files) ? host.files : []).map((file) => asText(asObject(file).name)).filter((name): name is string => !!name);
  if (!base || names.length === 0) return null;
  const webp = names.filter((name) => name.endsWith(".webp"));
  const files = webp.length > 0 ? webp : names;
  const picked = ["2x", "3x", "1x"].map((scale) => files.find((name) => name.startsWith(scale))).find((name) => name !== undefined) ?? files[0]!;
  return `https:${base}/${picked}`;
}

function sevenTvEntries(emotes: unknown): Entries {
  const entries: Entries = [];
  for (const emote of Array.isArray(emotes) ? emotes : []) {
    const name = asText(asObject(emote).name);
    const url = sevenTvEmoteUrl(emote);
    if (name && url) entries.push([name, { url, provider: "7tv" }]);
  }
  return entries;
}

function bttvEntries(emotes: unknown): Entries {
  const entries: Entries = [];
  for (const emote of Array.isArray(emotes) ? emotes : []) {
    const code = asText(asObject(emote).code);
    const id = asText(asObject(emote).id);
    if (code && id) entries.push([code, { url: `${endpoint("bttv-emotes")}/${encodeURIComponent(id)}/2x.webp`, provider: "bttv" }]);
  }
  return entries;
}

const sevenTvGlobal = () =>
  once("7tv:global", async () => sevenTvEntries(asObject(await getJson(`${endpoint("7tv-api")}/v3/emote-sets/global`)).emotes)).promise;
const bttvGlobal = () => once("bttv:global", async () => bttvEntries(await getJson(`${endpoint("bttv-api")}/3/cached/emotes/global`))).promise;
const sevenTvUser = async (platform: "twitch" | "kick", id: string) =>
  sevenTvEntries(asObject(asObject(await getJson(`${endpoint("7tv-api")}/v3/users/${platform}/${encodeURIComponent(id)}`)).emote_set).emotes);

// Kick's channel answer feeds both the channel's 7TV set and its subscriber badges.
const kickChannel = (channel: string) =>
  once(`kick-channel:${channel}`, () => getJson(`${endpoint("kick-api")}/api/v2/channels/${encodeURIComponent(channel)}`)).promise;

// Later entries replace earlier ones of the same name.
const mapOf = (...lists: Entries[]): EmoteMap => new Map(lists.flat());

const twitchEmotesSlot = (roomId: string) =>
  once(`twitch-emotes:${roomId}`, async () => {
    const [seven, bttv, channelSeven, channel] = await Promise.all([
      sevenTvGlobal(),
      bttvGlobal(),
      sevenTvUser("twitch", roomId),
      getJson(`${endpoint("bttv-api")}/3/cached/users/twitch/${encodeURIComponent(roomId)}`),
    ]);
    const answer = asObject(channel);
    return mapOf(seven, bttv, channelSeven, bttvEntries(answer.channelEmotes), bttvEntries(answer.sharedEmotes));
  });

const kickEmotesSlot = (channel: string) =>
  once(`kick-emotes:${channel}`, async () => {
    const [seven, answer] = await Promise.all([sevenTvGlobal(), kickChannel(channel)]);
    const fields = asObject(answer);
    const userId = asNumber(fields.user_id) ?? asNumber(fields.id);
    return mapOf(seven, userId === null ? [] : await sevenTvUser("kick", String(userId)));
  });

const twitchBadgesSlot = (roomId: string) =>
  once(`twitch-badges:${roomId}`, async (): Promise<BadgeResolver> => {
    const sets = await invoke<string>("fetch_twitch_badges", { roomId }).then(
      (text) => asObject(asObject(parseJsonText(text)).badge_sets),
      () => ({}) as Record<string, unknown>,
    );
    return (badge) => {
      const version = asObject(asObject(asObject(sets[badge.set]).versions)[badge.v]);
      return asText(version.image_url_2x) || asText(version.image_url_1x) || null;
    };
  });

/** Kick's subscriber badges of a channel answer, highest months first. */
export function kickBadgeResolverOf(answer: unknown): BadgeResolver | null {
  const list = (Array.isArray(asObject(answer).subscriber_badges) ? (asObject(answer).subscriber_badges as unknown[]) : [])
    .map((entry) => ({ months: asNumber(asObject(entry).months), url: asText(asObject(asObject(entry).badge_image).src) }))
    .filter((entry): entry is { months: number; url: string } => entry.months !== null && !!entry.url)
    .sort((a, b) => b.months - a.months);
  if (list.length === 0) return null;
  return (badge) => {
    if (badge.set !== "subscriber") return null;
    const digits = badge.v.replace(/\D/g, "");
    const months = digits === "" ? 0 : Number(digits);
    return (list.find((entry) => entry.months <= months) ?? list[list.length - 1]!).url;
  };
}

const kickBadgesSlot = (channel: string) => once(`kick-badges:${channel}`, async () => kickBadgeResolverOf(await kickChannel(channel)));

export const loadTwitchEmotes = (roomId: string): Promise<EmoteMap> => twitchEmotesSlot(roomId).promise;
export const loadKickEmotes = (channel: string): Promise<EmoteMap> => kickEmotesSlot(channel.toLowerCase()).promise;
export const loadTwitchBadgeResolver = (roomId: string): Promise<BadgeResolver> => twitchBadgesSlot(roomId).promise;
export const loadKickBadgeResolver = (channel: string): Promise<BadgeResolver | null> => kickBadgesSlot(channel.toLowerCase()).promise;

export interface ChatAssets {
  emotes: EmoteMap | null;
  badges: BadgeResolver | null;
}

const NONE: ChatAssets = { emotes: null, badges: null };

/**
 * Starts the loads a message's channel needs (once per channel) and answers
 * what is known now; until a load ends, records are built without it.
 */
export function chatAssetsFor(event: ChatEvent): ChatAssets {
  if (event.kind !== "msg") return NONE;
  if (event.platform === "twitch") {
    if (!event.roomId) return NONE;
    return { emotes: twitchEmotesSlot(event.roomId).value, badges: twitchBadgesSlot(event.roomId).value };
  }
  if (event.platform === "kick") {
    const channel = event.channel.toLowerCase();
    return { emotes: kickEmotesSlot(channel).value, badges: kickBadgesSlot(channel).value };
  }
  return NONE;
}

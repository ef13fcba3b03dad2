import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { emoteFetch } from "../../testing/emoteFixtures";
import { installStandInCore, removeCore } from "../../testing/standInCore";
import { chatAssetsFor, forgetChatAssets, kickBadgeResolverOf, loadKickBadgeResolver, loadKickEmotes, loadTwitchBadgeResolver, loadTwitchEmotes, sevenTvEmoteUrl } from "./emotes";
import { notice, type ChatMessage, type ChatModeration } from "./event";
import { enrichChatEvent, kickPlainText, tokenizeKick, tokenizeTwitch, type EmoteMap } from "./record";

const flags = { mod: false, sub: true, vip: false, broadcaster: false, first: false };
const message = (fields: Partial<ChatMessage>): ChatMessage => ({
  kind: "msg",
  platform: "twitch",
  channel: "foo",
  ts: 1740859200123,
  id: "m1",
  nick: "ana",
  name: "Ana",
  color: "#FF0000",
  badges: [],
  flags,
  reply: null,
  text: "",
  twitchEmotes: null,
  roomId: "42",
  ...fields,
});
const map: EmoteMap = new Map([
  ["EZ", { url: "https://cdn.7tv.app/emote/e/2x.webp", provider: "7tv" }],
  ["catJAM", { url: "https://cdn.betterttv.net/emote/c/2x.webp", provider: "bttv" }],
]);
const twitchUrl = (id: string) => `https://static-cdn.jtvnw.net/emoticons/v2/${id}/default/dark/2.0`;

beforeEach(() => forgetChatAssets());
afterEach(() => {
  vi.unstubAllGlobals();
  removeCore();
});

describe("tokenizers", () => {
  it("splits text against an emote map, or keeps it whole without one", () => {
    expect(tokenizeKick("oi EZ  mundo catJAM", map)).toEqual([
      { type: "text", content: "oi " },
      { type: "emote", name: "EZ", url: "https://cdn.7tv.app/emote/e/2x.webp", provider: "7tv" },
      { type: "text", content: "  mundo " },
      { type: "emote", name: "catJAM", url: "https://cdn.betterttv.net/emote/c/2x.webp", provider: "bttv" },
    ]);
    expect(tokenizeKick("EZ", new Map())).toEqual([{ type: "text", content: "EZ" }]);
    expect(tokenizeKick("", map)).toEqual([]);
    expect(tokenizeTwitch("", null, null)).toEqual([]);
    expect(tokenizeKick("EZclap EZ", map)).toEqual([{ type: "text", content: "EZclap " }, { type: "emote", name: "EZ", url: "https://cdn.7tv.app/emote/e/2x.webp", provider: "7tv" }]);
  });

  it("sorts Twitch ranges by code point, skips an overlapping one and splits the map's names around them", () => {
    const parts = tokenizeTwitch("🎉 Kappa EZ Keepo!", [{ id: "1902", ranges: [[11, 15]] }, { id: "25", ranges: [[2, 6]] }, { id: "99", ranges: [[4, 8]] }], map);
    expect(parts).toEqual([
      { type: "text", content: "🎉 " },
      { type: "emote", name: "Kappa", url: twitchUrl("25"), provider: "twitch" },
      { type: "text", content: " " },
      { type: "emote", name: "EZ", url: "https://cdn.7tv.app/emote/e/2x.webp", provider: "7tv" },
      { type: "text", content: " " },
      { type: "emote", name: "Keepo", url: twitchUrl("1902"), provider: "twitch" },
      { type: "text", content: "!" },
    ]);
    // Ranges past the text are the platform's mistakes.
    expect(tokenizeTwitch("oi", [{ id: "1", ranges: [[0, 5]] }], null)).toEqual([{ type: "text", content: "oi" }]);
  });

  it("stores a Kick emote code as its name, with Kick's file", () => {
    expect(kickPlainText("hi [emote:123:wave]")).toBe("hi wave");
    expect(tokenizeKick("hi [emote:123:wave]")).toEqual([
      { type: "text", content: "hi " },
      { type: "emote", name: "wave", url: "https://files.kick.com/emotes/123/fullsize", provider: "kick" },
    ]);
    expect(kickPlainText("[emote:x:wave] [emote:1:]")).toBe("[emote:x:wave] [emote:1:]");
  });
});

describe("enrichChatEvent", () => {
  it("builds a message record with its keys in order, badge urls and no reader-only fields", () => {
    const record = enrichChatEvent(
      message({ text: "Kappa", twitchEmotes: [{ id: "25", ranges: [[0, 4]] }], badges: [{ set: "subscriber", v: "12" }, { set: "partner", v: "1", url: "https://own/badge.png" }, { set: "glhf", v: "1" }] }),
      12.4,
      null,
      (badge) => (badge.set === "subscriber" || badge.set === "partner" ? `https://resolved/${badge.set}` : null),
    );
    expect(Object.keys(record)).toEqual(["kind", "t", "ts", "platform", "channel", "id", "nick", "name", "color", "badges", "flags", "reply", "text", "parts"]);
    expect(record).toMatchObject({
      t: 12.4,
      badges: [
        { set: "subscriber", v: "12", url: "https://resolved/subscriber" },
        { set: "partner", v: "1", url: "https://own/badge.png" },
        { set: "glhf", v: "1", url: null },
      ],
      parts: [{ type: "emote", name: "Kappa", url: twitchUrl("25"), provider: "twitch" }],
    });
    expect(JSON.stringify(record)).not.toMatch(/twitchEmotes|roomId/);
  });

  it("keeps YouTube's own parts and Kick's plain text, and markup as plain data", () => {
    const youtube = enrichChatEvent(message({ platform: "youtube", text: "<b>oi</b> :wave:", parts: [{ type: "text", content: "<b>oi</b> " }, { type: "emote", name: ":wave:", url: "https://yt3/e.png", provider: "youtube" }] }), 0, map);
    expect(youtube).toMatchObject({ text: "<b>oi</b> :wave:", parts: [{ type: "text", content: "<b>oi</b> " }, { type: "emote", name: ":wave:", provider: "youtube" }] });
    const kick = enrichChatEvent(message({ platform: "kick", text: "hi [emote:123:wave]", roomId: null }), 1, null);
    expect(kick).toMatchObject({ text: "hi wave" });
  });

  it("builds event and moderation records without an id", () => {
    const event = enrichChatEvent(notice({ platform: "twitch", channel: "foo", ts: 5, id: "n1", type: "resub", nick: "ana", name: "Ana" }, { months: 7, tier: "1000", text: "oi" }), 3);
    expect(Object.keys(event)).toEqual(["kind", "t", "ts", "platform", "channel", "type", "nick", "name", "color", "tier", "months", "streak", "recipient", "giftCount", "bits", "raiderCount", "text"]);
    expect(event).toMatchObject({ kind: "event", t: 3, months: 7, tier: "1000", text: "oi", bits: null });
    const mod: ChatModeration = { kind: "mod", platform: "kick", channel: "foo", ts: 6, action: "delete", targetMsgId: "m1", targetNick: null };
    const record = enrichChatEvent(mod, 4);
    expect(Object.keys(record)).toEqual(["kind", "t", "ts", "platform", "channel", "action", "targetMsgId", "targetNick"]);
    expect(record).toEqual({ kind: "mod", t: 4, ts: 6, platform: "kick", channel: "foo", action: "delete", targetMsgId: "m1", targetNick: null });
  });
});

describe("emote maps and badge resolvers", () => {
  it("picks a 7TV emote's .webp file, 2x first, then 3x, 1x, the first", () => {
    const emote = (files: string[]) => ({ data: { host: { url: "//cdn.7tv.app/emote/x", files: files.map((name) => ({ name })) } } });
    const cases: Array<[string[], string | null]> = [
      [["1x.avif", "1x.webp", "2x.avif", "2x.webp"], "2x.webp"],
      [["1x.webp", "3x.webp"], "3x.webp"],
      [["4x.webp", "1x.webp"], "1x.webp"],
      [["4x.webp", "5x.webp"], "4x.webp"],
      [["4x.avif", "3x.avif"], "3x.avif"],
      [[], null],
    ];
    for (const [files, picked] of cases) expect(sevenTvEmoteUrl(emote(files))).toBe(picked && `https://cdn.7tv.app/emote/x/${picked}`);
    expect(sevenTvEmoteUrl({ host: { url: "//cdn.7tv.app/emote/y", files: [{ name: "1x.webp" }] } })).toBe("https://cdn.7tv.app/emote/y/1x.webp");
  });

  it("loads a Twitch channel's map once, channel entries replacing global ones, without credentials", async () => {
    const served = emoteFetch();
    vi.stubGlobal("fetch", served.fetch);
    const [first, second] = await Promise.all([loadTwitchEmotes("42"), loadTwitchEmotes("42")]);
    expect(second).toBe(first);
    expect(served.log.map((entry) => entry.url).sort()).toEqual([
      "https://7tv.io/v3/emote-sets/global",
      "https://7tv.io/v3/users/twitch/42",
      "https://api.betterttv.net/3/cached/emotes/global",
      "https://api.betterttv.net/3/cached/users/twitch/42",
    ]);
    expect(served.log.every((entry) => entry.credentials === "omit")).toBe(true);
    expect(Object.fromEntries(first)).toEqual({
      EZ: { url: "https://cdn.betterttv.net/emote/566c9fde65dbbdab32ec053e/2x.webp", provider: "bttv" },
      Clap: { url: "https://cdn.7tv.app/emote/60ae958e229664e8667aea39/2x.webp", provider: "7tv" },
      PepeHands: { url: "https://cdn.7tv.app/emote/60ae4ec30e35477634988c18/3x.avif", provider: "7tv" },
      OhMyGoodness: { url: "https://cdn.betterttv.net/emote/54fa925e01e468494b85b54d/2x.webp", provider: "bttv" },
      ":tf:": { url: "https://cdn.betterttv.net/emote/54fa8f1401e468494b85b537/2x.webp", provider: "bttv" },
      catJAM: { url: "https://cdn.betterttv.net/emote/5e76d338d6581c3724c0f0b2/2x.webp", provider: "bttv" },
      monkaGIGA: { url: "https://cdn.betterttv.net/emote/5f1b0186cf6d2144653d2970/2x.webp", provider: "bttv" },
    });
  });

  it("finds a Kick channel's 7TV set through its user id and resolves subscriber badges by months", async () => {
    const served = emoteFetch();
    vi.stubGlobal("fetch", served.fetch);
    const emotes = await loadKickEmotes("Canal");
    expect(emotes.get("catJAM")).toEqual({ url: "https://cdn.7tv.app/emote/63071b80942ffb69e13d700f/2x.webp", provider: "7tv" });
    expect(emotes.get("EZ")?.url).toBe("https://cdn.7tv.app/emote/6101f3b4e64bdb0e6e29c2b9/1x.webp");
    const resolve = (await loadKickBadgeResolver("canal"))!;
    // One channel answer serves both.
    expect(served.log.filter((entry) => entry.url.startsWith("https://kick.com/")).length).toBe(1);
    const badge = (set: string, v: string) => resolve({ set, v });
    expect(badge("subscriber", "7")).toBe("https://files.kick.com/channel_subscriber_badges/2/original");
    expect(badge("subscriber", "24 meses")).toBe("https://files.kick.com/channel_subscriber_badges/3/original");
    expect(badge("subscriber", "")).toBe("https://files.kick.com/channel_subscriber_badges/1/original");
    expect(badge("moderator", "")).toBeNull();
    expect(kickBadgeResolverOf({ subscriber_badges: [] })).toBeNull();
  });

  it("URL-encodes the Kick channel and counts failures as empty", async () => {
    const served = emoteFetch();
    vi.stubGlobal("fetch", served.fetch);
    expect((await loadKickEmotes("a/../b?x")).size).toBe(3);
    expect(served.log.map((entry) => entry.url)).toContain("https://kick.com/api/v2/channels/a%2F..%2Fb%3Fx");
    expect(await loadKickBadgeResolver("a/../b?x")).toBeNull();
    forgetChatAssets();
    vi.stubGlobal("fetch", () => Promise.reject(new TypeError("Failed to fetch")));
    expect((await loadTwitchEmotes("7")).size).toBe(0);
  });

  it("resolves Twitch badges through the core, an empty set on failure", async () => {
    installStandInCore({ answers: { fetch_twitch_badges: JSON.stringify({ badge_sets: { subscriber: { versions: { "12": { image_url_1x: "https://b/1x", image_url_2x: "https://b/2x" }, "3": { image_url_1x: "https://b/3-1x" } } } } }) } });
    const resolve = await loadTwitchBadgeResolver("42");
    expect([resolve({ set: "subscriber", v: "12" }), resolve({ set: "subscriber", v: "3" }), resolve({ set: "vip", v: "1" })]).toEqual(["https://b/2x", "https://b/3-1x", null]);
    installStandInCore({ refuse: { fetch_twitch_badges: "falhou" } });
    expect((await loadTwitchBadgeResolver("43"))({ set: "subscriber", v: "12" })).toBeNull();
  });

  it("starts the loads with a message and gives records what is known until they end", async () => {
    const served = emoteFetch();
    served.hold();
    vi.stubGlobal("fetch", served.fetch);
    installStandInCore({ answers: { fetch_twitch_badges: JSON.stringify({ badge_sets: {} }) } });
    const event = message({ text: "EZ" });
    expect(chatAssetsFor(event)).toEqual({ emotes: null, badges: null });
    expect(chatAssetsFor(event).emotes).toBeNull();
    expect(enrichChatEvent(event, 0, chatAssetsFor(event).emotes).parts).toEqual([{ type: "text", content: "EZ" }]);
    served.release();
    await loadTwitchEmotes("42");
    await loadTwitchBadgeResolver("42");
    const { emotes, badges } = chatAssetsFor(event);
    expect(enrichChatEvent(event, 0, emotes, badges).parts).toEqual([{ type: "emote", name: "EZ", url: "https://cdn.betterttv.net/emote/566c9fde65dbbdab32ec053e/2x.webp", provider: "bttv" }]);
    expect(served.log.filter((entry) => entry.url.endsWith("/v3/emote-sets/global"))).toHaveLength(1);
    expect(chatAssetsFor(message({ roomId: null }))).toEqual({ emotes: null, badges: null });
  });
});

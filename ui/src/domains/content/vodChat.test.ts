import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke } from "../../core/bridge";
import { forgetChatAssets } from "../chat/emotes";
import { enrichChatEvent, type ChatMessageRecord } from "../chat/record";
import { emoteFetch } from "../../testing/emoteFixtures";
import { createStandInCore, installStandInCore, type StandIn } from "../../testing/standInCore";
import { kickVodMeta, replayVodChat, twitchPageMessages, twitchVodMeta, VOD_META_ERRORS, type ChatMessage } from "./vodChat";

const noWait = () => Promise.resolve();

beforeEach(() => {
  forgetChatAssets();
  vi.stubGlobal("fetch", emoteFetch().fetch);
});
afterEach(() => vi.unstubAllGlobals());

function twitchStandIn(offsets: number[], extra: Partial<StandIn["state"]> = {}) {
  return installStandInCore({
    state: {
      twitchVods: {
        "555": {
          login: "Gaules",
          ownerId: "181077473",
          lengthSeconds: 7200,
          comments: offsets.map((offset, index) => ({ id: `c${index}`, offset, login: "Viewer", text: `msg ${index}` })),
        },
      },
      ...extra,
    },
  });
}

const appends = (standIn: StandIn) => standIn.log.filter((entry) => entry.kind === "invoke" && entry.name === "append_chat_records");
const stored = (standIn: StandIn, id = "dl-1") => (standIn.state.chatRecords[id] ?? []) as Array<{ id: string; t: number }>;

describe("past-broadcast chat metadata", () => {
  it("reads the owner of a Twitch VOD and the channel of a Kick VOD", async () => {
    installStandInCore({
      state: {
        twitchVods: { "1": { login: "Gaules", ownerId: "42", lengthSeconds: 100, comments: [] } },
        kickVods: { u: { channelId: 7, slug: "Canal", startTime: "2024-05-01T10:00:00Z", durationMs: 60_000, messages: [] } },
      },
    });
    expect(await twitchVodMeta(invoke, "1")).toEqual({ channelKey: "twitch:gaules", durationSec: 100, twitch: { videoId: "1", login: "Gaules", roomId: "42" } });
    expect(await kickVodMeta(invoke, "u")).toEqual({
      channelKey: "kick:canal",
      durationSec: 60,
      kick: { channelId: 7, slug: "Canal", vodStartMs: Date.parse("2024-05-01T10:00:00Z") },
    });
  });

  it("refuses a VOD without an owner or without metadata", async () => {
    const standIn = createStandInCore({ answers: { fetch_twitch_vod_meta: JSON.stringify({ data: { video: { owner: null } } }), fetch_kick_vod_meta: "{}" } });
    window.core = standIn.core;
    await expect(twitchVodMeta(invoke, "1")).rejects.toBe(VOD_META_ERRORS.twitch);
    await expect(kickVodMeta(invoke, "u")).rejects.toBe(VOD_META_ERRORS.kick);
  });
});

describe("Twitch chat replay", () => {
  it("keeps the window of 180 s around the clip, once per message, at times from the clip's start", async () => {
    // Pages overlap: each page starts at the latest offset of the one before, so messages come twice.
    const standIn = twitchStandIn([10, 100, 119, 121, 500, 700, 880, 881, 2000], { chatPageSize: 3 });
    const meta = await twitchVodMeta(invoke, "555");
    await replayVodChat({ invoke, sleep: noWait, itemId: "dl-1", meta, clipStart: 300, clipEnd: 700 });
    expect(stored(standIn).map((record) => [record.id, record.t])).toEqual([
      ["c3", -179],
      ["c4", 200],
      ["c5", 400],
      ["c6", 580],
    ]);
    const records = stored(standIn);
    expect(new Set(records.map((record) => record.id)).size).toBe(records.length);
    expect(records[0]).toMatchObject({ kind: "msg", platform: "twitch", channel: "Gaules", nick: "viewer", parts: [{ type: "text", content: "msg 3" }] });
    // Without the channel's badge images the badges keep no image.
    expect(records[0]).toMatchObject({ badges: [{ set: "subscriber", v: "12", url: null }] });
  });

  it("gives badges the channel's images", async () => {
    const badges = JSON.stringify({ badge_sets: { subscriber: { versions: { "12": { image_url_1x: "https://b/1x.png", image_url_2x: "https://b/2x.png" } } } } });
    const standIn = twitchStandIn([1], { twitchBadges: { "181077473": badges } });
    const meta = await twitchVodMeta(invoke, "555");
    await replayVodChat({ invoke, sleep: noWait, itemId: "dl-1", meta, clipStart: 0, clipEnd: null });
    expect(stored(standIn)[0]).toMatchObject({ badges: [{ set: "subscriber", v: "12", url: "https://b/2x.png" }] });
    expect(standIn.invoked()[1]).toBe("fetch_twitch_badges");
  });

  it("flushes in batches of 200 and once at the end", async () => {
    const standIn = twitchStandIn(Array.from({ length: 450 }, (_, index) => index), { chatPageSize: 100 });
    const meta = await twitchVodMeta(invoke, "555");
    await replayVodChat({ invoke, sleep: noWait, itemId: "dl-1", meta, clipStart: 0, clipEnd: null });
    const sizes = appends(standIn).map((entry) => ((entry.args as { records: unknown[] }).records).length);
    expect(sizes.every((size, index) => index === sizes.length - 1 || size >= 200)).toBe(true);
    expect(sizes.reduce((sum, size) => sum + size, 0)).toBe(450);
    expect(sizes.length).toBeGreaterThan(1);
  });

  it("tries a page three times, waiting longer each time, then ends with what it had", async () => {
    const waits: number[] = [];
    const sleep = (ms: number) => {
      waits.push(ms);
      return Promise.resolve();
    };
    const standIn = twitchStandIn([1, 2, 3], { chatPageFailures: 2 });
    const meta = await twitchVodMeta(invoke, "555");
    await replayVodChat({ invoke, sleep, itemId: "dl-1", meta, clipStart: 0, clipEnd: null });
    expect(stored(standIn).length).toBe(3);
    expect(waits.slice(0, 2)).toEqual([500, 1000]);

    const failing = twitchStandIn([1], { chatPageFailures: 99 });
    const failingWaits: number[] = [];
    await replayVodChat({ invoke, sleep: (ms) => (failingWaits.push(ms), Promise.resolve()), itemId: "dl-2", meta, clipStart: 0, clipEnd: null });
    expect(failing.invoked().filter((name) => name === "fetch_twitch_vod_chat_page").length).toBe(3);
    expect(failingWaits).toEqual([500, 1000]);
    expect(stored(failing, "dl-2")).toEqual([]);
  });

  it("ends on a page without new messages and without a next page", async () => {
    const standIn = twitchStandIn([5]);
    const meta = await twitchVodMeta(invoke, "555");
    await replayVodChat({ invoke, sleep: noWait, itemId: "dl-1", meta, clipStart: 0, clipEnd: null });
    // First page brings c0; the cursor moves to 5, the second page brings it again and nothing new.
    expect(standIn.invoked().filter((name) => name === "fetch_twitch_vod_chat_page").length).toBe(2);
    expect(stored(standIn).length).toBe(1);
  });

  it("stops when the item left the library, checked every 20 pages", async () => {
    const standIn = twitchStandIn(Array.from({ length: 100 }, (_, index) => index), { chatPageSize: 1 });
    const meta = await twitchVodMeta(invoke, "555");
    await replayVodChat({ invoke, sleep: noWait, itemId: "gone", meta, clipStart: 0, clipEnd: null });
    expect(standIn.invoked().filter((name) => name === "fetch_twitch_vod_chat_page").length).toBe(19);
    expect(standIn.invoked().filter((name) => name === "get_library").length).toBe(1);
  });

  it("runs one replay per item at a time", async () => {
    const standIn = twitchStandIn([1, 2]);
    const meta = await twitchVodMeta(invoke, "555");
    await Promise.all([
      replayVodChat({ invoke, sleep: noWait, itemId: "dl-1", meta, clipStart: 0, clipEnd: null }),
      replayVodChat({ invoke, sleep: noWait, itemId: "dl-1", meta, clipStart: 0, clipEnd: null }),
    ]);
    expect(stored(standIn).length).toBe(2);
  });
});

describe("Kick chat replay", () => {
  it("keeps the window, skips repeats and ends past the window", async () => {
    const start = Date.parse("2024-05-01T10:00:00Z");
    const at = (seconds: number) => new Date(start + seconds * 1000).toISOString();
    const standIn = installStandInCore({
      state: {
        // The replay checks every 20 pages that its item still exists.
        library: [{ id: "dl-1", title: "clip", type: "download", status: "processing", date: at(0) }],
        kickVods: {
          u: {
            channelId: 7,
            slug: "canal",
            startTime: at(0),
            durationMs: 3_600_000,
            messages: [1, 2, 30, 200, 201, 260, 900].map((seconds, index) => ({ id: `k${index}`, createdAt: at(seconds), username: "Fã", content: "oi [emote:37:KEKW]" })),
          },
        },
      },
    });
    const meta = await kickVodMeta(invoke, "u");
    await replayVodChat({ invoke, sleep: noWait, itemId: "dl-1", meta, clipStart: 200, clipEnd: 240 });
    expect(stored(standIn).map((record) => [record.id, record.t])).toEqual([
      ["k2", -170],
      ["k3", 0],
      ["k4", 1],
      ["k5", 60],
    ]);
    expect(stored(standIn)[0]).toMatchObject({ text: "oi KEKW", parts: [{ type: "text", content: "oi " }, { type: "emote", name: "KEKW", provider: "kick" }] });
  });
});

describe("replayed chat with the channel's emotes and badges", () => {
  it("gives Kick messages the channel's 7TV emotes and subscriber badges", async () => {
    const start = Date.parse("2024-05-01T10:00:00Z");
    const standIn = installStandInCore({
      state: {
        kickVods: {
          u: {
            channelId: 668,
            slug: "canal",
            startTime: new Date(start).toISOString(),
            durationMs: 60_000,
            messages: [{ id: "k1", createdAt: new Date(start + 5000).toISOString(), username: "Fã", content: "catJAM [emote:37:KEKW]", badges: [{ type: "subscriber", text: "Subscriber", count: 7 }] }],
          },
        },
      },
    });
    const meta = await kickVodMeta(invoke, "u");
    await replayVodChat({ invoke, sleep: noWait, itemId: "dl-1", meta, clipStart: 0, clipEnd: 10 });
    const [record] = stored(standIn) as unknown as ChatMessageRecord[];
    expect(record!.parts).toEqual([
      { type: "emote", name: "catJAM", url: "https://cdn.7tv.app/emote/63071b80942ffb69e13d700f/2x.webp", provider: "7tv" },
      { type: "text", content: " " },
      { type: "emote", name: "KEKW", url: "https://files.kick.com/emotes/37/fullsize", provider: "kick" },
    ]);
    // The replayed badge carries no months: the smallest subscriber badge stands.
    expect(record!.badges).toEqual([{ set: "subscriber", v: "", url: "https://files.kick.com/channel_subscriber_badges/1/original" }]);
  });
});

describe("chat records", () => {
  it("splits Twitch emotes out of the text by code points", () => {
    const page = [
      {
        data: {
          video: {
            comments: {
              edges: [
                {
                  node: {
                    id: "m1",
                    contentOffsetSeconds: 3,
                    commenter: { login: "Ana", displayName: "Ána" },
                    message: {
                      fragments: [{ text: "olá 🎉 " }, { text: "Kappa", emote: { emoteID: "25" } }, { text: "!" }],
                      userBadges: [{ setID: "subscriber", version: "12" }, { setID: "" }],
                    },
                  },
                },
                { node: { id: "broken" } },
              ],
              pageInfo: { hasNextPage: false },
            },
          },
        },
      },
    ];
    const { messages, edges } = twitchPageMessages(page, "canal", "42", 1);
    expect(edges).toBe(2);
    expect(messages).toHaveLength(1);
    const message = messages[0]!.message as ChatMessage;
    expect(message.twitchEmotes).toEqual([{ id: "25", ranges: [[6, 10]] }]);
    expect(message.flags.sub).toBe(true);
    expect(message.badges).toEqual([{ set: "subscriber", v: "12" }]);
    expect((enrichChatEvent(message, 1.5) as ChatMessageRecord).parts).toEqual([
      { type: "text", content: "olá 🎉 " },
      { type: "emote", name: "Kappa", url: "https://static-cdn.jtvnw.net/emoticons/v2/25/default/dark/2.0", provider: "twitch" },
      { type: "text", content: "!" },
    ]);
  });
});

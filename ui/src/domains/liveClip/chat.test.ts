import { beforeEach, describe, expect, it } from "vitest";
import type { ChatMessageRecord, ChatRecord } from "../chat/record";
import { CHAT_DELAY_KEY, clampChatDelay, cutAt, loadChatDelay, recordIdentity, RecordTaker, saveChatDelay, shownChatRecords, sliceByTime, typedChatDelay } from "./chat";

const msg = (t: number, id = `id${t}`, extra: Partial<ChatMessageRecord> = {}): ChatMessageRecord => ({
  kind: "msg", t, ts: 1000 + t, platform: "twitch", channel: "twitch:a", id, nick: "ana", name: "Ana", color: "", badges: [],
  flags: {} as ChatMessageRecord["flags"], reply: null, text: `oi ${t}`, parts: [], ...extra,
});

describe("cutAt and sliceByTime", () => {
  const records = [1, 2, 2, 5, 7, 9].map((t) => ({ t }));
  it.each([
    [0, 0], [1, 1], [2, 3], [4.9, 3], [7, 5], [100, 6],
  ])("cutAt %d gives %d", (t, n) => expect(cutAt(records, t)).toBe(n));
  it("slices a half-open stretch, the last ones when over the limit, nothing for an empty stretch", () => {
    expect(sliceByTime(records, 2, 7).map((r) => r.t)).toEqual([2, 2, 5, 7]);
    expect(sliceByTime(records, 2, 9, 2).map((r) => r.t)).toEqual([7, 9]);
    expect(sliceByTime(records, 5, 5)).toEqual([]);
    expect(sliceByTime(records, 6, 3)).toEqual([]);
  });
});

describe("record identities", () => {
  it("knows a message by its id, else by platform, time, nick and the first 32 characters", () => {
    expect(recordIdentity(msg(3, "abc"))).toBe("m:abc");
    const long = "x".repeat(40);
    expect(recordIdentity(msg(3, "", { text: long }))).toBe(`m:twitch:1003:ana:${"x".repeat(32)}`);
    const event: ChatRecord = { kind: "event", t: 4, ts: 9, platform: "kick", channel: "kick:b", type: "subscription", nick: "bia", name: "Bia", color: null, tier: null, months: null, streak: null, recipient: null, giftCount: null, bits: null, raiderCount: null, text: null };
    expect(recordIdentity(event)).toBe("event:9:4:subscription:bia");
    const mod: ChatRecord = { kind: "mod", t: 5, ts: 10, platform: "twitch", channel: "twitch:a", action: "ban", targetMsgId: null, targetNick: "zé" };
    expect(recordIdentity(mod)).toBe("mod:10:5:ban:zé");
  });
  it("takes the same message from the live feed and the store once", () => {
    const taker = new RecordTaker();
    expect(taker.take(msg(3, "abc"))).toBe(true);
    expect(taker.take({ ...msg(3, "abc"), t: 3.4 })).toBe(false);
  });
});

describe("chat delay", () => {
  beforeEach(() => localStorage.clear());
  it.each([
    [200, 120], [-500, -120], [5, 5], [Number.NaN, 0],
  ])("clamps %d to %d", (value, clamped) => expect(clampChatDelay(value)).toBe(clamped));
  it("stores clamped values per channel, removes the entry at 0 and ignores damaged entries", () => {
    expect(saveChatDelay("twitch:a", 200)).toBe(120);
    expect(loadChatDelay("twitch:a")).toBe(120);
    saveChatDelay("kick:b", 7);
    saveChatDelay("twitch:a", 0);
    expect(JSON.parse(localStorage.getItem(CHAT_DELAY_KEY)!)).toEqual({ "kick:b": 7 });
    localStorage.setItem(CHAT_DELAY_KEY, JSON.stringify({ x: "9", y: 3 }));
    expect(loadChatDelay("x")).toBe(0);
    expect(loadChatDelay("y")).toBe(3);
    localStorage.setItem(CHAT_DELAY_KEY, "{broken");
    expect(loadChatDelay("y")).toBe(0);
    expect(typedChatDelay("abc")).toBe(0);
    expect(typedChatDelay("12.7")).toBe(12);
  });
});

describe("shown chat", () => {
  const stored = [1, 3, 5, 7, 9, 11, 13].map((t) => msg(t));
  it("replays a VOD up to the play head minus the delay, or shows everything with replay off", () => {
    const at = (delay: number, replay = true) => shownChatRecords({ stored, live: [] }, { vod: true, replay, delay, current: 12 }).map((r) => r.t);
    expect(at(5)).toEqual([1, 3, 5, 7]);
    expect(at(-5)).toEqual([1, 3, 5, 7, 9, 11, 13]);
    expect(at(5, false)).toHaveLength(7);
  });
  it("live: paused two minutes behind the edge hides later records, playing near the edge shows all", () => {
    const live = [200, 250, 300].map((t) => msg(t));
    const chat = { stored, live };
    const paused = shownChatRecords(chat, { vod: false, position: { playing: false, current: 180, furthest: 300, duration: 300 } });
    expect(paused.map((r) => r.t)).toEqual([1, 3, 5, 7, 9, 11, 13]);
    const near = shownChatRecords(chat, { vod: false, position: { playing: true, current: 215, furthest: 215, duration: 300 } });
    expect(near.map((r) => r.t)).toEqual([1, 3, 5, 7, 9, 11, 13, 200, 250, 300]);
    const movedBack = shownChatRecords(chat, { vod: false, position: { playing: true, current: 260, furthest: 290, duration: 300 } });
    expect(movedBack.map((r) => r.t).slice(-2)).toEqual([200, 250]);
  });
  it("keeps the last live records first, then the stored ones that fit", () => {
    const live = [20, 21, 22].map((t) => msg(t));
    const shown = shownChatRecords({ stored, live }, { vod: false, position: { playing: true, current: 22, furthest: 22, duration: 22 } }, 5);
    expect(shown.map((r) => r.t)).toEqual([11, 13, 20, 21, 22]);
  });
});

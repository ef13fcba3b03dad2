import { describe, expect, it } from "vitest";
import { backToLast, initialBrowser, settleBrowser, stepNext, stepPrevious, toggleChannel, visibleMoments, type BrowserState } from "./browser";

const m = (id: string, seen = false) => ({ id, seen });

describe("highlights browser", () => {
  it("opens on the first unseen moment, or on the first when all are seen", () => {
    expect(settleBrowser(initialBrowser, [m("a", true), m("b"), m("c")]).currentId).toBe("b");
    expect(settleBrowser(initialBrowser, [m("a", true), m("b", true)]).currentId).toBe("a");
    expect(settleBrowser(initialBrowser, []).currentId).toBeNull();
  });
  it("with seen ones hidden and all seen shows nothing", () => {
    const all = [m("a", true), m("b", true)];
    expect(visibleMoments(all, true, initialBrowser)).toEqual([]);
  });
  it("goes past the last to the finished state and back, and new unseen moments end it", () => {
    const all = [m("a"), m("b")];
    let state: BrowserState = settleBrowser(initialBrowser, all);
    state = stepNext(state, all, all);
    expect(state.currentId).toBe("b");
    state = stepNext(state, all, all);
    expect(state.finished).toBe(true);
    expect(backToLast(state, all)).toMatchObject({ finished: false, currentId: "b" });
    expect(stepPrevious(state, all, all)).toMatchObject({ finished: false, currentId: "b" });
    expect(settleBrowser(state, all).finished).toBe(true);
    expect(settleBrowser(state, [...all, m("c")]).finished).toBe(false);
  });
  it("steps back from the first unseen to the seen one before it, which stays visible", () => {
    const all = [m("a", true), m("b"), m("c")];
    let state = settleBrowser(initialBrowser, all);
    let visible = visibleMoments(all, true, state);
    expect(visible.map((x) => x.id)).toEqual(["b", "c"]);
    state = stepPrevious(state, visible, all);
    expect(state.currentId).toBe("a");
    state = stepNext(state, visibleMoments(all, true, state), all);
    visible = visibleMoments(all, true, state);
    expect(visible.map((x) => x.id)).toEqual(["a", "b", "c"]);
  });
});

describe("channel filter", () => {
  const channels = ["kick:b", "twitch:a", "youtube:c"];
  it("keeps all but the clicked one, toggles, refuses none and returns to all", () => {
    const first = toggleChannel(null, "twitch:a", channels);
    expect([...first!]).toEqual(["kick:b", "youtube:c"]);
    const only = toggleChannel(toggleChannel(first, "kick:b", channels), "youtube:c", channels);
    expect(only).toEqual(new Set(["youtube:c"]));
    expect(toggleChannel(only, "youtube:c", channels)).toBe(only);
    expect(toggleChannel(first, "twitch:a", channels)).toBeNull();
  });
});

import type { ChatRecord } from "../chat/record";
import { chatPlatforms, chatRows, followThreshold } from "./chatView";

describe("chat list rows", () => {
  const msg = (id: string, nick: string, platform: "twitch" | "kick" = "twitch", t = 1) =>
    ({ kind: "msg", t, ts: t, platform, channel: "", id, nick, name: nick, color: "", badges: [], flags: {}, reply: null, text: "oi", parts: [] }) as unknown as ChatRecord;
  const records: ChatRecord[] = [
    msg("1", "ana"),
    msg("2", "zé"),
    msg("1", "ana"),
    msg("3", "bia", "kick"),
    { kind: "mod", t: 2, ts: 2, platform: "twitch", channel: "", action: "delete", targetMsgId: "1", targetNick: null },
    { kind: "mod", t: 2, ts: 2, platform: "twitch", channel: "", action: "ban", targetMsgId: null, targetNick: "ZÉ" },
  ];
  it("applies deletions and bans by the chosen mode and shows each message once", () => {
    const dim = chatRows(records, { tab: "all", platform: null, deleted: "dim" });
    expect(dim.map((row) => [row.key, row.deleted])).toEqual([["m:1", true], ["m:2", true], ["m:3", false]]);
    expect(chatRows(records, { tab: "all", platform: null, deleted: "hide" }).map((row) => row.key)).toEqual(["m:3"]);
    expect(chatRows(records, { tab: "all", platform: "kick", deleted: "show" }).map((row) => row.key)).toEqual(["m:3"]);
    expect(chatRows(records, { tab: "events", platform: null, deleted: "show" })).toEqual([]);
    expect(chatPlatforms(records)).toEqual(["twitch", "kick"]);
    expect(chatPlatforms([msg("9", "x")])).toEqual(["twitch"]);
  });
  it("draws only the last ones and follows within a bounded distance", () => {
    const many = Array.from({ length: 1300 }, (_, i) => msg(String(i), "n"));
    const rows = chatRows(many, { tab: "all", platform: null, deleted: "dim" });
    expect(rows).toHaveLength(1200);
    expect(rows[0]!.key).toBe("m:100");
    expect([followThreshold(0), followThreshold(100), followThreshold(10_000)]).toEqual([4, 20, 48]);
  });
});

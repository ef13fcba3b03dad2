import { afterEach, describe, expect, it, vi } from "vitest";
import { installStandInCore, removeCore } from "../../testing/standInCore";
import { kickChatMessage, kickEnvelope } from "../../testing/standInChat";
import type { ChatEvent } from "./event";
import { connectKickChat, kickChatTrouble, listenKickChatStatus, mapKickEvent, type KickChatStatus } from "./kick";

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const NOW = 1_700_000_000_000;

afterEach(() => removeCore());

describe("Kick envelope mapping", () => {
  it("maps a chat message with badges, flags and colour", () => {
    const data = kickChatMessage({
      id: "m-1",
      username: "Fulano",
      content: "salve [emote:37226:KEKW]",
      badges: [{ type: "moderator", text: "Moderador" }, { type: "sub_gifter", text: "Presenteador", count: 5 }, { type: "subscriber", text: "Subscriber", count: 9 }, "vip", { type: "", text: "x" }, ""],
    });
    expect(mapKickEvent("App\\Events\\ChatMessageEvent", data, "foo", NOW)).toEqual({
      kind: "msg",
      platform: "kick",
      channel: "foo",
      ts: Date.parse("2025-03-01T20:15:42+00:00"),
      id: "m-1",
      nick: "fulano",
      name: "Fulano",
      color: "#75FD46",
      badges: [
        { set: "moderator", v: "Moderador" },
        { set: "sub_gifter", v: "Presenteador" },
        { set: "subscriber", v: "9" },
        { set: "vip", v: "" },
      ],
      flags: { mod: true, sub: true, vip: true, broadcaster: false, first: false },
      reply: null,
      text: "salve [emote:37226:KEKW]",
      twitchEmotes: null,
      roomId: null,
    });
  });

  it("maps a reply and falls back to the thread, to now and to empty texts", () => {
    const reply = kickChatMessage({ username: "Resp", content: "oi", reply: { id: "orig-1", username: "Outro", content: "pergunta" } });
    expect(mapKickEvent("App\\Events\\ChatMessageEvent", reply, "foo", NOW)).toMatchObject({ reply: { id: "orig-1", nick: "outro", name: "Outro", text: "pergunta" } });
    const thread = { content: "x", type: "reply", created_at: "nunca", thread_parent_id: "t-9", sender: { username: "A" }, metadata: { original_sender: { username: "B" } } };
    expect(mapKickEvent("App\\Events\\ChatMessageEvent", thread, "foo", NOW)).toMatchObject({
      id: "",
      ts: NOW,
      color: "",
      badges: [],
      reply: { id: "t-9", nick: "b", name: "B", text: "" },
    });
    expect(mapKickEvent("App\\Events\\ChatMessageEvent", { content: "x", sender: {} }, "foo", NOW)).toBeNull();
    expect(mapKickEvent("App\\Events\\ChatMessageEvent", { content: 5, sender: { username: "A" } }, "foo", NOW)).toBeNull();
  });

  it.each([
    ["App\\Events\\SubscriptionEvent", { chatroom_id: 1, username: "Novo", months: 3 }, { kind: "event", type: "subscription", nick: "novo", name: "Novo", months: 3, id: "" }],
    ["App\\Events\\SubscriptionEvent", { user: { username: "Outro" }, months: "3" }, { kind: "event", type: "subscription", name: "Outro", months: null }],
    ["App\\Events\\GiftedSubscriptionsEvent", { user: { username: "Generoso" }, amount: 10, gifted_usernames: ["a"] }, { kind: "event", type: "submysterygift", nick: "generoso", giftCount: 10 }],
    ["App\\Events\\MessageDeletedEvent", { id: "del-1", message: { id: "m-1" } }, { kind: "mod", action: "delete", targetMsgId: "m-1", targetNick: null }],
    ["App\\Events\\MessageDeletedEvent", { message_id: "m-2" }, { kind: "mod", action: "delete", targetMsgId: "m-2" }],
    ["App\\Events\\UserBannedEvent", { user: { id: 1, username: "Chato" }, banned_by: { username: "mod" } }, { kind: "mod", action: "ban", targetNick: "chato", targetMsgId: null }],
    ["App\\Events\\StreamHostEvent", { host_username: "Raider", number_viewers: 42 }, { kind: "event", type: "raid", name: "Raider", raiderCount: 42 }],
    ["App\\Events\\StreamHostEvent", { user: { username: "Outro" } }, { kind: "event", type: "raid", name: "Outro", raiderCount: null }],
  ])("maps %s", (event, data, expected) => {
    expect(mapKickEvent(event, data, "foo", NOW)).toMatchObject({ platform: "kick", channel: "foo", ts: NOW, ...expected });
  });

  it("ignores other event names", () => {
    expect(mapKickEvent("App\\Events\\PinnedMessageCreatedEvent", { message: {} }, "foo", NOW)).toBeNull();
  });
});

describe("Kick reader", () => {
  it("releases the page's earlier subscriptions once, then subscribes, delivers its channel's envelopes and unsubscribes", async () => {
    vi.resetModules();
    const { connectKickChat: connect } = await import("./kick");
    const standIn = installStandInCore();
    const foo: ChatEvent[] = [];
    const bar: ChatEvent[] = [];
    const stopFoo = connect("Foo", (event) => foo.push(event));
    const stopBar = connect("bar", (event) => bar.push(event));
    await settle();
    expect(standIn.invoked().filter((name) => name.startsWith("kick_chat"))).toEqual(["kick_chat_release_window", "kick_chat_subscribe", "kick_chat_subscribe"]);
    expect(standIn.state.kickSubscriptions).toEqual(["foo", "bar"]);

    const message = kickChatMessage({ username: "Fulano", content: "oi" });
    standIn.fire("kick-chat://envelope", kickEnvelope("foo", "App\\Events\\ChatMessageEvent", message));
    standIn.fire("kick-chat://envelope", kickEnvelope("bar", "App\\Events\\UserBannedEvent", { user: { username: "x" } }));
    // Bad input is skipped and the reader goes on.
    standIn.fire("kick-chat://envelope", { channel: "foo", event: "App\\Events\\ChatMessageEvent", data: "{nope" });
    standIn.fire("kick-chat://envelope", { channel: "foo", data: JSON.stringify(message) });
    standIn.fire("kick-chat://envelope", { channel: "foo", event: "App\\Events\\ChatMessageEvent" });
    standIn.fire("kick-chat://envelope", "lixo");
    standIn.fire("kick-chat://envelope", kickEnvelope("foo", "App\\Events\\ChatMessageEvent", { ...message, content: "de novo" }));
    expect(foo.map((event) => event.kind === "msg" && event.text)).toEqual(["oi", "de novo"]);
    expect(bar).toMatchObject([{ kind: "mod", action: "ban", targetNick: "x" }]);

    stopFoo();
    stopFoo();
    await settle();
    expect(standIn.state.kickSubscriptions).toEqual(["bar"]);
    standIn.fire("kick-chat://envelope", kickEnvelope("foo", "App\\Events\\ChatMessageEvent", message));
    expect(foo).toHaveLength(2);

    // A later reader of this page load does not release again.
    const stopAgain = connect("foo", () => {});
    await settle();
    expect(standIn.invoked().filter((name) => name === "kick_chat_release_window")).toHaveLength(1);
    stopAgain();
    stopBar();
  });

  it("honours a disconnect that arrives while the set-up runs", async () => {
    const standIn = installStandInCore({ hold: ["kick_chat_subscribe"] });
    const stop = connectKickChat("foo", () => {});
    await settle();
    expect(standIn.heldCount("kick_chat_subscribe")).toBe(1);
    stop();
    expect(standIn.invoked()).not.toContain("kick_chat_unsubscribe");
    await standIn.release("kick_chat_subscribe");
    await settle();
    expect(standIn.log.filter((entry) => entry.name === "kick_chat_unsubscribe").map((entry) => entry.args)).toEqual([{ channel: "foo" }]);
    expect(standIn.state.kickSubscriptions).toEqual([]);
  });

  it("logs a failed subscribe and does not unsubscribe what it never held", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const standIn = installStandInCore({ refuse: { kick_chat_subscribe: "canal vazio" } });
    const stop = connectKickChat("foo", () => {});
    await settle();
    expect(warn).toHaveBeenCalledWith("[kick:foo] não foi possível pedir o chat");
    stop();
    await settle();
    expect(standIn.invoked()).not.toContain("kick_chat_unsubscribe");
  });
});

describe("Kick status", () => {
  it("forwards status payloads and skips those of another shape", () => {
    const standIn = installStandInCore();
    const seen: KickChatStatus[] = [];
    const stop = listenKickChatStatus((status) => seen.push(status));
    standIn.fire("kick-chat://status", { channel: "foo", connected: false, problem: "blocked" });
    standIn.fire("kick-chat://status", { channel: "foo" });
    standIn.fire("kick-chat://status", null);
    standIn.fire("kick-chat://status", { channel: "bar", connected: true, problem: null });
    stop();
    standIn.fire("kick-chat://status", { channel: "baz", connected: true, problem: null });
    expect(seen).toEqual([
      { channel: "foo", connected: false, problem: "blocked" },
      { channel: "bar", connected: true, problem: null },
    ]);
  });

  it("shows blocked, missing, unreachable, reconnecting in that precedence over several channels", () => {
    const status = (channel: string, connected: boolean, problem: KickChatStatus["problem"]): [string, KickChatStatus] => [channel, { channel, connected, problem }];
    const all = new Map([status("a", true, null), status("b", false, null), status("c", false, "unreachable"), status("d", false, "missing"), status("e", false, "blocked")]);
    const cases: Array<[string[], string | null]> = [
      [["a", "b", "c", "d", "e"], "blocked"],
      [["a", "b", "c", "d"], "missing"],
      [["a", "b", "C"], "unreachable"],
      [["a", "b"], "reconnecting"],
      [["a", "unknown"], null],
      [[], null],
    ];
    for (const [channels, expected] of cases) expect(kickChatTrouble(all, channels)).toBe(expected);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installStandInCore, removeCore, type StandIn } from "../../testing/standInCore";
import { ytBanAuthor, ytDeleted, ytGiftPurchase, ytGiftRedemption, ytMembership, ytSticker, ytSuperchat, ytText } from "../../testing/standInChat";
import type { ChatEvent } from "./event";
import { blockedWarning, connectYouTubeChat, probeLive, youtubeColor, youtubeLineEvents } from "./youtube";
import { isBlockedError, parseAction, readChat, RecentIds, type ReadChatHandlers, type YouTubeLine } from "./youtubeChat";

const EMOJI = "https://yt3.ggpht.example/emoji/smile";
const live = (videoId: string) => ({ status: "live", via: "atalho", lookup: { videoId, channelId: "UC1", author: "Foo", title: "Ao vivo", context: {} } });
const eventsOf = (action: unknown, channel = "foo") => {
  const line = parseAction(action);
  return line && "author" in line ? youtubeLineEvents(line, channel) : line;
};

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_750_000_000_000);
});
afterEach(() => {
  vi.useRealTimers();
  removeCore();
});

describe("YouTube chat actions", () => {
  it("makes a text message with emoji labels, badges, flags and the palette colour", () => {
    const action = ytText("m-1", " @Fulano ", [" oi ", { emoji: "😀", url: EMOJI, shortcut: ":smile:" }, " tudo bem "], {
      badges: ["MODERATOR", { member: "Membro (2 meses)", url: "https://yt3.ggpht.example/badge" }],
    });
    expect(eventsOf(action)).toEqual([
      {
        kind: "msg",
        platform: "youtube",
        channel: "foo",
        ts: 1740859200123,
        id: "m-1",
        nick: "fulano",
        name: "Fulano",
        color: "#5E84F1",
        badges: [
          { set: "Moderador", v: "" },
          { set: "Membro (2 meses)", v: "", url: "https://yt3.ggpht.example/badge" },
        ],
        flags: { mod: true, sub: true, vip: false, broadcaster: false, first: false },
        reply: null,
        text: "oi :smile: tudo bem",
        twitchEmotes: null,
        roomId: null,
        parts: [
          { type: "text", content: " oi " },
          { type: "emote", name: ":smile:", url: EMOJI, provider: "youtube" },
          { type: "text", content: " tudo bem " },
        ],
      },
    ]);
  });

  it("labels emoji by shortcut, accessibility label or id and drops emoji without an image", () => {
    const action = ytText("m-2", "", ["a"]);
    const item = action.addChatItemAction.item as { liveChatTextMessageRenderer: { message: { runs: unknown[] } } };
    const runs = item.liveChatTextMessageRenderer.message.runs;
    runs.push({ emoji: { emojiId: "id-only", image: { thumbnails: [{ url: "u1" }] } } });
    runs.push({ emoji: { emojiId: "no-image", shortcuts: [":x:"] } });
    runs.push({ emoji: { emojiId: "e", image: { thumbnails: [{ url: "u2" }], accessibility: { accessibilityData: { label: "rótulo" } } } } });
    const [message] = eventsOf(action) as ChatEvent[];
    expect(message).toMatchObject({ name: "?", nick: "?", text: "aid-onlyrótulo" });
  });

  it.each([
    ["a superchat with its message", ytSuperchat("p-1", "Rico", "R$ 50,00", ["valeu"]), [{ kind: "event", type: "superchat", text: "R$ 50,00" }, { kind: "msg", text: "valeu" }]],
    ["a superchat alone", ytSuperchat("p-2", "Rico", "R$ 5,00"), [{ kind: "event", type: "superchat", text: "R$ 5,00" }]],
    ["a sticker", ytSticker("s-1", "Rico", "R$ 10,00", EMOJI, "Gato"), [{ kind: "event", type: "superchat", text: "R$ 10,00" }, { kind: "msg", text: "Gato", parts: [{ type: "emote", name: "Gato", url: EMOJI, provider: "youtube" }] }]],
    ["a membership", ytMembership("b-1", "Novo", { primary: "Membro há 3 meses" }, ["cheguei"]), [{ kind: "event", type: "membership", text: "Membro há 3 meses" }, { kind: "msg", text: "cheguei", flags: { sub: true } }]],
    ["a new membership", ytMembership("b-2", "Novo", { subtext: "Boas-vindas ao clube!" }), [{ kind: "event", type: "membership", text: "Boas-vindas ao clube!" }]],
    ["a gift purchase", ytGiftPurchase("g-1", "Generoso", "5"), [{ kind: "event", type: "submysterygift", id: "g-1", name: "Generoso", ts: 1740859204000, text: "Sent 5 memberships" }]],
    ["a gift redemption", ytGiftRedemption("g-2", "Sortudo", "recebeu um presente de Generoso"), [{ kind: "event", type: "submysterygift", text: "recebeu um presente de Generoso" }]],
  ])("maps %s", (_, action, expected) => {
    const events = eventsOf(action) as ChatEvent[];
    expect(events).toMatchObject(expected);
    for (const event of events.filter((e) => e.kind === "event"))
      expect(event).toMatchObject({ tier: null, months: null, streak: null, recipient: null, giftCount: null, bits: null, raiderCount: null, color: youtubeColor((event as { name: string }).name) });
  });

  it("reads removals and skips unknown actions", () => {
    expect(parseAction(ytDeleted("m-1"))).toEqual({ kind: "delete", targetItemId: "m-1" });
    expect(parseAction(ytBanAuthor("UCchato"))).toEqual({ kind: "banAuthor", externalChannelId: "UCchato" });
    expect(parseAction({ addChatItemAction: { item: { liveChatViewerEngagementMessageRenderer: { id: "x" } } } })).toBeNull();
    expect(parseAction({ addLiveChatTickerItemAction: {} })).toBeNull();
    expect(parseAction("lixo")).toBeNull();
  });

  it("colours owners, moderators and everyone else by the name's hash", () => {
    expect(youtubeColor("Fulano", true, true)).toBe("#FFD600");
    expect(youtubeColor("Fulano", false, true)).toBe("#5E84F1");
    expect(["Fulano", "fulano", "maria", "a", "joão"].map((name) => youtubeColor(name))).toEqual(["#E05A5A", "#E05A5A", "#C08050", "#49AE72", "#E05A5A"]);
  });

  it("keeps the 5,000 most recent ids", () => {
    const seen = new RecentIds(5000);
    for (let i = 0; i < 5001; i += 1) expect(seen.add(`id-${i}`)).toBe(true);
    expect(seen.add("id-5000")).toBe(false);
    expect(seen.add("id-1")).toBe(false);
    expect(seen.add("id-0")).toBe(true);
  });

  it("tells blocked errors apart", () => {
    expect(["BLOCKED: consulta do chat", new Error("BLOCKED: x")].map(isBlockedError)).toEqual([true, true]);
    expect(["Sem resposta do chat", "blocked", null].map(isBlockedError)).toEqual([false, false, false]);
  });
});

// Records what readChat reports, in order.
function recorder() {
  const log: string[] = [];
  const lines: YouTubeLine[] = [];
  const handlers: ReadChatHandlers = {
    lines: (batch) => {
      lines.push(...batch);
      log.push(`lines:${batch.map((line) => line.id).join(",")}`);
    },
    removals: (batch) => log.push(`removals:${batch.map((r) => r.kind).join(",")}`),
    blocked: (ms) => log.push(`blocked:${ms}`),
    status: (online) => log.push(online ? "online" : "offline"),
    end: (reason) => log.push(`end:${reason}`),
  };
  return { log, lines, handlers };
}

const polls = (standIn: StandIn) => standIn.log.filter((entry) => entry.name === "yt_poll_chat" || entry.name === "yt_open_chat").map((entry) => entry.name);

describe("readChat", () => {
  it("opens, polls at the platform's pace, drops seen ids and ends with the chat", async () => {
    const standIn = installStandInCore({
      state: {
        ytChats: {
          v1: {
            pages: [
              { actions: [ytText("a", "A", ["1"]), ytText("b", "B", ["2"]), { unknown: true }], timeoutMs: 3000 },
              { actions: [ytText("b", "B", ["2"]), ytText("c", "C", ["3"]), ytDeleted("a")], timeoutMs: 100 },
              { actions: [], timeoutMs: null },
            ],
          },
        },
      },
    });
    const { log, handlers } = recorder();
    readChat("v1", handlers, false);
    await vi.advanceTimersByTimeAsync(0);
    expect(standIn.log.find((entry) => entry.name === "yt_poll_chat")?.args).toEqual({ continuation: "v1|0", apiKey: "AIzaStandInKey", clientName: "WEB", clientVersion: "2.20250101.00.00" });
    expect(log).toEqual(["online", "lines:a,b"]);
    await vi.advanceTimersByTimeAsync(2999);
    expect(polls(standIn)).toEqual(["yt_open_chat", "yt_poll_chat"]);
    await vi.advanceTimersByTimeAsync(1);
    expect(log.slice(2)).toEqual(["online", "lines:c", "removals:delete"]);
    // A timeout under 900 ms waits 900 ms.
    await vi.advanceTimersByTimeAsync(899);
    expect(polls(standIn)).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(1);
    expect(log.slice(5)).toEqual(["online", "offline", "end:ended"]);
    expect(polls(standIn)).toEqual(["yt_open_chat", "yt_poll_chat", "yt_poll_chat", "yt_poll_chat"]);
  });

  it("backs off after failures and ends after five with unavailable", async () => {
    const standIn = installStandInCore();
    const { log, handlers } = recorder();
    readChat("missing", handlers, false);
    const start = Date.now();
    // The first open starts at once.
    const times: number[] = polls(standIn).length === 1 ? [0] : [];
    for (let step = 0; step < 200 && !log.includes("end:unavailable"); step += 1) {
      const before = polls(standIn).length;
      await vi.advanceTimersByTimeAsync(1000);
      if (polls(standIn).length > before) times.push(Date.now() - start);
    }
    expect(times).toEqual([0, 4000, 12_000, 28_000, 58_000]);
    expect(log).toEqual(["offline", "offline", "offline", "offline", "offline", "offline", "end:unavailable"]);
  });

  it("skips answers of another shape and goes on", async () => {
    let calls = 0;
    installStandInCore({
      state: { ytChats: { v1: { pages: [{ actions: [ytText("a", "A", ["1"])] }, { actions: [] }] } } },
      handlers: {
        yt_poll_chat: () => {
          calls += 1;
          if (calls === 1) return "isto não é JSON";
          if (calls === 2) return JSON.stringify([1, 2]);
          return JSON.stringify({ actions: "nada", continuation: `v1|${calls}`, timeoutMs: 1000 });
        },
      },
    });
    const { log, handlers } = recorder();
    readChat("v1", handlers, false);
    await vi.advanceTimersByTimeAsync(4000 + 8000 + 1);
    expect(log).toEqual(["offline", "offline", "online"]);
  });

  it("pauses 300,000 ms on a blocked answer and opens the chat again", async () => {
    let blocked = true;
    const standIn = installStandInCore({
      state: { ytChats: { v1: { pages: [{ actions: [], timeoutMs: 60_000 }, { actions: [] }] } } },
      handlers: {
        yt_poll_chat: ({ continuation }) => {
          if (blocked) throw "BLOCKED: consulta do chat";
          return JSON.stringify({ actions: [], continuation: `${String(continuation)}+`, timeoutMs: 60_000 });
        },
      },
    });
    const { log, handlers } = recorder();
    readChat("v1", handlers, false);
    await vi.advanceTimersByTimeAsync(0);
    expect(log).toEqual(["blocked:300000", "offline"]);
    blocked = false;
    await vi.advanceTimersByTimeAsync(299_999);
    expect(polls(standIn)).toEqual(["yt_open_chat", "yt_poll_chat"]);
    await vi.advanceTimersByTimeAsync(1);
    expect(polls(standIn)).toEqual(["yt_open_chat", "yt_poll_chat", "yt_open_chat", "yt_poll_chat"]);
    expect(log.at(-1)).toBe("online");
  });

  it("polls at once on a push, never sooner than 900 ms after the last poll began, and stops the signaller", async () => {
    const standIn = installStandInCore({
      handlers: {
        yt_open_chat: () => JSON.stringify({ context: { apiKey: "k", clientName: "WEB", clientVersion: "1" }, continuation: "c" }),
        yt_poll_chat: () => JSON.stringify({ actions: [], continuation: "c", timeoutMs: 10_000 }),
      },
    });
    const { log, handlers } = recorder();
    const stop = readChat("v1", handlers, true);
    await vi.advanceTimersByTimeAsync(0);
    expect(standIn.log.filter((entry) => entry.name === "yt_signaler_start").map((entry) => entry.args)).toEqual([{ videoId: "v1" }]);
    const pollCount = () => polls(standIn).filter((name) => name === "yt_poll_chat").length;
    expect(pollCount()).toBe(1);

    await vi.advanceTimersByTimeAsync(300);
    standIn.fire("youtube-signaler://push", "v1");
    await vi.advanceTimersByTimeAsync(599);
    expect(pollCount()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(pollCount()).toBe(2);

    await vi.advanceTimersByTimeAsync(2000);
    standIn.fire("youtube-signaler://push", "other");
    await vi.advanceTimersByTimeAsync(0);
    expect(pollCount()).toBe(2);
    standIn.fire("youtube-signaler://push", "v1");
    await vi.advanceTimersByTimeAsync(0);
    expect(pollCount()).toBe(3);
    // The push replaced the pending timer: the next poll comes 10 s after this one.
    await vi.advanceTimersByTimeAsync(9_999);
    expect(pollCount()).toBe(3);
    await vi.advanceTimersByTimeAsync(1);
    expect(pollCount()).toBe(4);

    stop();
    await vi.advanceTimersByTimeAsync(0);
    expect(standIn.log.filter((entry) => entry.name === "yt_signaler_stop").map((entry) => entry.args)).toEqual([{ videoId: "v1" }]);
    expect(standIn.listenerCount("youtube-signaler://push")).toBe(0);
    expect(log.at(-1)).toBe("offline");
    await vi.advanceTimersByTimeAsync(60_000);
    expect(pollCount()).toBe(4);
  });
});

describe("YouTube reader", () => {
  it("probes again in 60 s while offline, then reads the live video's chat", async () => {
    const standIn = installStandInCore({ state: { ytChats: { v9: { pages: [{ actions: [ytText("a", "A", ["oi"])], timeoutMs: 5000 }, { actions: [ytText("a", "A", ["oi"]), ytBanAuthor("UCx")] }] } } } });
    const events: ChatEvent[] = [];
    const stop = connectYouTubeChat("foo", (event) => events.push(event), null, { warn: () => {} });
    await vi.advanceTimersByTimeAsync(59_999);
    expect(standIn.invoked().filter((name) => name === "yt_probe_live")).toHaveLength(1);
    standIn.state.ytProbes.foo = live("v9");
    await vi.advanceTimersByTimeAsync(1);
    expect(standIn.invoked().filter((name) => name === "yt_probe_live")).toHaveLength(2);
    expect(events).toMatchObject([{ kind: "msg", platform: "youtube", channel: "foo", id: "a", text: "oi" }]);
    await vi.advanceTimersByTimeAsync(5000);
    expect(events.slice(1)).toMatchObject([{ kind: "mod", action: "ban", targetMsgId: null, targetNick: null }]);
    // The chat ended: a new probe 20 s later.
    await vi.advanceTimersByTimeAsync(19_999);
    expect(standIn.invoked().filter((name) => name === "yt_probe_live")).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(standIn.invoked().filter((name) => name === "yt_probe_live")).toHaveLength(3);
    stop();
  });

  it("retries a blocked probe after 300,000 ms and warns at most once every 600,000 ms", async () => {
    const standIn = installStandInCore({ refuse: { yt_probe_live: "BLOCKED: updated_metadata" } });
    const warnings: Array<[string, string]> = [];
    const stop = connectYouTubeChat("bloqueado", () => {}, null, { warn: (title, text) => warnings.push([title, text]) });
    await vi.advanceTimersByTimeAsync(0);
    expect(warnings).toEqual([
      ["Chat do YouTube pausado (bloqueado)", "O YouTube recusou as consultas deste computador. A leitura volta sozinha em 5 minutos. A gravação do vídeo não para."],
    ]);
    await vi.advanceTimersByTimeAsync(299_999);
    expect(standIn.invoked()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(standIn.invoked()).toHaveLength(2);
    expect(warnings).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(300_000);
    expect(standIn.invoked()).toHaveLength(3);
    expect(warnings).toHaveLength(2);
    stop();
    await vi.advanceTimersByTimeAsync(900_000);
    expect(standIn.invoked()).toHaveLength(3);
  });

  it("retries other probe errors after 60 s", async () => {
    const standIn = installStandInCore({ refuse: { yt_probe_live: "Canal inválido" } });
    const stop = connectYouTubeChat("foo", () => {}, null, { warn: () => {} });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(standIn.invoked()).toEqual(["yt_probe_live", "yt_probe_live"]);
    stop();
  });

  it("reads a pinned video without probing, and does not probe after its chat ends", async () => {
    const standIn = installStandInCore({ state: { ytChats: { pin: { pages: [{ actions: [ytText("x", "X", ["fixo"])] }] } } } });
    const events: ChatEvent[] = [];
    const stop = connectYouTubeChat("foo", (event) => events.push(event), "pin", { warn: () => {} });
    await vi.advanceTimersByTimeAsync(120_000);
    expect(standIn.invoked()).not.toContain("yt_probe_live");
    expect(events).toMatchObject([{ kind: "msg", text: "fixo" }]);
    stop();
  });

  it("shows the warning once per channel and window of time", () => {
    const warnings: string[] = [];
    const warn = (title: string) => warnings.push(title);
    blockedWarning("janela", 300_000, warn);
    blockedWarning("janela", 300_000, warn);
    blockedWarning("outra", 300_000, warn);
    vi.advanceTimersByTime(600_000);
    blockedWarning("janela", 300_000, warn);
    expect(warnings).toEqual(["Chat do YouTube pausado (janela)", "Chat do YouTube pausado (outra)", "Chat do YouTube pausado (janela)"]);
  });
});

describe("probeLive", () => {
  it("reads the probe's answer and takes another shape as unreachable", async () => {
    installStandInCore({ state: { ytProbes: { foo: live("v1") } } });
    expect(await probeLive("foo")).toEqual({ status: "live", via: "atalho", lookup: { videoId: "v1", channelId: "UC1", author: "Foo", title: "Ao vivo" } });
    expect(await probeLive("bar")).toEqual({ status: "offline", channel_id: null, feed: 0 });
    removeCore();
    installStandInCore({ answers: { yt_probe_live: "[]" } });
    expect(await probeLive("foo")).toEqual({ status: "unreachable", http_status: 0 });
  });
});

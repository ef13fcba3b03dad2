import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { WebSocket as WsClient, WebSocketServer, type WebSocket as PeerSocket } from "ws";
import { IRC } from "../../testing/twitchIrcLines";
import type { ChatEvent } from "./event";
import { ANONYMOUS_PASSWORD, connectTwitchChat, twitchReconnectDelay } from "./twitch";

// The page's WebSocket in the shell; here the ws client, which speaks the same interface.
const socket = WsClient as unknown as new (url: string) => WebSocket;

// An IRC-over-WebSocket peer on the loopback interface that records what the client sends.
async function startPeer() {
  const server = new WebSocketServer({ host: "127.0.0.1", port: 0 });
  await new Promise<void>((resolve) => server.once("listening", () => resolve()));
  const received: string[] = [];
  const sockets: PeerSocket[] = [];
  const waiters: Array<() => void> = [];
  const changed = () => waiters.splice(0).forEach((wake) => wake());
  server.on("connection", (socket) => {
    sockets.push(socket);
    socket.on("message", (data) => {
      received.push(String(data));
      changed();
    });
    changed();
  });
  const until = async (test: () => boolean) => {
    while (!test()) await new Promise<void>((resolve) => waiters.push(resolve));
  };
  const { port } = server.address() as { port: number };
  return {
    url: `ws://127.0.0.1:${port}`,
    received,
    sockets,
    until,
    close: () => new Promise<void>((resolve) => {
      for (const socket of server.clients) socket.terminate();
      server.close(() => resolve());
    }),
  };
}

describe("Twitch reader against a loopback IRC peer", () => {
  let peer: Awaited<ReturnType<typeof startPeer>>;
  beforeEach(async () => {
    peer = await startPeer();
  });
  afterEach(async () => {
    await peer.close();
  });

  it("logs in anonymously, joins, answers PING and delivers the mapped events", async () => {
    const events: ChatEvent[] = [];
    let wake = () => {};
    const disconnect = connectTwitchChat("Foo", (event) => {
      events.push(event);
      wake();
    }, { url: peer.url, socket, random: () => 0.5 });
    await peer.until(() => peer.received.length >= 4);
    expect(peer.received).toEqual(["CAP REQ :twitch.tv/tags twitch.tv/commands", `PASS ${ANONYMOUS_PASSWORD}`, "NICK justinfan55000", "JOIN #foo"]);

    const frame = [IRC.privmsg, IRC.ping, IRC.bits, "@broken", "@a=1 :x!x@h", IRC.unmapped, IRC.raid, IRC.clearmsg, IRC.timeout, IRC.ban, IRC.clear].join("\r\n") + "\r\n";
    peer.sockets[0]!.send(frame);
    await peer.until(() => peer.received.length >= 5);
    expect(peer.received[4]).toBe("PONG :tmi.twitch.tv");
    while (events.length < 7) await new Promise<void>((resolve) => (wake = resolve));
    expect(events.map((event) => (event.kind === "msg" ? "msg" : event.kind === "event" ? event.type : event.action))).toEqual([
      "msg",
      "cheer",
      "raid",
      "delete",
      "timeout",
      "ban",
      "clear",
    ]);
    expect(events.every((event) => event.platform === "twitch" && event.channel === "foo")).toBe(true);
    disconnect();
  });

  it("keeps chat text as data: markup arrives as plain text", async () => {
    const events: ChatEvent[] = [];
    let wake = () => {};
    const disconnect = connectTwitchChat("foo", (event) => {
      events.push(event);
      wake();
    }, { url: peer.url, socket });
    await peer.until(() => peer.received.length >= 4);
    peer.sockets[0]!.send("@color=<b>;display-name=<img\\ssrc=x> :a!a@h PRIVMSG #foo :<script>alert(1)</script>\r\n");
    while (events.length < 1) await new Promise<void>((resolve) => (wake = resolve));
    expect(events[0]).toMatchObject({ text: "<script>alert(1)</script>", name: "<img src=x>", color: "<b>" });
    disconnect();
  });
});

// A socket that opens or fails as the test says, for the reconnect series.
class ScriptedSocket {
  static made: ScriptedSocket[] = [];
  readonly OPEN = 1;
  readyState = 0;
  sent: string[] = [];
  onopen: (() => void) | null = null;
  onclose: (() => void) | null = null;
  onerror: (() => void) | null = null;
  onmessage: ((message: { data: unknown }) => void) | null = null;
  constructor(readonly url: string) {
    ScriptedSocket.made.push(this);
  }
  send(line: string) {
    this.sent.push(line);
  }
  close() {
    if (this.readyState === 3) return;
    this.readyState = 3;
    this.onclose?.();
  }
  open() {
    this.readyState = 1;
    this.onopen?.();
  }
  fail() {
    this.onerror?.();
  }
}

describe("Twitch reconnects", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    ScriptedSocket.made = [];
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const connect = () =>
    connectTwitchChat("foo", () => {}, { url: "wss://127.0.0.1:1", socket: ScriptedSocket as unknown as new (url: string) => WebSocket });

  // The delay between a socket's drop and the next socket.
  const nextDelay = () => {
    const before = ScriptedSocket.made.length;
    let waited = 0;
    while (ScriptedSocket.made.length === before && waited < 120_000) {
      vi.advanceTimersByTime(500);
      waited += 500;
    }
    return waited;
  };

  it("waits 2, 4, 8, 16, 30, 30 s after drops without an open, and starts again at 2 s after an open", () => {
    const disconnect = connect();
    const delays: number[] = [];
    for (let i = 0; i < 6; i += 1) {
      ScriptedSocket.made.at(-1)!.fail();
      delays.push(nextDelay());
    }
    expect(delays).toEqual([2000, 4000, 8000, 16_000, 30_000, 30_000]);
    const socket = ScriptedSocket.made.at(-1)!;
    socket.open();
    expect(socket.sent).toHaveLength(4);
    socket.close();
    expect(nextDelay()).toBe(2000);
    ScriptedSocket.made.at(-1)!.close();
    expect(nextDelay()).toBe(4000);
    disconnect();
  });

  it("cancels a pending reconnect and closes the socket when disconnected", () => {
    const disconnect = connect();
    ScriptedSocket.made[0]!.open();
    ScriptedSocket.made[0]!.close();
    disconnect();
    vi.advanceTimersByTime(120_000);
    expect(ScriptedSocket.made).toHaveLength(1);

    const again = connect();
    const open = ScriptedSocket.made.at(-1)!;
    open.open();
    again();
    expect(open.readyState).toBe(3);
    vi.advanceTimersByTime(120_000);
    expect(ScriptedSocket.made.at(-1)).toBe(open);
  });

  it("computes the series from the attempt count", () => {
    expect([1, 2, 3, 4, 5, 6, 9].map(twitchReconnectDelay)).toEqual([2000, 4000, 8000, 16_000, 30_000, 30_000, 30_000]);
  });
});

// The Twitch reader: the interface's own anonymous IRC client over a secure
// WebSocket, reconnecting by itself until disconnected.
import { endpoint } from "../../core/endpoints";
import type { ChatEmit, Disconnect } from "./event";
import { readIrcFrame } from "./twitchIrc";

// Twitch's fixed password for anonymous readers: no account, no secret.
export const ANONYMOUS_PASSWORD = "QUARTZVELD";

export interface TwitchReaderOptions {
  url?: string;
  /** The WebSocket class; the page's own by default. */
  socket?: new (url: string) => WebSocket;
  random?: () => number;
}

/** Milliseconds before reconnect attempt number `attempts` (1 after the first drop). */
export const twitchReconnectDelay = (attempts: number): number => Math.min(30_000, 1000 * 2 ** Math.min(attempts, 5));

export function connectTwitchChat(channel: string, emit: ChatEmit, options: TwitchReaderOptions = {}): Disconnect {
  const login = channel.toLowerCase();
  const random = options.random ?? Math.random;
  let socket: WebSocket | null = null;
  let attempts = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let stopped = false;

  const open = () => {
    timer = null;
    if (stopped) return;
    const Socket = options.socket ?? WebSocket;
    let ws: WebSocket;
    try {
      ws = new Socket(options.url ?? endpoint("twitch-irc"));
    } catch {
      scheduleReconnect();
      return;
    }
    socket = ws;
    ws.onopen = () => {
      if (socket !== ws) return;
      attempts = 0;
      const nick = `justinfan${10000 + Math.floor(random() * 90000)}`;
      for (const line of ["CAP REQ :twitch.tv/tags twitch.tv/commands", `PASS ${ANONYMOUS_PASSWORD}`, `NICK ${nick}`, `JOIN #${login}`])
        ws.send(line);
    };
    ws.onmessage = (message: MessageEvent) => {
      if (socket !== ws || typeof message.data !== "string") return;
      const answer = (line: string) => {
        if (ws.readyState === ws.OPEN) ws.send(line);
      };
      for (const event of readIrcFrame(message.data, login, answer)) emit(event);
    };
    ws.onerror = () => {
      if (socket === ws) ws.close();
    };
    ws.onclose = () => {
      if (socket !== ws) return;
      socket = null;
      scheduleReconnect();
    };
  };

  const scheduleReconnect = () => {
    if (stopped || timer !== null) return;
    attempts += 1;
    timer = setTimeout(open, twitchReconnectDelay(attempts));
  };

  open();
  return () => {
    if (stopped) return;
    stopped = true;
    if (timer !== null) clearTimeout(timer);
    timer = null;
    const ws = socket;
    socket = null;
    ws?.close();
  };
}

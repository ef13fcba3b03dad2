// The YouTube reader: finds the channel's live video through the core's probe
// (or reads the video a recording is pinned to), reads its chat and turns the
// lines into chat events, backing off when YouTube turns this computer away.
import { toast } from "sonner";
import { invoke } from "../../core/bridge";
import { asObject, asText, notice, parseJsonText, type ChatEmit, type ChatEvent, type ChatPart, type Disconnect } from "./event";
import { BLOCKED_RETRY_MS, isBlockedError, readChat, RecentIds, type YouTubeLine } from "./youtubeChat";

export { isBlockedError, readChat } from "./youtubeChat";

export type LiveProbeResult =
  | { status: "live"; via: "atalho" | "rss"; lookup: { videoId: string; channelId: string; author: string; title: string } }
  | { status: "offline"; channel_id: string | null; feed: number }
  | { status: "blocked"; reason: string; http_status: number; bytes: number }
  | { status: "unreachable"; http_status: number };

/** Whether the channel is live now and with which video (`yt_probe_live`). */
export async function probeLive(input: string): Promise<LiveProbeResult> {
  const answer = asObject(parseJsonText(await invoke<string>("yt_probe_live", { input })));
  if (answer.status === "live") {
    const lookup = asObject(answer.lookup);
    const text = (value: unknown) => asText(value) ?? "";
    return {
      status: "live",
      via: answer.via === "rss" ? "rss" : "atalho",
      lookup: { videoId: text(lookup.videoId), channelId: text(lookup.channelId), author: text(lookup.author), title: text(lookup.title) },
    };
  }
  if (answer.status === "offline" || answer.status === "blocked" || answer.status === "unreachable") return answer as LiveProbeResult;
  // Any other shape: nothing live to read.
  return { status: "unreachable", http_status: 0 };
}

const PALETTE = [
  "#E05A5A", "#E0803C", "#D1A01E", "#8FB33C", "#49AE72", "#35A8A0", "#4A9EE0", "#6E85E0",
  "#9B6FE0", "#C566C7", "#E06398", "#C08050", "#5FAE8A", "#A8A83C", "#E08A6A", "#5F93D4",
] as const;

/** The name colour of a YouTube author (the platform gives none). */
export function youtubeColor(author: string, owner = false, moderator = false): string {
  if (owner) return "#FFD600";
  if (moderator) return "#5E84F1";
  const name = author.toLowerCase();
  let hash = 0x811c9dc5;
  for (let i = 0; i < name.length; i += 1) hash = Math.imul(hash ^ name.charCodeAt(i), 0x1000193);
  return PALETTE[Math.abs(hash | 0) % 16]!;
}

/** The chat events of one line: a message, an event, or an event followed by its message. */
export function youtubeLineEvents(line: YouTubeLine, channel: string): ChatEvent[] {
  const base = { platform: "youtube" as const, channel, ts: line.ts };
  const nick = line.author.toLowerCase();
  const color = youtubeColor(line.author, line.owner, line.moderator);
  const parts: ChatPart[] = line.parts.map((part) =>
    part.type === "text" ? { type: "text", content: part.text } : { type: "emote", name: part.label, url: part.url, provider: "youtube" },
  );
  const message: ChatEvent = {
    kind: "msg",
    ...base,
    id: line.id,
    nick,
    name: line.author,
    color,
    badges: line.badges.map((badge) => ({ set: badge.label, v: "", ...(badge.url === undefined ? {} : { url: badge.url }) })),
    flags: { mod: line.moderator, sub: line.member, vip: false, broadcaster: line.owner, first: false },
    reply: null,
    text: line.parts.map((part) => (part.type === "text" ? part.text : part.label)).join("").trim(),
    twitchEmotes: null,
    roomId: null,
    parts,
  };
  if (line.kind === "message") return [message];
  const type = line.kind === "gift" ? "submysterygift" : line.kind === "membership" ? "membership" : "superchat";
  const text = line.kind === "superchat" || line.kind === "sticker" ? line.amount : line.headline;
  const event = notice({ ...base, id: line.id, type, nick, name: line.author }, { color, text });
  return line.parts.length > 0 ? [event, message] : [event];
}

export const PROBE_RETRY_MS = 60_000;
export const REPROBE_AFTER_END_MS = 20_000;
export const BLOCKED_WARNING_EVERY_MS = 600_000;

export type Warn = (title: string, text: string) => void;

export interface YouTubeReaderOptions {
  /** Shows the pause warning; a toast by default. */
  warn?: Warn;
}

const defaultWarn: Warn = (title, text) => {
  toast.warning(title, { description: text });
};

// Per channel, across readers, so a re-created pool entry does not warn again at once.
const lastWarning = new Map<string, number>();

export function blockedWarning(channel: string, delayMs: number, warn: Warn = defaultWarn): void {
  const now = Date.now();
  const last = lastWarning.get(channel);
  if (last !== undefined && now - last < BLOCKED_WARNING_EVERY_MS) return;
  lastWarning.set(channel, now);
  warn(
    `Chat do YouTube pausado (${channel})`,
    `O YouTube recusou as consultas deste computador. A leitura volta sozinha em ${Math.round(delayMs / 60_000)} minutos. A gravação do vídeo não para.`,
  );
}

export function connectYouTubeChat(channel: string, emit: ChatEmit, pinnedVideo: string | null = null, options: YouTubeReaderOptions = {}): Disconnect {
  const seen = new RecentIds(500);
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let stopReading: (() => void) | null = null;
  const warn = (delayMs: number) => blockedWarning(channel, delayMs, options.warn);

  const later = (ms: number) => {
    if (stopped) return;
    timer = setTimeout(() => {
      timer = null;
      void probe();
    }, ms);
  };

  const read = (videoId: string) => {
    stopReading = readChat(
      videoId,
      {
        lines: (lines) => {
          for (const line of lines) if (seen.add(line.id)) for (const event of youtubeLineEvents(line, channel)) emit(event);
        },
        removals: (removals) => {
          for (const removal of removals)
            emit({
              kind: "mod",
              platform: "youtube",
              channel,
              ts: Date.now(),
              action: removal.kind === "delete" ? "delete" : "ban",
              targetMsgId: removal.kind === "delete" ? removal.targetItemId : null,
              targetNick: null,
            });
        },
        blocked: warn,
        end: () => {
          stopReading = null;
          if (pinnedVideo === null) later(REPROBE_AFTER_END_MS);
        },
      },
      true,
    );
  };

  const probe = async () => {
    try {
      const result = await probeLive(channel);
      if (stopped) return;
      if (result.status === "live" && result.lookup.videoId !== "") read(result.lookup.videoId);
      else later(PROBE_RETRY_MS);
    } catch (error) {
      if (stopped) return;
      if (isBlockedError(error)) {
        warn(BLOCKED_RETRY_MS);
        later(BLOCKED_RETRY_MS);
      } else later(PROBE_RETRY_MS);
    }
  };

  if (pinnedVideo !== null) read(pinnedVideo);
  else void probe();
  return () => {
    if (stopped) return;
    stopped = true;
    if (timer !== null) clearTimeout(timer);
    timer = null;
    stopReading?.();
    stopReading = null;
  };
}

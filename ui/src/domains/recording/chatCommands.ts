// Chat commands: per channel, the word and the viewers that may clip or mark
// a running recording from the chat, and the pure decision of what one chat
// message does to the running recordings.
import { canonicalChannelUrl, parseChannelKey, type ChannelPlatform } from "./channelKeys";

export type CommandKind = "clip" | "mark";

export interface CommandSpec {
  command: string;
  users: string[];
}

/** One channel's stored command settings, shared by every recording that listens to it. */
export interface ChannelCommandConfig {
  id: string;
  platform: ChannelPlatform;
  channel: string;
  url: string;
  clip: CommandSpec;
  mark: CommandSpec;
}

export const DEFAULT_COMMANDS: Record<CommandKind, string> = { clip: "!clipar", mark: "!marcar" };

/** The index key of a stored configuration, which is also its channel key. */
export const configKey = (config: Pick<ChannelCommandConfig, "platform" | "channel">): string =>
  `${config.platform}:${config.channel}`.toLowerCase();

function newId(): string {
  const crypto = globalThis.crypto as Crypto | undefined;
  if (crypto && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return `cfg-${Math.random().toString(36).slice(2, 12)}`;
}

/** A fresh configuration for a channel key; null for a key that does not parse. */
export function newCommandConfig(key: string): ChannelCommandConfig | null {
  const parts = parseChannelKey(key);
  if (!parts) return null;
  return {
    id: newId(),
    platform: parts.platform,
    channel: parts.channel,
    url: canonicalChannelUrl(parts.platform, parts.channel),
    clip: { command: DEFAULT_COMMANDS.clip, users: [] },
    mark: { command: DEFAULT_COMMANDS.mark, users: [] },
  };
}

const words = (text: string): string[] => text.trim().split(/\s+/).filter((word) => word !== "");

/** The chat only compares the first word, so a blank command never matches. */
export function matchesCommand(text: string, command: string): boolean {
  const wanted = command.trim().toLowerCase();
  if (wanted === "") return false;
  return (words(text)[0] ?? "").toLowerCase() === wanted;
}

export function parseClipArgs(text: string): { seconds: number; name: string } | null {
  const parts = words(text);
  const asked = parts[1] === undefined ? Number.NaN : Number(parts[1]);
  if (!Number.isFinite(asked) || asked <= 0) return null;
  return { seconds: Math.floor(asked), name: parts.slice(2).join(" ").trim() };
}

export function parseMarkArgs(text: string): { text: string } {
  return { text: words(text).slice(1).join(" ").trim() };
}

export const sanitizeCommandWord = (text: string): string => text.replace(/\s/g, "");

/** A typed nick as stored: trimmed, lower-cased, without leading "@". */
export const normalizeNick = (text: string): string => text.trim().toLowerCase().replace(/^@+/, "");

// YouTube channel ids ("UC" and 22 more characters): the one name a YouTube viewer cannot copy.
const YOUTUBE_CHANNEL_ID = /^uc[a-z0-9_-]{22}$/;

/**
 * Whether a permitted list lets the sender use a command. An entry written as a YouTube
 * channel id matches only the author's channel id, so a copied display name cannot pass it.
 */
export function permits(users: readonly string[], nick: string, authorChannelId?: string | null): boolean {
  const sender = nick.trim().toLowerCase();
  const author = authorChannelId ? authorChannelId.trim().toLowerCase() : "";
  return users.some((user) => {
    const entry = user.trim().toLowerCase();
    if (entry === "") return false;
    if (YOUTUBE_CHANNEL_ID.test(entry)) return author !== "" && entry === author;
    return entry === sender;
  });
}

/** A chat event as the chat readers hand it (fields used here). */
export interface ChatCommandMessage {
  kind: string;
  nick: string;
  text: string;
  /** The YouTube author's channel id, where the reader gives one. */
  authorChannelId?: string | null;
}

/** A running recording as the executor sees it. */
export interface RunningRecording {
  id: string;
  clipChannels: readonly string[];
  markChannels: readonly string[];
  /** The YouTube video the recording is pinned to. */
  pinnedVideo: string | null;
  elapsedSeconds: number;
}

export type CommandAction =
  | { type: "clip"; recordingId: string; channel: string; nick: string; name: string; seconds: number; startSeconds: number; endSeconds: number }
  | { type: "mark"; recordingId: string; channel: string; nick: string; text: string; atSeconds: number };

/**
 * What one chat message on `key` (through a subscription pinned to `pin`) does to the
 * running recordings: a clip or a marker on each recording listening to that channel.
 */
export function decideCommandActions(
  config: ChannelCommandConfig | undefined,
  key: string,
  pin: string | null,
  message: ChatCommandMessage,
  recordings: readonly RunningRecording[],
): CommandAction[] {
  if (!config || message.kind !== "msg") return [];
  const nick = message.nick.trim().toLowerCase();
  const isClip = matchesCommand(message.text, config.clip.command) && permits(config.clip.users, nick, message.authorChannelId);
  const isMark = !isClip && matchesCommand(message.text, config.mark.command) && permits(config.mark.users, nick, message.authorChannelId);
  if (!isClip && !isMark) return [];
  const clipArgs = isClip ? parseClipArgs(message.text) : null;
  const actions: CommandAction[] = [];
  for (const recording of recordings) {
    if (recording.pinnedVideo && pin && pin !== recording.pinnedVideo) continue;
    const elapsed = recording.elapsedSeconds;
    if (isClip) {
      if (!clipArgs || elapsed <= 0 || !recording.clipChannels.includes(key)) continue;
      const seconds = Math.max(1, Math.min(clipArgs.seconds, elapsed));
      const startSeconds = Math.max(0, elapsed - seconds);
      const name = clipArgs.name || `clip-${nick}`;
      actions.push({ type: "clip", recordingId: recording.id, channel: key, nick, name, seconds, startSeconds, endSeconds: elapsed });
    } else if (recording.markChannels.includes(key)) {
      actions.push({ type: "mark", recordingId: recording.id, channel: key, nick, text: parseMarkArgs(message.text).text, atSeconds: elapsed });
    }
  }
  return actions;
}

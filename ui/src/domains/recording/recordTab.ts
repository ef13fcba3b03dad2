// The "Gravar" tab's decisions that do not need the screen: answers of the
// YouTube probes, the command lists following the chat key, and the warning
// about a channel already recording.
import type { LibraryItem } from "../library/model";
import { channelKeyFromUrl } from "./channelKeys";

/** Several probing commands answer a JSON text; some answer the value itself. */
export function jsonAnswer<T>(answer: unknown): T | null {
  if (typeof answer !== "string") return (answer ?? null) as T | null;
  try {
    return JSON.parse(answer) as T;
  } catch {
    return null;
  }
}

export interface ChannelLive {
  videoId: string;
  url: string;
  title: string;
  thumbnail: string | null;
}

export function channelLives(answer: unknown): ChannelLive[] {
  const list = jsonAnswer<unknown>(answer);
  if (!Array.isArray(list)) return [];
  return list
    .filter((entry): entry is Record<string, unknown> => typeof entry === "object" && entry !== null && typeof (entry as { videoId?: unknown }).videoId === "string")
    .map((entry) => ({
      videoId: entry.videoId as string,
      url: typeof entry.url === "string" && entry.url !== "" ? entry.url : `https://www.youtube.com/watch?v=${entry.videoId as string}`,
      title: typeof entry.title === "string" ? entry.title : "",
      thumbnail: typeof entry.thumbnail === "string" && entry.thumbnail !== "" ? entry.thumbnail : null,
    }));
}

export type NotRecordableReason = "unavailable" | "offline" | "restricted";

/** The reason a video cannot be recorded; null when it can (or the answer says nothing). */
export function notRecordableReason(answer: unknown): NotRecordableReason | null {
  const parsed = jsonAnswer<{ recordable?: unknown; reason?: unknown }>(answer);
  if (!parsed || parsed.recordable !== false) return null;
  return parsed.reason === "offline" || parsed.reason === "restricted" ? parsed.reason : "unavailable";
}

/** A list of channel keys after the chat key moved from `previous` to `next`. */
export function followChatKey(list: readonly string[], previous: string | null, next: string | null): string[] {
  const kept = previous && previous !== next ? list.filter((key) => key !== previous) : [...list];
  if (!next || kept.includes(next)) return kept;
  return [next, ...kept];
}

/** The default chat channels of a key: its preset, else the key alone. */
export function defaultChatChannels(presets: Readonly<Record<string, string[]>>, key: string | null): string[] {
  if (!key) return [];
  const preset = presets[key];
  return Array.isArray(preset) ? [...preset] : [key];
}

/** A running recording of the same channel, whose title the warning names. */
export function recordingOfChannel(items: readonly LibraryItem[] | null, key: string | null): LibraryItem | null {
  if (!key) return null;
  return (
    (items ?? []).find(
      (item) => item.type === "recording" && (item.status === "queued" || item.status === "processing") && !!item.sourceUrl && channelKeyFromUrl(item.sourceUrl) === key,
    ) ?? null
  );
}

// The "Explorar" tab's model: which channel a pasted text names, the periods
// and one page of a channel's most viewed clips.
import { classifyUrl, withWebScheme } from "../content/links";

export type ClipPeriod = "day" | "week" | "month" | "all";
export const CLIP_PERIODS: readonly ClipPeriod[] = ["day", "week", "month", "all"];
export const DEFAULT_PERIOD: ClipPeriod = "week";

export interface ChannelClip {
  id: string;
  slug: string | null;
  url: string;
  playUrl: string | null;
  title: string;
  thumbnail: string | null;
  durationSeconds: number;
  views: number;
  createdAt: string;
  creator: string | null;
  category: string | null;
  platform: string;
}

export type ExploreTarget = { platform: "twitch" | "kick"; channel: string } | { platform: "youtube" } | null;

/** A Twitch or Kick link of any kind names the channel in its first path segment. */
export function exploreTarget(text: string): ExploreTarget {
  const trimmed = text.trim();
  const kind = classifyUrl(trimmed);
  if (!kind) return null;
  if (kind.startsWith("youtube")) return { platform: "youtube" };
  let segments: string[];
  try {
    segments = new URL(withWebScheme(trimmed)).pathname.split("/").filter((part) => part !== "");
  } catch {
    return null;
  }
  const channel = segments[0];
  if (!channel) return null;
  // A clips.twitch.tv address names the clip, not the channel.
  if (kind === "twitch-clip" && /clips\.twitch\.tv/i.test(trimmed)) return null;
  if (kind.startsWith("twitch")) return channel === "videos" || channel === "clip" ? null : { platform: "twitch", channel };
  return { platform: "kick", channel };
}

export interface ClipPage {
  clips: ChannelClip[];
  cursor: string | null;
}

export function clipPage(answer: unknown): ClipPage {
  let parsed: unknown = answer;
  if (typeof answer === "string") {
    try {
      parsed = JSON.parse(answer);
    } catch {
      parsed = null;
    }
  }
  const page = parsed as { clips?: unknown; cursor?: unknown } | null;
  const clips = Array.isArray(page?.clips) ? (page.clips as ChannelClip[]).filter((clip) => clip && typeof clip.id === "string") : [];
  const cursor = typeof page?.cursor === "string" && page.cursor !== "" ? page.cursor : null;
  return { clips, cursor };
}

/** The picked clips in the order they start: from the last in the list to the first, so the first ends newest. */
export function startOrder(clips: readonly ChannelClip[], picked: ReadonlySet<string>): ChannelClip[] {
  return clips.filter((clip) => picked.has(clip.id)).reverse();
}

export function compactViews(views: number, language: string): string {
  return new Intl.NumberFormat(language, { notation: "compact", maximumFractionDigits: 1 }).format(views);
}

// Channel keys ("twitch:foo") name a chat source; pool keys add the YouTube
// video a recording is pinned to, so two recordings of one channel that read
// different videos never share a reader.
import { youtubeVideoId } from "../content/links";
import type { ChatPlatform } from "./event";

export interface ChannelRef {
  platform: ChatPlatform;
  channel: string;
}

const PLATFORMS: readonly string[] = ["twitch", "kick", "youtube"];

export function parseChannelKey(key: string): ChannelRef | null {
  const colon = key.indexOf(":");
  if (colon < 0) return null;
  const platform = key.slice(0, colon);
  const channel = key.slice(colon + 1).toLowerCase();
  if (!PLATFORMS.includes(platform) || channel === "") return null;
  return { platform: platform as ChatPlatform, channel };
}

export function chatPoolKey(channelKey: string, pinnedVideo?: string | null): string {
  return pinnedVideo ? `${channelKey}#${pinnedVideo}` : channelKey;
}

/** The YouTube video id of a video URL, or null. */
export function pinnedVideoFromUrl(url: string | null | undefined): string | null {
  return url ? youtubeVideoId(url) : null;
}

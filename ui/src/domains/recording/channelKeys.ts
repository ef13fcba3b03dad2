// Channel keys: "twitch:", "kick:" or "youtube:" and the lower-cased channel
// name. Recordings, chat presets and chat commands name channels this way.
import { parseChannelKey } from "../chat/keys";
import type { ChatPlatform } from "../chat/event";
import { detectLiveSource, withWebScheme } from "../content/links";

export { parseChannelKey, pinnedVideoFromUrl } from "../chat/keys";

export type ChannelPlatform = ChatPlatform;

/** The key of a link whose live source is a Twitch, Kick or YouTube channel; null otherwise. */
export function channelKeyFromUrl(text: string): string | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  const source = detectLiveSource(trimmed);
  switch (source?.kind) {
    case "twitch-channel":
      return `twitch:${source.channel.toLowerCase()}`;
    case "kick-channel":
      return `kick:${source.channel.toLowerCase()}`;
    case "youtube-channel":
      return `youtube:${source.channel.replace(/^@/, "").toLowerCase()}`;
    default:
      return null;
  }
}

/** The channel's address; for YouTube its live page. */
export function canonicalChannelUrl(platform: ChannelPlatform, channel: string): string {
  switch (platform) {
    case "twitch":
      return `https://www.twitch.tv/${channel}`;
    case "kick":
      return `https://kick.com/${channel}`;
    case "youtube":
      return `https://www.youtube.com/@${channel.replace(/^@/, "")}/live`;
  }
}

/** "TWITCH" and the channel name, for chips. */
export function channelKeyLabel(key: string): { platform: string; channel: string } {
  const parts = parseChannelKey(key);
  return parts ? { platform: parts.platform.toUpperCase(), channel: parts.channel } : { platform: "", channel: key };
}

export const PLATFORM_NAMES: Record<ChannelPlatform, string> = { twitch: "Twitch", youtube: "YouTube", kick: "Kick" };

const HANDLE_SKIP = new Set(["live", "streams", "featured", "videos"]);

export interface ParsedHandle {
  platform: ChannelPlatform | null;
  handle: string;
}

/** A followed channel's handle field: a bare handle, or a channel address that names the platform. */
export function parseHandleInput(input: string): ParsedHandle | null {
  const text = input.trim().replace(/[/\s]+$/, "");
  if (text === "") return null;
  if (!/^https?:\/\//i.test(text)) {
    const handle = text.replace(/^@/, "");
    return handle === "" ? null : { platform: null, handle };
  }
  const address = text.replace(/^https?:\/\//i, "").split(/[?#]/)[0]!;
  const parts = address.split("/").filter((part) => part !== "");
  const host = (parts[0] ?? "").toLowerCase();
  const platform: ChannelPlatform | null = host.includes("twitch.tv")
    ? "twitch"
    : host.includes("kick.com")
      ? "kick"
      : host.includes("youtube.com") || host.includes("youtu.be")
        ? "youtube"
        : null;
  const path = parts.slice(1);
  for (let index = path.length - 1; index >= 0; index -= 1) {
    const part = path[index]!;
    if (HANDLE_SKIP.has(part.toLowerCase())) continue;
    const handle = part.replace(/^@/, "");
    return handle === "" ? null : { platform, handle };
  }
  return null;
}

/** The address the chat and command dialogs propose for a followed channel being added. */
export function defaultChannelAddress(platform: ChannelPlatform, input: string): string | null {
  const trimmed = input.trim();
  if (trimmed === "") return null;
  if (/^https?:\/\//i.test(trimmed)) return trimmed;
  return canonicalChannelUrl(platform, trimmed.replace(/^@/, ""));
}

/** True when the text is on the YouTube web or mobile host. */
export function onYoutubeHost(text: string): boolean {
  try {
    const host = new URL(withWebScheme(text.trim())).hostname.toLowerCase().replace(/^www\./, "");
    return host === "youtube.com" || host === "m.youtube.com";
  } catch {
    return false;
  }
}

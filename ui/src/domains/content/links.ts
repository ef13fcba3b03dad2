// What a pasted link is: its kind (which tab of the new-content dialog takes
// it), the source its preview plays and the platform named beside the field.
// Pure functions, shared by the download, recording and monitoring screens.

export type UrlKind =
  | "twitch-vod"
  | "twitch-clip"
  | "twitch-live"
  | "kick-vod"
  | "kick-clip"
  | "kick-live"
  | "youtube-video"
  | "youtube-short"
  | "youtube-clip"
  | "youtube-channel";

export type ContentTab = "record" | "download" | "upload" | "explore";

export type PreviewSource =
  | { kind: "youtube"; videoId: string }
  | { kind: "twitch-vod"; videoId: string }
  | { kind: "twitch-clip"; slug: string }
  | { kind: "twitch-channel"; channel: string }
  | { kind: "kick-vod"; videoId: string }
  | { kind: "kick-clip"; videoId: string }
  | { kind: "kick-channel"; channel: string }
  | { kind: "youtube-channel"; channel: string };

const TWITCH_HOSTS = new Set(["twitch.tv", "m.twitch.tv"]);
const TWITCH_CLIPS_HOST = "clips.twitch.tv";
const KICK_HOST = "kick.com";
const YOUTUBE_HOSTS = new Set(["youtube.com", "m.youtube.com"]);
const YOUTUBE_SHORT_HOST = "youtu.be";

// First path segments of Twitch pages that are not channels.
const TWITCH_RESERVED = ["videos", "directory", "p", "subs", "settings", "downloads", "drops", "search", "wallet"];
const TWITCH_NOT_LIVE = new Set([...TWITCH_RESERVED, "clips", "team", "jobs", "turbo", "prime"]);

const WEB_SCHEME = /^https?:\/\//i;

/** The link with the secure web scheme in front when it has no web scheme. */
export const withWebScheme = (text: string): string => (WEB_SCHEME.test(text) ? text : `https://${text}`);

export function classifyUrl(text: string): UrlKind | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  let url: URL;
  try {
    url = new URL(withWebScheme(trimmed));
  } catch {
    return null;
  }
  const host = url.hostname.toLowerCase().replace(/^www\./, "");
  const segments = url.pathname.split("/").filter((segment) => segment !== "");
  const seg = (n: number) => (segments[n] ?? "").toLowerCase();
  const query = (key: string) => (url.searchParams.get(key) ?? "") !== "";

  if (TWITCH_HOSTS.has(host)) {
    if (seg(0) === "videos" && seg(1)) return "twitch-vod";
    if ((seg(0) === "clip" && seg(1)) || (seg(1) === "clip" && seg(2))) return "twitch-clip";
    if (segments.length === 1 && !TWITCH_NOT_LIVE.has(seg(0))) return "twitch-live";
    return null;
  }
  if (host === TWITCH_CLIPS_HOST) return seg(0) ? "twitch-clip" : null;
  if (host === KICK_HOST) {
    if (query("clip")) return "kick-clip";
    if (seg(1) === "videos" && seg(2)) return "kick-vod";
    if (seg(1) === "clips" && seg(2)) return "kick-clip";
    if (segments.length === 1) return "kick-live";
    return null;
  }
  if (host === YOUTUBE_SHORT_HOST) return seg(0).length === 11 ? "youtube-video" : null;
  if (YOUTUBE_HOSTS.has(host)) {
    if (seg(0) === "shorts" && seg(1)) return "youtube-short";
    if (seg(0) === "clip" && seg(1)) return "youtube-clip";
    if (seg(0) === "watch" && query("v")) return "youtube-video";
    if ((seg(0) === "live" || seg(0) === "embed") && seg(1).length === 11) return "youtube-video";
    if (seg(0).startsWith("@") || ["channel", "c", "user"].includes(seg(0))) return "youtube-channel";
    return null;
  }
  return null;
}

/** The tab a link kind belongs to; "ambiguous" for a YouTube video page, which may be live. */
export function tabForUrlKind(kind: UrlKind | null): "record" | "download" | "ambiguous" | null {
  switch (kind) {
    case "twitch-live":
    case "kick-live":
    case "youtube-channel":
      return "record";
    case "twitch-vod":
    case "twitch-clip":
    case "kick-vod":
    case "kick-clip":
    case "youtube-short":
    case "youtube-clip":
      return "download";
    case "youtube-video":
      return "ambiguous";
    default:
      return null;
  }
}

const YOUTUBE_VIDEO = /(?:youtube\.com\/(?:watch\?(?:[^#]*&)?v=|embed\/|shorts\/|live\/)|youtu\.be\/)([A-Za-z0-9_-]{11})/;
const TWITCH_VOD = /twitch\.tv\/videos\/(\d+)/;
const TWITCH_CHANNEL_CLIP = /twitch\.tv\/[A-Za-z0-9_]+\/clip\/([A-Za-z0-9_-]+)/i;
const TWITCH_CLIPS_HOST_CLIP = /clips\.twitch\.tv\/([A-Za-z0-9_-]+)/i;
const TWITCH_MOBILE_CLIP = /m\.twitch\.tv\/clip\/([A-Za-z0-9_-]+)/i;
const KICK_QUERY_CLIP = /kick\.com\/[^/?#]+\/?\?(?:[^#]*&)?clip=([^&#]+)/i;
const KICK_CLIP = /kick\.com\/[^/?#]+\/clips\/([^/?#]+)/i;
const KICK_VOD = /kick\.com\/[^/?#]+\/videos\/([^/?#]+)/i;

export const youtubeVideoId = (text: string): string | null => YOUTUBE_VIDEO.exec(text)?.[1] ?? null;

/** The preview source of a video link, found in the text without parsing it. */
export function detectSource(text: string): PreviewSource | null {
  const youtube = youtubeVideoId(text);
  if (youtube) return { kind: "youtube", videoId: youtube };
  const vod = TWITCH_VOD.exec(text);
  if (vod) return { kind: "twitch-vod", videoId: vod[1]! };
  const clip = TWITCH_CHANNEL_CLIP.exec(text) ?? TWITCH_CLIPS_HOST_CLIP.exec(text) ?? TWITCH_MOBILE_CLIP.exec(text);
  if (clip) return { kind: "twitch-clip", slug: clip[1]! };
  const kickClip = KICK_QUERY_CLIP.exec(text) ?? KICK_CLIP.exec(text);
  if (kickClip) return { kind: "kick-clip", videoId: kickClip[1]! };
  const kickVod = KICK_VOD.exec(text);
  if (kickVod) return { kind: "kick-vod", videoId: kickVod[1]! };
  return null;
}

const TWITCH_CHANNEL_PAGE = /^https?:\/\/(?:www\.)?twitch\.tv\/([A-Za-z0-9_]+)\/?(?:[?#].*)?$/i;
const KICK_CHANNEL_PAGE = /^https?:\/\/(?:www\.)?kick\.com\/([A-Za-z0-9_-]+)\/?(?:[?#].*)?$/i;
const YOUTUBE_CHANNEL_PAGE = /^https?:\/\/(?:www\.)?youtube\.com\/(@[A-Za-z0-9_.-]+)(?:\/(?:live|streams|featured|videos))?\/?(?:[?#].*)?$/i;
const TWITCH_LIVE_RESERVED = new Set(TWITCH_RESERVED);

/** The live source of a link: a YouTube video (it may be live) or a channel page. */
export function detectLiveSource(text: string): PreviewSource | null {
  const address = withWebScheme(text.trim());
  const youtube = youtubeVideoId(address);
  if (youtube) return { kind: "youtube", videoId: youtube };
  const twitch = TWITCH_CHANNEL_PAGE.exec(address);
  if (twitch && !TWITCH_LIVE_RESERVED.has(twitch[1]!.toLowerCase())) return { kind: "twitch-channel", channel: twitch[1]! };
  const kick = KICK_CHANNEL_PAGE.exec(address);
  if (kick) return { kind: "kick-channel", channel: kick[1]! };
  const channel = YOUTUBE_CHANNEL_PAGE.exec(address);
  if (channel) return { kind: "youtube-channel", channel: channel[1]! };
  return null;
}

export function looksLikeLiveChannel(text: string): boolean {
  const kind = detectLiveSource(text)?.kind;
  return kind === "twitch-channel" || kind === "kick-channel" || kind === "youtube-channel";
}

export function looksLikeVod(text: string): boolean {
  const kind = detectSource(text)?.kind;
  return kind === "twitch-vod" || kind === "twitch-clip" || kind === "kick-vod" || kind === "kick-clip";
}

/** The address a recording starts from: a YouTube channel page becomes its live page. */
export function recordingUrl(text: string): string {
  const address = withWebScheme(text.trim());
  const source = detectLiveSource(address);
  if (source?.kind === "youtube-channel") return `https://www.youtube.com/${source.channel}/live`;
  return address;
}

export type PlatformName = "YouTube" | "Twitch" | "Kick" | "TikTok" | "Instagram" | "Outros";

export function detectPlatform(text: string): PlatformName | null {
  const lower = text.trim().toLowerCase();
  if (lower === "") return null;
  if (lower.includes("youtube.com") || lower.includes("youtu.be")) return "YouTube";
  if (lower.includes("twitch.tv")) return "Twitch";
  if (lower.includes("kick.com")) return "Kick";
  if (lower.includes("tiktok.com")) return "TikTok";
  if (lower.includes("instagram.com")) return "Instagram";
  return WEB_SCHEME.test(lower) ? "Outros" : null;
}

export const VIDEO_EXTENSIONS = ["mp4", "mov", "mkv", "webm", "avi", "flv", "wmv", "m4v", "ts", "mpeg", "mpg"] as const;

export function isVideoPath(path: string): boolean {
  const dot = path.lastIndexOf(".");
  if (dot < 0) return false;
  return (VIDEO_EXTENSIONS as readonly string[]).includes(path.slice(dot + 1).toLowerCase());
}

/** The last piece of a path, split at "\" when the path holds one, else at "/". */
export function displayNameOf(path: string): string {
  const separator = path.includes("\\") ? "\\" : "/";
  const pieces = path.split(separator);
  return pieces[pieces.length - 1] ?? path;
}

/** The key of a preview source: kind and id (Kick videos also carry the link, which they resolve). */
export function sourceKey(source: PreviewSource | null, url = ""): string {
  if (!source) return "";
  switch (source.kind) {
    case "youtube":
    case "twitch-vod":
      return `${source.kind}:${source.videoId}`;
    case "twitch-clip":
      return `${source.kind}:${source.slug}`;
    case "kick-vod":
    case "kick-clip":
      return `${source.kind}:${source.videoId}|${url}`;
    default:
      return `${source.kind}:${source.channel}`;
  }
}

/** Sources whose preview gives a duration the clip lane can cut. */
export const hasClipLane = (source: PreviewSource | null): boolean =>
  source !== null && ["youtube", "twitch-vod", "twitch-clip", "kick-vod", "kick-clip"].includes(source.kind);

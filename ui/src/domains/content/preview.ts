// What a link preview needs besides drawing: the handle the tabs poll, how a
// YouTube video is embedded, and how Twitch and Kick media are resolved
// through the core.
import { invoke } from "../../core/bridge";
import type { FetchBytes, FetchScope } from "../player/hls";
import type { PreviewSource } from "./links";

export interface PreviewHandle {
  /** Seconds, or null when unknown. */
  getCurrentTime(): number | null;
  /** Seconds above 0, or null when unknown. */
  getDuration(): number | null;
  seekTo(seconds: number): void;
  destroy(): void;
}

export const finiteOrNull = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) ? value : null);
export const durationOrNull = (value: unknown): number | null => {
  const seconds = finiteOrNull(value);
  return seconds !== null && seconds > 0 ? seconds : null;
};

/** True when the page is served over a web scheme (a browser), false inside the shell's own scheme. */
export const servedOverWeb = (protocol: string = typeof location === "undefined" ? "" : location.protocol): boolean =>
  protocol === "http:" || protocol === "https:";

export const PRIVACY_HOST = "www.youtube-nocookie.com";

/** The local embed server's wrapper page for a video. */
export function wrapperUrl(port: number, videoId: string, noCookie: boolean): string {
  const query = new URLSearchParams({ v: videoId });
  if (noCookie) query.set("nocookie", "1");
  return `http://127.0.0.1:${port}/youtube-wrapper?${query.toString()}`;
}

export const isPrivacyEmbed = (embedUrl: string): boolean => {
  try {
    return new URL(embedUrl).hostname.toLowerCase() === PRIVACY_HOST;
  } catch {
    return false;
  }
};

/** Messages of the wrapper page. */
export interface WrapperTick {
  source: "quorvanto-yt";
  type: "tick";
  time: number;
  duration: number;
}

export const isWrapperTick = (data: unknown): data is WrapperTick => {
  const message = data as Partial<WrapperTick> | null;
  return !!message && message.source === "quorvanto-yt" && message.type === "tick";
};

export const seekMessage = (seconds: number) => ({ source: "quorvanto", type: "seek", value: seconds });

export interface ResolvedMedia {
  url: string;
  live: boolean;
  noCors: boolean;
  fetchBytes?: FetchBytes;
  fetchScope?: FetchScope;
}

export interface MediaPlan {
  resolve(): Promise<ResolvedMedia>;
  resolvingKey: string;
  failureKey: string;
}

const bytesThrough = (command: "twitch_media_fetch" | "kick_media_fetch"): FetchBytes => (url, range) =>
  invoke<ArrayBuffer | Uint8Array>(command, { url, range });

const urlOfClipAnswer = (answer: unknown): string => {
  const parsed = typeof answer === "string" ? (JSON.parse(answer) as { url?: unknown }) : (answer as { url?: unknown });
  if (!parsed || typeof parsed.url !== "string" || parsed.url === "") throw "clip sem endereço";
  return parsed.url;
};

const addressOf = (answer: unknown): string => {
  if (typeof answer === "string" && answer !== "") return answer;
  const record = answer as { url?: unknown } | null;
  if (record && typeof record.url === "string") return record.url;
  throw "sem endereço";
};

/** How a Twitch or Kick source is played in the program's player; none for YouTube. */
export function mediaPlanOf(source: PreviewSource, link: string): MediaPlan | null {
  switch (source.kind) {
    case "twitch-vod":
      return {
        resolve: async () => ({
          url: addressOf(await invoke("twitch_vod_media", { videoId: source.videoId })),
          live: false,
          noCors: false,
          fetchBytes: bytesThrough("twitch_media_fetch"),
          fetchScope: "all",
        }),
        resolvingKey: "preview.twitchVod.resolving",
        failureKey: "preview.twitchVod.failed",
      };
    case "twitch-channel":
      return {
        resolve: async () => ({
          url: addressOf(await invoke("twitch_live_media", { channel: source.channel })),
          live: true,
          noCors: false,
          fetchBytes: bytesThrough("twitch_media_fetch"),
          fetchScope: "all",
        }),
        resolvingKey: "preview.twitchLive.resolving",
        failureKey: "preview.twitchLive.failed",
      };
    case "twitch-clip":
      return {
        resolve: async () => ({ url: urlOfClipAnswer(await invoke("fetch_twitch_clip_media", { slug: source.slug })), live: false, noCors: true }),
        resolvingKey: "preview.twitchClip.resolving",
        failureKey: "preview.twitchClip.failed",
      };
    case "kick-channel":
      return {
        resolve: async () => ({
          url: addressOf(await invoke("resolve_kick_live_url", { channel: source.channel })),
          live: true,
          noCors: false,
          fetchBytes: bytesThrough("kick_media_fetch"),
          fetchScope: "playlist",
        }),
        resolvingKey: "preview.kickLive.resolving",
        failureKey: "preview.kickLive.failed",
      };
    case "kick-vod":
    case "kick-clip":
      return {
        resolve: async () => ({ url: addressOf(await invoke("resolve_kick_media_url", { url: link })), live: false, noCors: false }),
        resolvingKey: "preview.kick.resolving",
        failureKey: "preview.kick.failed",
      };
    default:
      return null;
  }
}

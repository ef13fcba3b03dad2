// The preview of a pasted link: YouTube in the platform's embedded player,
// Twitch and Kick media resolved by the core and played by the program's own
// player. Each fills the caller's handle while it has a player.
import { Link2, Loader2, VideoOff } from "lucide-react";
import { useEffect, useRef, useState, type MutableRefObject, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { insideShell, invoke } from "../../core/bridge";
import type { PreviewSource } from "../../domains/content/links";
import { sourceKey } from "../../domains/content/links";
import {
  durationOrNull, finiteOrNull, isPrivacyEmbed, isWrapperTick, mediaPlanOf, seekMessage, servedOverWeb, wrapperUrl,
  type PreviewHandle, type ResolvedMedia,
} from "../../domains/content/preview";
import { VideoPlayer } from "../player/VideoPlayer";

export type HandleRef = MutableRefObject<PreviewHandle | null>;

/** The local embed server's port: undefined while asking, null without one. */
function useEmbedPort(): number | null | undefined {
  const [port, setPort] = useState<number | null | undefined>(undefined);
  useEffect(() => {
    if (servedOverWeb() || !insideShell()) {
      setPort(null);
      return;
    }
    let live = true;
    invoke<number | null>("get_embed_server_port").then(
      (answer) => live && setPort(typeof answer === "number" && answer > 0 ? answer : null),
      (error: unknown) => {
        console.error("get_embed_server_port failed", error);
        if (live) setPort(null);
      },
    );
    return () => {
      live = false;
    };
  }, []);
  return port;
}

/** The address to embed a YouTube video: the given one over the web, else the wrapper page of the embed server. */
export function useYouTubeEmbedSrc(embedUrl: string, videoId: string): string | null {
  const port = useEmbedPort();
  if (servedOverWeb() || !insideShell()) return embedUrl;
  if (port === undefined) return null;
  if (port === null) return embedUrl;
  return wrapperUrl(port, videoId, isPrivacyEmbed(embedUrl));
}

const EMBED_ALLOW = "autoplay; fullscreen; encrypted-media; picture-in-picture";

/** A fixed video embedded without a handle (the tutorial of the credentials setup). */
export function YouTubeEmbed({ embedUrl, videoId, title }: { embedUrl: string; videoId: string; title: string }) {
  const src = useYouTubeEmbedSrc(embedUrl, videoId);
  return <div className="embed-frame">{src && <iframe src={src} title={title} allow={EMBED_ALLOW} allowFullScreen />}</div>;
}

interface YouTubePlayer {
  getCurrentTime(): number;
  getDuration(): number;
  seekTo(seconds: number, allowSeekAhead: boolean): void;
  destroy(): void;
}
type YouTubeApi = { Player: new (element: HTMLElement, options: object) => YouTubePlayer };
type YouTubeWindow = Window & { YT?: YouTubeApi; onYouTubeIframeAPIReady?: () => void };

let apiReady: Promise<YouTubeApi> | null = null;

/** Loads the IFrame player library once; an existing ready-callback is chained, not replaced. */
function loadYouTubeApi(): Promise<YouTubeApi> {
  if (apiReady) return apiReady;
  apiReady = new Promise((resolve) => {
    const page = window as YouTubeWindow;
    if (page.YT?.Player) {
      resolve(page.YT);
      return;
    }
    const previous = page.onYouTubeIframeAPIReady;
    page.onYouTubeIframeAPIReady = () => {
      previous?.();
      if (page.YT) resolve(page.YT);
    };
    if (!document.querySelector('script[data-loader="yt-iframe-api"]')) {
      const script = document.createElement("script");
      script.src = "https://www.youtube.com/iframe_api";
      script.dataset.loader = "yt-iframe-api";
      document.head.appendChild(script);
    }
  });
  return apiReady;
}

function YouTubePreview({ videoId, handleRef }: { videoId: string; handleRef: HandleRef }) {
  const port = useEmbedPort();
  const container = useRef<HTMLDivElement>(null);
  const web = servedOverWeb();

  useEffect(() => {
    const host = container.current;
    if (!host) return;
    let handle: PreviewHandle | null = null;
    let cancelled = false;
    if (web) {
      const mount = document.createElement("div");
      host.appendChild(mount);
      void loadYouTubeApi().then((api) => {
        if (cancelled) return;
        const player = new api.Player(mount, {
          videoId,
          width: "100%",
          height: "100%",
          playerVars: { rel: 0, modestbranding: 1, playsinline: 1 },
        });
        handle = {
          getCurrentTime: () => finiteOrNull(player.getCurrentTime?.()),
          getDuration: () => durationOrNull(player.getDuration?.()),
          seekTo: (seconds) => player.seekTo?.(seconds, true),
          destroy: () => player.destroy?.(),
        };
        handleRef.current = handle;
      });
    } else if (typeof port === "number") {
      const frame = document.createElement("iframe");
      frame.src = wrapperUrl(port, videoId, false);
      frame.allow = EMBED_ALLOW;
      frame.allowFullscreen = true;
      frame.className = "embed-fill";
      frame.dataset.testid = "youtube-wrapper";
      host.appendChild(frame);
      let time: number | null = null;
      let duration: number | null = null;
      const onMessage = (event: MessageEvent) => {
        if (event.source !== frame.contentWindow || !isWrapperTick(event.data)) return;
        time = finiteOrNull(event.data.time);
        duration = durationOrNull(event.data.duration);
      };
      window.addEventListener("message", onMessage);
      handle = {
        getCurrentTime: () => time,
        getDuration: () => duration,
        seekTo: (seconds) => frame.contentWindow?.postMessage(seekMessage(seconds), "*"),
        destroy: () => window.removeEventListener("message", onMessage),
      };
      handleRef.current = handle;
    }
    return () => {
      cancelled = true;
      handle?.destroy();
      if (handleRef.current === handle) handleRef.current = null;
      host.replaceChildren();
    };
  }, [videoId, port, web, handleRef]);
  return <div className="embed-frame" ref={container} data-testid="youtube-preview" data-video-id={videoId} />;
}

type MediaState = { phase: "resolving" } | { phase: "ready"; media: ResolvedMedia } | { phase: "failed" };

function CoreMediaPreview({ source, url, handleRef }: { source: PreviewSource; url: string; handleRef: HandleRef }) {
  const { t } = useTranslation();
  const key = sourceKey(source, url);
  const plan = mediaPlanOf(source, url);
  const [state, setState] = useState<MediaState>({ phase: "resolving" });
  const [attempt, setAttempt] = useState(0);
  const retried = useRef<string | null>(null);
  const planRef = useRef(plan);
  planRef.current = plan;

  useEffect(() => {
    const current = planRef.current;
    if (!current) return;
    let live = true;
    setState({ phase: "resolving" });
    current.resolve().then(
      (media) => live && setState({ phase: "ready", media }),
      (error: unknown) => {
        console.error("preview resolve failed", key, error);
        if (live) setState({ phase: "failed" });
      },
    );
    return () => {
      live = false;
    };
  }, [key, attempt]);

  // One fresh resolution per source after a media error; a second error keeps the failing player.
  const onMediaError = () => {
    if (retried.current === key) return;
    retried.current = key;
    setAttempt((n) => n + 1);
  };

  const onVideo = (video: HTMLVideoElement | null) => {
    if (!video) {
      handleRef.current = null;
      return;
    }
    handleRef.current = {
      getCurrentTime: () => finiteOrNull(video.currentTime),
      getDuration: () => durationOrNull(video.duration),
      seekTo: (seconds) => {
        video.currentTime = seconds;
      },
      destroy: () => {},
    };
  };

  if (!plan) return null;
  if (state.phase === "resolving") {
    return (
      <div className="preview-empty" data-testid="preview-resolving">
        <Loader2 className="spin" size={22} aria-hidden="true" />
        <span>{t(plan.resolvingKey)}</span>
      </div>
    );
  }
  if (state.phase === "failed") {
    return (
      <div className="preview-empty" data-testid="preview-failed">
        <VideoOff size={26} aria-hidden="true" />
        <strong>{t("preview.none")}</strong>
        <span className="muted">{t(plan.failureKey)}</span>
      </div>
    );
  }
  const { media } = state;
  return (
    <VideoPlayer
      key={`${key}#${attempt}`}
      src={media.url}
      autoPlay={media.live}
      live={media.live}
      noCors={media.noCors}
      onVideoElement={onVideo}
      onMediaError={onMediaError}
      {...(media.fetchBytes ? { fetchBytes: media.fetchBytes } : {})}
      {...(media.fetchScope ? { fetchScope: media.fetchScope } : {})}
    />
  );
}

export interface LinkPreviewProps {
  source: PreviewSource | null;
  handleRef: HandleRef;
  hasUrl: boolean;
  unavailableHint: ReactNode;
  url: string;
  fitCapped?: boolean;
}

export function LinkPreview({ source, handleRef, hasUrl, unavailableHint, url, fitCapped = false }: LinkPreviewProps) {
  const { t } = useTranslation();
  let body: ReactNode;
  if (source?.kind === "youtube") body = <YouTubePreview key={sourceKey(source)} videoId={source.videoId} handleRef={handleRef} />;
  else if (source && mediaPlanOf(source, url)) body = <CoreMediaPreview key={sourceKey(source, url)} source={source} url={url} handleRef={handleRef} />;
  else if (hasUrl) {
    body = (
      <div className="preview-empty" data-testid="preview-none">
        <VideoOff size={26} aria-hidden="true" />
        <strong>{t("preview.none")}</strong>
        <span className="muted">{unavailableHint}</span>
      </div>
    );
  } else {
    body = (
      <div className="preview-empty" data-testid="preview-empty">
        <Link2 size={26} aria-hidden="true" />
        <span>{t("preview.paste")}</span>
      </div>
    );
  }
  return <div className={["link-preview", fitCapped ? "link-preview-capped" : ""].filter(Boolean).join(" ")}>{body}</div>;
}

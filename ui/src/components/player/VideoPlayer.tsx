import { Camera, Clock, Maximize, Minimize, Pause, Play, Volume, Volume1, Volume2, VolumeX } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type PointerEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { insideShell, invoke } from "../../core/bridge";
import { dialogs } from "../../core/shell";
import { attachHls, isHlsUrl, type FetchBytes, type FetchScope } from "../../domains/player/hls";
import {
  clampToWindow,
  CONTROLS_HIDE_MS,
  KEY_SEEK_SECONDS,
  PLAYER_SPEEDS,
  screenshotFileName,
  seekWhenReady,
  timeWindow,
  volumeLevel,
} from "../../domains/player/model";
import { useSprites } from "../../domains/sprites/hooks";
import { isTypingTarget } from "../../domains/shortcuts/model";
import { formatDuration } from "../../lib/format";
import { RangeSlider } from "./RangeSlider";
import { SeekTimeDialog } from "./SeekTimeDialog";
import { TimelineThumb } from "./TimelineThumb";

export interface VideoPlayerProps {
  src: string;
  autoPlay?: boolean;
  /** The element's position, on every time update and after every seek. */
  onTimeChange?: (seconds: number) => void;
  title?: string;
  onVideoElement?: (video: HTMLVideoElement | null) => void;
  fetchBytes?: FetchBytes;
  fetchScope?: FetchScope;
  hideOverlay?: boolean;
  noCors?: boolean;
  initialVolume?: number;
  initialMuted?: boolean;
  onVolumeChange?: (volume: number, muted: boolean) => void;
  topBar?: ReactNode;
  clipStart?: number;
  clipEnd?: number;
  /** Scrub thumbnails come from this item's sprite sheets. */
  itemId?: string;
  live?: boolean;
  onMediaError?: () => void;
}

const VOLUME_ICONS = { muted: VolumeX, low: Volume1, high: Volume2 } as const;

function canvasPng(video: HTMLVideoElement): Promise<Blob | null> {
  const canvas = document.createElement("canvas");
  canvas.width = video.videoWidth;
  canvas.height = video.videoHeight;
  const context = canvas.getContext("2d");
  if (!context || canvas.width === 0) return Promise.resolve(null);
  context.drawImage(video, 0, 0, canvas.width, canvas.height);
  // A cross-origin frame taints the canvas: toBlob throws.
  return new Promise((resolve, reject) => {
    try {
      canvas.toBlob((blob) => resolve(blob), "image/png");
    } catch (error) {
      reject(error);
    }
  });
}

/** The one video player of the interface. */
export function VideoPlayer({
  src,
  autoPlay = true,
  onTimeChange,
  title,
  onVideoElement,
  fetchBytes,
  fetchScope,
  hideOverlay = false,
  noCors = false,
  initialVolume = 1,
  initialMuted = false,
  onVolumeChange,
  topBar,
  clipStart,
  clipEnd,
  itemId,
  live = false,
  onMediaError,
}: VideoPlayerProps) {
  const { t } = useTranslation();
  const root = useRef<HTMLDivElement>(null);
  const video = useRef<HTMLVideoElement>(null);
  const bar = useRef<HTMLDivElement>(null);
  const [playing, setPlaying] = useState(false);
  const [time, setTime] = useState(0);
  const [duration, setDuration] = useState(0);
  const [volume, setVolume] = useState(Math.min(1, Math.max(0, initialVolume)));
  const [muted, setMuted] = useState(initialMuted);
  const [speed, setSpeed] = useState(1);
  const [speedsOpen, setSpeedsOpen] = useState(false);
  const [seekOpen, setSeekOpen] = useState(false);
  const [controls, setControls] = useState(true);
  const [hover, setHover] = useState<number | null>(null);
  const [fullscreen, setFullscreen] = useState(false);
  const hideTimer = useRef<number | undefined>(undefined);
  const scrubbing = useRef(false);
  const { sprite, generating, aspect } = useSprites(itemId);

  const window_ = timeWindow(duration, clipStart, clipEnd);
  const length = window_.end - window_.start;
  const callbacks = useRef({ onTimeChange, onMediaError, onVideoElement, onVolumeChange });
  callbacks.current = { onTimeChange, onMediaError, onVideoElement, onVolumeChange };

  useEffect(() => {
    callbacks.current.onVideoElement?.(video.current);
    return () => callbacks.current.onVideoElement?.(null);
  }, []);

  // The source: HLS through the playback library, anything else as the element's own.
  useEffect(() => {
    const element = video.current;
    if (!element || !src) return;
    let detach = () => {};
    if (isHlsUrl(src)) {
      detach = attachHls(element, src, {
        ...(fetchBytes ? { fetchBytes } : {}),
        ...(fetchScope ? { scope: fetchScope } : {}),
        onFatal: () => callbacks.current.onMediaError?.(),
      });
    } else {
      element.src = src;
    }
    return () => {
      detach();
      element.pause();
      element.removeAttribute("src");
      element.load();
    };
  }, [src, fetchBytes, fetchScope]);

  // A clip window starts at its start.
  useEffect(() => {
    const element = video.current;
    if (!element || !clipStart || clipStart <= 0) return;
    return seekWhenReady(element, clipStart);
  }, [src, clipStart]);

  const reported = useRef(false);
  useEffect(() => {
    const element = video.current;
    if (!element) return;
    element.volume = volume;
    element.muted = muted;
    element.playbackRate = speed;
    // The first state is the given one, not a change.
    if (!reported.current) {
      reported.current = true;
      return;
    }
    callbacks.current.onVolumeChange?.(volume, muted);
  }, [volume, muted, speed]);

  const showControls = useCallback(() => {
    setControls(true);
    window.clearTimeout(hideTimer.current);
    if (video.current && !video.current.paused) {
      hideTimer.current = window.setTimeout(() => setControls(false), CONTROLS_HIDE_MS);
    }
  }, []);
  useEffect(() => () => window.clearTimeout(hideTimer.current), []);

  useEffect(() => {
    const onChange = () => setFullscreen(document.fullscreenElement === root.current);
    document.addEventListener("fullscreenchange", onChange);
    return () => document.removeEventListener("fullscreenchange", onChange);
  }, []);

  const seekTo = useCallback(
    (seconds: number) => {
      const element = video.current;
      if (!element) return;
      element.currentTime = clampToWindow(seconds, window_.end > window_.start ? window_ : { start: 0, end: seconds });
    },
    [window_.start, window_.end],
  );

  const togglePlay = useCallback(() => {
    const element = video.current;
    if (!element) return;
    if (element.paused) void element.play().catch(() => {});
    else element.pause();
  }, []);

  const toggleFullscreen = useCallback(() => {
    if (document.fullscreenElement) void document.exitFullscreen().catch(() => {});
    else void root.current?.requestFullscreen().catch(() => {});
  }, []);

  const takeScreenshot = useCallback(async () => {
    const element = video.current;
    if (!element) return;
    let blob: Blob | null;
    try {
      blob = await canvasPng(element);
    } catch (error) {
      console.error("screenshot: the frame cannot be drawn", error);
      return;
    }
    if (!blob) return;
    const name = screenshotFileName(title);
    if (!insideShell()) {
      const link = document.createElement("a");
      link.href = URL.createObjectURL(blob);
      link.download = name;
      link.click();
      URL.revokeObjectURL(link.href);
      toast.success(t("videoPlayer.screenshotSaved"), { description: name });
      return;
    }
    try {
      const path = await dialogs.save({ defaultPath: name, filters: [{ name: "PNG", extensions: ["png"] }] });
      if (!path) return;
      const bytes = Array.from(new Uint8Array(await blob.arrayBuffer()));
      await invoke<void>("save_file_bytes", { path, bytes });
      toast.success(t("videoPlayer.screenshotSaved"), { description: path });
    } catch (error) {
      console.error("screenshot: save failed", error);
      toast.error(t("videoPlayer.screenshotFailed"));
    }
  }, [t, title]);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (isTypingTarget(event.target) || event.ctrlKey || event.metaKey || event.altKey) return;
    const element = video.current;
    if (!element) return;
    const end = window_.end > window_.start ? window_.end : element.duration;
    switch (event.key) {
      case " ":
      case "k":
      case "K":
        togglePlay();
        break;
      case "m":
      case "M":
        setMuted((value) => !value);
        break;
      case "f":
      case "F":
        toggleFullscreen();
        break;
      case "ArrowLeft":
        element.currentTime = Math.max(window_.start, element.currentTime - KEY_SEEK_SECONDS);
        break;
      case "ArrowRight":
        element.currentTime = Math.min(Number.isFinite(end) ? end : Infinity, element.currentTime + KEY_SEEK_SECONDS);
        break;
      default:
        return;
    }
    event.preventDefault();
    showControls();
  };

  const barTime = (clientX: number): number | null => {
    const box = bar.current?.getBoundingClientRect();
    if (!box || box.width <= 0 || length <= 0) return null;
    return Math.min(Math.max((clientX - box.left) / box.width, 0), 1) * length;
  };
  const onBarDown = (event: PointerEvent<HTMLDivElement>) => {
    const at = barTime(event.clientX);
    if (at === null) return;
    scrubbing.current = true;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    seekTo(window_.start + at);
  };
  const onBarMove = (event: PointerEvent<HTMLDivElement>) => {
    const at = barTime(event.clientX);
    setHover(at);
    if (scrubbing.current && at !== null) seekTo(window_.start + at);
  };
  const onBarUp = () => {
    scrubbing.current = false;
  };

  const shownTime = Math.min(Math.max(time - window_.start, 0), length > 0 ? length : Infinity);
  const VolumeIcon = VOLUME_ICONS[volumeLevel(volume, muted)] ?? Volume;
  const hidden = !controls && playing;

  return (
    <div
      ref={root}
      className={["video-player", hidden ? "video-player-idle" : ""].filter(Boolean).join(" ")}
      tabIndex={0}
      onKeyDown={onKeyDown}
      onMouseMove={showControls}
      onMouseLeave={() => {
        if (video.current && !video.current.paused) setControls(false);
      }}
      data-testid="video-player"
    >
      <video
        ref={video}
        className="video-player-media"
        autoPlay={autoPlay}
        playsInline
        {...(noCors ? {} : { crossOrigin: "anonymous" as const })}
        onClick={togglePlay}
        onPlay={() => {
          setPlaying(true);
          showControls();
        }}
        onPause={() => {
          setPlaying(false);
          setControls(true);
          window.clearTimeout(hideTimer.current);
        }}
        onTimeUpdate={(event) => {
          const now = event.currentTarget.currentTime;
          setTime(now);
          if (clipEnd !== undefined && window_.end > window_.start && now >= window_.end && !event.currentTarget.paused) {
            event.currentTarget.pause();
          }
          callbacks.current.onTimeChange?.(now);
        }}
        onSeeked={(event) => {
          setTime(event.currentTarget.currentTime);
          callbacks.current.onTimeChange?.(event.currentTarget.currentTime);
        }}
        onDurationChange={(event) => setDuration(event.currentTarget.duration)}
        onLoadedMetadata={(event) => setDuration(event.currentTarget.duration)}
        onError={() => callbacks.current.onMediaError?.()}
      />
      {topBar !== undefined && <div className="video-player-top">{topBar}</div>}
      {!hideOverlay && (
        <div className="video-player-controls" onClick={(event) => event.stopPropagation()}>
          {live ? (
            <div className="video-player-live" data-testid="player-live">
              <span className="live-dot" aria-hidden="true" />
              {t("videoPlayer.live")}
            </div>
          ) : (
            <div
              ref={bar}
              className="video-player-bar"
              onPointerDown={onBarDown}
              onPointerMove={onBarMove}
              onPointerUp={onBarUp}
              onPointerCancel={onBarUp}
              onPointerLeave={() => setHover(null)}
              data-testid="player-bar"
            >
              <div className="video-player-bar-fill" style={{ width: `${length > 0 ? (shownTime / length) * 100 : 0}%` }} />
              {hover !== null && (
                <TimelineThumb
                  frame={itemId ? sprite(window_.start + hover) : null}
                  leftPct={length > 0 ? (hover / length) * 100 : 0}
                  label={formatDuration(hover)}
                  aspect={aspect}
                  loading={Boolean(itemId) && generating}
                />
              )}
            </div>
          )}
          <div className="video-player-buttons">
            <button
              type="button"
              className="player-button"
              onClick={togglePlay}
              aria-label={playing ? t("videoPlayer.pause") : t("videoPlayer.play")}
              title={playing ? t("videoPlayer.pause") : t("videoPlayer.play")}
            >
              {playing ? <Pause size={18} /> : <Play size={18} />}
            </button>
            <button
              type="button"
              className="player-button"
              onClick={() => setMuted((value) => !value)}
              aria-label={muted ? t("videoPlayer.unmute") : t("videoPlayer.mute")}
              title={muted ? t("videoPlayer.unmute") : t("videoPlayer.mute")}
            >
              <VolumeIcon size={18} />
            </button>
            <RangeSlider
              className="player-volume"
              aria-label={t("videoPlayer.volume")}
              value={muted ? 0 : volume}
              onValueChange={(value) => {
                setVolume(value);
                if (value > 0) setMuted(false);
              }}
            />
            {!live && (
              <span className="video-player-time" data-testid="player-time">
                {formatDuration(shownTime)} / {formatDuration(length)}
              </span>
            )}
            <span className="video-player-space" />
            <div className="player-speed">
              <button
                type="button"
                className="player-button player-speed-button"
                onClick={() => setSpeedsOpen((value) => !value)}
                aria-label={t("videoPlayer.speed")}
                title={t("videoPlayer.speed")}
                aria-expanded={speedsOpen}
              >
                {`${speed}x`}
              </button>
              {speedsOpen && (
                <div className="player-speed-list" role="menu">
                  {PLAYER_SPEEDS.map((value) => (
                    <button
                      key={value}
                      type="button"
                      role="menuitemradio"
                      aria-checked={value === speed}
                      className={value === speed ? "player-speed-current" : undefined}
                      onClick={() => {
                        setSpeed(value);
                        setSpeedsOpen(false);
                      }}
                    >
                      {`${value}x`}
                    </button>
                  ))}
                </div>
              )}
            </div>
            {!live && (
              <button
                type="button"
                className="player-button"
                onClick={() => setSeekOpen(true)}
                aria-label={t("videoPlayer.seek")}
                title={t("videoPlayer.seek")}
              >
                <Clock size={18} />
              </button>
            )}
            <button
              type="button"
              className="player-button"
              onClick={() => void takeScreenshot()}
              aria-label={t("videoPlayer.screenshot")}
              title={t("videoPlayer.screenshot")}
            >
              <Camera size={18} />
            </button>
            <button
              type="button"
              className="player-button"
              onClick={toggleFullscreen}
              aria-label={fullscreen ? t("videoPlayer.exitFullscreen") : t("videoPlayer.fullscreen")}
              title={fullscreen ? t("videoPlayer.exitFullscreen") : t("videoPlayer.fullscreen")}
            >
              {fullscreen ? <Minimize size={18} /> : <Maximize size={18} />}
            </button>
          </div>
        </div>
      )}
      <SeekTimeDialog
        open={seekOpen}
        onOpenChange={setSeekOpen}
        duration={length > 0 ? length : duration}
        onSeek={(seconds) => seekTo(window_.start + seconds)}
      />
    </div>
  );
}

// The panel's own player controls and its thin seek bar over the window the
// clip lane shows, with sprite thumbnails under the pointer.
import { Clock, Pause, Play, Volume, Volume1, Volume2, VolumeX } from "lucide-react";
import { useRef, useState, type PointerEvent } from "react";
import { useTranslation } from "react-i18next";
import type { LaneView } from "../../domains/clips/lane";
import { formatTimeMs } from "../../domains/editor/time";
import { volumeLevel } from "../../domains/player/model";
import type { Sprites } from "../../domains/sprites/hooks";
import { RangeSlider } from "../player/RangeSlider";
import { SeekTimeDialog } from "../player/SeekTimeDialog";
import { TimelineThumb } from "../player/TimelineThumb";

const VOLUME_ICONS = { muted: VolumeX, low: Volume1, high: Volume2 } as const;
export const STEP_SECONDS = 0.1;

export interface PanelTransportProps {
  ready: boolean;
  playing: boolean;
  current: number;
  duration: number;
  volume: number;
  muted: boolean;
  onTogglePlay(): void;
  onSeek(seconds: number): void;
  onVolume(volume: number, muted: boolean): void;
  /** The seek dialog blocks the cut keys while open. */
  onDialogChange(open: boolean): void;
}

export function PanelTransport({ ready, playing, current, duration, volume, muted, onTogglePlay, onSeek, onVolume, onDialogChange }: PanelTransportProps) {
  const { t } = useTranslation();
  const [seeking, setSeeking] = useState(false);
  const VolumeIcon = VOLUME_ICONS[volumeLevel(volume, muted)] ?? Volume;
  const openSeek = (open: boolean) => {
    setSeeking(open);
    onDialogChange(open);
  };
  return (
    <div className="live-clip-transport" data-testid="live-clip-transport">
      <button type="button" className="button small" disabled={!ready} onClick={() => onSeek(current - STEP_SECONDS)}>
        {t("liveClip.stepBack")}
      </button>
      <button type="button" className="icon-button" disabled={!ready} aria-label={playing ? t("videoPlayer.pause") : t("videoPlayer.play")} title={playing ? t("videoPlayer.pause") : t("videoPlayer.play")} onClick={onTogglePlay}>
        {playing ? <Pause size={16} /> : <Play size={16} />}
      </button>
      <button type="button" className="button small" disabled={!ready} onClick={() => onSeek(current + STEP_SECONDS)}>
        {t("liveClip.stepAhead")}
      </button>
      <span className="live-clip-time" data-testid="live-clip-time">
        {formatTimeMs(current)} / {formatTimeMs(duration)}
      </span>
      <button type="button" className="icon-button" disabled={!ready} aria-label={t("videoPlayer.seek")} title={t("videoPlayer.seek")} onClick={() => openSeek(true)}>
        <Clock size={16} />
      </button>
      <span className="live-clip-space" />
      <button type="button" className="icon-button" aria-label={muted ? t("videoPlayer.unmute") : t("videoPlayer.mute")} title={muted ? t("videoPlayer.unmute") : t("videoPlayer.mute")} onClick={() => onVolume(volume, !muted)}>
        <VolumeIcon size={16} />
      </button>
      <RangeSlider className="player-volume" aria-label={t("videoPlayer.volume")} value={muted ? 0 : volume} onValueChange={(value) => onVolume(value, value > 0 ? false : muted)} />
      <SeekTimeDialog open={seeking} onOpenChange={openSeek} duration={duration} onSeek={onSeek} />
    </div>
  );
}

export interface PanelSeekBarProps {
  duration: number;
  current: number;
  /** The clip lane's window; the whole recording when it reports none. */
  view: LaneView | null;
  sprites: Sprites;
  onSeek(seconds: number): void;
}

/** Where a time sits in a window, in percent (outside: below 0 or above 100). */
export const percentIn = (seconds: number, window: LaneView): number => (window.end > window.start ? ((seconds - window.start) / (window.end - window.start)) * 100 : 0);

export function PanelSeekBar({ duration, current, view, sprites, onSeek }: PanelSeekBarProps) {
  const bar = useRef<HTMLDivElement>(null);
  const pressed = useRef(false);
  const [hover, setHover] = useState<number | null>(null);
  const window_ = view && view.end > view.start ? view : { start: 0, end: Math.max(0, duration) };
  const timeAt = (clientX: number): number | null => {
    const box = bar.current?.getBoundingClientRect();
    if (!box || box.width <= 0 || window_.end <= window_.start) return null;
    const share = Math.min(Math.max((clientX - box.left) / box.width, 0), 1);
    return window_.start + share * (window_.end - window_.start);
  };
  const down = (event: PointerEvent<HTMLDivElement>) => {
    const at = timeAt(event.clientX);
    if (at === null) return;
    pressed.current = true;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    onSeek(at);
  };
  const move = (event: PointerEvent<HTMLDivElement>) => {
    const at = timeAt(event.clientX);
    setHover(at);
    if (pressed.current && at !== null) onSeek(at);
  };
  const played = Math.min(100, Math.max(0, percentIn(current, window_)));
  const headInside = current >= window_.start && current <= window_.end;
  return (
    <div
      ref={bar}
      className="live-clip-seekbar"
      data-testid="live-clip-seekbar"
      onPointerDown={down}
      onPointerMove={move}
      onPointerUp={() => (pressed.current = false)}
      onPointerCancel={() => (pressed.current = false)}
      onPointerLeave={() => setHover(null)}
    >
      <div className="live-clip-seekbar-played" style={{ width: `${played}%` }} />
      {headInside && <div className="live-clip-seekbar-head" style={{ left: `${played}%` }} />}
      {hover !== null && (
        <TimelineThumb frame={sprites.sprite(hover)} leftPct={percentIn(hover, window_)} label={formatTimeMs(hover)} aspect={sprites.aspect} loading={sprites.generating} />
      )}
    </div>
  );
}

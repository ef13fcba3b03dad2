import {
  AlertTriangle,
  Ban,
  Check,
  Download,
  Film,
  Loader2,
  Pencil,
  Play,
  Scissors,
  Send,
  Square,
  Trash2,
  Type,
  Video,
  X,
} from "lucide-react";
import { memo, useEffect, useRef, useState, type CSSProperties, type MouseEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { cardButtons, type CardButton } from "../../domains/library/actions";
import {
  cardBadge,
  cardStateOf,
  dotColorForUrl,
  recordingPhase,
  sameVideo,
  WARM_UP_SECONDS,
  type Badge,
  type LibraryVideo,
} from "../../domains/library/model";

/** What a card asks its grid to do; one stable object for every card. */
export interface CardHandlers {
  /** A click on the card itself (Ctrl and Shift select). */
  onPress(video: LibraryVideo, event: MouseEvent): void;
  onContextMenu(video: LibraryVideo, event: MouseEvent): void;
  onPlay(video: LibraryVideo): void;
  onButton(button: Exclude<CardButton, "download">, video: LibraryVideo): void;
  /** Saves a copy; answers true when a file was written. */
  onDownload(video: LibraryVideo): Promise<boolean>;
}

export interface VideoCardProps {
  video: LibraryVideo;
  selected: boolean;
  stopping: boolean;
  unseenMoments: number;
  handlers: CardHandlers;
}

/** How often each card was drawn, by item id: read by the page benchmark. */
export const cardRenders = new Map<string, number>();
if (typeof window !== "undefined") (window as unknown as { __qvCardRenders?: Map<string, number> }).__qvCardRenders = cardRenders;

const SAVED_MARK_MS = 1800;
const WARM_UP_TICK_MS = 200;

/** A recording's elapsed time advanced locally between the core's ticks while it warms up. */
function useLocalElapsed(known: number | null, ticking: boolean): number | null {
  const base = useRef({ value: known, at: Date.now() });
  if (base.current.value !== known) base.current = { value: known, at: Date.now() };
  const [, setTick] = useState(0);
  useEffect(() => {
    if (!ticking) return;
    const timer = window.setInterval(() => setTick((n) => n + 1), WARM_UP_TICK_MS);
    return () => window.clearInterval(timer);
  }, [ticking]);
  if (known === null) return null;
  return ticking ? known + (Date.now() - base.current.at) / 1000 : known;
}

function ThumbnailImage({ src }: { src: string | null }) {
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [src]);
  if (!src || failed) {
    return (
      <span className="thumb-fallback">
        <Video size={36} strokeWidth={1.4} aria-hidden="true" />
      </span>
    );
  }
  return <img className="thumb-image" src={src} alt="" loading="lazy" draggable={false} onError={() => setFailed(true)} />;
}

function LiveDot({ url }: { url: string | null }) {
  return <span className="live-dot live-dot-pulse" style={{ "--dot": dotColorForUrl(url) } as CSSProperties} aria-hidden="true" />;
}

function StateBadge({ badge, sourceUrl }: { badge: Badge; sourceUrl: string | null }) {
  const { t } = useTranslation();
  let icon: ReactNode = null;
  let text: string;
  switch (badge.kind) {
    case "error":
      icon = <AlertTriangle size={12} />;
      text = t("videos.status.error");
      break;
    case "cancelled":
      icon = <Ban size={12} />;
      text = t("videos.status.cancelled");
      break;
    case "finalizing":
      icon = <Loader2 size={12} className="spin" />;
      text = t("videos.status.finalizing");
      break;
    case "warming":
      icon = <LiveDot url={sourceUrl} />;
      text = `${badge.percent}%`;
      break;
    case "recording":
      icon = <LiveDot url={sourceUrl} />;
      text = t("videos.status.recording");
      break;
    case "queued":
      icon = <Loader2 size={12} className="spin" />;
      text = t("videos.status.queued");
      break;
    case "progress":
      icon = <Loader2 size={12} className="spin" />;
      text = badge.text;
      break;
    case "processing":
      icon = <Loader2 size={12} className="spin" />;
      text = t("videos.status.processing");
      break;
    case "moving":
      text = t("videos.status.moving");
      break;
    case "complete":
      text = t("videos.status.complete");
      break;
  }
  return (
    <span className={`state-badge state-${badge.kind}`} data-testid="state-badge" data-badge={badge.kind}>
      {icon}
      {text}
    </span>
  );
}

const BUTTON_ICONS: Record<CardButton, typeof Play> = {
  clip: Scissors,
  stop: Square,
  cancel: X,
  download: Download,
  publish: Send,
  rename: Type,
  edit: Pencil,
  delete: Trash2,
};

function VideoCardView({ video, selected, stopping, unseenMoments, handlers }: VideoCardProps) {
  const { t } = useTranslation();
  cardRenders.set(video.id, (cardRenders.get(video.id) ?? 0) + 1);
  const [saving, setSaving] = useState<"idle" | "saving" | "saved">("idle");
  const savedTimer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(savedTimer.current), []);

  const recording = video.libraryKind === "recording" && video.status === "processing";
  const hasThumb = video.thumbnail !== null;
  const warmable = recording && !hasThumb && video.recordingElapsedSeconds !== null && video.recordingElapsedSeconds < WARM_UP_SECONDS;
  const elapsed = useLocalElapsed(video.recordingElapsedSeconds, warmable);
  const state = cardStateOf(video);
  const phase = recording ? recordingPhase(elapsed, hasThumb) : null;
  const badge = cardBadge(video, elapsed);
  const blank = phase === "finalizing" || phase === "warming";
  const playable = video.playUrl !== null && (video.status === "complete" || phase === "running");
  const buttons = cardButtons(state, phase, video.playUrl !== null);
  const processingEta = video.status === "processing" && video.eta ? video.eta : null;

  const download = async () => {
    setSaving("saving");
    const saved = await handlers.onDownload(video);
    if (!saved) {
      setSaving("idle");
      return;
    }
    setSaving("saved");
    window.clearTimeout(savedTimer.current);
    savedTimer.current = window.setTimeout(() => setSaving("idle"), SAVED_MARK_MS);
  };

  return (
    <article
      className={["video-card", selected ? "card-selected" : ""].filter(Boolean).join(" ")}
      data-card-id={video.id}
      data-state={state}
      aria-selected={selected}
      onClick={(event) => handlers.onPress(video, event)}
      onContextMenu={(event) => handlers.onContextMenu(video, event)}
    >
      <div className="card-thumb">
        {!blank && <ThumbnailImage src={video.thumbnail} />}
        <span className="type-badge">
          <Film size={11} aria-hidden="true" />
          {t(`videos.type.${video.type}`)}
        </span>
        <StateBadge badge={badge} sourceUrl={video.sourceUrl} />
        <span className="duration-badge">{video.duration}</span>
        {unseenMoments > 0 && <span className="moments-badge">{t("videos.unseenMoments", { count: unseenMoments })}</span>}
        {playable && (
          <button
            type="button"
            className="play-overlay"
            aria-label={t("videos.actions.play")}
            onClick={(event) => {
              if (event.ctrlKey || event.metaKey || event.shiftKey) return;
              event.stopPropagation();
              handlers.onPlay(video);
            }}
          >
            <Play size={34} fill="currentColor" />
          </button>
        )}
      </div>
      <div className="card-info">
        <h3 className="card-title" title={video.title}>
          {video.title}
        </h3>
        <p className="card-sub">{processingEta ?? video.date}</p>
        {buttons.length > 0 && (
          <div className="card-actions">
            {buttons.map(({ id, enabled }) => {
              const Icon = id === "download" && saving === "saved" ? Check : BUTTON_ICONS[id];
              const busy = (id === "stop" && stopping) || (id === "download" && saving === "saving");
              return (
                <button
                  key={id}
                  type="button"
                  className={["card-button", id === "delete" || id === "stop" ? "card-button-danger" : ""].filter(Boolean).join(" ")}
                  disabled={!enabled || busy}
                  data-action={id}
                  aria-label={t(`videos.actions.${id}`)}
                  title={t(`videos.actions.${id}`)}
                  onClick={(event) => {
                    event.stopPropagation();
                    if (id === "download") void download();
                    else handlers.onButton(id, video);
                  }}
                >
                  {busy ? <Loader2 size={13} className="spin" /> : <Icon size={13} />}
                  <span className="card-button-label">{t(`videos.actions.${id}`)}</span>
                </button>
              );
            })}
          </div>
        )}
      </div>
    </article>
  );
}

/** A card redraws only when a field of its model, a flag or its handlers changed. */
export const VideoCard = memo(
  VideoCardView,
  (before, after) =>
    before.selected === after.selected &&
    before.stopping === after.stopping &&
    before.unseenMoments === after.unseenMoments &&
    before.handlers === after.handlers &&
    (before.video === after.video || sameVideo(before.video, after.video)),
);

/** A grey card while the library loads, or faded under the empty state. */
export function CardPlaceholder({ faded = false }: { faded?: boolean }) {
  return (
    <div className={["card-placeholder", faded ? "card-placeholder-faded" : ""].filter(Boolean).join(" ")} aria-hidden="true">
      <div className="card-thumb" />
      <div className="card-info">
        <span className="placeholder-line" />
        <span className="placeholder-line placeholder-line-short" />
      </div>
    </div>
  );
}

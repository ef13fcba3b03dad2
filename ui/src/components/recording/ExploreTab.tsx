// "Explorar": a Twitch or Kick channel's most viewed clips over a period,
// watched in place and downloaded several at a time.
import * as Dialog from "@radix-ui/react-dialog";
import { Download, ExternalLink, Loader2, Play, Search, X } from "lucide-react";
import { memo, useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { insideShell, invoke } from "../../core/bridge";
import { openUrl } from "../../core/shell";
import { useFolders } from "../../domains/folders/hooks";
import { registerEditorPlacement } from "../../domains/folders/placement";
import { libraryCommands } from "../../domains/library/hooks";
import { useLazyImage } from "../../domains/recording/imageData";
import { CLIP_PERIODS, clipPage, compactViews, DEFAULT_PERIOD, exploreTarget, startOrder, type ChannelClip, type ClipPeriod } from "../../domains/recording/explore";
import { useUiPrefs, useVolumePersist } from "../../domains/uiPrefs/hooks";
import { formatDuration } from "../../lib/format";
import type { TabProps } from "../content/DownloadTab";
import { ContentTabFooter } from "../content/ContentTabFooter";
import { VideoPlayer } from "../player/VideoPlayer";

export const CHANNEL_SETTLE_MS = 600;

const ClipCard = memo(function ClipCard({ clip, picked, onToggle, onWatch, language }: { clip: ChannelClip; picked: boolean; onToggle(id: string): void; onWatch(clip: ChannelClip): void; language: string }) {
  const { t } = useTranslation();
  const ref = useRef<HTMLDivElement>(null);
  const thumb = useLazyImage(clip.thumbnail, ref);
  const date = new Date(clip.createdAt);
  const byline = [clip.creator ? t("content.explore.by", { creator: clip.creator }) : null, clip.category || null].filter(Boolean).join(" · ");
  return (
    <div ref={ref} className={["clip-card", picked ? "clip-card-picked" : ""].filter(Boolean).join(" ")} data-testid="clip-card" data-id={clip.id} aria-pressed={picked} role="button" tabIndex={0} onClick={() => onToggle(clip.id)} onKeyDown={(event) => {
      if (event.target === event.currentTarget && (event.key === "Enter" || event.key === " ")) {
        event.preventDefault();
        onToggle(clip.id);
      }
    }}>
      <div className="clip-card-thumb">
        {thumb && <img src={thumb} alt="" loading="lazy" />}
        <span className="clip-card-duration">{formatDuration(clip.durationSeconds)}</span>
        <button
          type="button"
          className="icon-button clip-card-play"
          aria-label={t("content.explore.watch")}
          title={t("content.explore.watch")}
          onClick={(event) => {
            event.stopPropagation();
            onWatch(clip);
          }}
        >
          <Play size={18} />
        </button>
      </div>
      <p className="clip-card-title">{clip.title || clip.id}</p>
      <p className="muted">
        {t("content.explore.views", { views: compactViews(clip.views, language) })}
        {Number.isNaN(date.getTime()) ? "" : ` · ${date.toLocaleDateString(language)}`}
      </p>
      {byline && <p className="muted">{byline}</p>}
      <button
        type="button"
        className="link-button clip-card-open"
        onClick={(event) => {
          event.stopPropagation();
          void openUrl(clip.url).catch((error: unknown) => toast.error(String(error)));
        }}
      >
        <ExternalLink size={12} />
        {t("content.explore.openOnPlatform")}
      </button>
    </div>
  );
});

function ClipPlayer({ clip, onClose }: { clip: ChannelClip | null; onClose(): void }) {
  const { t } = useTranslation();
  const { prefs } = useUiPrefs();
  const persistVolume = useVolumePersist();
  const [src, setSrc] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  useEffect(() => {
    setSrc(null);
    setFailure(null);
    if (!clip) return;
    if (clip.playUrl) {
      setSrc(clip.playUrl);
      return;
    }
    if (!clip.slug) return;
    let live = true;
    invoke<unknown>("fetch_twitch_clip_media", { slug: clip.slug }).then(
      (answer) => {
        if (!live) return;
        const parsed = typeof answer === "string" ? (JSON.parse(answer) as { url?: unknown }) : (answer as { url?: unknown } | null);
        if (typeof parsed?.url === "string") setSrc(parsed.url);
        else setFailure(String(answer));
      },
      (error: unknown) => live && setFailure(String(error)),
    );
    return () => {
      live = false;
    };
  }, [clip]);
  const title = clip ? clip.title || clip.id : "";
  const topBar = (
    <div className="player-top-bar">
      <Dialog.Title className="player-title">{title}</Dialog.Title>
      <Dialog.Close className="icon-button player-close" aria-label={t("content.explore.close")} title={t("content.explore.close")}>
        <X size={18} />
      </Dialog.Close>
    </div>
  );
  return (
    <Dialog.Root open={clip !== null} onOpenChange={(next) => !next && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="modal-overlay player-overlay" />
        <Dialog.Content className="player-dialog" aria-describedby={undefined} data-testid="clip-player">
          {src ? (
            <VideoPlayer src={src} title={title} noCors initialVolume={prefs.saveListPreviewVolume ? prefs.listPreviewVolume : 1} onVolumeChange={persistVolume} topBar={topBar} />
          ) : (
            <div className="preview-empty">
              {topBar}
              {failure ? <p className="error-text">{failure}</p> : <Loader2 className="spin" size={24} aria-hidden="true" />}
            </div>
          )}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

export function ExploreTab({ onDone }: TabProps) {
  const { t, i18n } = useTranslation();
  const { folders } = useFolders();
  const [field, setField] = useState("");
  const [settled, setSettled] = useState("");
  const [period, setPeriod] = useState<ClipPeriod>(DEFAULT_PERIOD);
  const [clips, setClips] = useState<ChannelClip[]>([]);
  const [cursor, setCursor] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [picked, setPicked] = useState<ReadonlySet<string>>(new Set());
  const [destFolderId, setDestFolderId] = useState<string | null>(null);
  const [folderDialog, setFolderDialog] = useState(false);
  const [starting, setStarting] = useState(false);
  const [watching, setWatching] = useState<ChannelClip | null>(null);
  const sequence = useRef(0);

  useEffect(() => {
    const timer = window.setTimeout(() => setSettled(field), CHANNEL_SETTLE_MS);
    return () => window.clearTimeout(timer);
  }, [field]);

  const target = exploreTarget(settled);
  const platform = target && target.platform !== "youtube" ? target.platform : null;
  const channel = target && target.platform !== "youtube" ? target.channel : null;

  const load = useCallback(
    (next: string | null) => {
      const id = ++sequence.current;
      if (!platform || !channel || !insideShell()) {
        setLoading(false);
        return;
      }
      setLoading(true);
      invoke<unknown>("fetch_channel_clips", { platform, channel, period, cursor: next }).then(
        (answer) => {
          if (id !== sequence.current) return;
          const page = clipPage(answer);
          setClips((current) => (next === null ? page.clips : [...current, ...page.clips.filter((clip) => !current.some((known) => known.id === clip.id))]));
          setCursor(page.cursor);
          setError(null);
          setLoading(false);
        },
        (reason: unknown) => {
          if (id !== sequence.current) return;
          setError(String(reason));
          if (next === null) setClips([]);
          setLoading(false);
        },
      );
    },
    [platform, channel, period],
  );

  // The first page, whenever the channel or the period changes.
  useEffect(() => {
    setClips([]);
    setCursor(null);
    setError(null);
    setPicked(new Set());
    load(null);
  }, [load]);

  const toggle = useCallback((id: string) => {
    setPicked((current) => {
      const next = new Set(current);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  }, []);

  const start = async () => {
    setStarting(true);
    setError(null);
    try {
      for (const clip of startOrder(clips, picked)) {
        const id = await libraryCommands.startDownload(clip.url, clip.title || clip.id);
        registerEditorPlacement(id, destFolderId);
      }
      setPicked(new Set());
      onDone();
    } catch (reason) {
      setError(String(reason));
    } finally {
      setStarting(false);
    }
  };

  const language = i18n.resolvedLanguage ?? i18n.language ?? "pt";
  const placeholders = loading ? (clips.length === 0 ? 18 : 9) : 0;
  const count = picked.size;
  return (
    <div className="content-tab" data-testid="explore-tab">
      <div className="content-columns explore-columns">
        <div className="content-main explore-grid-wrap">
          {clips.length === 0 && !loading ? (
            <p className="muted explore-empty" data-testid="explore-empty">
              {target?.platform === "youtube" ? t("content.explore.youtube") : (error ?? t("content.explore.empty"))}
            </p>
          ) : (
            <div className="explore-grid" data-testid="explore-grid">
              {clips.map((clip) => (
                <ClipCard key={clip.id} clip={clip} picked={picked.has(clip.id)} onToggle={toggle} onWatch={setWatching} language={language} />
              ))}
              {Array.from({ length: placeholders }, (_, index) => (
                <div key={`placeholder-${index}`} className="clip-card clip-card-placeholder" data-testid="clip-placeholder" />
              ))}
            </div>
          )}
          {cursor && !loading && clips.length > 0 && (
            <button type="button" className="button" data-testid="load-more" onClick={() => load(cursor)}>
              {t("content.explore.more")}
            </button>
          )}
        </div>
        <div className="content-side">
          <section className="content-section">
            <label className="form-label" htmlFor="explore-channel">
              {t("content.explore.channel")}
            </label>
            <div className="link-field">
              {loading ? <Loader2 className="spin" size={15} aria-hidden="true" /> : <Search size={15} aria-hidden="true" />}
              <input
                id="explore-channel"
                className="text-field"
                data-testid="explore-channel"
                autoFocus
                autoComplete="off"
                placeholder={t("content.explore.channelPlaceholder")}
                value={field}
                onChange={(event) => setField(event.currentTarget.value)}
                onKeyDown={(event) => {
                  if (event.key === "Enter") setSettled(field);
                }}
              />
            </div>
            <p className="form-label">{t("content.explore.period")}</p>
            <div className="chip-row" role="radiogroup">
              {CLIP_PERIODS.map((name) => (
                <button key={name} type="button" role="radio" aria-checked={period === name} data-testid={`period-${name}`} className={["button", period === name ? "button-primary" : ""].filter(Boolean).join(" ")} onClick={() => setPeriod(name)}>
                  {t(`content.explore.periods.${name}`)}
                </button>
              ))}
            </div>
            <p className="modal-note" data-testid="explore-count">
              {t("content.explore.found", { count: clips.length })}
              {count > 0 ? ` · ${t("content.explore.picked", { count })}` : ""}
            </p>
          </section>
        </div>
      </div>
      <ContentTabFooter error={error} destFolderId={destFolderId} onDestFolderChange={setDestFolderId} onFolderDialogOpenChange={setFolderDialog} folders={folders}>
        <button type="button" className="button button-primary" data-testid="start-clips" disabled={count === 0 || starting || folderDialog} onClick={() => void start()}>
          {starting ? <Loader2 className="spin" size={15} aria-hidden="true" /> : <Download size={15} />}
          {starting ? t("content.explore.starting") : count === 0 ? t("content.explore.pickOne") : t("content.explore.start", { count })}
        </button>
      </ContentTabFooter>
      <ClipPlayer clip={watching} onClose={() => setWatching(null)} />
    </div>
  );
}

// "Baixar": a video or past broadcast by link, cut into clips, each its own
// download job, optionally with the broadcast's chat next to it.
import { Download, Loader2 } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { insideShell, invoke } from "../../core/bridge";
import { clipStarts, defaultHeight, firstInvalidClip, sortedFormats, type FormatOption } from "../../domains/content/download";
import { classifyUrl, detectPlatform, detectSource, hasClipLane, looksLikeLiveChannel, tabForUrlKind } from "../../domains/content/links";
import { kickVodMeta, replayVodChat, twitchVodMeta, type VodChatMeta } from "../../domains/content/vodChat";
import { parseTimeToSeconds } from "../../domains/clips/model";
import { useFolders } from "../../domains/folders/hooks";
import { registerEditorPlacement } from "../../domains/folders/placement";
import { libraryCommands } from "../../domains/library/hooks";
import { useUiPrefs } from "../../domains/uiPrefs/hooks";
import { uiPrefsStore } from "../../domains/uiPrefs/store";
import { ClipEditor, freshClips, freshClipsKeepingTypedName, type ClipsState } from "./ClipEditor";
import { AutomationButton } from "../automations/AutomationButton";
import { ContentTabFooter } from "./ContentTabFooter";
import { LinkPreview } from "./LinkPreview";
import { QualitySelect } from "./QualitySelect";
import { usePreviewClock } from "./usePreviewClock";

export const LINK_SETTLE_MS = 700;
export const LINK_SAVE_MS = 300;
export const FORMATS_DELAY_MS = 500;

export interface TabProps {
  /** The link handed over by another tab. */
  initialLink: string;
  /** Hands a link to another tab. */
  onRedirect(tab: "record" | "download", link: string): void;
  /** Closes the dialog after a successful start. */
  onDone(): void;
}

/** `value`, once it has stayed unchanged for `delay` ms. */
export function useSettled(value: string, delay: number): string {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = window.setTimeout(() => setSettled(value), delay);
    return () => window.clearTimeout(timer);
  }, [value, delay]);
  return settled;
}

export interface Formats {
  formats: FormatOption[];
  formatsLoading: boolean;
  height: number | null;
  setHeight(height: number | null): void;
}

/**
 * The qualities of `url`, asked for FORMATS_DELAY_MS after it changes, with
 * the picked height set to the default of each new list. An empty `url`
 * (or, with `needsShell`, running outside the shell) asks for nothing.
 */
export function useFormats(url: string, needsShell = false): Formats {
  const [formats, setFormats] = useState<FormatOption[]>([]);
  const [formatsLoading, setFormatsLoading] = useState(false);
  const [height, setHeight] = useState<number | null>(null);
  useEffect(() => {
    setFormats([]);
    setHeight(null);
    if (url === "" || (needsShell && !insideShell())) {
      setFormatsLoading(false);
      return;
    }
    let live = true;
    setFormatsLoading(true);
    const timer = window.setTimeout(() => {
      invoke<unknown>("list_formats", { url })
        .catch(() => [])
        .then((answer) => {
          if (!live) return;
          const list = sortedFormats(answer);
          setFormats(list);
          setHeight(defaultHeight(list));
          setFormatsLoading(false);
        });
    }, FORMATS_DELAY_MS);
    return () => {
      live = false;
      window.clearTimeout(timer);
    };
  }, [url, needsShell]);
  return { formats, formatsLoading, height, setHeight };
}

/** Answer of `yt_channel_for_video`: is the video live now? */
async function youtubeIsLive(link: string): Promise<boolean> {
  try {
    const answer = await invoke<string>("yt_channel_for_video", { input: link });
    const parsed = (typeof answer === "string" ? JSON.parse(answer) : answer) as { isLive?: unknown } | null;
    return parsed?.isLive === true;
  } catch (error) {
    console.error("yt_channel_for_video failed", error);
    return false;
  }
}

export function DownloadTab({ initialLink, onRedirect, onDone }: TabProps) {
  const { t } = useTranslation();
  const { prefs, loaded, setUiPrefs } = useUiPrefs();
  const { folders } = useFolders();
  const [field, setField] = useState(initialLink);
  const link = useSettled(field, LINK_SETTLE_MS).trim();
  const [clips, setClips] = useState<ClipsState>(freshClips);
  const [error, setError] = useState<string | null>(null);
  const [chat, setChat] = useState(false);
  const [starting, setStarting] = useState(false);
  const [destFolderId, setDestFolderId] = useState<string | null>(null);
  const [folderDialog, setFolderDialog] = useState(false);
  const [automationId, setAutomationId] = useState<string | null>(null);
  const [automationDialog, setAutomationDialog] = useState(false);

  // The stored link fills the field once, when the preferences are first known.
  const storedApplied = useRef(false);
  useEffect(() => {
    if (storedApplied.current || !loaded) return;
    storedApplied.current = true;
    if (initialLink.trim() === "" && prefs.saveDownloadLink && prefs.downloadLink) setField(prefs.downloadLink);
  }, [loaded, prefs.saveDownloadLink, prefs.downloadLink, initialLink]);

  // Typed links are remembered when the option is on, except links of the Record tab.
  useEffect(() => {
    if (!storedApplied.current) return;
    const current = uiPrefsStore.get();
    if (!current.saveDownloadLink || field === current.downloadLink) return;
    if (tabForUrlKind(classifyUrl(field)) === "record") return;
    const timer = window.setTimeout(() => {
      const latest = uiPrefsStore.get();
      if (latest.saveDownloadLink && latest.downloadLink !== field) void setUiPrefs({ ...latest, downloadLink: field });
    }, LINK_SAVE_MS);
    return () => window.clearTimeout(timer);
  }, [field, setUiPrefs]);

  // A link of the Record tab leaves this tab.
  const redirect = useCallback(
    (target: string) => {
      setField("");
      const current = uiPrefsStore.get();
      if (current.downloadLink) void setUiPrefs({ ...current, downloadLink: "" });
      onRedirect("record", target);
    },
    [onRedirect, setUiPrefs],
  );
  useEffect(() => {
    if (link === "") return;
    const tab = tabForUrlKind(classifyUrl(link));
    if (tab === "record") {
      redirect(link);
      return;
    }
    if (tab !== "ambiguous") return;
    let live = true;
    void youtubeIsLive(link).then((isLive) => {
      if (live && isLive) redirect(link);
    });
    return () => {
      live = false;
    };
  }, [link, redirect]);

  // Each new link starts over, keeping a name the user typed.
  useEffect(() => {
    setClips(freshClipsKeepingTypedName);
    setError(null);
    setChat(false);
  }, [link]);

  // Qualities, 500 ms after the link settles.
  const { formats, formatsLoading, height, setHeight } = useFormats(link);

  const source = useMemo(() => detectSource(link), [link]);
  const lane = hasClipLane(source);
  const clock = usePreviewClock(lane);
  const platform = detectPlatform(field);
  const vodChat = source?.kind === "twitch-vod" || source?.kind === "kick-vod";

  const resolveChat = async (): Promise<VodChatMeta | null> => {
    if (!chat || !source) return null;
    try {
      if (source.kind === "twitch-vod") return await twitchVodMeta(invoke, source.videoId);
      if (source.kind === "kick-vod") return await kickVodMeta(invoke, source.videoId);
    } catch (reason) {
      console.error("vod chat metadata failed", reason);
      toast.error(t("content.download.chatFailed"));
    }
    return null;
  };

  const start = async () => {
    const invalid = firstInvalidClip(clips.clips);
    if (invalid) {
      setError(`${t("content.cut.clipLabel", { n: invalid.index + 1 })} — ${t(invalid.problem)}`);
      setClips((current) => ({ ...current, selectedId: invalid.clipId }));
      return;
    }
    setStarting(true);
    setError(null);
    try {
      const meta = await resolveChat();
      const url = link;
      for (const entry of clipStarts(clips.clips, clock.duration)) {
        const id = await libraryCommands.startDownload(url, entry.title, entry.cutStart, entry.cutEnd, height, meta ? [meta.channelKey] : null, automationId);
        registerEditorPlacement(id, destFolderId);
        if (meta) {
          const clipStart = parseTimeToSeconds(entry.clip.start) ?? 0;
          const clipEnd = entry.clip.end.trim() === "" ? meta.durationSec : parseTimeToSeconds(entry.clip.end);
          void replayVodChat({ invoke, itemId: id, meta, clipStart, clipEnd });
        }
      }
      setField("");
      setClips(freshClips());
      onDone();
    } catch (reason) {
      setError(String(reason));
    } finally {
      setStarting(false);
    }
  };

  const count = clips.clips.length;
  return (
    <div className="content-tab" data-testid="download-tab">
      <div className="content-columns">
        <div className="content-main">
          <label className="form-label" htmlFor="download-url">
            {t("content.download.url")}
          </label>
          <div className="link-field">
            <input
              id="download-url"
              className="text-field"
              autoFocus
              autoComplete="off"
              placeholder="https://…"
              value={field}
              onChange={(event) => setField(event.currentTarget.value)}
            />
            {platform && <span className="chip" data-testid="platform">{platform === "Outros" ? t("content.platform.other") : platform}</span>}
          </div>
          {platform === "Twitch" && <p className="modal-note">{t("content.download.twitchNote")}</p>}
          {looksLikeLiveChannel(field) && <p className="warning-text">{t("content.download.liveWarning")}</p>}
          <LinkPreview
            source={source}
            handleRef={clock.handleRef}
            hasUrl={link !== ""}
            url={link}
            fitCapped
            unavailableHint={t("content.download.noPreviewHint")}
          />
        </div>
        <div className="content-side">
          <ClipEditor
            state={clips}
            onChange={setClips}
            duration={clock.duration}
            currentTime={clock.time}
            onSeek={clock.seek}
            showLane={lane}
            keysEnabled={link !== "" && !folderDialog && !automationDialog}
          />
          {link !== "" && <QualitySelect formats={formats} loading={formatsLoading} value={height} onChange={setHeight} />}
          {vodChat && (
            <section className="content-section" data-testid="chat-section">
              <p className="form-label">{t("content.download.chatTitle")}</p>
              <label className="switch-row">
                <input type="checkbox" role="switch" checked={chat} onChange={(event) => setChat(event.currentTarget.checked)} />
                <span>{t("content.download.chatSwitch")}</span>
              </label>
              <p className="modal-note">{t("content.download.chatHint")}</p>
              {chat && <p className="warning-text">{t("content.download.chatWarning")}</p>}
            </section>
          )}
        </div>
      </div>
      <AutomationButton context="download" selectedId={automationId} onChange={setAutomationId} onOpenChange={setAutomationDialog} />
      <ContentTabFooter error={error} destFolderId={destFolderId} onDestFolderChange={setDestFolderId} onFolderDialogOpenChange={setFolderDialog} folders={folders}>
        <button
          type="button"
          className="button button-primary"
          data-testid="start-download"
          disabled={link === "" || count === 0 || starting || formatsLoading}
          onClick={() => void start()}
        >
          {starting ? <Loader2 className="spin" size={15} aria-hidden="true" /> : <Download size={15} />}
          {starting ? t("content.download.starting") : count > 1 ? t("content.download.startMany", { count }) : t("content.download.start")}
        </button>
      </ContentTabFooter>
    </div>
  );
}

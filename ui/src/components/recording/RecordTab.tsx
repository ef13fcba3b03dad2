// "Gravar": starts the recording of a live stream from a pasted channel or
// stream link, with its name, quality, chat channels and chat commands.
import { Loader2, MessageSquare, Radio } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { insideShell, invoke } from "../../core/bridge";
import { probeLive as probeYoutubeLive } from "../../domains/chat/youtube";
import { generateLiveName } from "../../domains/clips/model";
import { classifyUrl, detectLiveSource, detectPlatform, detectSource, looksLikeVod, recordingUrl, tabForUrlKind, withWebScheme, type PreviewSource } from "../../domains/content/links";
import { useLibrary } from "../../domains/library/hooks";
import { canonicalChannelUrl, channelKeyFromUrl, onYoutubeHost, parseChannelKey } from "../../domains/recording/channelKeys";
import { useLazyImage } from "../../domains/recording/imageData";
import { channelLives, defaultChatChannels, followChatKey, jsonAnswer, notRecordableReason, recordingOfChannel, type ChannelLive, type NotRecordableReason } from "../../domains/recording/recordTab";
import type { HandleRef } from "../content/LinkPreview";
import { LINK_SETTLE_MS, useFormats, useSettled, type TabProps } from "../content/DownloadTab";
import { LinkPreview } from "../content/LinkPreview";
import { QualitySelect } from "../content/QualitySelect";
import { AutomationSection, type AutomationChoice } from "./AutomationSection";
import { ChannelKeyChips } from "./ChannelKeyChips";
import { ChatChannelsModal } from "./ChatChannelsModal";
import { CommandConfigModal } from "./CommandConfigModal";

export const RESOLVE_SETTLE_MS = 800;

/** Runs an optional probe for `input`; stale answers and failures are dropped. */
function useProbe<T>(input: string | null, probe: (input: string) => Promise<T>, fallback: T): T {
  const [value, setValue] = useState<T>(fallback);
  const fallbackRef = useRef(fallback);
  useEffect(() => {
    setValue(fallbackRef.current);
    if (!input || !insideShell()) return;
    let live = true;
    probe(input).then(
      (answer) => live && setValue(answer),
      () => undefined,
    );
    return () => {
      live = false;
    };
    // The probe is a fixed function per call site.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [input]);
  return value;
}

interface LiveProbe {
  key: string | null;
  live: boolean | null;
  videoId: string | null;
}

const NO_PROBE: LiveProbe = { key: null, live: null, videoId: null };

async function probeLive(link: string): Promise<LiveProbe> {
  const source = detectLiveSource(link);
  if (source?.kind === "youtube") {
    const answer = jsonAnswer<{ handle?: unknown; isLive?: unknown }>(await invoke<unknown>("yt_channel_for_video", { input: link }));
    const handle = typeof answer?.handle === "string" ? answer.handle.replace(/^@/, "") : "";
    return { key: handle ? `youtube:${handle.toLowerCase()}` : null, live: answer?.isLive === true, videoId: source.videoId };
  }
  if (source?.kind === "youtube-channel") {
    const handle = source.channel.replace(/^@/, "");
    const answer = await probeYoutubeLive(handle);
    const live = answer.status === "live";
    return { key: `youtube:${handle.toLowerCase()}`, live, videoId: live && answer.lookup.videoId !== "" ? answer.lookup.videoId : null };
  }
  return NO_PROBE;
}

const loadLives = (link: string) =>
  invoke<unknown>("yt_channel_lives", { input: link })
    .then(channelLives)
    .catch((error: unknown) => {
      console.error("yt_channel_lives failed", error);
      return [] as ChannelLive[];
    });

const loadRecordability = (videoId: string) => invoke<unknown>("yt_video_recordable", { input: videoId }).then(notRecordableReason);

function LiveCard({ live, chosen, onPick }: { live: ChannelLive; chosen: boolean; onPick(): void }) {
  const { t } = useTranslation();
  const ref = useRef<HTMLButtonElement>(null);
  const thumb = useLazyImage(live.thumbnail, ref);
  return (
    <button ref={ref} type="button" className={["live-card", chosen ? "live-card-on" : ""].filter(Boolean).join(" ")} aria-pressed={chosen} data-testid="live-card" onClick={onPick}>
      {thumb ? <img src={thumb} alt="" /> : <span className="live-card-thumb" />}
      <span className="chip chip-live">{t("content.record.lives.badge")}</span>
      <span className="live-card-title">{live.title || live.videoId}</span>
    </button>
  );
}

function DetectSwitch({ channel }: { channel: string }) {
  const { t } = useTranslation();
  const [enabled, setEnabled] = useState<boolean | null>(null);
  useEffect(() => {
    setEnabled(null);
    if (!insideShell()) return;
    let live = true;
    invoke<boolean>("get_chat_detect", { channel }).then(
      (answer) => live && setEnabled(answer === true),
      () => live && setEnabled(false),
    );
    return () => {
      live = false;
    };
  }, [channel]);
  const toggle = (next: boolean) => {
    setEnabled(next);
    invoke<void>("set_chat_detect", { channel, enabled: next }).catch((error: unknown) => console.error("set_chat_detect failed", error));
  };
  return (
    <div className="content-box">
      {enabled === null ? (
        <p className="muted title-with-icon">
          <Loader2 className="spin" size={14} aria-hidden="true" />
          {t("content.record.chat.detect")}
        </p>
      ) : (
        <label className="switch-row">
          <input type="checkbox" role="switch" data-testid="detect-switch" checked={enabled} onChange={(event) => toggle(event.currentTarget.checked)} />
          <span>{t("content.record.chat.detect")}</span>
        </label>
      )}
      <p className="modal-note">{t("content.record.chat.detectHint")}</p>
    </div>
  );
}

export function RecordTab({ initialLink, onRedirect, onDone }: TabProps) {
  const { t } = useTranslation();
  const library = useLibrary();
  const [field, setField] = useState(initialLink);
  const link = useSettled(field, LINK_SETTLE_MS).trim();
  const slowLink = useSettled(field, RESOLVE_SETTLE_MS).trim();
  const [name, setName] = useState("");
  const [nameTyped, setNameTyped] = useState(false);
  const [chosenLive, setChosenLive] = useState(0);
  const [clipChannels, setClipChannels] = useState<string[]>([]);
  const [markChannels, setMarkChannels] = useState<string[]>([]);
  const [chatChannels, setChatChannels] = useState<string[]>([]);
  const [chatEditedFor, setChatEditedFor] = useState<string | null>(null);
  const [starting, setStarting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [chatOpen, setChatOpen] = useState(false);
  const [commandKind, setCommandKind] = useState<"clip" | "mark" | null>(null);
  const [presets, setPresets] = useState<Record<string, string[]>>({});
  const [automation, setAutomation] = useState<AutomationChoice>({ extract: null, end: null });
  const handleRef: HandleRef = useRef(null);

  // A YouTube channel page by id or custom name becomes its handle address.
  useEffect(() => {
    if (slowLink === "" || !insideShell()) return;
    if (!onYoutubeHost(slowLink) || slowLink.includes("@") || detectSource(slowLink) || detectLiveSource(slowLink)) return;
    let live = true;
    invoke<string | null>("yt_resolve_channel", { input: withWebScheme(slowLink) }).then(
      (handle) => {
        if (live && typeof handle === "string" && handle.replace(/^@/, "") !== "") setField(`https://www.youtube.com/@${handle.replace(/^@/, "")}`);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [slowLink]);

  useEffect(() => {
    if (!insideShell()) return;
    invoke<Record<string, string[]>>("get_chat_presets").then(
      (answer) => setPresets(answer && typeof answer === "object" ? answer : {}),
      () => undefined,
    );
  }, []);

  const liveSource = useMemo(() => detectLiveSource(link), [link]);
  const isYoutubeChannel = liveSource?.kind === "youtube-channel";
  const lives = useProbe<ChannelLive[]>(isYoutubeChannel ? link : null, loadLives, []);
  useEffect(() => setChosenLive(0), [link]);
  const pickedLive = lives.length >= 2 ? (lives[Math.min(chosenLive, lives.length - 1)] ?? null) : null;

  const probe = useProbe<LiveProbe>(liveSource?.kind === "youtube" || isYoutubeChannel ? slowLink : null, probeLive, NO_PROBE);
  const recordableVideo = pickedLive?.videoId ?? (liveSource?.kind === "youtube" ? liveSource.videoId : null);
  const reason = useProbe<NotRecordableReason | null>(recordableVideo, loadRecordability, null);

  // Links of the other tab leave this one.
  useEffect(() => {
    if (link === "") return;
    const tab = tabForUrlKind(classifyUrl(link));
    if (tab === "download" || (tab === "ambiguous" && probe.live === false && slowLink === link)) onRedirect("download", link);
  }, [link, slowLink, probe.live, onRedirect]);

  const chatKey = channelKeyFromUrl(link) ?? probe.key;
  const previousKey = useRef<string | null>(null);
  useEffect(() => {
    const previous = previousKey.current;
    if (previous === chatKey) return;
    previousKey.current = chatKey;
    setClipChannels((list) => followChatKey(list, previous, chatKey));
    setMarkChannels((list) => followChatKey(list, previous, chatKey));
  }, [chatKey]);
  useEffect(() => {
    if (chatEditedFor !== null && chatEditedFor === chatKey) return;
    setChatChannels(defaultChatChannels(presets, chatKey));
  }, [chatKey, presets, chatEditedFor]);

  // The proposed name follows the link until the user types one.
  const generated = useRef<string | null>(null);
  useEffect(() => {
    if (nameTyped) return;
    if (link === "") {
      generated.current = null;
      setName("");
      return;
    }
    const channel = chatKey ? parseChannelKey(chatKey)?.channel : null;
    if (channel) {
      setName(channel);
      return;
    }
    generated.current ??= generateLiveName();
    setName(generated.current);
  }, [link, chatKey, nameTyped]);

  const qualityUrl = link === "" ? "" : (pickedLive?.url ?? recordingUrl(link));
  const { formats, formatsLoading, height, setHeight } = useFormats(qualityUrl, true);

  const preview: PreviewSource | null = pickedLive
    ? { kind: "youtube", videoId: pickedLive.videoId }
    : isYoutubeChannel && probe.live && probe.videoId
      ? { kind: "youtube", videoId: probe.videoId }
      : liveSource;
  const running = recordingOfChannel(library.items, chatKey);
  const platform = detectPlatform(field);
  const youtubeLink = platform === "YouTube";
  const linkKey = channelKeyFromUrl(link);
  const commandDefault = linkKey ? (() => {
    const parts = parseChannelKey(linkKey)!;
    return canonicalChannelUrl(parts.platform, parts.channel);
  })() : null;
  const canStart = field.trim() !== "" && name.trim() !== "" && reason === null && !starting && !formatsLoading;

  const start = async () => {
    setStarting(true);
    setError(null);
    try {
      const url = pickedLive?.url ?? recordingUrl(field);
      await library.startRecording(
        url,
        name.trim(),
        clipChannels.length > 0 ? clipChannels : null,
        markChannels.length > 0 ? markChannels : null,
        chatChannels.length > 0 ? chatChannels : null,
        height,
        automation,
      );
      const presetKey = channelKeyFromUrl(field) ?? chatKey;
      if (presetKey) await invoke<void>("set_chat_preset", { key: presetKey, channels: chatChannels }).catch(() => undefined);
      setField("");
      onDone();
    } catch (reason) {
      setError(String(reason));
    } finally {
      setStarting(false);
    }
  };

  return (
    <div className="content-tab" data-testid="record-tab">
      <div className="content-columns">
        <div className="content-main">
          <label className="form-label" htmlFor="record-url">
            {t("content.record.url")}
          </label>
          <div className="link-field">
            <input
              id="record-url"
              className="text-field"
              data-testid="record-url"
              autoFocus
              autoComplete="off"
              placeholder={t("content.record.urlPlaceholder")}
              value={field}
              onChange={(event) => setField(event.currentTarget.value)}
            />
            {platform && <span className="chip" data-testid="platform">{platform === "Outros" ? t("content.platform.other") : platform}</span>}
          </div>
          <label className="form-label" htmlFor="record-name">
            {t("content.record.name")}
          </label>
          <input
            id="record-name"
            className="text-field"
            data-testid="record-name"
            placeholder={t("content.record.namePlaceholder")}
            value={name}
            onChange={(event) => {
              setName(event.currentTarget.value);
              setNameTyped(true);
            }}
          />
          {lives.length >= 2 && (
            <section className="content-section" data-testid="lives">
              <p className="form-label">{t("content.record.lives.title")}</p>
              <p className="modal-note">{t("content.record.lives.description", { total: lives.length })}</p>
              <div className="live-cards">
                {lives.map((live, index) => (
                  <LiveCard key={live.videoId} live={live} chosen={pickedLive?.videoId === live.videoId} onPick={() => setChosenLive(index)} />
                ))}
              </div>
            </section>
          )}
          {reason && (
            <div className="error-box" role="alert" data-testid="not-recordable">
              <strong>{t("content.record.notRecordable.title")}</strong>
              <p>{t(`content.record.notRecordable.${reason}`)}</p>
            </div>
          )}
          {looksLikeVod(link) && <p className="warning-text" data-testid="vod-warning">{t("content.record.vodWarning")}</p>}
          {running && (
            <div className="warning-box" data-testid="already-recording">
              <strong>{t("content.record.alreadyRecording")}</strong>
              <p className="modal-note">{t("content.record.alreadyRecordingHint", { title: running.title })}</p>
            </div>
          )}
          <LinkPreview source={preview} handleRef={handleRef} hasUrl={link !== ""} url={pickedLive?.url ?? link} fitCapped unavailableHint={t("content.record.noPreviewHint")} />
        </div>
        <div className="content-side">
          {link !== "" && <QualitySelect formats={formats} loading={formatsLoading} value={height} onChange={setHeight} />}
          {(chatKey || youtubeLink) && (
            <>
              <section className="content-section" data-testid="record-chat">
                <p className="form-label">{t("content.record.chat.title")}</p>
                <button type="button" className="button" onClick={() => setChatOpen(true)}>
                  <MessageSquare size={15} />
                  {t("content.record.chat.open")}
                </button>
                {chatChannels.length > 0 && (
                  <>
                    <ChannelKeyChips channels={chatChannels} testId="record-chat-channels" />
                    <p className="modal-note">{chatChannels.length === 1 ? t("content.record.chat.one") : t("content.record.chat.many", { count: chatChannels.length })}</p>
                    <DetectSwitch channel={chatChannels[0]!} />
                  </>
                )}
              </section>
              <section className="content-section" data-testid="record-commands">
                <p className="form-label">{t("content.record.commands.title")}</p>
                <div className="chip-row">
                  <button type="button" className="button" data-testid="open-clip-commands" onClick={() => setCommandKind("clip")}>
                    {t("content.record.commands.clip")}
                  </button>
                  <button type="button" className="button" data-testid="open-mark-commands" onClick={() => setCommandKind("mark")}>
                    {t("content.record.commands.mark")}
                  </button>
                </div>
              </section>
            </>
          )}
          {link !== "" && <AutomationSection value={automation} onChange={setAutomation} />}
          {canStart && (
            <section className="content-section">
              <p className="form-label">{t("content.record.liveOnlyTitle")}</p>
              <p className="modal-note">{t("content.record.liveOnly")}</p>
              {platform === "Twitch" && <p className="modal-note">{t("content.record.twitchAds")}</p>}
            </section>
          )}
        </div>
      </div>
      {error && (
        <p className="error-box" role="alert" data-testid="content-error">
          {error}
        </p>
      )}
      <div className="modal-actions">
        <span className="clip-list-space" />
        <button type="button" className="button button-primary" data-testid="start-recording" disabled={!canStart} onClick={() => void start()}>
          {starting ? <Loader2 className="spin" size={15} aria-hidden="true" /> : <Radio size={15} />}
          {starting ? t("content.record.starting") : t("content.record.start")}
        </button>
      </div>
      <ChatChannelsModal
        open={chatOpen}
        onOpenChange={setChatOpen}
        channels={chatChannels}
        onChannelsChange={(list) => {
          setChatChannels(list);
          setChatEditedFor(chatKey);
        }}
        defaultUrl={commandDefault}
      />
      {commandKind && (
        <CommandConfigModal
          open
          onOpenChange={(next) => {
            if (!next) setCommandKind(null);
          }}
          kind={commandKind}
          channels={commandKind === "clip" ? clipChannels : markChannels}
          onChannelsChange={commandKind === "clip" ? setClipChannels : setMarkChannels}
          defaultUrl={commandDefault}
        />
      )}
    </div>
  );
}

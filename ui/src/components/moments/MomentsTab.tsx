// The highlights browser: one moment at a time, played within its stretch
// with the chat of that stretch, and kept as a clip when it is good.
import { Check, Filter, MessageSquare, Star } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { errorText } from "../../core/bridge";
import type { ChatRecord } from "../../domains/chat/record";
import { useFolders } from "../../domains/folders/hooks";
import { cutAt, loadChatDelay, saveChatDelay, typedChatDelay } from "../../domains/liveClip/chat";
import type { DetectedMoment } from "../../domains/moments/api";
import { backToLast, initialBrowser, settleBrowser, stepNext, stepPrevious, visibleMoments, type BrowserState } from "../../domains/moments/browser";
import { seekWhenReady } from "../../domains/player/model";
import { EditorFolderTargetButton } from "../folders/MoveToFolderDialog";
import { Modal } from "../Modal";
import { VideoPlayer } from "../player/VideoPlayer";
import { ChatView } from "./ChatView";

export interface ResolvedMoment {
  itemId: string;
  playUrl: string | null;
  title: string;
  channelKey: string | null;
}

export interface MomentsEmpty {
  icon?: ReactNode;
  title: string;
  hint: string;
  action?: { label: string; onClick(): void };
}

export interface MomentsTabProps {
  moments: readonly DetectedMoment[];
  resolve(moment: DetectedMoment): ResolvedMoment;
  withHours: boolean;
  clock(seconds: number, withHours: boolean): string;
  onSeen(momentIds: string[]): void;
  onGoTo?: (moment: DetectedMoment, seconds: number) => void;
  onExtract?: (moment: DetectedMoment, name: string, folderId: string | null) => Promise<string | null>;
  onEditClip?: (itemId: string) => void;
  empty?: MomentsEmpty;
  defaultFolderId?: string | null;
  hideSeen?: boolean;
  onHideSeen?: (hide: boolean) => void;
  filter?: { label: string; active: boolean; onOpen(): void };
  chatWindow?: (itemId: string, from: number, to: number) => Promise<ChatRecord[]>;
}

const END_SLACK = 0.05;

function StretchPlayer({ moment, playUrl, itemId, onTime }: { moment: DetectedMoment; playUrl: string; itemId: string; onTime(seconds: number): void }) {
  const video = useRef<HTMLVideoElement | null>(null);
  const [element, setElement] = useState<HTMLVideoElement | null>(null);
  useEffect(() => {
    if (!element) return;
    video.current = element;
    const stopSeek = seekWhenReady(element, Math.max(moment.from, moment.recommendedStart));
    // Pause at the end of the stretch; play again from its start when asked at the end.
    const onTimeUpdate = () => {
      if (!element.paused && element.currentTime >= moment.to) {
        element.pause();
        element.currentTime = moment.to;
      }
    };
    const onPlay = () => {
      if (element.currentTime >= moment.to - END_SLACK) element.currentTime = moment.from;
    };
    element.addEventListener("timeupdate", onTimeUpdate);
    element.addEventListener("play", onPlay);
    return () => {
      stopSeek();
      element.removeEventListener("timeupdate", onTimeUpdate);
      element.removeEventListener("play", onPlay);
    };
  }, [element, moment.from, moment.to, moment.recommendedStart]);
  return (
    <VideoPlayer key={moment.id} src={playUrl} itemId={itemId} clipStart={moment.from} clipEnd={moment.to} onTimeChange={onTime} onVideoElement={setElement} />
  );
}

export function MomentsTab(props: MomentsTabProps) {
  const { moments, resolve, withHours, clock, onSeen, onGoTo, onExtract, onEditClip, empty, hideSeen = false, onHideSeen, filter, chatWindow } = props;
  const { t } = useTranslation();
  const { folders } = useFolders();
  const [state, setState] = useState<BrowserState>(initialBrowser);
  const settled = useMemo(() => settleBrowser(state, moments), [state, moments]);
  useEffect(() => {
    if (settled !== state) setState(settled);
  }, [settled, state]);
  const visible = useMemo(() => visibleMoments(moments, hideSeen, settled), [moments, hideSeen, settled]);
  const current = settled.finished ? undefined : moments.find((moment) => moment.id === settled.currentId);
  const resolved = current ? resolve(current) : null;
  const [time, setTime] = useState<number | null>(null);
  const [showChat, setShowChat] = useState(true);
  const [chat, setChat] = useState<{ id: string; records: ChatRecord[] } | null>(null);
  const [delay, setDelay] = useState(0);
  const [naming, setNaming] = useState<{ edit: boolean; name: string; folderId: string | null } | null>(null);
  const [saving, setSaving] = useState(false);
  const [wasSeen, setWasSeen] = useState(false);

  // Opening a moment: the badge when it was seen before, else it is marked seen now.
  const currentId = current?.id ?? null;
  const seenBefore = current?.seen ?? false;
  useEffect(() => {
    if (currentId === null) return;
    setTime(null);
    setWasSeen(seenBefore);
    if (!seenBefore) onSeen([currentId]);
    // Only on a change of moment.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [currentId]);

  useEffect(() => setDelay(loadChatDelay(resolved?.channelKey)), [resolved?.channelKey]);

  const itemId = resolved?.itemId ?? null;
  useEffect(() => {
    if (!chatWindow || !current || !itemId || !showChat) return;
    if (chat?.id === current.id) return;
    let active = true;
    setChat(null);
    void chatWindow(itemId, current.from, current.to).then(
      (records) => active && setChat({ id: current.id, records: [...records].sort((a, b) => a.t - b.t) }),
      () => active && setChat({ id: current.id, records: [] }),
    );
    return () => {
      active = false;
    };
    // One read per moment.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [current?.id, itemId, showChat, chatWindow]);

  if (!current) {
    if (settled.finished) {
      return (
        <div className="moments-empty" data-testid="moments-finished">
          <Check size={28} />
          <h3>{t("chatMoments.finishedTitle")}</h3>
          <p className="muted">{t("chatMoments.finishedHint")}</p>
          <button type="button" className="button" onClick={() => setState(backToLast(settled, visible))}>
            {t("chatMoments.backToLast")}
          </button>
        </div>
      );
    }
    return (
      <div className="moments-empty" data-testid="moments-empty">
        {empty?.icon ?? <Star size={28} />}
        <h3>{empty?.title ?? t("chatMoments.emptyTitle")}</h3>
        <p className="muted">{empty?.hint ?? t("chatMoments.emptyHint")}</p>
        {empty?.action && (
          <button type="button" className="button" onClick={empty.action.onClick}>
            {empty.action.label}
          </button>
        )}
      </div>
    );
  }

  const place = visible.findIndex((moment) => moment.id === current.id);
  const last = place === visible.length - 1;
  const chatRecords = chat?.id === current.id ? chat.records.slice(0, cutAt(chat.records, (time ?? current.from) - delay)) : [];
  const defaultName = `${t("chatMoments.peakLabel")} ${clock(current.from, withHours)}`;
  const openNaming = (edit: boolean) => setNaming({ edit, name: defaultName, folderId: props.defaultFolderId ?? null });
  const confirm = async () => {
    if (!naming || !onExtract) return;
    setSaving(true);
    try {
      const newId = await onExtract(current, naming.name.trim() || defaultName, naming.folderId);
      setNaming(null);
      if (!newId) return;
      if (naming.edit) onEditClip?.(newId);
      else {
        toast.success(t("chatMoments.started"));
        if (visible.length > 1) setState(stepNext(settled, visible, moments));
      }
    } catch (error) {
      toast.error(errorText(error));
    } finally {
      setSaving(false);
    }
  };
  const goTo = () => {
    const seconds = time === null ? current.from : Math.min(current.to, Math.max(current.from, time));
    onGoTo?.(current, seconds);
  };

  return (
    <div className="moments-tab" data-testid="moments-tab" data-moment={current.id}>
      <header className="moments-head">
        <div>
          <div className="moments-title">
            <MessageSquare size={15} /> {t("chatMoments.peakLabel")} · {resolved?.title}
            {wasSeen && <span className="badge" data-testid="moment-seen">{t("chatMoments.seen")}</span>}
          </div>
          <div className="muted small">
            {clock(current.from, withHours)} - {clock(current.to, withHours)}
          </div>
        </div>
        <div className="moments-nav">
          <span className="muted small" data-testid="moment-place">
            {place + 1} / {visible.length}
          </span>
          {filter && (
            <button type="button" className={`icon-button${filter.active ? " active" : ""}`} title={filter.label} onClick={filter.onOpen}>
              <Filter size={14} />
              {filter.active && <span className="dot" />}
            </button>
          )}
          {onHideSeen && (
            <button type="button" className="button small" onClick={() => onHideSeen(!hideSeen)}>
              {t(hideSeen ? "chatMoments.showSeen" : "chatMoments.hideSeen")}
            </button>
          )}
          <button type="button" className="button small" disabled={visible.length < 2} onClick={() => setState(stepPrevious(settled, visible, moments))}>
            {t("chatMoments.previous")}
          </button>
          <button type="button" className="button small" onClick={() => setState(stepNext(settled, visible, moments))}>
            {t(last ? "chatMoments.finish" : "chatMoments.next")}
          </button>
          {chatWindow && (
            <button type="button" className="button small" onClick={() => setShowChat(!showChat)}>
              {t(showChat ? "chatMoments.hideChat" : "chatMoments.showChat")}
            </button>
          )}
        </div>
      </header>
      <div className="moments-body">
        <div className="moments-player">
          {resolved?.playUrl ? (
            <StretchPlayer moment={current} playUrl={resolved.playUrl} itemId={resolved.itemId} onTime={setTime} />
          ) : (
            <p className="muted">{t("chatMoments.noVideo")}</p>
          )}
          <div className="moments-actions">
            <button type="button" className="button" disabled={!onGoTo} onClick={goTo}>
              {t("chatMoments.goTo")}
            </button>
            <button type="button" className="button" disabled={!onExtract || saving} onClick={() => openNaming(false)}>
              {t("chatMoments.save")}
            </button>
            <button type="button" className="button primary" disabled={!onExtract || saving} onClick={() => openNaming(true)}>
              {t("chatMoments.edit")}
            </button>
          </div>
        </div>
        {chatWindow && showChat && (
          <div className="moments-chat">
            <ChatView
              records={chatRecords}
              loading={chat?.id !== current.id}
              emptyText={t("chatMoments.chatEmpty")}
              settingsSlot={
                <label className="field" title={t("liveClip.chatDelayHint")}>
                  {t("liveClip.chatDelay")}{" "}
                  <input type="number" step={1} value={delay} onChange={(event) => setDelay(saveChatDelay(resolved?.channelKey, typedChatDelay(event.target.value)))} />{" "}
                  {t("liveClip.chatDelayUnit")}
                </label>
              }
            />
          </div>
        )}
      </div>
      {naming && (
        <Modal
          open
          dismissible={!saving}
          onOpenChange={(open) => !open && !saving && setNaming(null)}
          title={t("chatMoments.nameTitle")}
          description={t("chatMoments.nameDescription", { from: clock(current.from, withHours), to: clock(current.to, withHours) })}
          testId="moment-name"
        >
          <label className="field">
            {t("chatMoments.nameLabel")}
            <input
              value={naming.name}
              onChange={(event) => setNaming({ ...naming, name: event.target.value })}
              onKeyDown={(event) => event.key === "Enter" && void confirm()}
            />
          </label>
          <EditorFolderTargetButton destFolderId={naming.folderId} onChange={(folderId) => setNaming({ ...naming, folderId })} folders={folders ?? []} />
          <div className="modal-actions">
            <button type="button" className="button" disabled={saving} onClick={() => setNaming(null)}>
              {t("chatMoments.cancel")}
            </button>
            <button type="button" className="button primary" disabled={saving} onClick={() => void confirm()}>
              {t(naming.edit ? "chatMoments.extractEdit" : "chatMoments.extract")}
            </button>
          </div>
        </Modal>
      )}
    </div>
  );
}

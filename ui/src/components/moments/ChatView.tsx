// The chat list of every screen with chat: tabs, platforms, moderation and a
// virtual list that follows new records until the user scrolls up.
import { useVirtualizer } from "@tanstack/react-virtual";
import { ArrowDown, Gem, Gift, Repeat, Reply, Settings, Star, Users } from "lucide-react";
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { ChatPlatform } from "../../domains/chat/event";
import type { ChatEventRecord, ChatMessageRecord, ChatRecord } from "../../domains/chat/record";
import { chatPlatforms, chatRows, followThreshold, type ChatTab, type DeletedMode } from "../../domains/moments/chatView";
import { formatDuration } from "../../lib/format";
import { Modal } from "../Modal";
import { useImageDataUri } from "./chatImages";
import "../../styles/chat.css";

export interface ChatViewProps {
  records: readonly ChatRecord[];
  loading: boolean;
  emptyText: string;
  notice?: string | null;
  settingsSlot?: ReactNode;
}

const ROW_ESTIMATE = 26;

function ChatImage({ url, title, height }: { url: string | null; title: string; height: string }) {
  const uri = useImageDataUri(url);
  if (!uri) return null;
  return <img src={uri} alt={title} title={title} style={{ height, verticalAlign: "middle" }} />;
}

function Emote({ name, url }: { name: string; url: string }) {
  const uri = useImageDataUri(url);
  return uri ? <img src={uri} alt={name} title={name} style={{ height: "1.4em", verticalAlign: "middle" }} /> : <>{name}</>;
}

function PlatformTag({ platform }: { platform: ChatPlatform }) {
  const { t } = useTranslation();
  return <span className="chat-platform-tag" data-platform={platform}>{t(`chatView.platform.${platform}`)}</span>;
}

function Message({ record, time, tag }: { record: ChatMessageRecord; time: ReactNode; tag: ReactNode }) {
  // Stored chat may carry only the plain text: no badges, no parts.
  const badges = Array.isArray(record.badges) ? record.badges : [];
  const parts = Array.isArray(record.parts) ? record.parts : [];
  return (
    <>
      {record.reply && (
        <div className="chat-reply muted small">
          <Reply size={12} /> <strong>{record.reply.name}</strong> {record.reply.text}
        </div>
      )}
      <div className="chat-line">
        {time}
        {tag}
        {badges.map((badge, index) => (
          <ChatImage key={`${badge.set}-${index}`} url={badge.url} title={badge.set} height="1em" />
        ))}{" "}
        <strong style={record.color ? { color: record.color } : undefined}>{record.name || record.nick}</strong>:{" "}
        {parts.length > 0
          ? parts.map((part, index) =>
              part.type === "emote" ? <Emote key={index} name={part.name} url={part.url} /> : <span key={index}>{part.content}</span>,
            )
          : record.text}
      </div>
    </>
  );
}

const EVENT_ICONS: Record<string, ReactNode> = {
  subscription: <Star size={13} />,
  membership: <Star size={13} />,
  resub: <Repeat size={13} />,
  subgift: <Gift size={13} />,
  submysterygift: <Gift size={13} />,
  cheer: <Gem size={13} />,
  superchat: <Gem size={13} />,
  raid: <Users size={13} />,
};

function ChatEvent({ record, time, tag }: { record: ChatEventRecord; time: ReactNode; tag: ReactNode }) {
  const { t } = useTranslation();
  const text = t(`chatView.event.${record.type}`, {
    months: record.months ?? 0,
    recipient: record.recipient ?? "",
    count: record.giftCount ?? record.raiderCount ?? 0,
    bits: record.bits ?? 0,
  });
  return (
    <div className="chat-event" data-type={record.type}>
      <div>
        {time}
        {EVENT_ICONS[record.type]} <strong>{record.name || record.nick}</strong> {text}
        {tag}
      </div>
      {record.text && <div className="chat-event-text">{record.text}</div>}
    </div>
  );
}

export function ChatView({ records, loading, emptyText, notice, settingsSlot }: ChatViewProps) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<ChatTab>("all");
  const [platform, setPlatform] = useState<ChatPlatform | null>(null);
  const [deleted, setDeleted] = useState<DeletedMode>("dim");
  const [showTime, setShowTime] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const platforms = useMemo(() => chatPlatforms(records), [records]);
  const chosenPlatform = platforms.length > 1 ? platform : null;
  const rows = useMemo(() => chatRows(records, { tab, platform: chosenPlatform, deleted }), [records, tab, chosenPlatform, deleted]);
  const scroller = useRef<HTMLDivElement>(null);
  const [following, setFollowing] = useState(true);
  const followingRef = useRef(true);
  const [newSince, setNewSince] = useState(0);
  const lastCount = useRef(records.length);
  const virtual = useVirtualizer({
    count: rows.length,
    // Sizes follow the records: at the cap every arrival moves each row up one place.
    getItemKey: (index) => rows[index]?.key ?? index,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_ESTIMATE,
    overscan: 12,
    initialRect: { width: 320, height: 480 },
  });
  const follow = (on: boolean) => {
    followingRef.current = on;
    setFollowing(on);
    if (on) setNewSince(0);
  };
  const toBottom = () => {
    follow(true);
    if (rows.length > 0) virtual.scrollToIndex(rows.length - 1, { align: "end" });
  };
  // New records: follow them, or count them for the floating button.
  useLayoutEffect(() => {
    const added = Math.max(0, records.length - lastCount.current);
    lastCount.current = records.length;
    if (followingRef.current) {
      if (rows.length > 0) virtual.scrollToIndex(rows.length - 1, { align: "end" });
    } else if (added > 0) setNewSince((count) => count + added);
  }, [records, rows.length, virtual]);
  useEffect(() => {
    follow(true);
    // Changing the tab or the platform starts again at the bottom.
  }, [tab, chosenPlatform]);
  const onScroll = () => {
    const element = scroller.current;
    if (!element) return;
    const scrollable = element.scrollHeight - element.clientHeight;
    const distance = scrollable - element.scrollTop;
    const near = distance <= followThreshold(scrollable);
    if (near !== followingRef.current) follow(near);
  };
  const several = platforms.length > 1;
  const timeOf = (seconds: number) => (showTime ? <span className="chat-time">{formatDuration(seconds)} </span> : null);
  return (
    <div className="chat-view" data-testid="chat-view">
      <div className="chat-view-bar">
        <div className="segmented" role="tablist">
          {(["all", "events"] as const).map((key) => (
            <button key={key} type="button" role="tab" aria-selected={tab === key} className={tab === key ? "active" : ""} onClick={() => setTab(key)}>
              {t(key === "all" ? "chatView.all" : "chatView.events")}
            </button>
          ))}
        </div>
        {several && (
          <div className="segmented" data-testid="chat-platforms">
            <button type="button" className={chosenPlatform === null ? "active" : ""} onClick={() => setPlatform(null)}>
              {t("chatView.allPlatforms")}
            </button>
            {platforms.map((key) => (
              <button key={key} type="button" className={chosenPlatform === key ? "active" : ""} onClick={() => setPlatform(key)}>
                {t(`chatView.platform.${key}`)}
              </button>
            ))}
          </div>
        )}
        <button type="button" className={`button small${showTime ? " active" : ""}`} aria-pressed={showTime} onClick={() => setShowTime(!showTime)}>
          {t("chatView.time")}
        </button>
        <button type="button" className="icon-button" title={t("chatView.settings")} aria-label={t("chatView.settings")} onClick={() => setSettingsOpen(true)}>
          <Settings size={14} />
        </button>
      </div>
      {notice && (
        <p className="chat-notice warning small" role="status">
          {notice}
        </p>
      )}
      <div ref={scroller} className="chat-view-list" onScroll={onScroll} data-testid="chat-list">
        {loading ? (
          Array.from({ length: 12 }, (_, index) => <div key={index} className="chat-placeholder" />)
        ) : rows.length === 0 ? (
          <p className="muted">{emptyText}</p>
        ) : (
          <div style={{ height: virtual.getTotalSize(), position: "relative" }}>
            {virtual.getVirtualItems().map((item) => {
              const row = rows[item.index]!;
              const tag = several ? <PlatformTag platform={row.record.platform} /> : null;
              return (
                <div
                  key={row.key}
                  ref={virtual.measureElement}
                  data-index={item.index}
                  data-testid="chat-row"
                  className="chat-row"
                  style={{
                    position: "absolute",
                    top: 0,
                    left: 0,
                    right: 0,
                    transform: `translateY(${item.start}px)`,
                    ...(row.deleted ? { opacity: 0.4, fontStyle: "italic" } : {}),
                  }}
                >
                  {row.record.kind === "msg" ? (
                    <Message record={row.record} time={timeOf(row.record.t)} tag={tag} />
                  ) : (
                    <ChatEvent record={row.record} time={timeOf(row.record.t)} tag={tag} />
                  )}
                </div>
              );
            })}
          </div>
        )}
      </div>
      {!following && !loading && (
        <button type="button" className="chat-view-jump button small" onClick={toBottom}>
          <ArrowDown size={13} /> {newSince > 0 ? t("chatView.newMessages", { count: newSince }) : t("chatView.toEnd")}
        </button>
      )}
      <Modal open={settingsOpen} onOpenChange={setSettingsOpen} title={t("chatView.settings")}>
        {settingsSlot}
        <fieldset className="chat-view-deleted">
          <legend>{t("chatView.deleted")}</legend>
          {(["dim", "hide", "show"] as const).map((mode) => (
            <label key={mode}>
              <input type="radio" name="chat-deleted" checked={deleted === mode} onChange={() => setDeleted(mode)} />{" "}
              {t(`chatView.deleted${mode === "dim" ? "Dim" : mode === "hide" ? "Hide" : "Show"}`)}
            </label>
          ))}
        </fieldset>
      </Modal>
    </div>
  );
}

// "Canais monitorados": the followed channels that record by themselves, their
// state and the probing rotation.
import { AlertTriangle, ExternalLink, Loader2, Plus, Power, Settings2, Trash2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { openUrl } from "../../core/shell";
import { useCookiesGate } from "../../domains/downloadAuth/hooks";
import { PLATFORM_COLORS } from "../../domains/library/model";
import { PLATFORM_NAMES } from "../../domains/recording/channelKeys";
import { useLazyImage } from "../../domains/recording/imageData";
import { avatarLetter, checkedAgo, filterChannels, MANY_CHANNELS, monitorCommands, useLiveMonitor, type MonitoredChannel } from "../../domains/recording/monitor";
import { DownloadSetup } from "../downloadAuth/DownloadSetup";
import { Modal } from "../Modal";
import { ChannelDialog } from "./ChannelDialog";

const open = (url: string) => void openUrl(url).catch((error: unknown) => toast.error(String(error)));

/** Seconds left until the next probe: restarts with each progress, counts down each second. */
function useCountdown(start: number | null | undefined, tick: unknown): number | null {
  const [left, setLeft] = useState<number | null>(null);
  useEffect(() => {
    if (start === null || start === undefined) {
      setLeft(null);
      return;
    }
    setLeft(Math.max(0, Math.floor(start)));
    const timer = window.setInterval(() => setLeft((current) => (current === null ? null : Math.max(0, current - 1))), 1000);
    return () => window.clearInterval(timer);
  }, [start, tick]);
  return left;
}

function useNowSeconds(): number {
  const [now, setNow] = useState(() => Date.now() / 1000);
  useEffect(() => {
    const timer = window.setInterval(() => setNow(Date.now() / 1000), 1000);
    return () => window.clearInterval(timer);
  }, []);
  return now;
}

function Avatar({ channel }: { channel: MonitoredChannel }) {
  const ref = useRef<HTMLSpanElement>(null);
  const uri = useLazyImage(channel.avatarUrl, ref);
  const [failed, setFailed] = useState(false);
  const color = PLATFORM_COLORS[channel.platform];
  return (
    <span ref={ref} className="monitor-avatar" style={{ boxShadow: `0 0 0 2px ${color}` }}>
      {uri && !failed ? <img src={uri} alt="" onError={() => setFailed(true)} /> : <span className="monitor-avatar-letter">{avatarLetter(channel.label)}</span>}
      <span className="monitor-platform" style={{ background: color, color: channel.platform === "kick" ? "#000" : "#fff" }}>
        {PLATFORM_NAMES[channel.platform][0]}
      </span>
    </span>
  );
}

function ChannelCard({ channel, checking, now, onConfigure }: { channel: MonitoredChannel; checking: boolean; now: number; onConfigure(): void }) {
  const { t } = useTranslation();
  const ago = checkedAgo(channel.lastCheckedAt, now);
  const status = channel.status ?? "unknown";
  const act = (call: Promise<void>) => void call.catch((error: unknown) => toast.error(String(error)));
  return (
    <div
      className={["monitor-card", checking ? "monitor-card-checking" : ""].filter(Boolean).join(" ")}
      style={channel.enabled ? undefined : { opacity: 0.6 }}
      data-testid="monitor-card"
      data-id={channel.id}
    >
      <Avatar channel={channel} />
      <div className="monitor-card-body">
        <button type="button" className="link-button" title={channel.url} onClick={() => open(channel.url)}>
          {channel.label}
        </button>
        {ago && <span className="muted" data-testid="checked-ago">{t(ago.key, { n: ago.n })}</span>}
        <span className={`chip status-${status}`} title={status === "error" ? (channel.lastError ?? "") : undefined} data-testid="status-chip">
          {checking ? <Loader2 className="spin" size={12} aria-hidden="true" /> : status === "error" ? <AlertTriangle size={12} aria-hidden="true" /> : null}
          {checking ? t("monitoring.card.checking") : t(`monitoring.status.${status}`)}
        </span>
        <span className="chip-row">
          {channel.recordChat && <span className="chip">{t("monitoring.card.chat")}</span>}
          {channel.clipCommands && <span className="chip">{t("monitoring.card.clip")}</span>}
          {channel.markCommands && <span className="chip">{t("monitoring.card.mark")}</span>}
          {channel.maxHeight ? <span className="chip">≤{channel.maxHeight}p</span> : null}
        </span>
      </div>
      <div className="monitor-card-actions">
        <button type="button" className="icon-button" aria-label={t("monitoring.card.open")} title={t("monitoring.card.open")} onClick={() => open(channel.url)}>
          <ExternalLink size={14} />
        </button>
        <button type="button" className="icon-button" aria-label={t("monitoring.card.configure")} title={t("monitoring.card.configure")} onClick={onConfigure}>
          <Settings2 size={14} />
        </button>
        <button
          type="button"
          className="icon-button"
          aria-label={t(channel.enabled ? "monitoring.card.disable" : "monitoring.card.enable")}
          title={t(channel.enabled ? "monitoring.card.disable" : "monitoring.card.enable")}
          onClick={() => act(monitorCommands.toggle(channel.id))}
        >
          <Power size={14} />
        </button>
        <button type="button" className="icon-button" aria-label={t("monitoring.card.remove")} title={t("monitoring.card.remove")} onClick={() => act(monitorCommands.remove(channel.id))}>
          <Trash2 size={14} />
        </button>
      </div>
    </div>
  );
}

export function MonitoringDialog({ open: isOpen, onOpenChange }: { open: boolean; onOpenChange(open: boolean): void }) {
  const { t } = useTranslation();
  const { inSetup, finishSetup } = useCookiesGate(isOpen);
  if (inSetup) return <DownloadSetup open onOpenChange={onOpenChange} onDone={finishSetup} />;
  return isOpen ? <MonitorBody onOpenChange={onOpenChange} t={t} /> : null;
}

function MonitorBody({ onOpenChange, t }: { onOpenChange(open: boolean): void; t: ReturnType<typeof useTranslation>["t"] }) {
  const { channels, progress } = useLiveMonitor();
  const [filter, setFilter] = useState("");
  const [dialog, setDialog] = useState<{ editId: string | null } | null>(null);
  const [addedId, setAddedId] = useState<string | null>(null);
  const [addedFallback, setAddedFallback] = useState<MonitoredChannel | null>(null);
  const countdown = useCountdown(progress?.secondsUntilNext, progress);
  const now = useNowSeconds();
  const labelOf = (id: string | null | undefined) => channels.find((channel) => channel.id === id)?.label ?? "-";
  const shown = filterChannels(channels, filter);
  const query = filter.trim();
  const editId = dialog?.editId ?? addedId;
  const edited = editId ? (channels.find((channel) => channel.id === editId) ?? (addedFallback?.id === editId ? addedFallback : null)) : null;
  const closeChannelDialog = (next: boolean) => {
    if (next) return;
    setDialog(null);
    setAddedId(null);
    setAddedFallback(null);
  };
  return (
    <>
      <Modal
        open={dialog === null}
        onOpenChange={onOpenChange}
        title={
          <span>
            {t("monitoring.title")}
            {channels.length > 0 && <span className="chip" data-testid="channel-count">{t("monitoring.count", { count: channels.length })}</span>}
          </span>
        }
        description={t("monitoring.description")}
        className="modal-wide"
        testId="monitoring-dialog"
      >
        <div className="monitor-toolbar">
          <input className="text-field" data-testid="monitor-filter" placeholder={t("monitoring.filter")} value={filter} onChange={(event) => setFilter(event.currentTarget.value)} />
          <button type="button" className="button button-primary" onClick={() => setDialog({ editId: null })}>
            <Plus size={15} />
            {t("monitoring.addChannel")}
          </button>
        </div>
        <div className="monitor-strip" data-testid="rotation">
          <div>
            <p className="form-label">{t("monitoring.checkingNow")}</p>
            <span>{labelOf(progress?.justChecked)}</span>
          </div>
          <div>
            <p className="form-label">{t("monitoring.next")}</p>
            <span>{labelOf(progress?.nextUp)}</span>
          </div>
          <div>
            <p className="form-label">{t("monitoring.nextCheck")}</p>
            <span data-testid="countdown">{channels.length === 0 || countdown === null ? "-" : `${countdown}s`}</span>
          </div>
        </div>
        {channels.length > MANY_CHANNELS && (
          <div className="warning-box" data-testid="many-channels">
            <p className="form-label">{t("monitoring.manyTitle")}</p>
            <p className="modal-note">{t("monitoring.many")}</p>
          </div>
        )}
        {channels.length === 0 ? (
          <div className="empty-state" data-testid="monitor-empty">
            <p className="muted">{t("monitoring.empty")}</p>
            <button type="button" className="button" onClick={() => setDialog({ editId: null })}>
              {t("monitoring.addChannel")}
            </button>
          </div>
        ) : shown.length === 0 ? (
          <p className="muted" data-testid="monitor-no-match">{t("monitoring.noMatch", { query })}</p>
        ) : (
          <div className="monitor-grid">
            {shown.map((channel) => (
              <ChannelCard key={channel.id} channel={channel} checking={progress?.justChecked === channel.id} now={now} onConfigure={() => setDialog({ editId: channel.id })} />
            ))}
          </div>
        )}
      </Modal>
      <ChannelDialog
        open={dialog !== null}
        onOpenChange={closeChannelDialog}
        channel={edited}
        onAddedUnsaved={(added) => {
          setAddedFallback(added);
          setAddedId(added.id);
          setDialog({ editId: added.id });
        }}
      />
    </>
  );
}

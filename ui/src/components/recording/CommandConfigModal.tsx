// The chat command dialog: per channel, the command word and the viewers that
// may clip or mark; for marks also marking from the program, and optionally
// the clips and markers a recording already has.
import { Pencil, Trash2, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { fmtTime } from "../../domains/clips/model";
import type { ClipLog, RecordingMarker } from "../../domains/library/model";
import { channelKeyLabel, parseChannelKey } from "../../domains/recording/channelKeys";
import { configKey, DEFAULT_COMMANDS, newCommandConfig, normalizeNick, sanitizeCommandWord, type ChannelCommandConfig, type CommandKind } from "../../domains/recording/chatCommands";
import { useCommandConfig } from "../../domains/recording/commandConfig";
import { Modal } from "../Modal";
import { PlatformBadge } from "./ChannelKeyChips";
import { ChannelKeyField } from "./ChannelKeyField";

export interface CommandConfigModalProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  kind: CommandKind;
  channels: string[];
  onChannelsChange(channels: string[]): void;
  defaultUrl?: string | null;
  showViewer?: boolean;
  clipLogs?: ClipLog[];
  markers?: RecordingMarker[];
  onSeek?(seconds: number): void;
  onRenameMarker?(markerId: string, text: string): void;
  onDeleteMarker?(markerId: string): void;
  onMarkNow?(text: string): void;
  markNowTimeLabel?: string;
  coExtractLiveCount?: number;
  onManageCoExtract?(): void;
}

interface PendingConfigs {
  current(key: string): ChannelCommandConfig | null;
  save(config: ChannelCommandConfig): void;
}

/**
 * The stored configurations, with the ones just sent standing in until the core's event
 * brings them back: quick edits then build on each other and keep one id per channel.
 */
function usePendingConfigs(): PendingConfigs {
  const api = useCommandConfig();
  const pending = useRef(new Map<string, ChannelCommandConfig>());
  const [, redraw] = useState(0);
  useEffect(() => {
    for (const [key, config] of [...pending.current]) {
      const stored = api.byKey.get(key);
      if (stored && JSON.stringify(stored) === JSON.stringify(config)) pending.current.delete(key);
    }
  }, [api.byKey]);
  return {
    current: (key) => pending.current.get(key) ?? api.byKey.get(key) ?? null,
    save(config) {
      const key = configKey(config);
      pending.current.set(key, config);
      redraw((n) => n + 1);
      api.upsertChannel(config).catch((error: unknown) => {
        // A refused write is not shown: the dialog goes back to the last stored state.
        console.error("upsert_channel_config failed", error);
        if (pending.current.get(key) === config) pending.current.delete(key);
        redraw((n) => n + 1);
      });
    },
  };
}

function ChannelCommandCard({ channelKey, kind, configs, onRemove }: { channelKey: string; kind: CommandKind; configs: PendingConfigs; onRemove(): void }) {
  const { t } = useTranslation();
  const stored = configs.current(channelKey);
  const [draft, setDraft] = useState<string | null>(null);
  const [nick, setNick] = useState("");
  const rule = stored?.[kind] ?? { command: DEFAULT_COMMANDS[kind], users: [] };
  const command = draft ?? rule.command;
  const isYoutube = parseChannelKey(channelKey)?.platform === "youtube";

  const change = (next: { command?: string; users?: string[] }) => {
    const base = configs.current(channelKey) ?? newCommandConfig(channelKey);
    if (!base) return;
    const current = base[kind];
    configs.save({ ...base, [kind]: { command: next.command ?? current.command, users: next.users ?? current.users } });
  };
  const addNick = () => {
    const clean = normalizeNick(nick);
    if (clean === "") return;
    setNick("");
    if (!rule.users.includes(clean)) change({ users: [...rule.users, clean] });
  };
  const shown = command.trim() === "" ? DEFAULT_COMMANDS[kind] : command;
  return (
    <div className="command-card" data-testid="command-card" data-key={channelKey}>
      <div className="command-card-head">
        <PlatformBadge channelKey={channelKey} />
        <span className="command-card-name">{channelKeyLabel(channelKey).channel}</span>
        <button type="button" className="icon-button" aria-label={t("commands.removeChannel")} title={t("commands.removeChannel")} onClick={onRemove}>
          <X size={14} />
        </button>
      </div>
      <label className="form-label">
        {t("commands.command")}
        <input
          className="text-field mono"
          data-testid="command-word"
          value={command}
          placeholder={DEFAULT_COMMANDS[kind]}
          onChange={(event) => {
            const word = sanitizeCommandWord(event.currentTarget.value);
            setDraft(word);
            change({ command: word });
          }}
        />
      </label>
      <p className="modal-note">{t(kind === "clip" ? "commands.clipExample" : "commands.markExample", { cmd: shown })}</p>
      <p className="modal-note">{t("commands.oneWord")}</p>
      {command.trim() === "" && <p className="warning-text">{t("commands.noCommand")}</p>}
      <p className="form-label">{t("commands.whoCanUse")}</p>
      {rule.users.length === 0 ? (
        <p className="muted">{t("commands.nobody")}</p>
      ) : (
        <div className="chip-row" data-testid="nick-list">
          {rule.users.map((user) => (
            <span key={user} className="chip">
              {user}
              <button type="button" className="chip-remove" aria-label={t("commands.remove")} title={t("commands.remove")} onClick={() => change({ users: rule.users.filter((other) => other !== user) })}>
                <X size={12} />
              </button>
            </span>
          ))}
        </div>
      )}
      <div className="link-field">
        <input
          className="text-field"
          data-testid="nick-field"
          placeholder={t("commands.nickPlaceholder")}
          value={nick}
          onChange={(event) => setNick(event.currentTarget.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") {
              event.preventDefault();
              addNick();
            }
          }}
        />
        <button type="button" className="button" disabled={nick.trim() === ""} onClick={addNick}>
          {t("commands.add")}
        </button>
      </div>
      <p className={rule.users.length === 0 ? "warning-text" : "modal-note"}>{t(rule.users.length === 0 ? "commands.emptyUsers" : "commands.onlyThese")}</p>
      {isYoutube && <p className="modal-note">{t("commands.youtubeIds")}</p>}
    </div>
  );
}

function ChatPart({ kind, channels, onChannelsChange, defaultUrl }: Pick<CommandConfigModalProps, "kind" | "channels" | "onChannelsChange" | "defaultUrl">) {
  const { t } = useTranslation();
  const configs = usePendingConfigs();
  const add = (key: string) => {
    if (!channels.includes(key)) onChannelsChange([...channels, key]);
    if (!configs.current(key)) {
      const fresh = newCommandConfig(key);
      if (fresh) configs.save(fresh);
    }
  };
  return (
    <section className="content-section">
      <p className="form-label">{t("commands.channelsTitle")}</p>
      <ChannelKeyField
        placeholder={defaultUrl || t("commands.channelPlaceholder")}
        invalidKey="commands.invalid"
        youtubeKey="commands.youtubeNeedsChannel"
        onKey={add}
        testId="command-channel-field"
      />
      {channels.length === 0 && <p className="muted">{t("commands.empty")}</p>}
      {channels.map((key) => (
        <ChannelCommandCard key={key} channelKey={key} kind={kind} configs={configs} onRemove={() => onChannelsChange(channels.filter((other) => other !== key))} />
      ))}
    </section>
  );
}

function ProgramPart({ onMarkNow, markNowTimeLabel, coExtractLiveCount = 0, onManageCoExtract }: Pick<CommandConfigModalProps, "onMarkNow" | "markNowTimeLabel" | "coExtractLiveCount" | "onManageCoExtract">) {
  const { t } = useTranslation();
  const [text, setText] = useState("");
  const mark = () => {
    onMarkNow?.(text);
    setText("");
  };
  return (
    <section className="content-section">
      <p className="form-label">{t("commands.markNowTitle")}</p>
      <input
        className="text-field"
        placeholder={t("commands.markText")}
        value={text}
        onChange={(event) => setText(event.currentTarget.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            mark();
          }
        }}
      />
      <button type="button" className="button button-primary" onClick={mark}>
        {t("commands.markNow")}
        {markNowTimeLabel ? t("commands.markNowAt", { time: markNowTimeLabel }) : ""}
      </button>
      <p className="modal-note">{t("commands.markNowHint")}</p>
      <p className="modal-note">{coExtractLiveCount > 0 ? t("commands.coExtract", { count: coExtractLiveCount }) : t("commands.coExtractNone")}</p>
      {onManageCoExtract && (
        <button type="button" className="button" onClick={onManageCoExtract}>
          {t("commands.manageLives")}
        </button>
      )}
    </section>
  );
}

function MarkerRow({ marker, onSeek, onRename, onDelete }: { marker: RecordingMarker; onSeek(): void; onRename?: (text: string) => void; onDelete?: () => void }) {
  const { t } = useTranslation();
  const [editing, setEditing] = useState<string | null>(null);
  if (editing !== null) {
    const save = () => {
      onRename?.(editing.trim());
      setEditing(null);
    };
    return (
      <li className="viewer-row">
        <input
          className="text-field"
          data-inline-edit=""
          autoFocus
          placeholder={t("commands.markPlaceholder")}
          value={editing}
          onChange={(event) => setEditing(event.currentTarget.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") save();
            if (event.key === "Escape") setEditing(null);
          }}
        />
        <button type="button" className="button" onClick={save}>
          {t("commands.save")}
        </button>
        <button type="button" className="button" onClick={() => setEditing(null)}>
          {t("commands.cancel")}
        </button>
      </li>
    );
  }
  return (
    <li className="viewer-row">
      <button type="button" className="link-button viewer-main" title={t("commands.goTo")} onClick={onSeek}>
        <span>{marker.text || t("commands.noText")}</span>
        <span className="muted"> · {marker.nick || t("commands.you")} · {channelKeyLabel(marker.channel).channel}</span>
        <span className="mono"> {fmtTime(marker.atSeconds)}</span>
      </button>
      {onRename && (
        <button type="button" className="icon-button" aria-label={t("commands.rename")} title={t("commands.rename")} onClick={() => setEditing(marker.text)}>
          <Pencil size={13} />
        </button>
      )}
      {onDelete && (
        <button type="button" className="icon-button" aria-label={t("commands.deleteMarker")} title={t("commands.deleteMarker")} onClick={onDelete}>
          <Trash2 size={13} />
        </button>
      )}
    </li>
  );
}

function Viewer({ kind, clipLogs = [], markers = [], onSeek, onRenameMarker, onDeleteMarker, close }: Pick<CommandConfigModalProps, "kind" | "clipLogs" | "markers" | "onSeek" | "onRenameMarker" | "onDeleteMarker"> & { close(): void }) {
  const { t } = useTranslation();
  if (kind === "clip") {
    const logs = [...clipLogs].reverse();
    return (
      <section className="content-section" data-testid="clip-history">
        <p className="form-label">{t("commands.clipHistory")}</p>
        {logs.length === 0 ? (
          <p className="muted">{t("commands.noClips")}</p>
        ) : (
          <ul className="viewer-list">
            {logs.map((log) => (
              <li key={log.id} className="viewer-row">
                <span className="viewer-main">
                  {log.name} · {log.nick} · {channelKeyLabel(log.channel).channel} · {t("commands.secondsBack", { n: Math.round(log.seconds) })}
                </span>
                <span className="mono">
                  {fmtTime(log.startSeconds)} – {fmtTime(log.endSeconds)}
                </span>
              </li>
            ))}
          </ul>
        )}
      </section>
    );
  }
  const sorted = [...markers].sort((a, b) => a.atSeconds - b.atSeconds);
  return (
    <section className="content-section" data-testid="marker-list">
      <p className="form-label">{t("commands.markers")}</p>
      {sorted.length === 0 ? (
        <p className="muted">{t("commands.noMarkers")}</p>
      ) : (
        <ul className="viewer-list">
          {sorted.map((marker) => (
            <MarkerRow
              key={marker.id}
              marker={marker}
              onSeek={() => {
                onSeek?.(marker.atSeconds);
                close();
              }}
              {...(onRenameMarker ? { onRename: (text: string) => onRenameMarker(marker.id, text) } : {})}
              {...(onDeleteMarker ? { onDelete: () => onDeleteMarker(marker.id) } : {})}
            />
          ))}
        </ul>
      )}
    </section>
  );
}

export function CommandConfigModal(props: CommandConfigModalProps) {
  const { open, onOpenChange, kind, showViewer = false, onMarkNow } = props;
  const { t } = useTranslation();
  const [tab, setTab] = useState<"chat" | "program">("chat");
  const tabs = kind === "mark" && onMarkNow !== undefined;
  const close = () => onOpenChange(false);
  return (
    <Modal
      open={open}
      onOpenChange={onOpenChange}
      title={t(kind === "clip" ? "commands.clipTitle" : "commands.markTitle")}
      description={t(kind === "clip" ? "commands.clipDescription" : "commands.markDescription")}
      className="modal-wide"
      testId="command-config-modal"
      // Escape in a marker's inline rename abandons the rename, not the dialog.
      onEscapeKeyDown={(event) => {
        if (event.target instanceof HTMLElement && event.target.hasAttribute("data-inline-edit")) event.preventDefault();
      }}
    >
      {tabs && (
        <div className="tabs" role="tablist">
          {(["chat", "program"] as const).map((name) => (
            <button key={name} type="button" role="tab" aria-selected={tab === name} className={["tab", tab === name ? "tab-on" : ""].filter(Boolean).join(" ")} onClick={() => setTab(name)}>
              {t(name === "chat" ? "commands.tabChat" : "commands.tabProgram")}
            </button>
          ))}
        </div>
      )}
      {tabs && tab === "program" ? <ProgramPart {...props} /> : <ChatPart {...props} />}
      {showViewer && <Viewer {...props} close={close} />}
      <div className="modal-actions">
        <button type="button" className="button" onClick={close}>
          {t("commands.close")}
        </button>
      </div>
    </Modal>
  );
}

// Adds a followed channel or edits what happens when it goes live.
import { Loader2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { defaultChannelAddress, parseHandleInput, PLATFORM_NAMES, type ChannelPlatform } from "../../domains/recording/channelKeys";
import { monitorCommands, type ChannelSettings, type MonitoredChannel } from "../../domains/recording/monitor";
import { Modal } from "../Modal";
import { AutomationSection } from "./AutomationSection";
import { ChannelKeyChips } from "./ChannelKeyChips";
import { ChatChannelsModal } from "./ChatChannelsModal";
import { CommandConfigModal } from "./CommandConfigModal";

export const HEIGHT_CHOICES = [1080, 720, 480] as const;

interface Fields {
  platform: ChannelPlatform;
  handle: string;
  label: string;
  labelTyped: boolean;
  recordChat: boolean;
  chatChannels: string[];
  clipCommands: boolean;
  markCommands: boolean;
  clipChannels: string[];
  markChannels: string[];
  maxHeight: number | null;
  extractAutomationId: string | null;
  endAutomationId: string | null;
}

function fieldsOf(channel: MonitoredChannel | null): Fields {
  if (!channel) {
    return {
      platform: "twitch",
      handle: "",
      label: "",
      labelTyped: false,
      recordChat: true,
      chatChannels: [],
      clipCommands: true,
      markCommands: true,
      clipChannels: [],
      markChannels: [],
      maxHeight: 1080,
      extractAutomationId: null,
      endAutomationId: null,
    };
  }
  return {
    platform: channel.platform,
    handle: channel.handle,
    label: channel.label,
    labelTyped: true,
    recordChat: channel.recordChat ?? false,
    chatChannels: channel.chatChannels ?? [],
    clipCommands: channel.clipCommands ?? true,
    markCommands: channel.markCommands ?? true,
    clipChannels: channel.clipChannels ?? [],
    markChannels: channel.markChannels ?? [],
    maxHeight: channel.maxHeight ?? null,
    extractAutomationId: channel.extractAutomationId ?? null,
    endAutomationId: channel.endAutomationId ?? null,
  };
}

function settingsOf(fields: Fields, label: string): ChannelSettings {
  return {
    label,
    recordChat: fields.recordChat,
    chatChannels: fields.chatChannels,
    clipCommands: fields.clipCommands,
    markCommands: fields.markCommands,
    clipChannels: fields.clipChannels,
    markChannels: fields.markChannels,
    maxHeight: fields.maxHeight,
    extractAutomationId: fields.extractAutomationId,
    endAutomationId: fields.endAutomationId,
  };
}

export interface ChannelDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  /** The channel to edit; null adds a new one. */
  channel: MonitoredChannel | null;
  /** The channel just added whose settings could not be stored: edit it from now on. */
  onAddedUnsaved?(channel: MonitoredChannel): void;
}

export function ChannelDialog({ open, onOpenChange, channel, onAddedUnsaved }: ChannelDialogProps) {
  const { t } = useTranslation();
  const editing = channel !== null;
  const [fields, setFields] = useState<Fields>(() => fieldsOf(channel));
  const [working, setWorking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [chatOpen, setChatOpen] = useState(false);
  const [commandKind, setCommandKind] = useState<"clip" | "mark" | null>(null);
  const channelId = channel?.id ?? null;

  // Each opening, or a change of the edited channel, starts from that channel, except
  // when the channel is the one just added, whose choices are still to be saved.
  const keepFields = useRef(false);
  useEffect(() => {
    if (!open) return;
    if (keepFields.current) {
      keepFields.current = false;
      return;
    }
    setFields(fieldsOf(channel));
    setError(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, channelId]);

  const set = <K extends keyof Fields>(key: K, value: Fields[K]) => setFields((current) => ({ ...current, [key]: value }));
  const parsed = editing ? null : parseHandleInput(fields.handle);
  const defaultUrl = editing ? channel.url : defaultChannelAddress(fields.platform, fields.handle);

  const typeHandle = (text: string) =>
    setFields((current) => {
      const parse = parseHandleInput(text);
      return {
        ...current,
        handle: text,
        platform: parse?.platform ?? current.platform,
        label: current.labelTyped ? current.label : (parse?.handle ?? ""),
      };
    });

  const save = async () => {
    setWorking(true);
    setError(null);
    try {
      if (editing) {
        const label = fields.label.trim() || channel.handle;
        await monitorCommands.update(channel.id, settingsOf(fields, label));
      } else {
        const added = await monitorCommands.add({
          platform: fields.platform,
          input: fields.handle.trim(),
          label: fields.label.trim() || null,
          recordChat: fields.recordChat,
          clipCommands: fields.clipCommands,
          markCommands: fields.markCommands,
          maxHeight: fields.maxHeight,
        });
        const extra = fields.chatChannels.length + fields.clipChannels.length + fields.markChannels.length > 0 || fields.extractAutomationId !== null || fields.endAutomationId !== null;
        if (extra) {
          try {
            await monitorCommands.update(added.id, settingsOf(fields, added.label));
          } catch (reason) {
            // The channel exists now: keep the choices and let "Salvar" retry on it.
            setFields((current) => ({ ...current, labelTyped: true, label: current.label.trim() || added.label }));
            if (onAddedUnsaved) {
              keepFields.current = true;
              onAddedUnsaved(added);
            }
            throw reason;
          }
        }
      }
      onOpenChange(false);
    } catch (reason) {
      setError(String(reason));
    } finally {
      setWorking(false);
    }
  };

  const enabled = !working && (editing || fields.handle.trim() !== "");
  return (
    <>
      <Modal
        open={open && !chatOpen && commandKind === null}
        onOpenChange={onOpenChange}
        title={t(editing ? "monitoring.add.editTitle" : "monitoring.add.title")}
        description={t(editing ? "monitoring.add.editDescription" : "monitoring.add.description")}
        testId="channel-dialog"
      >
        <section className="content-section">
          <p className="form-label">{t("monitoring.add.channel")}</p>
          <label className="form-label">
            {t("monitoring.add.platform")}
            {editing ? (
              <span className="chip">{PLATFORM_NAMES[channel.platform]}</span>
            ) : (
              <select className="text-field" data-testid="platform-choice" value={fields.platform} onChange={(event) => set("platform", event.currentTarget.value as ChannelPlatform)}>
                {(["twitch", "youtube", "kick"] as const).map((platform) => (
                  <option key={platform} value={platform}>
                    {PLATFORM_NAMES[platform]}
                  </option>
                ))}
              </select>
            )}
          </label>
          <label className="form-label">
            {t("monitoring.add.handle")}
            {editing ? (
              <span className="chip">{channel.handle}</span>
            ) : (
              <input
                className="text-field"
                data-testid="handle-field"
                autoFocus
                placeholder={t("monitoring.add.handlePlaceholder")}
                value={fields.handle}
                onChange={(event) => typeHandle(event.currentTarget.value)}
                onKeyDown={(event) => {
                  if (event.key === "Enter" && enabled) void save();
                }}
              />
            )}
          </label>
          {parsed?.platform && <p className="modal-note" data-testid="detected">{t("monitoring.add.detected", { platform: PLATFORM_NAMES[parsed.platform], handle: parsed.handle })}</p>}
          <label className="form-label">
            {t("monitoring.add.label")}
            <input
              className="text-field"
              data-testid="label-field"
              placeholder={t("monitoring.add.labelPlaceholder")}
              value={fields.label}
              onChange={(event) => {
                const label = event.currentTarget.value;
                setFields((current) => ({ ...current, label, labelTyped: true }));
              }}
            />
          </label>
        </section>
        <section className="content-section">
          <p className="form-label">{t("monitoring.add.chat")}</p>
          <label className="switch-row">
            <input type="checkbox" role="switch" checked={fields.recordChat} onChange={(event) => set("recordChat", event.currentTarget.checked)} />
            <span>{t("monitoring.add.recordChat")}</span>
          </label>
          <p className="modal-note">{t("monitoring.add.recordChatHint")}</p>
          {fields.recordChat && (
            <>
              {fields.chatChannels.length === 0 ? <p className="muted">{t("monitoring.add.ownChannel")}</p> : <ChannelKeyChips channels={fields.chatChannels} />}
              <button type="button" className="button" onClick={() => setChatOpen(true)}>
                {t("monitoring.add.chooseChat")}
              </button>
            </>
          )}
        </section>
        <section className="content-section">
          <p className="form-label">{t("monitoring.add.commands")}</p>
          {(["clip", "mark"] as const).map((kind) => {
            const on = kind === "clip" ? fields.clipCommands : fields.markCommands;
            const list = kind === "clip" ? fields.clipChannels : fields.markChannels;
            return (
              <div key={kind}>
                <label className="switch-row">
                  <input type="checkbox" role="switch" checked={on} onChange={(event) => set(kind === "clip" ? "clipCommands" : "markCommands", event.currentTarget.checked)} />
                  <span>{t(kind === "clip" ? "monitoring.add.clipSwitch" : "monitoring.add.markSwitch")}</span>
                </label>
                <p className="modal-note">{t(kind === "clip" ? "monitoring.add.clipHint" : "monitoring.add.markHint")}</p>
                {on && (
                  <>
                    <ChannelKeyChips channels={list} />
                    <button type="button" className="button" onClick={() => setCommandKind(kind)}>
                      {t(kind === "clip" ? "monitoring.add.chooseClip" : "monitoring.add.chooseMark")}
                    </button>
                  </>
                )}
              </div>
            );
          })}
        </section>
        <section className="content-section">
          <p className="form-label">{t("monitoring.add.quality")}</p>
          <select
            className="text-field"
            data-testid="height-choice"
            value={fields.maxHeight === null ? "" : String(fields.maxHeight)}
            onChange={(event) => set("maxHeight", event.currentTarget.value === "" ? null : Number(event.currentTarget.value))}
          >
            <option value="">{t("monitoring.add.best")}</option>
            {HEIGHT_CHOICES.map((height) => (
              <option key={height} value={String(height)}>
                {t("monitoring.add.upTo", { n: height })}
              </option>
            ))}
          </select>
          <p className="modal-note">{t("monitoring.add.qualityHint")}</p>
        </section>
        <AutomationSection
          value={{ extract: fields.extractAutomationId, end: fields.endAutomationId }}
          onChange={(next) => setFields((current) => ({ ...current, extractAutomationId: next.extract, endAutomationId: next.end }))}
          hint={t("monitoring.add.automationsHint")}
        />
        <div className="modal-actions">
          {error && <p className="error-text" role="alert" data-testid="channel-error">{error}</p>}
          <button type="button" className="button button-primary" data-testid="channel-submit" disabled={!enabled} onClick={() => void save()}>
            {working && <Loader2 className="spin" size={15} aria-hidden="true" />}
            {editing ? t(working ? "monitoring.add.saving" : "monitoring.add.save") : t(working ? "monitoring.add.submitting" : "monitoring.add.submit")}
          </button>
        </div>
      </Modal>
      <ChatChannelsModal open={open && chatOpen} onOpenChange={setChatOpen} channels={fields.chatChannels} onChannelsChange={(list) => set("chatChannels", list)} defaultUrl={defaultUrl} />
      {commandKind && (
        <CommandConfigModal
          open={open}
          onOpenChange={(next) => {
            if (!next) setCommandKind(null);
          }}
          kind={commandKind}
          channels={commandKind === "clip" ? fields.clipChannels : fields.markChannels}
          onChannelsChange={(list) => set(commandKind === "clip" ? "clipChannels" : "markChannels", list)}
          defaultUrl={defaultUrl}
        />
      )}
    </>
  );
}

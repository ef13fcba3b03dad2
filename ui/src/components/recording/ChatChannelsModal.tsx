// "Gravar chat": the list of channels whose chat is captured with a recording.
import { useTranslation } from "react-i18next";
import { Modal } from "../Modal";
import { ChannelKeyChips } from "./ChannelKeyChips";
import { ChannelKeyField } from "./ChannelKeyField";

export interface ChatChannelsModalProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  channels: string[];
  onChannelsChange(channels: string[]): void;
  defaultUrl?: string | null;
}

export function ChatChannelsModal({ open, onOpenChange, channels, onChannelsChange, defaultUrl }: ChatChannelsModalProps) {
  const { t } = useTranslation();
  return (
    <Modal open={open} onOpenChange={onOpenChange} title={t("content.record.chat.modalTitle")} description={t("content.record.chat.description")} testId="chat-channels-modal">
      <section className="content-section">
        <p className="form-label">{t("content.record.chat.channels")}</p>
        <ChannelKeyField
          placeholder={defaultUrl || t("content.record.chat.channelPlaceholder")}
          invalidKey="content.record.chat.invalid"
          youtubeKey="content.record.chat.youtubeNeedsChannel"
          onKey={(key) => {
            if (!channels.includes(key)) onChannelsChange([...channels, key]);
          }}
        />
        {channels.length === 0 ? (
          <p className="muted">{t("content.record.chat.empty")}</p>
        ) : (
          <ChannelKeyChips channels={channels} onRemove={(key) => onChannelsChange(channels.filter((other) => other !== key))} testId="chat-channel-list" />
        )}
      </section>
      <div className="modal-actions">
        <button type="button" className="button button-primary" onClick={() => onOpenChange(false)}>
          {t("content.record.chat.done")}
        </button>
      </div>
    </Modal>
  );
}

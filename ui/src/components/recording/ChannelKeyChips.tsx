// Channel keys drawn as chips: the platform in capitals and the channel name.
import { X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { channelKeyLabel, parseChannelKey } from "../../domains/recording/channelKeys";

export function PlatformBadge({ channelKey }: { channelKey: string }) {
  const platform = parseChannelKey(channelKey)?.platform ?? "other";
  const { platform: name } = channelKeyLabel(channelKey);
  return <span className={`platform-badge platform-${platform}`}>{name}</span>;
}

export function ChannelKeyChips({ channels, onRemove, testId }: { channels: readonly string[]; onRemove?: (key: string) => void; testId?: string }) {
  const { t } = useTranslation();
  return (
    <div className="chip-row" data-testid={testId}>
      {channels.map((key) => (
        <span key={key} className="chip channel-chip" data-key={key}>
          <PlatformBadge channelKey={key} />
          <span>{channelKeyLabel(key).channel}</span>
          {onRemove && (
            <button type="button" className="chip-remove" aria-label={t("content.record.chat.remove")} title={t("content.record.chat.remove")} onClick={() => onRemove(key)}>
              <X size={12} />
            </button>
          )}
        </span>
      ))}
    </div>
  );
}

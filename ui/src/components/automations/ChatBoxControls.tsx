// The look of a chat card's box: which chat, the letters, the backdrop and how
// messages come in. Its place and size are dragged over the frame.
import { useTranslation } from "react-i18next";
import type { ChatBoxDraft } from "../../domains/chatBoxes/model";
import { ColorInput, Slider } from "./LayerStyleControls";

const PLATFORMS = ["all", "twitch", "kick", "youtube"] as const;
const ENTRIES = ["instant", "fade", "slide-left", "slide-up"] as const;

export function ChatBoxControls({ box, onChange }: { box: ChatBoxDraft; onChange(box: ChatBoxDraft): void }) {
  const { t } = useTranslation();
  const set = (change: Partial<ChatBoxDraft>) => onChange({ ...box, ...change });
  const check = (key: "showBadges" | "showPlatformIcons" | "showReplies" | "shadow") => (
    <label className="automation-switch">
      <input type="checkbox" checked={box[key]} onChange={(event) => set({ [key]: event.target.checked })} />
      <span>{t(`automations.chat.${key}`)}</span>
    </label>
  );
  return (
    <div className="automation-style" data-testid="chat-style">
      <label className="automation-field">
        <span>{t("automations.chat.platform")}</span>
        <select className="input" value={box.platform} onChange={(event) => set({ platform: event.target.value as ChatBoxDraft["platform"] })}>
          {PLATFORMS.map((platform) => (
            <option key={platform} value={platform}>
              {t(`automations.chat.platform_${platform}`)}
            </option>
          ))}
        </select>
      </label>
      <Slider label={t("automations.chat.fontSize")} value={box.fontSize} min={16} max={96} onChange={(fontSize) => set({ fontSize })} />
      <ColorInput label={t("automations.chat.textColor")} value={box.textColor} onChange={(textColor) => set({ textColor })} />
      <ColorInput label={t("automations.chat.bgColor")} value={box.bgColor} onChange={(bgColor) => set({ bgColor })} />
      <Slider label={t("automations.chat.bgOpacity")} value={Math.round(box.bgOpacity * 100)} shown={`${Math.round(box.bgOpacity * 100)}%`} min={0} max={100} onChange={(percent) => set({ bgOpacity: percent / 100 })} />
      <label className="automation-field">
        <span>{t("automations.chat.entry")}</span>
        <select className="input" value={box.entry} onChange={(event) => set({ entry: event.target.value as ChatBoxDraft["entry"] })}>
          {ENTRIES.map((entry) => (
            <option key={entry} value={entry}>
              {t(`automations.chat.entry_${entry.replace("-", "_")}`)}
            </option>
          ))}
        </select>
      </label>
      {check("showBadges")}
      {check("showPlatformIcons")}
      {check("showReplies")}
      {check("shadow")}
    </div>
  );
}

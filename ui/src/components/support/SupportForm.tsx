import { CircleCheck, Loader2, Mail, MessageCircle, Send } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { openUrl } from "../../core/shell";
import { useSupportForm } from "../../domains/support/hooks";
import { COMMUNITY_URL, REASON_MAX, SUPPORT_CHANNELS, type SupportChannel } from "../../domains/support/model";

const CHANNEL_ICONS: Record<SupportChannel, ReactNode> = {
  discord: <MessageCircle size={16} aria-hidden="true" />,
  email: <Mail size={16} aria-hidden="true" />,
};

export const openCommunity = () =>
  openUrl(COMMUNITY_URL).catch((error: unknown) => console.error("opener|open_url failed", error));

/** A help request sent with the signed-in account. */
export function SupportForm({ secondaryAction, onSent }: { secondaryAction?: ReactNode; onSent?: () => void }) {
  const { t } = useTranslation();
  const form = useSupportForm(onSent);

  if (form.done) {
    return (
      <div className="support-done" data-testid="support-done">
        <CircleCheck size={40} className="support-done-icon" aria-hidden="true" />
        <h3>{t("support.done.title")}</h3>
        <p>{t("support.done.description")}</p>
        <button type="button" className="button" onClick={openCommunity}>
          {t("support.done.openDiscord")}
        </button>
      </div>
    );
  }

  return (
    <form
      className="support-form"
      data-testid="support-form"
      onSubmit={(event) => {
        event.preventDefault();
        void form.submit();
      }}
    >
      <div className="form-box">
        <label className="form-row">
          <span className="form-label">{t("support.reason.label")}</span>
          <span className="form-hint">{t("support.reason.hint")}</span>
          <textarea
            rows={5}
            maxLength={REASON_MAX}
            value={form.reason}
            disabled={form.sending}
            placeholder={t("support.reason.placeholder")}
            onChange={(event) => form.setReason(event.target.value)}
          />
          {form.missing > 0 && (
            <span className="form-count" data-testid="reason-missing">
              {t("support.reason.missing", { count: form.missing })}
            </span>
          )}
        </label>

        <div className="form-row">
          <span className="form-label">{t("support.where.label")}</span>
          <span className="form-hint">{t("support.where.hint")}</span>
          <div className="segmented" role="radiogroup" aria-label={t("support.where.label")}>
            {SUPPORT_CHANNELS.map((channel) => (
              <button
                key={channel}
                type="button"
                role="radio"
                aria-checked={form.channel === channel}
                className={form.channel === channel ? "segment active" : "segment"}
                disabled={form.sending}
                onClick={() => form.setChannel(channel)}
              >
                {CHANNEL_ICONS[channel]}
                {t(`support.channel.${channel}`)}
              </button>
            ))}
          </div>
        </div>

        <label className="form-row">
          <span className="form-label">{t("support.contact.label")}</span>
          <span className="form-hint">{t(`support.contact.hint.${form.channel}`)}</span>
          <input
            type={form.channel === "email" ? "email" : "text"}
            autoComplete={form.channel === "email" ? "email" : "off"}
            spellCheck={false}
            value={form.contact}
            disabled={form.sending}
            placeholder={t(`support.contact.placeholder.${form.channel}`)}
            onChange={(event) => form.setContact(event.target.value)}
          />
        </label>
      </div>

      <div className="form-actions">
        {secondaryAction}
        <button type="submit" className="button button-primary" disabled={!form.canSend}>
          {form.sending ? (
            <>
              <Loader2 className="spin" size={16} aria-hidden="true" />
              {t("support.sending")}
            </>
          ) : (
            <>
              <Send size={16} aria-hidden="true" />
              {t("support.submit")}
            </>
          )}
        </button>
      </div>
    </form>
  );
}

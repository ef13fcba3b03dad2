import { useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { insideShell, invoke } from "../../core/bridge";
import { requestLocale } from "../../i18n";
import {
  contactValid,
  DEFAULT_CHANNEL,
  DEFAULT_RETRY_SECONDS,
  errorKey,
  formatRetryAfter,
  normalizeContact,
  REASON_MAX,
  reasonMissing,
  reasonValid,
  type SubmitAnswer,
  type SupportChannel,
} from "./model";

const RATE_LIMIT_TOAST_MS = 6000;

/** The support form's state and its one request. */
export function useSupportForm(onSent?: () => void) {
  const { t, i18n } = useTranslation();
  const [reason, setReasonText] = useState("");
  const [channel, setChannelValue] = useState<SupportChannel>(DEFAULT_CHANNEL);
  const [contact, setContact] = useState("");
  const [sending, setSending] = useState(false);
  const [done, setDone] = useState(false);

  const canSend = reasonValid(reason) && contactValid(channel, contact) && !sending;

  const setReason = (text: string) => setReasonText(text.slice(0, REASON_MAX));
  const setChannel = (next: SupportChannel) => {
    if (next === channel) return;
    setChannelValue(next);
    setContact("");
  };

  const submit = async () => {
    if (!canSend || !insideShell()) return;
    setSending(true);
    try {
      const answer = await invoke<SubmitAnswer>("submit_support", {
        reason: reason.trim(),
        channel,
        contact: normalizeContact(channel, contact),
        locale: requestLocale(i18n),
      });
      if (answer?.ok) {
        setDone(true);
        setReasonText("");
        setContact("");
        onSent?.();
      } else if (answer?.code === "rateLimited") {
        const time = formatRetryAfter(answer.retryAfterSeconds ?? DEFAULT_RETRY_SECONDS, t);
        toast.error(t("support.rateLimited", { time }), { duration: RATE_LIMIT_TOAST_MS });
      } else {
        toast.error(t(`support.errors.${errorKey(answer?.code)}`));
      }
    } catch (error) {
      console.error("submit_support failed", error);
      toast.error(t("support.errors.offline"));
    } finally {
      setSending(false);
    }
  };

  return {
    reason,
    setReason,
    missing: reasonMissing(reason),
    channel,
    setChannel,
    contact,
    setContact,
    sending,
    done,
    canSend,
    submit,
  };
}

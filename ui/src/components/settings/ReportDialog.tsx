// Sends one run's sealed details to the maker's support.
import { CheckCircle2, Loader2 } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { submitActivityReport } from "../../domains/activity/hooks";
import { formatRunDate, formatRunDuration, reportErrorKey, type ActivityEvent } from "../../domains/activity/model";
import { DEFAULT_RETRY_SECONDS, formatRetryAfter } from "../../domains/support/model";
import { requestLocale } from "../../i18n";
import { Modal } from "../Modal";

export function ReportDialog({ event, onClose }: { event: ActivityEvent | null; onClose(): void }) {
  const { t, i18n } = useTranslation();
  // A send remembered here belongs to the event it was made for.
  const [sent, setSent] = useState<{ id: string; at: number } | null>(null);
  const [sending, setSending] = useState(false);
  if (!event) return null;
  const when = sent?.id === event.id ? sent.at : event.reportedAt;

  const send = async () => {
    setSending(true);
    try {
      const answer = await submitActivityReport(event.id, requestLocale(i18n));
      if (answer?.ok) {
        setSent({ id: event.id, at: Date.now() });
        toast.success(t("activity.report.sent"));
      } else if (answer?.code === "rateLimited") {
        const time = formatRetryAfter(answer.retryAfterSeconds ?? DEFAULT_RETRY_SECONDS, t);
        toast.error(t("activity.report.rateLimited", { time }), { duration: 6000 });
      } else {
        toast.error(t(`activity.report.errors.${reportErrorKey(answer?.code)}`));
      }
    } catch (error) {
      console.error("submit_activity_report failed", error);
      toast.error(t("activity.report.errors.offline"));
    } finally {
      setSending(false);
    }
  };

  const kind = t(`activity.kind.${event.kind}`, { defaultValue: event.kind });
  const status = t(`activity.status.${event.status}`, { defaultValue: event.status });
  return (
    <Modal
      open
      onOpenChange={(open) => !open && onClose()}
      title={event.title}
      description={`${kind} · ${status} · ${formatRunDuration(event.durationMs)}`}
      className="modal-narrow"
      testId="report-dialog"
    >
      {event.reason && <p className="error-text report-reason">{event.reason}</p>}
      <p className="muted">{t("activity.report.explanation")}</p>
      {when != null && (
        <p className="report-sent" data-testid="report-sent">
          <CheckCircle2 size={16} aria-hidden="true" />
          {t("activity.report.sentAt", { when: formatRunDate(when) })}
        </p>
      )}
      <div className="modal-actions">
        <button type="button" className="button button-primary" disabled={sending} onClick={() => void send()}>
          {sending && <Loader2 size={16} className="spin" aria-hidden="true" />}
          {sending ? t("activity.report.sending") : when != null ? t("activity.report.sendAgain") : t("activity.report.send")}
        </button>
      </div>
    </Modal>
  );
}

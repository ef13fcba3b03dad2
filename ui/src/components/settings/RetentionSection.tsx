// "Retenção": the log's two limits, clamped and written when a field is left,
// and clearing the whole history.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import type { ActivityApi } from "../../domains/activity/hooks";
import { readRetention } from "../../domains/activity/model";
import { Modal } from "../Modal";
import { SettingsRow, SettingsSection } from "./parts";

export function RetentionSection({ activity }: { activity: ActivityApi }) {
  const { t } = useTranslation();
  const { settings, setSettings, clearLog, events } = activity;
  const [eventsText, setEventsText] = useState("");
  const [daysText, setDaysText] = useState("");
  const [confirming, setConfirming] = useState(false);
  const [clearing, setClearing] = useState(false);
  // Enter and the blur that follows it must not send the same limits twice.
  const pending = useRef<string | null>(null);

  useEffect(() => {
    if (!settings) return;
    setEventsText(String(settings.maxEvents));
    setDaysText(String(settings.maxAgeDays));
  }, [settings]);

  const commit = async () => {
    if (!settings) return;
    const next = readRetention(eventsText, daysText, settings);
    setEventsText(String(next.maxEvents));
    setDaysText(String(next.maxAgeDays));
    const key = `${next.maxEvents}/${next.maxAgeDays}`;
    if ((next.maxEvents === settings.maxEvents && next.maxAgeDays === settings.maxAgeDays) || pending.current === key) return;
    pending.current = key;
    try {
      await setSettings(next);
      toast.success(t("activity.retention.updated"));
    } catch (error) {
      toast.error(String(error));
    } finally {
      pending.current = null;
    }
  };

  const clear = async () => {
    setClearing(true);
    try {
      await clearLog();
      setConfirming(false);
      toast.success(t("activity.retention.cleared"));
    } catch (error) {
      toast.error(String(error));
    } finally {
      setClearing(false);
    }
  };

  const field = (label: string, value: string, onChange: (text: string) => void, min: number, testId: string) => (
    <SettingsRow label={label}>
      <input
        className="input number-input"
        type="number"
        min={min}
        step={1}
        aria-label={label}
        data-testid={testId}
        value={value}
        onChange={(event) => onChange(event.target.value)}
        onBlur={() => void commit()}
        onKeyDown={(event) => {
          if (event.key === "Enter") void commit();
        }}
      />
    </SettingsRow>
  );

  return (
    <SettingsSection title={t("activity.retention.title")} description={t("activity.retention.description")} testId="retention-section">
      {field(t("activity.retention.maxEvents"), eventsText, setEventsText, 1, "retention-events")}
      {field(t("activity.retention.maxAgeDays"), daysText, setDaysText, 0, "retention-days")}
      <SettingsRow label={t("activity.retention.clearTitle")} hint={t("activity.retention.clearDescription")}>
        <button type="button" className="button button-danger" disabled={!events || events.length === 0} onClick={() => setConfirming(true)}>
          {t("activity.retention.clear")}
        </button>
      </SettingsRow>
      <Modal
        open={confirming}
        onOpenChange={(open) => !clearing && setConfirming(open)}
        title={t("activity.retention.confirmTitle")}
        description={t("activity.retention.confirmDescription")}
        className="modal-narrow"
        testId="clear-history-confirm"
      >
        <div className="modal-actions">
          <button type="button" className="button" disabled={clearing} onClick={() => setConfirming(false)}>
            {t("activity.retention.cancel")}
          </button>
          <button type="button" className="button button-danger" disabled={clearing} onClick={() => void clear()}>
            {clearing ? t("activity.retention.clearing") : t("activity.retention.clear")}
          </button>
        </div>
      </Modal>
    </SettingsSection>
  );
}

// "Automações": the extraction and end-of-recording automations, when the automation screens are built in.
import { useTranslation } from "react-i18next";
import { automationPicker } from "./automationSlot";

export interface AutomationChoice {
  extract: string | null;
  end: string | null;
}

export function AutomationSection({ value, onChange, hint }: { value: AutomationChoice; onChange(next: AutomationChoice): void; hint?: string }) {
  const { t } = useTranslation();
  const Picker = automationPicker();
  if (!Picker) return null;
  return (
    <section className="content-section" data-testid="automations">
      <p className="form-label">{t("monitoring.add.automations")}</p>
      <div className="chip-row">
        <Picker context="extraction" value={value.extract} onChange={(extract) => onChange({ ...value, extract })} />
        <Picker context="recording" value={value.end} onChange={(end) => onChange({ ...value, end })} />
      </div>
      {hint && <p className="modal-note">{hint}</p>}
    </section>
  );
}

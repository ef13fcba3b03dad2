// The button a screen places per automation context it offers; it opens the profile dialog.
import { Check } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { stepCount, type AutomationContext } from "../../domains/automations/model";
import { CONTEXT_ICONS } from "../../domains/automations/registry";
import { useAutomationProfile } from "../../domains/automations/store";
import { AutomationDialog, type AutomationDialogProps } from "./AutomationDialog";
import { CardIcon } from "./icons";
import "../../styles/automations.css";

export interface AutomationButtonProps {
  context: AutomationContext;
  selectedId: string | null;
  referenceItemId?: string | null;
  onChange(id: string | null): void;
  onOpenChange?(open: boolean): void;
  onCustomize?: AutomationDialogProps["onCustomize"];
  onPublishConfig?: AutomationDialogProps["onPublishConfig"];
}

export function AutomationButton({ context, selectedId, referenceItemId, onChange, onOpenChange, onCustomize, onPublishConfig }: AutomationButtonProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const profile = useAutomationProfile(selectedId);
  const inUse = profile && profile.context === context ? profile : null;
  const hint = t(`automations.button.hint.${context}`);
  const toggle = (next: boolean) => {
    setOpen(next);
    onOpenChange?.(next);
  };
  return (
    <>
      <button type="button" className="automation-button" title={hint} data-testid={`automation-button-${context}`} onClick={() => toggle(true)}>
        <CardIcon name={CONTEXT_ICONS[context]} />
        <span className="automation-button-text">
          <strong>{t(`automations.button.label.${context}`)}</strong>
          {inUse ? (
            <small>
              <Check size={12} aria-hidden="true" /> {inUse.name} <span className="automation-badge">{t("automations.button.steps", { count: stepCount(inUse) })}</span>
            </small>
          ) : (
            <small>
              {hint} <span className="automation-tag">{t("automations.button.noneTag")}</span>
            </small>
          )}
        </span>
      </button>
      {open && (
      <AutomationDialog
        open
        context={context}
        selectedId={selectedId}
        referenceItemId={referenceItemId ?? null}
        onClose={() => toggle(false)}
        onChange={onChange}
        {...(onCustomize ? { onCustomize } : {})}
        {...(onPublishConfig ? { onPublishConfig } : {})}
      />
      )}
    </>
  );
}

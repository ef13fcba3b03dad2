import { useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { useUpdater } from "../../domains/updater/hooks";
import { downloadPercent } from "../../domains/updater/model";
import { SettingsRow } from "./parts";

/** "Atualização": what the updater is doing, with install and check buttons. */
export function UpdatesRow() {
  const { t } = useTranslation();
  const { snapshot, checkManual, install } = useUpdater();
  const [checking, setChecking] = useState(false);
  const [installing, setInstalling] = useState(false);
  const status = snapshot.status ?? "idle";

  const pct = downloadPercent(snapshot);
  const value =
    status === "checking" || checking
      ? t("settings.updates.checking")
      : status === "downloading"
        ? pct === null
          ? t("settings.updates.downloading")
          : t("settings.updates.downloadingPct", { pct })
        : status === "ready"
          ? t("settings.updates.ready")
          : status === "available"
            ? t("settings.updates.available", { version: snapshot.availableVersion ?? "" })
            : status === "error"
              ? t("settings.updates.error")
              : status === "up-to-date"
                ? t("settings.updates.upToDate")
                : t("settings.updates.none");

  const run = async (call: () => Promise<void>, setBusy: (busy: boolean) => void) => {
    setBusy(true);
    try {
      await call();
    } catch (error) {
      toast.error(String(error));
    } finally {
      setBusy(false);
    }
  };

  const checkDisabled = checking || status === "checking" || status === "downloading" || status === "ready";
  return (
    <SettingsRow label={t("settings.system.update")} testId="updates-row">
      <span data-testid="updates-value">{value}</span>
      {(status === "available" || status === "error") && (
        <button type="button" className="button button-primary" disabled={installing} onClick={() => void run(install, setInstalling)}>
          {installing
            ? t("settings.updates.starting")
            : status === "error"
              ? t("settings.updates.retry")
              : t("settings.updates.install")}
        </button>
      )}
      <button type="button" className="button" disabled={checkDisabled} onClick={() => void run(checkManual, setChecking)}>
        {t("settings.updates.check")}
      </button>
    </SettingsRow>
  );
}

// The transcription box of a caption card: whether a run can transcribe with the saved settings.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { getCaptionModelPrefs, type CaptionModelPrefs } from "../../domains/captions/prefs";
import { useWhisper } from "../../domains/whisper/hooks";

/** Ready when the transcription program and the chosen model ("base" by default) are installed. */
export function captionReady(binaryInstalled: boolean, models: readonly { id: string; installed: boolean }[], model: string | undefined): boolean {
  const chosen = model ?? "base";
  return binaryInstalled && models.some((entry) => entry.id === chosen && entry.installed);
}

export function CaptionSetup({ onConfigure }: { onConfigure?: () => void }) {
  const { t } = useTranslation();
  const { status } = useWhisper();
  const [prefs, setPrefs] = useState<CaptionModelPrefs>({});
  useEffect(() => {
    let live = true;
    getCaptionModelPrefs().then(
      (answer) => live && setPrefs(answer),
      (error: unknown) => console.error("get_caption_prefs failed", error),
    );
    return () => {
      live = false;
    };
  }, []);
  const ready = captionReady(status.binaryInstalled, status.models, prefs.model);
  return (
    <div className="automation-block automation-caption-setup" data-testid="caption-setup">
      <h4>{t("automations.captionSetup.title")}</h4>
      <small className={ready ? "automation-muted" : "warning-text"}>{ready ? t("automations.captionSetup.ready") : t("automations.captionSetup.missing")}</small>
      <small className="automation-muted">
        {t("automations.captionSetup.summary", {
          model: prefs.model ?? "base",
          language: prefs.language ?? "auto",
          accel: prefs.accel === "gpu" ? "GPU" : "CPU",
        })}
      </small>
      <button type="button" className="button" disabled={!onConfigure} onClick={() => onConfigure?.()}>
        {t("automations.captionSetup.configure")}
      </button>
    </div>
  );
}

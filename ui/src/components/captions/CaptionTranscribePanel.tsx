// The transcription engine and model panel: install, update or switch the engine build, pick and
// download a model, and the run's options. Shared by the editor and the automation card editor.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { engineAction, formatSize, percentOf, variantLabel, wantedVariant } from "../../domains/captions/format";
import { CAPTION_LANGUAGES, type CaptionLanguage, type CaptionTranscription } from "../../domains/whisper/captionTranscription";
import { RECOMMENDED_MODEL } from "../../domains/whisper/choices";
import { useWhisper } from "../../domains/whisper/hooks";
import type { ResourceUsage } from "../../domains/whisper/model";
import { ConfirmDialog } from "../ConfirmDialog";
import { Modal } from "../Modal";
import { ProgressBar } from "../ProgressBar";

const USAGES: ResourceUsage[] = ["idle", "medium", "maximum"];

export function CaptionTranscribePanel({ transcription }: { transcription: CaptionTranscription }) {
  const { t } = useTranslation();
  const whisper = useWhisper();
  const { status, busy, installProgress } = whisper;
  const [modelsOpen, setModelsOpen] = useState(false);
  const [confirmUninstall, setConfirmUninstall] = useState(false);
  const wanted = wantedVariant(transcription.acceleration);
  const action = engineAction(status.binaryInstalled, status.installedVariant, transcription.acceleration);
  const current = status.models.find((m) => m.id === transcription.model);
  // An error left from an earlier opening is no longer news.
  const { clearError } = whisper;
  useEffect(() => clearError(), [clearError]);
  // Errors are kept in the whisper store and shown above the panel; the promise is only awaited.
  const quiet = (run: Promise<unknown>) => void run.catch(() => undefined);

  const engineButton = () => {
    if (busy === "binary") return t("caption.engine.working");
    if (action === "install") return t("caption.engine.install");
    if (action === "update") return t("caption.engine.update");
    return t("caption.engine.switchTo", { variant: variantLabel(wanted) });
  };
  const runEngine = () => quiet(action === "update" ? whisper.updateBinary(wanted) : whisper.installBinary(wanted));
  const phase = installProgress?.phase || "download";

  return (
    <div className="caption-panel" data-testid="caption-panel">
      {whisper.error && (
        <p className="form-error" role="alert">
          {whisper.error}
        </p>
      )}
      <section className="caption-engine">
        <h4>{t("caption.engine.title")}</h4>
        <span data-testid="caption-engine-status">
          {status.binaryInstalled ? t("caption.engine.installed", { variant: variantLabel(status.installedVariant) }) : t("caption.engine.notInstalled")}
        </span>
        <button type="button" className="button" disabled={busy !== null} onClick={runEngine} data-testid="caption-engine-button">
          {engineButton()}
        </button>
        {status.binaryInstalled && (
          <button type="button" className="button danger" disabled={busy !== null} onClick={() => setConfirmUninstall(true)}>
            {busy === "uninstall" ? t("caption.engine.uninstalling") : t("caption.engine.uninstall")}
          </button>
        )}
        {busy === "binary" && installProgress && (
          <div className="caption-install-progress">
            <span>
              {t(`dependencies.phase.${phase}`, { defaultValue: phase })} {formatSize(installProgress.downloaded)} / {formatSize(installProgress.total)} (
              {percentOf(installProgress.downloaded, installProgress.total)}%)
            </span>
            <ProgressBar percent={percentOf(installProgress.downloaded, installProgress.total)} />
          </div>
        )}
        <label>
          {t("caption.engine.processing")}
          <select value={transcription.acceleration} onChange={(e) => transcription.setAcceleration(e.target.value === "cpu" ? "cpu" : "gpu")} data-testid="caption-accel">
            <option value="gpu">GPU</option>
            <option value="cpu">CPU</option>
          </select>
        </label>
      </section>
      <section className="caption-model">
        <h4>{t("caption.model.title")}</h4>
        <span data-testid="caption-model-current">
          {current?.label ?? transcription.model} · {formatSize(current?.approxBytes ?? 0)} · {current?.installed ? t("caption.model.installed") : t("caption.model.notInstalled")}
        </span>
        <button type="button" className="button" onClick={() => setModelsOpen(true)}>
          {t("caption.model.change")}
        </button>
        {current && !current.installed && (
          <button
            type="button"
            className="button primary"
            disabled={busy !== null || !status.binaryInstalled}
            title={status.binaryInstalled ? undefined : t("caption.model.needsEngine")}
            onClick={() => quiet(whisper.installModel(current.id))}
          >
            {busy === current.id ? t("caption.engine.working") : t("caption.model.installModel")}
          </button>
        )}
      </section>
      <section className="caption-options">
        <label>
          {t("caption.language.label")}
          <select
            value={transcription.language ?? ""}
            onChange={(e) => e.target.value && transcription.setLanguage(e.target.value as CaptionLanguage)}
            data-testid="caption-language"
          >
            <option value="" disabled>
              {t("caption.language.placeholder")}
            </option>
            {CAPTION_LANGUAGES.map((lang) => (
              <option key={lang} value={lang}>
                {t(`caption.languages.${lang}`)}
              </option>
            ))}
          </select>
        </label>
        <label>
          {t("caption.usage.label")}
          <select value={transcription.resourceUsage} onChange={(e) => transcription.setResourceUsage(e.target.value as ResourceUsage)} data-testid="caption-usage">
            {USAGES.map((usage) => (
              <option key={usage} value={usage}>
                {t(`caption.usage.${usage}`)}
              </option>
            ))}
          </select>
        </label>
      </section>
      <Modal open={modelsOpen} onOpenChange={setModelsOpen} title={t("caption.model.dialogTitle")} testId="caption-models">
        <ul className="caption-model-list">
          {status.models.map((model) => (
            <li key={model.id} className={model.id === transcription.model ? "selected" : undefined}>
              <button
                type="button"
                className="link-button"
                onClick={() => {
                  transcription.setModel(model.id);
                  if (model.installed) setModelsOpen(false);
                }}
              >
                {model.label} · {formatSize(model.approxBytes)}
                {model.id === RECOMMENDED_MODEL && <em> {t("caption.model.recommended")}</em>}
              </button>
              {model.installed ? (
                <>
                  <span>{t("caption.model.installed")}</span>
                  <button type="button" className="button" disabled={busy !== null} onClick={() => void whisper.removeModel(model.id)}>
                    {t("caption.model.remove")}
                  </button>
                </>
              ) : (
                <button
                  type="button"
                  className="button"
                  disabled={busy !== null || !status.binaryInstalled}
                  title={status.binaryInstalled ? undefined : t("caption.model.needsEngine")}
                  onClick={() => quiet(whisper.installModel(model.id))}
                >
                  {busy === model.id ? t("caption.engine.working") : t("caption.model.download")}
                </button>
              )}
            </li>
          ))}
        </ul>
      </Modal>
      <ConfirmDialog
        open={confirmUninstall}
        onOpenChange={setConfirmUninstall}
        title={t("caption.engine.uninstallConfirm")}
        description={t("caption.engine.uninstallDescription")}
        confirmLabel={t("caption.engine.uninstall")}
        onConfirm={() => quiet(whisper.uninstallWhisper())}
      />
    </div>
  );
}

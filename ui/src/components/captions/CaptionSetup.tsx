// The automation card's transcription box: whether engine and model are ready, the choices, and
// the engine panel in a dialog. Box and panel tell what an automation run will use: the saved
// choices, with the run's own defaults where none is saved, so they never read ready for a model,
// or show a processing, the run would not take.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { getCaptionModelPrefs, type CaptionModelPrefs } from "../../domains/captions/prefs";
import { isCaptionLanguage, useCaptionTranscription } from "../../domains/whisper/captionTranscription";
import { AUTOMATION_TRANSCRIPTION_DEFAULTS, transcriptionChoices } from "../../domains/whisper/choices";
import { useWhisper } from "../../domains/whisper/hooks";
import { Modal } from "../Modal";
import { CaptionTranscribePanel } from "./CaptionTranscribePanel";

/** Ready when the transcription program and the chosen model (the run's default when none is saved) are installed. */
export function captionReady(binaryInstalled: boolean, models: readonly { id: string; installed: boolean }[], model: string | undefined): boolean {
  const chosen = transcriptionChoices({ model }, AUTOMATION_TRANSCRIPTION_DEFAULTS).model;
  return binaryInstalled && models.some((entry) => entry.id === chosen && entry.installed);
}

export function CaptionSetup() {
  const { t } = useTranslation();
  const { status } = useWhisper();
  const transcription = useCaptionTranscription(null, undefined, AUTOMATION_TRANSCRIPTION_DEFAULTS);
  const [open, setOpen] = useState(false);
  const [saved, setSaved] = useState<CaptionModelPrefs | null>(null);
  // Read again whenever the dialog closes: the panel saves each choice.
  useEffect(() => {
    if (open) return;
    let live = true;
    getCaptionModelPrefs().then(
      (prefs) => live && setSaved(prefs),
      (error: unknown) => console.error("get_caption_prefs failed", error),
    );
    return () => {
      live = false;
    };
  }, [open]);
  const choices = transcriptionChoices(saved ?? {}, AUTOMATION_TRANSCRIPTION_DEFAULTS);
  const model = status.models.find((m) => m.id === choices.model);
  const ready = captionReady(status.binaryInstalled, status.models, saved?.model);
  const language = saved?.language;
  return (
    <div className="caption-setup" data-testid="caption-setup">
      <h4>{t("caption.engine.title")}</h4>
      <p>{ready ? t("caption.setup.ready") : t("caption.setup.missing")}</p>
      <ul>
        <li>{model?.installed ? model.label : t("caption.model.none")}</li>
        <li>{isCaptionLanguage(language) ? t(`caption.languages.${language}`) : t("caption.language.placeholder")}</li>
        <li data-testid="caption-setup-accel">{choices.accel === "gpu" ? "GPU" : "CPU"}</li>
      </ul>
      <button type="button" className="button" onClick={() => setOpen(true)}>
        {t("caption.setup.configure")}
      </button>
      <Modal open={open} onOpenChange={setOpen} title={t("caption.engine.title")}>
        <CaptionTranscribePanel transcription={transcription} />
      </Modal>
    </div>
  );
}

// The automation card's transcription box: whether engine and model are ready, the choices, and
// the engine panel in a dialog.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useCaptionTranscription } from "../../domains/whisper/captionTranscription";
import { useWhisper } from "../../domains/whisper/hooks";
import { Modal } from "../Modal";
import { CaptionTranscribePanel } from "./CaptionTranscribePanel";

export function CaptionSetup() {
  const { t } = useTranslation();
  const { status } = useWhisper();
  const transcription = useCaptionTranscription(null);
  const [open, setOpen] = useState(false);
  const model = status.models.find((m) => m.id === transcription.model);
  const ready = status.binaryInstalled && model?.installed === true;
  return (
    <div className="caption-setup" data-testid="caption-setup">
      <h4>{t("caption.engine.title")}</h4>
      <p>{ready ? t("caption.setup.ready") : t("caption.setup.missing")}</p>
      <ul>
        <li>{model?.installed ? model.label : t("caption.model.none")}</li>
        <li>{transcription.language ? t(`caption.languages.${transcription.language}`) : t("caption.language.placeholder")}</li>
        <li>{transcription.acceleration === "gpu" ? "GPU" : "CPU"}</li>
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

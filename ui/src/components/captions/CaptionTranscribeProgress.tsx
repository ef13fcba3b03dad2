// The transcription's progress: the aligner's download first, then the stages of the run.
import { useTranslation } from "react-i18next";
import { percentOf } from "../../domains/captions/format";
import { useWhisper } from "../../domains/whisper/hooks";
import { ProgressBar } from "../ProgressBar";

export function CaptionTranscribeProgress({ running }: { running: boolean }) {
  const { t } = useTranslation();
  const { busy, installProgress, transcribeProgress } = useWhisper();
  if (!running) return null;
  let label: string;
  let percent: number | null = 100;
  if (busy === "align") {
    const p = installProgress ? percentOf(installProgress.downloaded, installProgress.total) : 0;
    label = `${t("caption.progress.align")} ${p}%`;
    percent = p;
  } else if (transcribeProgress?.stage === "transcribing") {
    const p = Math.round(transcribeProgress.percent);
    label = `${t("caption.progress.transcribing")} ${p}%`;
    percent = p;
  } else if (transcribeProgress?.stage === "done") label = t("caption.progress.done");
  else label = t("caption.progress.extracting");
  return (
    <div className="caption-progress" data-testid="caption-progress">
      <span>{label}</span>
      <ProgressBar percent={percent} label={label} />
    </div>
  );
}

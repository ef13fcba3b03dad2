// The live-clip panel in a dialog of the main window, with its way out to a
// window of its own.
import { ExternalLink } from "lucide-react";
import { useTranslation } from "react-i18next";
import { webviews } from "../../core/shell";
import { liveClipPopout } from "../../domains/liveClip/clips";
import { useModalEsc } from "../../domains/modalEsc/hooks";
import { Modal } from "../Modal";
import { LiveClipPanel } from "./LiveClipPanel";

export interface LiveClipDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  recordingId: string;
  title: string;
  playUrl: string | null;
  vodDuration: number | null;
  seekTo?: number;
}

export function LiveClipDialog({ open, onOpenChange, recordingId, title, playUrl, vodDuration, seekTo }: LiveClipDialogProps) {
  const { t } = useTranslation();
  const { modalEsc } = useModalEsc();
  const vod = typeof vodDuration === "number" && vodDuration > 0;
  const heading = title.trim() ? `${t("liveClip.title")} — ${title.trim()}` : t("liveClip.title");
  const popout = () =>
    webviews.create(liveClipPopout(recordingId, title, playUrl)).then(
      () => onOpenChange(false),
      (error: unknown) => console.error("live-clip pop-out failed", error),
    );
  return (
    <Modal open={open} onOpenChange={onOpenChange} dismissible={modalEsc.editor} title={heading} className="modal-wide live-clip-dialog" testId="live-clip-dialog">
      <button type="button" className="button small" onClick={() => onOpenChange(false)}>
        {t("home.placeholder.close")}
      </button>
      {!vod && (
        <button type="button" className="button small" title={t("liveClip.popoutHint")} onClick={() => void popout()}>
          <ExternalLink size={14} /> {t("liveClip.popout")}
        </button>
      )}
      <LiveClipPanel
        recordingId={recordingId}
        recordingTitle={title}
        playUrl={playUrl}
        vodDuration={vodDuration}
        {...(seekTo === undefined ? {} : { initialSeek: seekTo })}
        mounted={open}
        onAfterSubmit={() => onOpenChange(false)}
        inModal
      />
    </Modal>
  );
}

import { Check, Upload } from "lucide-react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { dialogs } from "../../core/shell";
import { useFileDrop } from "../../domains/content/fileDrop";
import { useDownloadAuth } from "../../domains/downloadAuth/hooks";
import { isCookiesPath } from "../../domains/downloadAuth/model";
import { Modal } from "../Modal";
import { YouTubeEmbed } from "../content/LinkPreview";
import { ExtensionInstallButton } from "./ExtensionInstallButton";

/** The tutorial video of the setup, in the privacy-enhanced player. */
const TUTORIAL_VIDEO_ID = "qv7CookiesTx";
const TUTORIAL_EMBED = `https://www.youtube-nocookie.com/embed/${TUTORIAL_VIDEO_ID}`;

export interface DownloadSetupProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  onDone(): void;
}

/** "Configure o acesso": the guided setup that sends the cookies file once. */
export function DownloadSetup({ open, onOpenChange, onDone }: DownloadSetupProps) {
  const { t } = useTranslation();
  const { status, setCookiesFromPath } = useDownloadAuth();
  const send = async (path: string | null | undefined) => {
    if (!path) return;
    if (!isCookiesPath(path)) {
      toast.error(t("downloadSetup.wrongFile"));
      return;
    }
    try {
      await setCookiesFromPath(path);
      toast.success(t("downloadSetup.saved"));
    } catch (reason) {
      toast.error(String(reason));
    }
  };
  const { dragging } = useFileDrop(open, (paths) => void send(paths[0]));
  const browse = async () => {
    const path = await dialogs.open({ filters: [{ name: "cookies.txt", extensions: ["txt"] }] }).catch(() => null);
    await send(path);
  };
  const steps = [
    { text: t("downloadSetup.step1"), done: false, extra: <ExtensionInstallButton /> },
    { text: t("downloadSetup.step2"), done: false, extra: null },
    { text: t("downloadSetup.step3"), done: status.cookiesSet, extra: null },
  ];
  return (
    <Modal open={open} onOpenChange={onOpenChange} title={t("downloadSetup.title")} description={t("downloadSetup.intro")} className="modal-wide" testId="download-setup">
      <div className="setup-columns">
        <div className="setup-video">
          <YouTubeEmbed embedUrl={TUTORIAL_EMBED} videoId={TUTORIAL_VIDEO_ID} title={t("downloadSetup.title")} />
        </div>
        <div className="setup-steps">
          <ol className="steps">
            {steps.map((step, index) => (
              <li key={index} className={step.done ? "step-done" : ""}>
                <span className="step-mark">{step.done ? <Check size={14} /> : index + 1}</span>
                <p>{step.text}</p>
                {step.extra}
              </li>
            ))}
          </ol>
          <button
            type="button"
            className={["drop-area", dragging ? "drop-area-over" : "", status.cookiesSet ? "drop-area-done" : ""].filter(Boolean).join(" ")}
            data-testid="cookies-drop"
            onClick={() => void browse()}
          >
            {dragging ? (
              <strong>{t("downloadSetup.dropNow")}</strong>
            ) : status.cookiesSet ? (
              <>
                <Check size={22} aria-hidden="true" />
                <strong>{t("downloadSetup.sent")}</strong>
                <span className="muted">{t("downloadSetup.replace")}</span>
              </>
            ) : (
              <>
                <Upload size={22} aria-hidden="true" />
                <strong>{t("downloadSetup.drop")}</strong>
              </>
            )}
          </button>
          <div className="modal-actions">
            <button type="button" className="button button-primary" disabled={!status.cookiesSet} onClick={onDone}>
              {t("downloadSetup.finish")}
            </button>
          </div>
          <p className="modal-note">{t("downloadSetup.note")}</p>
        </div>
      </div>
    </Modal>
  );
}

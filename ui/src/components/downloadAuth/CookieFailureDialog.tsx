import { FileUp } from "lucide-react";
import { useRef, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { setCookies } from "../../domains/downloadAuth/hooks";
import { Modal } from "../Modal";

export interface CookieFailureDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  /** The "Instalar extensão" button with its browser picker, when that screen is part of the build. */
  installButton?: ReactNode;
}

/** Shown when a site refused the configured cookies: how to send a fresh cookies file. */
export function CookieFailureDialog({ open, onOpenChange, installButton }: CookieFailureDialogProps) {
  const { t } = useTranslation();
  const input = useRef<HTMLInputElement>(null);
  const choose = async (file: File | undefined) => {
    if (!file) return;
    try {
      await setCookies(await file.text());
      toast.success(t("cookieFailure.saved"));
      onOpenChange(false);
    } catch (error) {
      toast.error(String(error));
    } finally {
      if (input.current) input.current.value = "";
    }
  };
  return (
    <Modal
      open={open}
      onOpenChange={onOpenChange}
      title={t("cookieFailure.title")}
      description={t("cookieFailure.description")}
      testId="cookie-failure"
    >
      <ol className="steps">
        <li>
          <p>{t("cookieFailure.step1")}</p>
          {installButton}
        </li>
        <li>
          <p>{t("cookieFailure.step2")}</p>
        </li>
        <li>
          <p>{t("cookieFailure.step3")}</p>
          <button type="button" className="button button-primary" onClick={() => input.current?.click()}>
            <FileUp size={15} />
            {t("cookieFailure.select")}
          </button>
          <input
            ref={input}
            type="file"
            accept=".txt,text/plain"
            hidden
            data-testid="cookie-file"
            onChange={(event) => void choose(event.currentTarget.files?.[0])}
          />
        </li>
      </ol>
      <p className="modal-note">{t("cookieFailure.footer")}</p>
    </Modal>
  );
}

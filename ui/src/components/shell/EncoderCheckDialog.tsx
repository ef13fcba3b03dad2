import { TriangleAlert } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { useOS } from "../../core/platform";
import { readText, STORAGE_KEYS, writeText } from "../../core/storage";
import { useDependencies } from "../../domains/dependencies/hooks";
import { useEncoder, useEncoderDetection } from "../../domains/encoder/hooks";
import { checkSignature, encoderName, isGpuEncoder, recommendedEncoder } from "../../domains/encoder/model";
import { Modal } from "../Modal";

// Asked at most once per page; a reload asks again.
let checkedThisPage = false;

/** Warns when the stored GPU encoder is missing from what this machine can use. */
export function EncoderCheckDialog() {
  const { t } = useTranslation();
  const os = useOS();
  const { encoder, setEncoder } = useEncoder();
  const { status } = useDependencies();
  const [signature, setSignature] = useState<string | null>(null);
  const eligible = !checkedThisPage && isGpuEncoder(encoder) && status?.ffmpeg === true;
  const { available } = useEncoderDetection(eligible);

  useEffect(() => {
    if (!eligible || available === null || !encoder) return;
    checkedThisPage = true;
    if (available.includes(encoder)) return;
    const made = checkSignature(encoder, available);
    if (readText(STORAGE_KEYS.encoderCheckKept) !== made) setSignature(made);
  }, [eligible, available, encoder]);

  if (signature === null || !encoder) return null;
  const current = encoderName(encoder);
  const recommended = recommendedEncoder(os, available) ?? "cpu";
  const close = () => setSignature(null);

  return (
    <Modal
      open
      onOpenChange={(open) => {
        if (!open) close();
      }}
      header={
        <div className="modal-icon modal-icon-warning">
          <TriangleAlert size={26} aria-hidden="true" />
        </div>
      }
      title={t("encoderCheck.title", { current })}
      description={t("encoderCheck.description")}
      testId="encoder-check"
    >
      <div className="modal-actions">
        <button
          type="button"
          className="button"
          onClick={() => {
            // Not asked again until the encoder or the detected list changes.
            writeText(STORAGE_KEYS.encoderCheckKept, signature);
            close();
          }}
        >
          {t("encoderCheck.keep", { current })}
        </button>
        <button
          type="button"
          className="button button-primary"
          onClick={() => {
            setEncoder(recommended).catch((error: unknown) => toast.error(String(error)));
            close();
          }}
        >
          {t("encoderCheck.use", { recommended: encoderName(recommended) })}
        </button>
      </div>
    </Modal>
  );
}

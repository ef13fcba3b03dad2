import { Cpu, Loader2 } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { useOS } from "../../core/platform";
import { useDependencies } from "../../domains/dependencies/hooks";
import { useEncoder, useEncoderDetection } from "../../domains/encoder/hooks";
import {
  encodersFor,
  ENCODER_NAMES,
  isGpuEncoder,
  recommendedEncoder,
  setupChoices,
  type EncoderKind,
} from "../../domains/encoder/model";
import { Modal } from "../Modal";

/** Asks once which encoder renders, when none was chosen and the platform offers several. */
export function EncoderSetupDialog() {
  const { t } = useTranslation();
  const os = useOS();
  const { encoder, setEncoder } = useEncoder();
  const { status } = useDependencies();
  const [choosing, setChoosing] = useState<EncoderKind | null>(null);
  const offered = encodersFor(os);
  const needed = encoder === null && status?.ffmpeg === true && status.ytdlp === true;
  const open = needed && offered.length > 1;
  const { available, failed } = useEncoderDetection(open);

  const only = offered.length === 1 ? offered[0]! : null;
  useEffect(() => {
    // With one encoder there is nothing to ask.
    if (needed && only !== null) setEncoder(only).catch((e: unknown) => console.error("set_encoder failed", e));
  }, [needed, only, setEncoder]);

  const choose = (kind: EncoderKind) => {
    setChoosing(kind);
    // The dialog closes when "encoder://changed" brings the choice.
    setEncoder(kind)
      .catch((error: unknown) => toast.error(String(error)))
      .finally(() => setChoosing(null));
  };

  const detecting = available === null && !failed;
  const recommended = failed ? null : recommendedEncoder(os, available);

  return (
    <Modal
      open={open}
      dismissible={false}
      title={t("encoderSetup.title")}
      description={t("encoderSetup.description")}
      testId="encoder-setup"
    >
      {detecting ? (
        <p className="detecting">
          <Loader2 className="spin" size={16} aria-hidden="true" />
          {t("encoderSetup.detecting")}
        </p>
      ) : (
        <div className="choice-list">
          {setupChoices(os, recommended).map((kind) => {
            const missing = isGpuEncoder(kind) && available !== null && !available.includes(kind);
            return (
              <button
                key={kind}
                type="button"
                className="choice"
                data-encoder={kind}
                data-missing={String(missing)}
                disabled={choosing !== null}
                onClick={() => choose(kind)}
              >
                <Cpu size={20} aria-hidden="true" />
                <span className="choice-text">
                  <span className="choice-title">
                    {ENCODER_NAMES[kind]}
                    {kind === recommended && <span className="badge">{t("encoderSetup.recommended")}</span>}
                  </span>
                  <span className="choice-description">
                    {missing ? t("encoderSetup.notFound") : t(`encoderSetup.${kind}Desc`)}
                  </span>
                </span>
              </button>
            );
          })}
        </div>
      )}
    </Modal>
  );
}

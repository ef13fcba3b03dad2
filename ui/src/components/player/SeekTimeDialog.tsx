import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { parseTimeToSeconds } from "../../domains/clips/model";
import { formatDuration } from "../../lib/format";
import { Modal } from "../Modal";

export interface SeekTimeDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  /** Seconds; 0 or less when unknown. */
  duration: number;
  onSeek(seconds: number): void;
}

/** "Ir para o tempo": a time typed as hh:mm:ss, mm:ss or seconds. */
export function SeekTimeDialog({ open, onOpenChange, duration, onSeek }: SeekTimeDialogProps) {
  const { t } = useTranslation();
  const [text, setText] = useState("");
  useEffect(() => {
    if (open) setText("");
  }, [open]);

  const known = duration > 0;
  const max = formatDuration(duration);
  const time = parseTimeToSeconds(text);
  const typed = text.trim() !== "";
  let message: string | null = null;
  let problem = false;
  if (typed && time === null) {
    message = t("seekDialog.invalid");
    problem = true;
  } else if (time !== null && known && time > duration) {
    message = t("seekDialog.outOfRange", { max });
    problem = true;
  } else if (known) {
    message = t("seekDialog.hint", { max });
  }
  const valid = time !== null && !problem;
  const go = () => {
    if (!valid) return;
    onOpenChange(false);
    onSeek(Math.max(0, time));
  };

  return (
    <Modal open={open} onOpenChange={onOpenChange} title={t("seekDialog.title")} className="modal-narrow" testId="seek-dialog">
      <form
        onSubmit={(event) => {
          event.preventDefault();
          go();
        }}
      >
        <label className="form-label" htmlFor="seek-time">
          {t("seekDialog.label")}
        </label>
        <input
          id="seek-time"
          className="text-field"
          autoFocus
          autoComplete="off"
          placeholder={t("seekDialog.placeholder")}
          value={text}
          onChange={(event) => setText(event.currentTarget.value)}
          aria-invalid={problem}
        />
        {message !== null && (
          <p className={problem ? "field-error" : "form-hint"} data-testid="seek-message">
            {message}
          </p>
        )}
        <div className="modal-actions">
          <button type="button" className="button" onClick={() => onOpenChange(false)}>
            {t("seekDialog.cancel")}
          </button>
          <button type="submit" className="button button-primary" disabled={!valid}>
            {t("seekDialog.go")}
          </button>
        </div>
      </form>
    </Modal>
  );
}

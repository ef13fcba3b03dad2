import { useTranslation } from "react-i18next";
import { Modal } from "./Modal";

export interface ConfirmDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  title: string;
  description: string;
  confirmLabel: string;
  cancelLabel?: string;
  onConfirm(): void;
  testId?: string;
}

/** A question with "Cancelar" and a red confirming button. */
export function ConfirmDialog({ open, onOpenChange, title, description, confirmLabel, cancelLabel, onConfirm, testId }: ConfirmDialogProps) {
  const { t } = useTranslation();
  return (
    <Modal open={open} onOpenChange={onOpenChange} title={title} description={description} className="modal-narrow" testId={testId}>
      <div className="modal-actions">
        <button type="button" className="button" onClick={() => onOpenChange(false)}>
          {cancelLabel ?? t("common.cancel")}
        </button>
        <button
          type="button"
          className="button button-danger"
          onClick={() => {
            onOpenChange(false);
            onConfirm();
          }}
        >
          {confirmLabel}
        </button>
      </div>
    </Modal>
  );
}

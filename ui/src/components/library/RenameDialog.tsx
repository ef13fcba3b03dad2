import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Modal } from "../Modal";

export interface RenameDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  currentTitle: string;
  /** Receives the trimmed new title. */
  onRename(title: string): void;
}

/** "Renomear vídeo": saves only a non-empty title that differs from the current one. */
export function RenameDialog({ open, onOpenChange, currentTitle, onRename }: RenameDialogProps) {
  const { t } = useTranslation();
  const [text, setText] = useState(currentTitle);
  useEffect(() => {
    if (open) setText(currentTitle);
  }, [open, currentTitle]);
  const title = text.trim();
  const allowed = title !== "" && title !== currentTitle;
  return (
    <Modal open={open} onOpenChange={onOpenChange} title={t("videos.renameDialog.title")} className="modal-narrow" testId="rename-dialog">
      <form
        onSubmit={(event) => {
          event.preventDefault();
          if (!allowed) return;
          onOpenChange(false);
          onRename(title);
        }}
      >
        <label className="form-label" htmlFor="rename-title">
          {t("videos.renameDialog.label")}
        </label>
        <input
          id="rename-title"
          className="text-field"
          autoFocus
          autoComplete="off"
          placeholder={t("videos.renameDialog.placeholder")}
          value={text}
          onChange={(event) => setText(event.currentTarget.value)}
        />
        <div className="modal-actions">
          <button type="button" className="button" onClick={() => onOpenChange(false)}>
            {t("videos.renameDialog.cancel")}
          </button>
          <button type="submit" className="button button-primary" disabled={!allowed}>
            {t("videos.renameDialog.save")}
          </button>
        </div>
      </form>
    </Modal>
  );
}

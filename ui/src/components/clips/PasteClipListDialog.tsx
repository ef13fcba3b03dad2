import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { parseClipList, type Clip } from "../../domains/clips/model";
import { Modal } from "../Modal";

export interface PasteClipListDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  /** Receives the parsed clips; the screen puts them in front of its list (`addPastedClips`). */
  onAdd(clips: Clip[]): void;
}

/** "Colar lista de clipes": one clip per line of pasted text. */
export function PasteClipListDialog({ open, onOpenChange, onAdd }: PasteClipListDialogProps) {
  const { t } = useTranslation();
  const [text, setText] = useState("");
  const { parsed, skipped } = useMemo(() => parseClipList(text), [text]);
  let summary: string;
  if (parsed.length > 0) {
    summary = t("content.cut.pasteList.toAdd", { count: parsed.length });
    if (skipped > 0) summary += ` · ${t("content.cut.pasteList.skipped", { count: skipped })}`;
  } else if (skipped > 0) {
    summary = t("content.cut.pasteList.skipped", { count: skipped });
  } else {
    summary = t("content.cut.pasteList.empty");
  }
  return (
    <Modal
      open={open}
      onOpenChange={onOpenChange}
      title={t("content.cut.pasteList.title")}
      description={t("content.cut.pasteList.formatHint")}
      testId="paste-clips"
    >
      <textarea
        className="text-area"
        rows={12}
        value={text}
        placeholder={t("content.cut.pasteList.placeholder")}
        onChange={(event) => setText(event.currentTarget.value)}
        autoFocus
      />
      <p className="form-hint" data-testid="paste-summary">
        {summary}
      </p>
      <div className="modal-actions">
        <button type="button" className="button" onClick={() => onOpenChange(false)}>
          {t("content.cut.pasteList.cancel")}
        </button>
        <button
          type="button"
          className="button button-primary"
          disabled={parsed.length === 0}
          onClick={() => {
            onAdd(parsed);
            setText("");
            onOpenChange(false);
          }}
        >
          {t("content.cut.pasteList.add")}
        </button>
      </div>
    </Modal>
  );
}

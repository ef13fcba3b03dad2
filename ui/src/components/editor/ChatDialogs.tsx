// The chat box dialogs: the settings of one box with its live preview and
// "Salvar design", and the list of saved designs (apply, new box, delete).
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { toPreset, type ChatBoxDraft, type ChatBoxPreset, type ChatBoxRecord } from "../../domains/chatBoxes/model";
import { designList, chatMessageCount, previewTimeOf } from "../../domains/editor/chatEdit";
import { chatDesignCommands, designNameWarning } from "../../domains/editor/chatHandOver";
import { ConfirmDialog } from "../ConfirmDialog";
import { Modal } from "../Modal";
import { ChatBoxSettings } from "./ChatBoxControls";
import { ChatOverlay } from "./ChatOverlay";

const PREVIEW_W = 260;

export function ChatSettingsDialog({ box, records, time, outW, outH, designs, onChange, onClose, onDesignSaved }: {
  box: ChatBoxDraft;
  records: readonly ChatBoxRecord[];
  time: number;
  outW: number;
  outH: number;
  designs: Readonly<Record<string, ChatBoxPreset>>;
  onChange(partial: Partial<ChatBoxDraft>): void;
  onClose(): void;
  onDesignSaved(): void;
}) {
  const { t } = useTranslation();
  const [naming, setNaming] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const previewH = Math.round((PREVIEW_W * outH) / Math.max(1, outW));
  const count = chatMessageCount(records);
  const saveDesign = async (name: string) => {
    setError(null);
    try {
      await chatDesignCommands.save(name, toPreset(box));
      setNaming(null);
      toast.success(t("editor.chat.designSaved"));
      onDesignSaved();
    } catch (reason) {
      setError(reason instanceof Error ? reason.message : String(reason));
    }
  };
  const warning = naming !== null ? designNameWarning(designs, naming) : null;
  return (
    <Modal open onOpenChange={(open) => !open && onClose()} title={t("editor.chat.settingsTitle")} className="modal-wide" testId="chat-settings-dialog">
      <div className="chat-settings">
        <div>
          <div className="chat-settings-preview" style={{ width: PREVIEW_W, height: previewH }} data-testid="chat-settings-preview">
            <ChatOverlay boxes={[box]} records={records} time={previewTimeOf(box, time)} width={PREVIEW_W} height={previewH} />
          </div>
          <p className="muted small" data-testid="chat-message-count">
            {t("editor.chat.count", { count })}
          </p>
          <label className="small">
            {t("editor.chat.name")}
            <input className="text-field" value={box.name} onChange={(event) => onChange({ name: event.currentTarget.value })} data-testid="chat-box-name" />
          </label>
        </div>
        <div>
          <ChatBoxSettings box={box} onChange={onChange} />
        </div>
      </div>
      {naming !== null && (
        <div className="region-grid" data-testid="chat-design-naming">
          <input className="text-field" autoFocus aria-label={t("editor.chat.designName")} value={naming} onChange={(event) => setNaming(event.currentTarget.value)} data-testid="chat-design-name" />
          <button type="button" className="button button-primary" disabled={naming.trim() === ""} onClick={() => void saveDesign(naming)} data-testid="chat-design-confirm">
            {t("editor.chat.designSave")}
          </button>
          {warning && (
            <p className="small" style={{ color: "var(--amber-fg)" }} data-testid="chat-design-warning">
              {warning}
            </p>
          )}
        </div>
      )}
      {error && (
        <p className="error-text small" role="alert" data-testid="chat-design-error">
          {error}
        </p>
      )}
      <div className="modal-actions">
        <button type="button" className="button" onClick={() => setNaming(box.name)} data-testid="chat-save-design">
          {t("editor.chat.saveDesign")}
        </button>
        <button type="button" className="button button-primary" onClick={onClose}>
          {t("editor.chat.close")}
        </button>
      </div>
    </Modal>
  );
}

export function ChatDesignsDialog({ designs, boxes, selected, onApply, onAdd, onClose, reload }: {
  designs: Readonly<Record<string, ChatBoxPreset>>;
  boxes: readonly ChatBoxDraft[];
  selected: string | null;
  onApply(uid: string, design: ChatBoxPreset): void;
  onAdd(design: ChatBoxPreset): void;
  onClose(): void;
  reload(): void;
}) {
  const { t } = useTranslation();
  const [search, setSearch] = useState("");
  const [target, setTarget] = useState<string>(selected ?? boxes[0]?.uid ?? "");
  const [deleting, setDeleting] = useState<string | null>(null);
  useEffect(() => {
    if (!boxes.some((box) => box.uid === target)) setTarget(selected ?? boxes[0]?.uid ?? "");
  }, [boxes, selected, target]);
  const list = designList(designs, search);
  return (
    <Modal open onOpenChange={(open) => !open && onClose()} title={t("editor.chat.designsTitle")} className="modal-narrow" testId="chat-designs-dialog">
      <input className="text-field" placeholder={t("editor.chat.designSearch")} value={search} onChange={(event) => setSearch(event.currentTarget.value)} data-testid="chat-design-search" />
      {boxes.length > 0 && (
        <select className="select" value={target} onChange={(event) => setTarget(event.currentTarget.value)} data-testid="chat-design-target">
          {boxes.map((box) => (
            <option key={box.uid} value={box.uid}>
              {box.name}
            </option>
          ))}
        </select>
      )}
      <div className="sound-menu">
        {list.length === 0 && <p className="muted small">{t("editor.chat.designsEmpty")}</p>}
        {list.map(([name, design]) => (
          <div key={name} className="sound-card-row" data-testid="chat-design">
            <span style={{ flex: 1 }}>{name}</span>
            <button type="button" className="button" disabled={!target} onClick={() => (onApply(target, design), onClose())} data-testid="chat-design-apply">
              {t("editor.chat.designApply")}
            </button>
            <button type="button" className="button" onClick={() => (onAdd(design), onClose())} data-testid="chat-design-add">
              {t("editor.chat.designAdd")}
            </button>
            <button type="button" className="button button-danger" onClick={() => setDeleting(name)} data-testid="chat-design-delete">
              {t("editor.chat.designDelete")}
            </button>
          </div>
        ))}
      </div>
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(open) => !open && setDeleting(null)}
        title={t("editor.chat.designDelete")}
        description={t("editor.chat.designDeleteConfirm", { name: deleting ?? "" })}
        confirmLabel={t("editor.chat.designDelete")}
        onConfirm={() => {
          const name = deleting;
          setDeleting(null);
          if (name) void chatDesignCommands.remove(name).catch((error: unknown) => console.error("delete_chat_box_preset failed", error)).then(reload);
        }}
        testId="chat-design-delete-confirm"
      />
    </Modal>
  );
}

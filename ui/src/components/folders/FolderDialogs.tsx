// Creating, configuring and deleting a folder.
import { Loader2, Trash2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useLibrary } from "../../domains/library/hooks";
import { folderCommands } from "../../domains/folders/hooks";
import type { DeleteFolderMode, Folder, UpdateFolderArgs } from "../../domains/folders/model";
import { Modal } from "../Modal";
import { emptyFolderForm, FolderForm, folderFormOf, type FolderFormState } from "./FolderForm";
import { FolderCard } from "./FolderCard";

const PREVIEW_FOLDER: Folder = { id: "preview", name: "", color: "", fill: "", icon: "", iconColor: "", customPath: null, createdAt: 0, sortOrder: 0 };

function FolderPreview({ form, name, itemCount }: { form: FolderFormState; name: string; itemCount: number }) {
  const { t } = useTranslation();
  return (
    <div className="folder-preview" data-testid="folder-preview">
      <p className="form-label">{t("folders.form.preview")}</p>
      <div className="folder-preview-card">
        <FolderCard folder={{ ...PREVIEW_FOLDER, ...form, name }} itemCount={itemCount} onClick={() => {}} onSettingsClick={() => {}} />
      </div>
    </div>
  );
}

export function CreateFolderDialog({ open, onOpenChange }: { open: boolean; onOpenChange(open: boolean): void }) {
  const { t } = useTranslation();
  const [form, setForm] = useState(emptyFolderForm);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const close = (value: boolean) => {
    if (!value) {
      setForm(emptyFolderForm());
      setError(null);
    }
    onOpenChange(value);
  };
  const name = form.name.trim();
  const create = async () => {
    setBusy(true);
    setError(null);
    const path = form.customPath.trim();
    try {
      await folderCommands.createFolder({
        name,
        color: form.color,
        fill: form.fill,
        icon: form.icon,
        iconColor: form.iconColor,
        ...(path === "" ? {} : { customPath: path }),
      });
      close(false);
    } catch (reason) {
      setError(String(reason));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal open={open} onOpenChange={close} title={t("folders.create.title")} description={t("folders.create.description")} className="modal-wide" testId="create-folder">
      <div className="folder-dialog-columns">
        <FolderForm state={form} onChange={setForm} customPathHasOverride={false} />
        <FolderPreview form={form} name={name || t("folders.create.title")} itemCount={0} />
      </div>
      {error && <p className="error-box" role="alert">{error}</p>}
      <div className="modal-actions">
        <button type="button" className="button" onClick={() => close(false)}>
          {t("folders.cancel")}
        </button>
        <button type="button" className="button button-primary" disabled={name === "" || busy} onClick={() => void create()}>
          {busy ? t("folders.create.creating") : t("folders.create.submit")}
        </button>
      </div>
    </Modal>
  );
}

export const FOLDER_SAVE_DELAY_MS = 400;

const updateArgsOf = (id: string, form: FolderFormState): UpdateFolderArgs => ({
  id,
  name: form.name.trim(),
  color: form.color,
  fill: form.fill,
  icon: form.icon,
  iconColor: form.iconColor,
  customPath: form.customPath.trim(),
});

export function FolderSettingsDialog({ open, onOpenChange, folder }: { open: boolean; onOpenChange(open: boolean): void; folder: Folder }) {
  const { t } = useTranslation();
  const { items } = useLibrary();
  const [form, setForm] = useState(() => folderFormOf(folder));
  const [error, setError] = useState<string | null>(null);
  const [deleting, setDeleting] = useState(false);
  const pending = useRef<{ timer: number; args: UpdateFolderArgs } | null>(null);
  const itemCount = (items ?? []).filter((item) => item.folderId === folder.id).length;

  useEffect(() => {
    setForm(folderFormOf(folder));
    setError(null);
    // Only another folder restarts the form; announcements of this one keep what is typed.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [folder.id]);

  const save = (args: UpdateFolderArgs) =>
    folderCommands.updateFolder(args).then(
      () => setError(null),
      (reason: unknown) => setError(String(reason)),
    );
  const flush = () => {
    const waiting = pending.current;
    if (!waiting) return;
    window.clearTimeout(waiting.timer);
    pending.current = null;
    void save(waiting.args);
  };
  const drop = () => {
    if (pending.current) window.clearTimeout(pending.current.timer);
    pending.current = null;
  };
  // A change pending when the dialog goes is saved at once.
  const flushRef = useRef(flush);
  flushRef.current = flush;
  useEffect(() => () => flushRef.current(), []);

  const change = (next: FolderFormState) => {
    setForm(next);
    drop();
    const args = updateArgsOf(folder.id, next);
    pending.current = { args, timer: window.setTimeout(flush, FOLDER_SAVE_DELAY_MS) };
  };
  const close = (value: boolean) => {
    if (!value) flush();
    onOpenChange(value);
  };
  return (
    <>
      <Modal open={open && !deleting} onOpenChange={close} title={t("folders.settings.title")} description={t("folders.settings.description")} className="modal-wide" testId="folder-settings">
        <div className="folder-dialog-columns">
          <FolderForm state={form} onChange={change} customPathHasOverride={(folder.customPath ?? "").trim() !== ""} />
          <FolderPreview form={form} name={form.name.trim() || folder.name} itemCount={itemCount} />
        </div>
        {error && <p className="error-box" role="alert">{error}</p>}
        <div className="modal-actions">
          <button
            type="button"
            className="button button-danger"
            onClick={() => {
              drop();
              setDeleting(true);
            }}
          >
            <Trash2 size={15} />
            {t("folders.settings.delete")}
          </button>
          <span className="clip-list-space" />
          <button type="button" className="button button-primary" onClick={() => close(false)}>
            {t("folders.settings.done")}
          </button>
        </div>
      </Modal>
      {deleting && (
        <DeleteFolderDialog
          folder={folder}
          itemCount={itemCount}
          onClose={(deleted) => {
            setDeleting(false);
            if (deleted) onOpenChange(false);
          }}
        />
      )}
    </>
  );
}

function DeleteFolderDialog({ folder, itemCount, onClose }: { folder: Folder; itemCount: number; onClose(deleted: boolean): void }) {
  const { t } = useTranslation();
  const [running, setRunning] = useState<DeleteFolderMode | null>(null);
  const [error, setError] = useState<string | null>(null);
  const run = async (mode: DeleteFolderMode) => {
    setRunning(mode);
    setError(null);
    try {
      await folderCommands.deleteFolder(folder.id, mode);
      onClose(true);
    } catch (reason) {
      setError(String(reason));
      setRunning(null);
    }
  };
  const busy = running !== null;
  return (
    <Modal
      open
      onOpenChange={(value) => !value && !busy && onClose(false)}
      title={
        <span className="title-with-icon">
          <Trash2 size={18} />
          {t("folders.delete.title", { name: folder.name })}
        </span>
      }
      description={itemCount > 0 ? t("folders.delete.description", { count: itemCount }) : t("folders.delete.empty")}
      testId="delete-folder"
    >
      <div className="choice-list">
        <button type="button" className="choice" disabled={busy} onClick={() => void run("keepItems")}>
          <strong>{running === "keepItems" ? t("folders.delete.processing") : t("folders.delete.keep")}</strong>
          <span className="muted">{t("folders.delete.keepHint")}</span>
        </button>
        <button type="button" className="choice choice-danger" disabled={busy || itemCount === 0} onClick={() => void run("deleteItems")}>
          <strong>{running === "deleteItems" ? t("folders.delete.processing") : t("folders.delete.withItems", { count: itemCount })}</strong>
          <span className="muted">{t("folders.delete.withItemsHint")}</span>
        </button>
      </div>
      {busy && <Loader2 className="spin" size={16} aria-hidden="true" />}
      {error && <p className="error-box" role="alert">{error}</p>}
      <div className="modal-actions">
        <button type="button" className="button" disabled={busy} onClick={() => onClose(false)}>
          {t("folders.cancel")}
        </button>
      </div>
    </Modal>
  );
}

// Deletes chosen kinds of items and chosen folders. What the button counts is
// exactly the plan that runs: each item once, folders first in the order the
// user picked them.
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { deleteFolder, useFolders } from "../../domains/folders/hooks";
import { libraryCommands } from "../../domains/library/hooks";
import type { LibraryItem } from "../../domains/library/model";
import {
  CONTENT_KINDS,
  countByKind,
  deletionPlan,
  emptySelection,
  itemsInFolder,
  nothingSelected,
  planItemCount,
  toggleIn,
  type DeleteSelection,
  type DeleteStep,
} from "../../domains/storage/model";
import { Modal } from "../Modal";
import { SettingsRow, Switch } from "./parts";

async function runPlan(plan: readonly DeleteStep[], onDone: (count: number) => void): Promise<void> {
  for (const step of plan) {
    if (step.kind === "folder") {
      await deleteFolder(step.folderId, "deleteItems");
      onDone(step.itemIds.length);
    } else {
      await libraryCommands.deleteItem(step.itemId);
      onDone(1);
    }
  }
}

export function SelectiveDeleteDialog({
  open,
  onOpenChange,
  items,
  busy,
}: {
  open: boolean;
  onOpenChange(open: boolean): void;
  items: readonly LibraryItem[];
  busy: boolean;
}) {
  const { t } = useTranslation();
  const { folders } = useFolders();
  const [selection, setSelection] = useState<DeleteSelection>(emptySelection);
  const [progress, setProgress] = useState<{ done: number; total: number } | null>(null);
  const running = progress !== null;
  const folderList = folders ?? [];
  const kindCounts = useMemo(() => countByKind(items), [items]);
  const plan = useMemo(() => deletionPlan(items, folderList, selection), [items, folderList, selection]);
  const count = planItemCount(plan);

  const close = () => {
    setSelection(emptySelection());
    onOpenChange(false);
  };

  const run = async () => {
    const total = count;
    let done = 0;
    setProgress({ done, total });
    try {
      await runPlan(plan, (n) => {
        done += n;
        setProgress({ done, total });
      });
      toast.success(t("settings.clearContent.done"));
      setProgress(null);
      close();
    } catch (error) {
      console.error("[clear-content] failed", error);
      toast.error(t("settings.clearContent.failed"), { description: String(error) });
      setProgress(null);
    }
  };

  const buttonText = !running
    ? t("settings.clearContent.run", { count })
    : progress.total > 0 && progress.done > 0
      ? t("settings.clearContent.runningPct", { pct: Math.round((progress.done / progress.total) * 100) })
      : t("settings.clearContent.running");

  return (
    <Modal
      open={open}
      onOpenChange={(next) => {
        if (running) return;
        if (!next) close();
        else onOpenChange(true);
      }}
      dismissible={!running}
      title={t("settings.clearContent.title")}
      description={t("settings.clearContent.intro")}
      testId="selective-delete"
    >
      {busy && <p className="warn small">{t("settings.clearContent.busy")}</p>}
      <h4 className="section-heading">{t("settings.clearContent.byKind")}</h4>
      <div className="form-box settings-box">
        {CONTENT_KINDS.map((kind) => {
          const label = t(`libraryFilter.kind.${kind}`);
          return (
            <SettingsRow key={kind} label={label} hint={String(kindCounts[kind])} testId={`delete-kind-${kind}`}>
              <Switch
                label={label}
                checked={selection.kinds.includes(kind)}
                disabled={running || kindCounts[kind] === 0}
                onChange={() => setSelection((current) => ({ ...current, kinds: toggleIn(current.kinds, kind) }))}
              />
            </SettingsRow>
          );
        })}
      </div>
      {folderList.length > 0 && (
        <>
          <h4 className="section-heading">{t("settings.clearContent.byFolder")}</h4>
          <div className="form-box settings-box">
            {folderList.map((folder) => (
              <SettingsRow
                key={folder.id}
                label={folder.name}
                hint={String(itemsInFolder(items, folder.id).length)}
                testId={`delete-folder-${folder.id}`}
              >
                <Switch
                  label={folder.name}
                  checked={selection.folderIds.includes(folder.id)}
                  disabled={running}
                  onChange={() => setSelection((current) => ({ ...current, folderIds: toggleIn(current.folderIds, folder.id) }))}
                />
              </SettingsRow>
            ))}
            <SettingsRow label={t("settings.clearContent.deleteFolders")} testId="delete-folders-too">
              <Switch
                label={t("settings.clearContent.deleteFolders")}
                checked={selection.deleteFolders}
                disabled={running || selection.folderIds.length === 0}
                onChange={(next) => setSelection((current) => ({ ...current, deleteFolders: next }))}
              />
            </SettingsRow>
          </div>
        </>
      )}
      <div className="modal-actions">
        <button type="button" className="button" disabled={running} onClick={close}>
          {t("settings.clearContent.cancel")}
        </button>
        <button
          type="button"
          className="button button-danger"
          data-testid="selective-delete-run"
          disabled={nothingSelected(selection) || running || busy}
          onClick={() => void run()}
        >
          {buttonText}
        </button>
      </div>
    </Modal>
  );
}

import { FolderMinus, HardDrive } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { Folder } from "../../domains/folders/model";
import { Modal } from "../Modal";
import { FolderFace } from "./FolderFace";

export interface MoveToFolderDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  folders: readonly Folder[];
  itemCount: number;
  sourceFolderIds: readonly string[];
  /** A folder id, or null for the main library. */
  onPick(folderId: string | null): void;
  homeOption?: { label: string; hint: string };
  title?: string;
  description?: string;
}

/** Folders whose name holds the trimmed text, ignoring case. */
export const matchingFolders = (folders: readonly Folder[], query: string): Folder[] => {
  const text = query.trim().toLowerCase();
  return text === "" ? [...folders] : folders.filter((folder) => folder.name.toLowerCase().includes(text));
};

export function MoveToFolderDialog({ open, onOpenChange, folders, itemCount, sourceFolderIds, onPick, homeOption, title, description }: MoveToFolderDialogProps) {
  const { t } = useTranslation();
  const [query, setQuery] = useState("");
  const close = (value: boolean) => {
    if (!value) setQuery("");
    onOpenChange(value);
  };
  const pick = (folderId: string | null) => {
    close(false);
    onPick(folderId);
  };
  const shown = matchingFolders(folders, query);
  const single = sourceFolderIds.length === 1 ? folders.find((folder) => folder.id === sourceFolderIds[0]) : undefined;
  return (
    <Modal
      open={open}
      onOpenChange={close}
      title={title ?? t("moveToFolder.title")}
      description={description ?? t("moveToFolder.description", { count: itemCount })}
      className="modal-wide"
      testId="move-to-folder"
    >
      {folders.length > 0 && (
        <input
          className="text-field"
          autoFocus
          placeholder={t("moveToFolder.filter")}
          value={query}
          onChange={(event) => setQuery(event.currentTarget.value)}
        />
      )}
      <div className="choice-list">
        {homeOption && (
          <button type="button" className="choice" onClick={() => pick(null)}>
            <strong className="title-with-icon">
              <HardDrive size={16} />
              {homeOption.label}
            </strong>
            <span className="muted">{homeOption.hint}</span>
          </button>
        )}
        {sourceFolderIds.length === 1 && (
          <button type="button" className="choice" onClick={() => pick(null)}>
            <strong className="title-with-icon">
              <FolderMinus size={16} />
              {t("moveToFolder.removeFromNamedFolder", { name: single?.name ?? "" })}
            </strong>
            <span className="muted">{t("moveToFolder.removeHint")}</span>
          </button>
        )}
        {sourceFolderIds.length > 1 && (
          <button type="button" className="choice" onClick={() => pick(null)}>
            <strong className="title-with-icon">
              <FolderMinus size={16} />
              {t("moveToFolder.removeFromAny")}
            </strong>
            <span className="muted">{t("moveToFolder.removeFromAnyHint")}</span>
          </button>
        )}
      </div>
      {folders.length === 0 ? (
        <p className="muted">{t("moveToFolder.noFolders")}</p>
      ) : shown.length === 0 ? (
        <p className="muted">{t("moveToFolder.noMatches", { query: query.trim() })}</p>
      ) : (
        <div className="folder-tiles" data-testid="folder-tiles">
          {shown.map((folder) => (
            <button key={folder.id} type="button" className="folder-tile" data-folder-id={folder.id} onClick={() => pick(folder.id)}>
              <FolderFace look={folder} size={28} strokeWidth={1.5} className="folder-tile-face" />
              <span className="folder-tile-name">{folder.name}</span>
            </button>
          ))}
        </div>
      )}
      <div className="modal-actions">
        <button type="button" className="button" onClick={() => close(false)}>
          {t("folders.cancel")}
        </button>
      </div>
    </Modal>
  );
}

/** Where the next jobs' items go when they finish: a folder, or the main library. */
export function EditorFolderTargetButton({ destFolderId, onChange, onDialogOpenChange, folders }: {
  destFolderId: string | null;
  onChange(folderId: string | null): void;
  onDialogOpenChange?: (open: boolean) => void;
  folders: readonly Folder[];
}) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const chosen = destFolderId ? folders.find((folder) => folder.id === destFolderId) : undefined;
  const setDialog = (value: boolean) => {
    setOpen(value);
    onDialogOpenChange?.(value);
  };
  return (
    <>
      <button type="button" className="button folder-target" title={t("folderTarget.tooltip")} data-testid="folder-target" onClick={() => setDialog(true)}>
        {chosen ? (
          <>
            <FolderFace look={chosen} size={14} strokeWidth={2} className="folder-target-face" />
            <span>{chosen.name}</span>
          </>
        ) : (
          <>
            <HardDrive size={15} />
            <span>{t("folderTarget.home")}</span>
          </>
        )}
      </button>
      <MoveToFolderDialog
        open={open}
        onOpenChange={setDialog}
        folders={folders}
        itemCount={1}
        sourceFolderIds={[]}
        homeOption={{ label: t("folderTarget.home"), hint: t("folderTarget.homeHint") }}
        title={t("folderTarget.title")}
        description={t("folderTarget.description")}
        onPick={onChange}
      />
    </>
  );
}

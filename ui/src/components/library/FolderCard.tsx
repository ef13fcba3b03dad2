import { Folder as FolderIcon, Settings } from "lucide-react";
import type { MouseEvent, ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { Folder } from "../../domains/folders/model";

export interface FolderCardProps {
  folder: Folder;
  itemCount: number;
  strayCount?: number;
  onOrganizeClick?: () => void;
  selected?: boolean;
  onClick(): void;
  onSettingsClick(): void;
  onContextMenu?: (event: MouseEvent) => void;
}

type FolderCardFrameProps = Pick<FolderCardProps, "folder" | "selected" | "onClick" | "onSettingsClick" | "onContextMenu"> & {
  face: ReactNode;
  sub: ReactNode;
  /** Buttons shown before the settings button. */
  actions?: ReactNode;
};

/** What every look of a folder card shares: the face, name and sub line, then the settings button. */
export function FolderCardFrame({ folder, face, sub, actions, selected = false, onClick, onSettingsClick, onContextMenu }: FolderCardFrameProps) {
  const { t } = useTranslation();
  return (
    <article
      className={["folder-card", selected ? "card-selected" : ""].filter(Boolean).join(" ")}
      data-folder-id={folder.id}
      onClick={onClick}
      onContextMenu={onContextMenu}
    >
      {face}
      <div className="card-info folder-info">
        <div className="folder-lines">
          <h3 className="card-title" title={folder.name}>
            {folder.name}
          </h3>
          <p className="card-sub">{sub}</p>
        </div>
        {actions}
        <button
          type="button"
          className="icon-button"
          aria-label={t("folderCard.settings")}
          title={t("folderCard.settings")}
          onClick={(event) => {
            event.stopPropagation();
            onSettingsClick();
          }}
        >
          <Settings size={16} />
        </button>
      </div>
    </article>
  );
}

/** A folder on the home grid in its plainest look: icon, name and item count, no strays. */
export function PlainFolderCard({ itemCount, strayCount: _strays, onOrganizeClick: _organize, ...frame }: FolderCardProps) {
  const { t } = useTranslation();
  return (
    <FolderCardFrame
      {...frame}
      face={
        <div className="card-thumb folder-face">
          <FolderIcon size={64} strokeWidth={1.2} aria-hidden="true" />
        </div>
      }
      sub={t("folderCard.items", { count: itemCount })}
    />
  );
}

import { Folder as FolderIcon, Settings } from "lucide-react";
import type { MouseEvent } from "react";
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

/** A folder on the home grid in its plainest look: icon, name and item count. */
export function PlainFolderCard({ folder, itemCount, selected = false, onClick, onSettingsClick, onContextMenu }: FolderCardProps) {
  const { t } = useTranslation();
  return (
    <article
      className={["folder-card", selected ? "card-selected" : ""].filter(Boolean).join(" ")}
      data-folder-id={folder.id}
      onClick={onClick}
      onContextMenu={onContextMenu}
    >
      <div className="card-thumb folder-face">
        <FolderIcon size={64} strokeWidth={1.2} aria-hidden="true" />
      </div>
      <div className="card-info folder-info">
        <div className="folder-lines">
          <h3 className="card-title" title={folder.name}>
            {folder.name}
          </h3>
          <p className="card-sub">{t("folderCard.items", { count: itemCount })}</p>
        </div>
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

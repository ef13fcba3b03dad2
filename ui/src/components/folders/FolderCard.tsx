import { AlertTriangle, Settings } from "lucide-react";
import { useTranslation } from "react-i18next";
import type { FolderCardProps } from "../library/FolderCard";
import { FolderFace } from "./FolderFace";

/** A folder on the home grid: its face, name, counts, the organize and settings buttons. */
export function FolderCard({ folder, itemCount, strayCount = 0, onOrganizeClick, selected = false, onClick, onSettingsClick, onContextMenu }: FolderCardProps) {
  const { t } = useTranslation();
  return (
    <article
      className={["folder-card", selected ? "card-selected" : ""].filter(Boolean).join(" ")}
      data-folder-id={folder.id}
      onClick={onClick}
      onContextMenu={onContextMenu}
    >
      <FolderFace look={folder} className="card-thumb folder-face" />
      <div className="card-info folder-info">
        <div className="folder-lines">
          <h3 className="card-title" title={folder.name}>
            {folder.name}
          </h3>
          <p className="card-sub">
            {t("folderCard.items", { count: itemCount })}
            {strayCount > 0 && (
              <>
                {" · "}
                <span className="folder-strays">{t("folders.card.strays", { count: strayCount })}</span>
              </>
            )}
          </p>
        </div>
        {strayCount > 0 && onOrganizeClick && (
          <button
            type="button"
            className="icon-button folder-organize"
            title={t("folders.card.organizeHint", { count: strayCount })}
            aria-label={t("folders.card.organizeHint", { count: strayCount })}
            onClick={(event) => {
              event.stopPropagation();
              onOrganizeClick();
            }}
          >
            <AlertTriangle size={16} />
          </button>
        )}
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

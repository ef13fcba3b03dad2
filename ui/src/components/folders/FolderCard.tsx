import { AlertTriangle } from "lucide-react";
import { useTranslation } from "react-i18next";
import { FolderCardFrame, type FolderCardProps } from "../library/FolderCard";
import { FolderFace } from "./FolderFace";

/** A folder on the home grid: its face, name, counts, the organize and settings buttons. */
export function FolderCard({ itemCount, strayCount = 0, onOrganizeClick, ...frame }: FolderCardProps) {
  const { t } = useTranslation();
  return (
    <FolderCardFrame
      {...frame}
      face={<FolderFace look={frame.folder} className="card-thumb folder-face" />}
      sub={
        <>
          {t("folderCard.items", { count: itemCount })}
          {strayCount > 0 && (
            <>
              {" · "}
              <span className="folder-strays">{t("folders.card.strays", { count: strayCount })}</span>
            </>
          )}
        </>
      }
      actions={
        strayCount > 0 &&
        onOrganizeClick && (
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
        )
      }
    />
  );
}

import { FolderOpen, Search, SlidersHorizontal } from "lucide-react";
import { useCallback, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { filterLibrary, keepTitlesWith } from "../../domains/library/filter";
import { useLibrary } from "../../domains/library/hooks";
import { folderFilterOf, withFolderFilter } from "../../domains/uiPrefs/model";
import { useUiPrefs } from "../../domains/uiPrefs/hooks";
import type { Folder } from "../../domains/folders/model";
import { GridSurface, useGrid } from "../../pages/main/home/gridSurface";
import { LibraryFilterModal } from "../library/LibraryFilterModal";
import { Modal } from "../Modal";
import { FolderFace } from "./FolderFace";

/** A folder's own grid, ordered by the folder's filter and searchable by title. */
export function FolderView({ open, onOpenChange, folder }: { open: boolean; onOpenChange(open: boolean): void; folder: Folder }) {
  const { t } = useTranslation();
  const grid = useGrid();
  const { items } = useLibrary();
  const { prefs, setUiPrefs } = useUiPrefs();
  const [filterOpen, setFilterOpen] = useState(false);
  const [searching, setSearching] = useState(false);
  const [query, setQuery] = useState("");
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  const scrollRef = useCallback((element: HTMLDivElement | null) => setScroller(element), []);
  const filter = folderFilterOf(prefs, folder.id);
  const members = useMemo(() => (items ?? []).filter((item) => item.folderId === folder.id), [items, folder.id]);
  const shown = useMemo(() => keepTitlesWith(filterLibrary(members, filter), searching ? query : ""), [members, filter, searching, query]);
  const close = (value: boolean) => {
    if (!value) {
      setFilterOpen(false);
      setSearching(false);
      setQuery("");
      grid.clearSelection();
    }
    onOpenChange(value);
  };
  return (
    <>
      <Modal
        open={open}
        onOpenChange={close}
        className="modal-folder-view"
        testId="folder-view"
        data={{ "data-grid-surface": "" }}
        title={
          <span className="folder-view-title">
            <FolderFace look={folder} size={18} strokeWidth={2} className="folder-view-tile" />
            <span>{folder.name}</span>
            <button type="button" className="icon-button" title={t("folders.view.filters")} aria-label={t("folders.view.filters")} onClick={() => setFilterOpen(true)}>
              <SlidersHorizontal size={16} />
            </button>
            <button
              type="button"
              className={["icon-button", searching ? "icon-button-on" : ""].filter(Boolean).join(" ")}
              title={t("folders.view.search")}
              aria-label={t("folders.view.search")}
              aria-pressed={searching}
              onClick={() => setSearching((value) => !value)}
            >
              <Search size={16} />
            </button>
            <span className="muted folder-view-count">{t("folders.view.count", { count: members.length })}</span>
          </span>
        }
      >
        {searching && (
          <input className="text-field" autoFocus placeholder={t("search.placeholder")} value={query} onChange={(event) => setQuery(event.currentTarget.value)} />
        )}
        <div className="folder-view-body" ref={scrollRef}>
          {members.length === 0 ? (
            <div className="empty-folder" data-testid="folder-empty">
              <FolderOpen size={40} strokeWidth={1.2} aria-hidden="true" />
              <strong>{t("folders.view.empty")}</strong>
              <span className="muted">{t("folders.view.emptyHint")}</span>
            </div>
          ) : (
            <GridSurface surface="folder" items={shown} scroller={scroller} showBar={!filterOpen} testId="folder-grid" />
          )}
        </div>
      </Modal>
      <LibraryFilterModal
        open={filterOpen}
        onOpenChange={setFilterOpen}
        value={filter}
        onChange={(next) => void setUiPrefs(withFolderFilter(prefs, folder.id, next))}
        title={t("folders.view.filtersTitle", { name: folder.name })}
        description={t("folders.view.filtersDescription")}
      />
    </>
  );
}

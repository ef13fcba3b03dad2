// "Juntar vídeos": library items that can join the cuts, searchable, by
// folder, in a virtual list that stays smooth over thousands of items.
import { useVirtualizer } from "@tanstack/react-virtual";
import { Folder as FolderIcon, Play, Plus } from "lucide-react";
import { useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { AdjustClip } from "../../domains/editor/adjust";
import { joinableItems } from "../../domains/editor/adjust";
import type { Folder } from "../../domains/folders/model";
import { itemFileUrl, type LibraryItem } from "../../domains/library/model";
import { useUiPrefs } from "../../domains/uiPrefs/hooks";
import { formatDuration } from "../../lib/format";
import { Modal } from "../Modal";

const ROW_HEIGHT = 52;

export interface JoinDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  items: readonly LibraryItem[];
  clips: readonly AdjustClip[];
  folders: readonly Folder[];
  contentPath: string;
  onAdd(item: LibraryItem): void;
  /** Overrides the list's title (the region video picker reuses it). */
  title?: string;
  /** Leaves out the clips' size rule: every playable item is listed. */
  anySize?: boolean;
}

export function JoinDialog({ open, onOpenChange, items, clips, folders, contentPath, onAdd, title, anySize }: JoinDialogProps) {
  const { t } = useTranslation();
  const { prefs, setUiPrefs } = useUiPrefs();
  const [query, setQuery] = useState("");
  const [folderId, setFolderId] = useState<string | null | "all">("all");
  const [previewing, setPreviewing] = useState<LibraryItem | null>(null);
  const showFolders = prefs.adjustShowFolders;
  const shown = useMemo(() => {
    const joinable = joinableItems(items, anySize ? [] : clips, query);
    if (!showFolders || folderId === "all") return joinable;
    return joinable.filter((item) => (item.folderId ?? null) === folderId);
  }, [items, clips, query, showFolders, folderId, anySize]);
  const previewUrl = previewing ? itemFileUrl(previewing, contentPath, folders) : null;
  return (
    <Modal open={open} onOpenChange={onOpenChange} title={title ?? t("editor.adjust.joinTitle")} className="modal-wide editor-join" testId="join-dialog">
      <div className="editor-join-filters">
        <input className="text-field" autoFocus placeholder={t("editor.adjust.joinSearch")} value={query} onChange={(event) => setQuery(event.currentTarget.value)} />
        <label className="editor-check">
          <input type="checkbox" checked={showFolders} onChange={(event) => void setUiPrefs({ ...prefs, adjustShowFolders: event.currentTarget.checked })} />
          {t("editor.adjust.joinShowFolders")}
        </label>
      </div>
      {showFolders && folders.length > 0 && (
        <div className="editor-join-folders">
          <button type="button" className={folderId === "all" ? "chip chip-on" : "chip"} onClick={() => setFolderId("all")}>
            {t("editor.adjust.joinAllFolders")}
          </button>
          <button type="button" className={folderId === null ? "chip chip-on" : "chip"} onClick={() => setFolderId(null)}>
            {t("editor.adjust.joinHome")}
          </button>
          {folders.map((folder) => (
            <button key={folder.id} type="button" className={folderId === folder.id ? "chip chip-on" : "chip"} onClick={() => setFolderId(folder.id)}>
              <FolderIcon size={12} /> {folder.name}
            </button>
          ))}
        </div>
      )}
      {previewUrl && <video className="editor-join-preview" src={previewUrl} controls autoPlay data-testid="join-preview" />}
      <JoinList items={shown} onAdd={onAdd} onPreview={setPreviewing} />
      <div className="modal-actions">
        <button type="button" className="button" onClick={() => onOpenChange(false)}>
          {t("editor.adjust.joinClose")}
        </button>
      </div>
    </Modal>
  );
}

// Its own component: the list's element exists when the virtualizer first looks for it (the
// dialog's portal mounts its content a render after the dialog opens).
function JoinList({ items, onAdd, onPreview }: { items: LibraryItem[]; onAdd(item: LibraryItem): void; onPreview(item: LibraryItem): void }) {
  const { t } = useTranslation();
  const scroller = useRef<HTMLDivElement>(null);
  const virtual = useVirtualizer({ count: items.length, getScrollElement: () => scroller.current, estimateSize: () => ROW_HEIGHT, overscan: 8 });
  return (
    <div ref={scroller} className="editor-join-list" data-testid="join-list">
      {items.length === 0 && <p className="muted">{t("editor.adjust.joinEmpty")}</p>}
      <div style={{ height: virtual.getTotalSize(), position: "relative" }}>
        {virtual.getVirtualItems().map((row) => {
          const item = items[row.index]!;
          return (
            <div key={item.id} className="editor-join-row" data-testid="join-row" style={{ position: "absolute", top: 0, left: 0, right: 0, height: ROW_HEIGHT, transform: `translateY(${row.start}px)` }}>
              <span className="editor-join-title">{item.title}</span>
              <span className="muted small">
                {item.durationSeconds ? formatDuration(item.durationSeconds) : "--:--"}
                {item.width && item.height ? ` · ${item.width}×${item.height}` : ""}
              </span>
              <button type="button" className="icon-button" title={t("editor.adjust.joinPreview")} onClick={() => onPreview(item)}>
                <Play size={14} />
              </button>
              <button type="button" className="button" onClick={() => onAdd(item)}>
                <Plus size={14} /> {t("editor.adjust.joinAdd")}
              </button>
            </div>
          );
        })}
      </div>
    </div>
  );
}

// The details of an item and of a folder, with their reveal buttons.
import { Check, Copy, FolderOpen } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { openUrl } from "../../core/shell";
import { folderCommands } from "../../domains/folders/hooks";
import type { Folder, FolderInfo, ItemFileInfo } from "../../domains/folders/model";
import type { LibraryItem } from "../../domains/library/model";
import { formatBytes, formatDuration } from "../../lib/format";
import { Modal } from "../Modal";

function CopyPath({ path }: { path: string | null }) {
  const { t } = useTranslation();
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = window.setTimeout(() => setCopied(false), 1500);
    return () => window.clearTimeout(timer);
  }, [copied]);
  return (
    <div className="path-row">
      <code className="folder-path" data-testid="properties-path">{path ?? "—"}</code>
      <button
        type="button"
        className="icon-button"
        disabled={!path}
        title={t("properties.copyPath")}
        aria-label={t("properties.copyPath")}
        onClick={() => {
          if (!path) return;
          navigator.clipboard.writeText(path).then(
            () => setCopied(true),
            (error: unknown) => toast.error(String(error)),
          );
        }}
      >
        {copied ? <Check size={15} /> : <Copy size={15} />}
      </button>
    </div>
  );
}

function Tile({ label, value }: { label: string; value: string }) {
  return (
    <div className="stat-tile">
      <span className="muted">{label}</span>
      <strong>{value}</strong>
    </div>
  );
}

const isWebLink = (text: string) => /^https?:\/\//i.test(text);

function createdText(date: unknown): string {
  const value = typeof date === "number" || typeof date === "string" ? new Date(date) : null;
  if (!value || Number.isNaN(value.getTime())) return "—";
  return new Intl.DateTimeFormat(undefined, { dateStyle: "medium", timeStyle: "short" }).format(value);
}

export function ItemPropertiesDialog({ open, onOpenChange, item }: { open: boolean; onOpenChange(open: boolean): void; item: LibraryItem }) {
  const { t } = useTranslation();
  const [info, setInfo] = useState<ItemFileInfo | null>(null);
  useEffect(() => {
    if (!open) return;
    let live = true;
    setInfo(null);
    folderCommands.itemFileInfo(item.id).then(
      (answer) => live && setInfo(answer),
      (error: unknown) => console.error("get_item_file_info failed", error),
    );
    return () => {
      live = false;
    };
  }, [open, item.id]);
  const media = info?.media ?? null;
  const duration = media?.durationSeconds ?? item.durationSeconds ?? null;
  const width = media?.width ?? item.width ?? null;
  const height = media?.height ?? item.height ?? null;
  const source = item.sourceUrl ?? null;
  return (
    <Modal open={open} onOpenChange={onOpenChange} title={item.title || t("properties.title")} className="modal-wide" testId="item-properties">
      <div className="badges">
        <span className="chip">{t(`properties.type.${item.type}`)}</span>
        <span className="chip">{t(`properties.status.${item.status}`)}</span>
      </div>
      <div className="stat-tiles">
        <Tile label={t("properties.size")} value={info?.exists ? formatBytes(info.sizeBytes) : "—"} />
        <Tile label={t("properties.duration")} value={duration !== null && duration > 0 ? formatDuration(duration) : "—"} />
        <Tile label={t("properties.resolution")} value={width && height ? `${width}×${height}` : "—"} />
      </div>
      <dl className="details-box">
        {source && (
          <>
            <dt>{t("properties.source")}</dt>
            <dd>
              {isWebLink(source) ? (
                <button type="button" className="link-button" onClick={() => void openUrl(source).catch((error: unknown) => toast.error(String(error)))}>
                  {source}
                </button>
              ) : (
                <span>{source}</span>
              )}
            </dd>
          </>
        )}
        <dt>{t("properties.created")}</dt>
        <dd>{createdText(item.date)}</dd>
      </dl>
      <p className="form-label">{t("properties.path")}</p>
      <CopyPath path={info?.path ?? null} />
      {info && !info.exists && <p className="warning-text">{t("properties.missing")}</p>}
      <div className="modal-actions">
        <button
          type="button"
          className="button"
          disabled={!info?.exists}
          onClick={() => void folderCommands.revealItem(item.id).catch((error: unknown) => toast.error(String(error)))}
        >
          <FolderOpen size={15} />
          {t("properties.reveal")}
        </button>
      </div>
    </Modal>
  );
}

export function FolderPropertiesDialog({ open, onOpenChange, folder }: { open: boolean; onOpenChange(open: boolean): void; folder: Folder }) {
  const { t } = useTranslation();
  const [info, setInfo] = useState<FolderInfo | null>(null);
  useEffect(() => {
    if (!open) return;
    let live = true;
    setInfo(null);
    folderCommands.folderInfo(folder.id).then(
      (answer) => live && setInfo(answer),
      (error: unknown) => console.error("get_folder_info failed", error),
    );
    return () => {
      live = false;
    };
  }, [open, folder.id]);
  return (
    <Modal open={open} onOpenChange={onOpenChange} title={folder.name || t("properties.folderTitle")} testId="folder-properties">
      <div className="stat-tiles">
        <Tile label={t("properties.items")} value={info ? String(info.itemCount) : "—"} />
        <Tile label={t("properties.totalSize")} value={info ? formatBytes(info.totalSizeBytes) : "—"} />
      </div>
      <p className="form-label">{t("properties.path")}</p>
      <CopyPath path={info?.path ?? null} />
      <div className="modal-actions">
        <button type="button" className="button" onClick={() => void folderCommands.revealFolder(folder.id).catch((error: unknown) => toast.error(String(error)))}>
          <FolderOpen size={15} />
          {t("properties.reveal")}
        </button>
      </div>
    </Modal>
  );
}

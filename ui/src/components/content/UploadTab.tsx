// "Enviar": local video files, each cut into clips, each clip its own import job.
import { FilePlus, Loader2, Upload, X } from "lucide-react";
import { useCallback, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { dialogs, fileUrl } from "../../core/shell";
import { clipStarts, firstInvalidClip, newFileId } from "../../domains/content/download";
import { useFileDrop } from "../../domains/content/fileDrop";
import { displayNameOf, isVideoPath, VIDEO_EXTENSIONS } from "../../domains/content/links";
import { useFolders } from "../../domains/folders/hooks";
import { registerEditorPlacement } from "../../domains/folders/placement";
import { libraryCommands } from "../../domains/library/hooks";
import { VideoPlayer } from "../player/VideoPlayer";
import { ClipEditor, freshClips, type ClipsState } from "./ClipEditor";
import { AutomationButton } from "../automations/AutomationButton";
import { ContentTabFooter } from "./ContentTabFooter";
import type { TabProps } from "./DownloadTab";

export interface ImportFile {
  id: string;
  path: string;
  displayName: string;
  previewUrl: string;
  duration: number;
  clips: ClipsState;
  currentTime: number;
}

export interface AddedFiles {
  files: ImportFile[];
  /** The message to show: none, every path refused, or how many were left out. */
  message: { key: "content.upload.notVideo" } | { key: "content.upload.ignored"; count: number } | null;
}

/** The list after adding paths: only new video paths join it. */
export function addFiles(current: readonly ImportFile[], paths: readonly string[]): AddedFiles {
  const videos = paths.filter(isVideoPath);
  if (videos.length === 0) return { files: [...current], message: { key: "content.upload.notVideo" } };
  const known = new Set(current.map((file) => file.path));
  const added: ImportFile[] = [];
  for (const path of videos) {
    if (known.has(path)) continue;
    known.add(path);
    added.push({ id: newFileId(), path, displayName: displayNameOf(path), previewUrl: fileUrl(path), duration: 0, clips: freshClips(), currentTime: 0 });
  }
  const ignored = paths.length - videos.length;
  return { files: [...current, ...added], message: ignored > 0 ? { key: "content.upload.ignored", count: ignored } : null };
}

export function UploadTab({ onDone }: Pick<TabProps, "onDone">) {
  const { t } = useTranslation();
  const { folders } = useFolders();
  const [files, setFiles] = useState<ImportFile[]>([]);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [starting, setStarting] = useState(false);
  const [destFolderId, setDestFolderId] = useState<string | null>(null);
  const [folderDialog, setFolderDialog] = useState(false);
  const [automationId, setAutomationId] = useState<string | null>(null);
  const [automationDialog, setAutomationDialog] = useState(false);
  const video = useRef<HTMLVideoElement | null>(null);
  const filesRef = useRef(files);
  filesRef.current = files;

  const take = useCallback(
    (paths: string[]) => {
      const result = addFiles(filesRef.current, paths);
      setFiles(result.files);
      setSelectedId((current) => current ?? result.files[0]?.id ?? null);
      if (result.message === null) setMessage(null);
      else setMessage(result.message.key === "content.upload.ignored" ? t(result.message.key, { count: result.message.count }) : t(result.message.key));
    },
    [t],
  );
  const { dragging } = useFileDrop(true, take);
  const pick = async () => {
    const paths = await dialogs.openMany({ filters: [{ name: "Video", extensions: [...VIDEO_EXTENSIONS] }] }).catch(() => []);
    if (paths.length > 0) take(paths);
  };

  const selected = files.find((file) => file.id === selectedId) ?? null;
  const change = (id: string, update: (file: ImportFile) => ImportFile) =>
    setFiles((current) => current.map((file) => (file.id === id ? update(file) : file)));
  const select = (id: string) => {
    video.current?.pause();
    setSelectedId(id);
  };
  const remove = (id: string) => {
    const index = files.findIndex((file) => file.id === id);
    const rest = files.filter((file) => file.id !== id);
    setFiles(rest);
    if (id === selectedId) {
      video.current?.pause();
      setSelectedId((rest[index] ?? rest[index - 1] ?? null)?.id ?? null);
    }
  };

  const clipCount = files.reduce((sum, file) => sum + file.clips.clips.length, 0);
  const start = async () => {
    for (const file of files) {
      const invalid = firstInvalidClip(file.clips.clips);
      if (invalid) {
        setError(`${file.displayName} — ${t("content.cut.clipLabel", { n: invalid.index + 1 })} — ${t(invalid.problem)}`);
        setSelectedId(file.id);
        change(file.id, (entry) => ({ ...entry, clips: { ...entry.clips, selectedId: invalid.clipId } }));
        return;
      }
    }
    setStarting(true);
    setError(null);
    try {
      for (const file of files) {
        for (const entry of clipStarts(file.clips.clips, file.duration)) {
          const id = await libraryCommands.startUpload(file.path, entry.title, entry.cutStart, entry.cutEnd, automationId);
          registerEditorPlacement(id, destFolderId);
        }
      }
      video.current?.pause();
      setFiles([]);
      setSelectedId(null);
      onDone();
    } catch (reason) {
      setError(String(reason));
    } finally {
      setStarting(false);
    }
  };

  let label: string;
  if (starting) label = t("content.upload.starting");
  else if (files.length > 1) label = t("content.upload.startFiles", { clips: clipCount, files: files.length });
  else if (clipCount > 1) label = t("content.upload.startMany", { count: clipCount });
  else label = t("content.upload.start");

  return (
    <div className="content-tab" data-testid="upload-tab">
      {files.length === 0 ? (
        <button type="button" className={["drop-area", "drop-area-large", dragging ? "drop-area-over" : ""].filter(Boolean).join(" ")} data-testid="upload-drop" onClick={() => void pick()}>
          <Upload size={28} aria-hidden="true" />
          <strong>{t("content.upload.drop")}</strong>
          <span className="muted">{t("content.upload.formats")}</span>
        </button>
      ) : (
        <div className="content-columns">
          <div className={["content-main", dragging ? "drop-area-over" : ""].filter(Boolean).join(" ")}>
            {selected && (
              <>
                <div className="link-preview link-preview-capped">
                  <VideoPlayer
                    key={selected.id}
                    src={selected.previewUrl}
                    autoPlay={false}
                    onVideoElement={(element) => {
                      video.current = element;
                      if (!element) return;
                      const id = selected.id;
                      element.addEventListener("loadedmetadata", () => {
                        const duration = Number.isFinite(element.duration) ? element.duration : 0;
                        change(id, (file) => ({ ...file, duration }));
                      });
                    }}
                    onTimeChange={(seconds) => change(selected.id, (file) => ({ ...file, currentTime: seconds }))}
                  />
                </div>
                <div className="file-line">
                  <strong className="file-name">{selected.displayName}</strong>
                  <button type="button" className="link-button" onClick={() => remove(selected.id)}>
                    {t("content.upload.removeFile")}
                  </button>
                </div>
              </>
            )}
            <div className="file-chips" data-testid="file-chips">
              {files.length >= 2 && (
                <p className="form-label">
                  {t("content.upload.files")} <span className="muted">{t("content.upload.fileCount", { count: files.length })}</span>
                </p>
              )}
              {files.map((file) => (
                <span key={file.id} className={["file-chip", file.id === selectedId ? "file-chip-on" : ""].filter(Boolean).join(" ")} data-file-id={file.id}>
                  <button type="button" className="file-chip-name" onClick={() => select(file.id)}>
                    {file.displayName}
                    <span className="muted"> {t("content.cut.queued", { count: file.clips.clips.length })}</span>
                  </button>
                  <button type="button" className="icon-button" aria-label={t("content.upload.removeFile")} onClick={() => remove(file.id)}>
                    <X size={13} />
                  </button>
                </span>
              ))}
              <button type="button" className="file-chip" onClick={() => void pick()}>
                <FilePlus size={14} />
                {t("content.upload.addMore")}
              </button>
            </div>
          </div>
          <div className="content-side">
            {selected ? (
              <ClipEditor
                state={selected.clips}
                onChange={(clips) => change(selected.id, (file) => ({ ...file, clips }))}
                duration={selected.duration}
                currentTime={selected.currentTime}
                onSeek={(seconds) => {
                  if (video.current) video.current.currentTime = seconds;
                  change(selected.id, (file) => ({ ...file, currentTime: seconds }));
                }}
                showLane
                keysEnabled={!folderDialog && !automationDialog}
              />
            ) : (
              <p className="muted">{t("content.upload.pickFile")}</p>
            )}
          </div>
        </div>
      )}
      {message && <p className="warning-text" data-testid="upload-message">{message}</p>}
      <AutomationButton context="upload" selectedId={automationId} onChange={setAutomationId} onOpenChange={setAutomationDialog} />
      <ContentTabFooter error={error} destFolderId={destFolderId} onDestFolderChange={setDestFolderId} onFolderDialogOpenChange={setFolderDialog} folders={folders}>
        <button type="button" className="button button-primary" data-testid="start-upload" disabled={files.length === 0 || clipCount === 0 || starting} onClick={() => void start()}>
          {starting && <Loader2 className="spin" size={15} aria-hidden="true" />}
          {label}
        </button>
      </ContentTabFooter>
    </div>
  );
}


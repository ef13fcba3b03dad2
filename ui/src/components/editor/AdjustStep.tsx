// The adjust step ("Ajuste do vídeo"): cuts of one or more library items,
// joined in order at their speeds, or kept as separate segments; continue to
// the editor, render the join directly, or render every segment.
import { Pause, Play, Redo2, Scissors, Trash2, Undo2, Video } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { isMacOS } from "../../core/platform";
import {
  addSegment,
  ADJUST_HISTORY_CAP,
  clipOfSource,
  firstSize,
  joinedTitle,
  mergeSegment,
  moveClip,
  moveClipWindow,
  removeClips,
  segmentTitle,
  setClipEdge,
  setClipSpeed,
  sourceOfItem,
  splitAtOutput,
  splitAtSource,
  totalOutput,
  type AdjustClip,
  type AdjustResolution,
  type AdjustSource,
} from "../../domains/editor/adjust";
import { mediaUrl, itemVersion } from "../../domains/editor/flow";
import { checkpoint, commit, historyKey, historyOf, redo, replacePresent, typingTarget, undo, type History } from "../../domains/editor/history";
import { clickSelection } from "../../domains/editor/selection";
import { formatTimeMs, parseTimeMs } from "../../domains/editor/time";
import { registerEditorPlacement } from "../../domains/folders/placement";
import type { Folder } from "../../domains/folders/model";
import type { LibraryApi } from "../../domains/library/hooks";
import { itemThumbnailUrl, type LibraryItem } from "../../domains/library/model";
import { useUiPrefs } from "../../domains/uiPrefs/hooks";
import { EditorFolderTargetButton } from "../folders/MoveToFolderDialog";
import { JoinedLane, SegmentLanes, type SegmentLaneHandlers } from "./AdjustLanes";
import { ClipCards } from "./ClipCards";
import { JoinDialog } from "./JoinDialog";
import { useJoinedPlayback } from "./useJoinedPlayback";

export interface AdjustStepProps {
  source: AdjustSource;
  /** The list last confirmed, when coming back from the editor. */
  initialClips: AdjustClip[] | null;
  outputName: string;
  onOutputName(name: string): void;
  destFolderId: string | null;
  onDestFolder(folderId: string | null): void;
  library: LibraryApi;
  folders: readonly Folder[];
  onConfirm(clips: AdjustClip[], resolution: AdjustResolution): void;
  /** Closes the whole flow (after a direct render). */
  onDone(): void;
}

const ADJUST_STEP = 0.05;

export function AdjustStep({ source, initialClips, outputName, onOutputName, destFolderId, onDestFolder, library, folders, onConfirm, onDone }: AdjustStepProps) {
  const { t } = useTranslation();
  const { prefs } = useUiPrefs();
  const [history, setHistory] = useState<History<AdjustClip[]>>(() => historyOf(initialClips && initialClips.length > 0 ? initialClips : [clipOfSource(source)]));
  const clips = history.present;
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set());
  const [segmentMode, setSegmentMode] = useState(false);
  const [skipEditor, setSkipEditor] = useState(false);
  const [resolution, setResolution] = useState<AdjustResolution>("9:16");
  const [busy, setBusy] = useState(false);
  const [joinOpen, setJoinOpen] = useState(false);
  const [folderDialog, setFolderDialog] = useState(false);
  const [activeUid, setActiveUid] = useState<string | null>(null);
  const lastSelected = useRef<string | null>(null);

  const change = useCallback((next: AdjustClip[]) => setHistory((h) => commit(h, next, ADJUST_HISTORY_CAP)), []);
  const live = useCallback((next: AdjustClip[]) => setHistory((h) => replacePresent(h, next)), []);

  const itemsById = useMemo(() => new Map((library.items ?? []).map((item) => [item.id, item])), [library.items]);
  const urlOf = useCallback(
    (clip: AdjustClip) => mediaUrl({ rel: clip.sourceRel, filesFolderId: clip.filesFolderId }, itemVersion(itemsById.get(clip.itemId), clip.itemId), library.contentPath, folders),
    [itemsById, library.contentPath, folders],
  );
  const active = segmentMode ? (clips.find((clip) => clip.uid === activeUid) ?? clips[0] ?? null) : null;
  const player = useJoinedPlayback(clips, urlOf, active);
  const total = totalOutput(clips);

  const select = useCallback((uid: string, toggle: boolean) => {
    lastSelected.current = uid;
    setSelected((current) => clickSelection(current, uid, toggle));
  }, []);

  const split = useCallback(() => {
    if (segmentMode) {
      if (!active) return;
      const result = splitAtSource(clips, player.playhead, active);
      if (!result) return;
      change(result.clips);
      setSelected(new Set([result.created.uid]));
      return;
    }
    const result = splitAtOutput(clips, player.playhead);
    if (!result) return;
    change(result.clips);
    setSelected(new Set([result.created.uid]));
  }, [segmentMode, active, clips, player.playhead, change]);

  const removeSelection = useCallback(() => {
    if (selected.size === 0) return;
    const next = removeClips(clips, selected);
    if (next.length === clips.length) return;
    change(next);
    setSelected(new Set());
  }, [clips, selected, change]);

  const mark = useCallback(
    (edge: "start" | "end") => {
      const uid = lastSelected.current && selected.has(lastSelected.current) ? lastSelected.current : [...selected].at(-1);
      if (!uid) {
        toast.error(t("editor.adjust.markNeedsSelection"));
        return;
      }
      change(setClipEdge(clips, uid, edge, player.playhead));
    },
    [selected, clips, player.playhead, change, t],
  );

  const addSegmentAt = useCallback(
    (like: AdjustClip, at: number) => {
      const created = addSegment(clips, like, at);
      if (!created) {
        toast.error(t("editor.adjust.noRoom"));
        return;
      }
      change([...clips, created]);
      setSelected(new Set([created.uid]));
    },
    [clips, change, t],
  );

  // Keys of the step; not while typing or while a dialog of the step is open.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (typingTarget(event.target) || joinOpen || folderDialog) return;
      const action = historyKey(event, isMacOS());
      if (action) {
        event.preventDefault();
        setHistory((h) => (action === "undo" ? undo(h) : redo(h)));
        return;
      }
      if (event.ctrlKey || event.metaKey || event.altKey) return;
      const key = event.key;
      const lower = key.toLowerCase();
      if (key === " ") {
        event.preventDefault();
        player.toggle();
      } else if (key === "ArrowLeft" || key === "ArrowRight") {
        event.preventDefault();
        player.seek(player.playhead + (key === "ArrowLeft" ? -5 : 5));
      } else if (key === "," || key === ".") {
        player.pause();
        player.seek(player.playhead + (key === "," ? -ADJUST_STEP : ADJUST_STEP));
      } else if (key === "Delete" || key === "Backspace") {
        removeSelection();
      } else if (lower === (segmentMode ? prefs.editorSegmentSplitKey : prefs.editorSplitKey).toLowerCase()) {
        split();
      } else if (segmentMode && lower === prefs.cutMarkStartKey.toLowerCase()) {
        mark("start");
      } else if (segmentMode && lower === prefs.cutMarkEndKey.toLowerCase()) {
        mark("end");
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [joinOpen, folderDialog, player, removeSelection, split, mark, segmentMode, prefs]);

  const addItem = (item: LibraryItem) => {
    const thumb = itemThumbnailUrl(item, library.contentPath, folders) ?? undefined;
    const clip = clipOfSource(sourceOfItem(item), clips.length, thumb);
    change([...clips, clip]);
    setSelected(new Set([clip.uid]));
    setJoinOpen(false);
  };

  const renderJoined = async () => {
    setBusy(true);
    try {
      const id = await library.startMerge(joinedTitle(outputName, source.title, clips, t("editor.fallbackTitle")), clips.map(mergeSegment), null);
      registerEditorPlacement(id, destFolderId);
      onDone();
    } catch (error) {
      toast.error(String(error));
    } finally {
      setBusy(false);
    }
  };

  const renderSegments = async () => {
    setBusy(true);
    try {
      for (const clip of clips) {
        const id = await library.startMerge(segmentTitle(clip), [mergeSegment(clip)], null);
        registerEditorPlacement(id, destFolderId);
      }
      onDone();
    } catch (error) {
      toast.error(String(error));
    } finally {
      setBusy(false);
    }
  };

  const size = firstSize(clips);
  const handlers: SegmentLaneHandlers = {
    onSeek: (time) => player.seek(time),
    onActivate: (clip) => {
      setActiveUid(clip.uid);
      player.seek(clip.startSec);
    },
    onSelect: select,
    onDragStart: () => setHistory((h) => checkpoint(h, ADJUST_HISTORY_CAP)),
    onEdge: (uid, edge, time) => live(setClipEdge(history.present, uid, edge, time)),
    onMoveWindow: (uid, start) => live(moveClipWindow(history.present, uid, start)),
    onSplitAt: (clip, time) => {
      const result = splitAtSource(clips, time, clip);
      if (result) change(result.clips);
    },
    onAddSegment: addSegmentAt,
    onRemove: (uid) => change(removeClips(clips, new Set([uid]))),
  };

  return (
    <div className="adjust-step" data-testid="adjust-step">
      <div className="adjust-top">
        <div className="adjust-player">
          {player.src ? (
            <video ref={player.video} src={player.src} className="adjust-video" playsInline preload="auto" data-testid="adjust-video" />
          ) : (
            <div className="adjust-video adjust-video-empty">
              <Video size={28} />
            </div>
          )}
          {player.failed && (
            <div className="adjust-video-error" role="alert">
              <strong>{t("editor.adjust.playbackError")}</strong>
              <span className="small">{t("editor.adjust.playbackRetry")}</span>
              <button type="button" className="button" onClick={player.retry}>
                {t("editor.adjust.retry")}
              </button>
            </div>
          )}
          <div className="adjust-controls">
            <button type="button" className="icon-button" onClick={player.toggle} title={player.playing ? t("editor.pause") : t("editor.play")}>
              {player.playing ? <Pause size={16} /> : <Play size={16} />}
            </button>
            <span className="adjust-time small" data-testid="adjust-time">
              {formatTimeMs(player.playhead)} / {formatTimeMs(segmentMode ? (active?.sourceDurationSeconds ?? 0) : total)}
            </span>
          </div>
        </div>
        <div className="adjust-side">
          <label className="form-label">
            {t("editor.adjust.nameLabel")}
            <input className="text-field" value={outputName} onChange={(event) => onOutputName(event.currentTarget.value)} data-testid="adjust-name" />
          </label>
          <label className="form-label">
            {t("editor.adjust.resolution")}
            <select className="text-field" value={resolution} onChange={(event) => setResolution(event.currentTarget.value as AdjustResolution)} data-testid="adjust-resolution">
              <option value="9:16">{t("editor.adjust.resolution916")}</option>
              <option value="16:9">{size ? t("editor.adjust.resolutionOriginal", { res: `${size.width}×${size.height}` }) : "16:9"}</option>
            </select>
          </label>
          <EditorFolderTargetButton destFolderId={destFolderId} onChange={onDestFolder} onDialogOpenChange={setFolderDialog} folders={folders} />
          <label className="editor-check">
            <input type="checkbox" checked={segmentMode} onChange={(event) => setSegmentMode(event.currentTarget.checked)} data-testid="segment-mode" />
            {t("editor.adjust.segmentMode")}
          </label>
          {!segmentMode && (
            <label className="editor-check">
              <input type="checkbox" checked={skipEditor} onChange={(event) => setSkipEditor(event.currentTarget.checked)} data-testid="skip-editor" />
              {t("editor.adjust.skipEditor")}
            </label>
          )}
          <p className="muted small">{t("editor.adjust.keysHint")}</p>
        </div>
      </div>
      <div className="adjust-toolbar">
        <button type="button" className="button" onClick={() => setJoinOpen(true)} data-testid="adjust-join">
          {t("editor.adjust.join")}
        </button>
        <button type="button" className="button" onClick={split} data-testid="adjust-split">
          <Scissors size={14} /> {t("editor.adjust.split")}
        </button>
        {segmentMode && active && (
          <button type="button" className="button" onClick={() => addSegmentAt(clips.find((c) => c.uid === lastSelected.current) ?? active, player.playhead)}>
            {t("editor.adjust.addSegment")}
          </button>
        )}
        <button type="button" className="button" disabled={selected.size === 0} onClick={removeSelection} data-testid="adjust-remove">
          <Trash2 size={14} /> {t("editor.adjust.removeSelected", { count: selected.size })}
        </button>
        <span className="adjust-toolbar-space" />
        <button type="button" className="icon-button" disabled={history.past.length === 0} title={t("editor.adjust.undo")} onClick={() => setHistory(undo)}>
          <Undo2 size={16} />
        </button>
        <button type="button" className="icon-button" disabled={history.future.length === 0} title={t("editor.adjust.redo")} onClick={() => setHistory(redo)}>
          <Redo2 size={16} />
        </button>
      </div>
      {segmentMode ? (
        <>
          <SegmentLanes clips={clips} active={active} playhead={player.playhead} selected={selected} handlers={handlers} />
          <SegmentList clips={clips} selected={selected} onSelect={select} onChange={change} />
        </>
      ) : (
        <>
          <JoinedLane clips={clips} total={total} playhead={player.playhead} selected={selected} onSeek={player.seek} onSelect={select} />
          <ClipCards
            clips={clips}
            selected={selected}
            onSelect={select}
            onMove={(from, to) => change(moveClip(clips, from, to))}
            onSpeed={(uid, speed) => change(setClipSpeed(clips, uid, speed, selected))}
            onRemove={(uid) => change(removeClips(clips, new Set([uid])))}
          />
        </>
      )}
      <div className="adjust-footer">
        <span className="muted small">{t("editor.adjust.total", { time: formatTimeMs(total) })}</span>
        <span className="adjust-toolbar-space" />
        {segmentMode ? (
          <button type="button" className="button button-primary" disabled={busy} onClick={() => void renderSegments()} data-testid="adjust-segment-content">
            {busy ? t("editor.adjust.segmenting") : t("editor.adjust.segmentContent")}
          </button>
        ) : skipEditor ? (
          <button type="button" className="button button-primary" disabled={busy || !(total > 0)} onClick={() => void renderJoined()} data-testid="adjust-render">
            {busy ? t("editor.adjust.rendering") : t("editor.adjust.renderContent")}
          </button>
        ) : (
          <button type="button" className="button button-primary" disabled={!(total > 0)} onClick={() => onConfirm(clips, resolution)} data-testid="adjust-continue">
            {t("editor.adjust.continue")}
          </button>
        )}
      </div>
      <JoinDialog open={joinOpen} onOpenChange={setJoinOpen} items={library.items ?? []} clips={clips} folders={folders} contentPath={library.contentPath} onAdd={addItem} />
    </div>
  );
}

/** Segment mode's list: a name and typed edges per cut. */
function SegmentList({ clips, selected, onSelect, onChange }: {
  clips: readonly AdjustClip[];
  selected: ReadonlySet<string>;
  onSelect(uid: string, toggle: boolean): void;
  onChange(next: AdjustClip[]): void;
}) {
  const { t } = useTranslation();
  return (
    <div className="adjust-segment-list">
      {clips.map((clip, i) => (
        <div key={clip.uid} className={["adjust-segment-row", selected.has(clip.uid) ? "adjust-card-selected" : ""].filter(Boolean).join(" ")} onClick={(event) => onSelect(clip.uid, event.ctrlKey || event.metaKey)}>
          <span className="adjust-card-number" style={{ background: clip.color }}>
            {i + 1}
          </span>
          <input
            className="text-field"
            placeholder={segmentTitle({ ...clip, name: "" })}
            aria-label={t("editor.adjust.segmentName")}
            value={clip.name ?? ""}
            onClick={(event) => event.stopPropagation()}
            onChange={(event) => {
              const name = event.currentTarget.value;
              onChange(clips.map((c) => (c.uid === clip.uid ? (name ? { ...c, name } : (({ name: _n, ...rest }) => rest)(c)) : c)));
            }}
          />
          <TimeField label={t("editor.adjust.start")} value={clip.startSec} onCommit={(v) => onChange(setClipEdge(clips, clip.uid, "start", v))} />
          <TimeField label={t("editor.adjust.end")} value={clip.endSec} onCommit={(v) => onChange(setClipEdge(clips, clip.uid, "end", v))} />
        </div>
      ))}
    </div>
  );
}

/** A time typed as seconds, mm:ss or h:mm:ss; anything else puts the old value back. */
export function TimeField({ label, value, onCommit, disabled, testId }: { label: string; value: number; onCommit(seconds: number): void; disabled?: boolean; testId?: string }) {
  const [text, setText] = useState<string | null>(null);
  const commitText = () => {
    if (text === null) return;
    const seconds = parseTimeMs(text);
    setText(null);
    if (seconds !== null && seconds !== value) onCommit(seconds);
  };
  return (
    <label className="editor-time-field small" onClick={(event) => event.stopPropagation()}>
      {label}
      <input
        className="text-field"
        disabled={disabled}
        value={text ?? formatTimeMs(value)}
        data-testid={testId}
        onChange={(event) => setText(event.currentTarget.value)}
        onBlur={() => commitText()}
        onKeyDown={(event) => {
          if (event.key === "Enter") commitText();
          if (event.key === "Escape") setText(null);
        }}
      />
    </label>
  );
}

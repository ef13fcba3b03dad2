// "Região {{n}}": a region's settings (source rectangle, blur, fit, flips,
// border or detached box) and its own video, picked from the native file
// dialog or from a library item's file.
import { Pause, Play } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { dialogs, fileUrl } from "../../core/shell";
import { regionVideoCommands } from "../../domains/editor/presets";
import {
  canDetach,
  clampOutBox,
  clampRegion,
  DEFAULT_REGION,
  detachChange,
  type EditorRegionDraft,
  type EditorSceneDraft,
  type ObjectFit,
} from "../../domains/editor/scenes";
import { typingTarget } from "../../domains/editor/history";
import { formatTimeMs } from "../../domains/editor/time";
import { folderCommands } from "../../domains/folders/hooks";
import type { Folder } from "../../domains/folders/model";
import type { LibraryItem } from "../../domains/library/model";
import { Modal } from "../Modal";
import { JoinDialog } from "./JoinDialog";
import { framePicture, GradePanel, TransitionPanel, ZoomPanel } from "./RegionEffectTabs";

export const REGION_VIDEO_EXTENSIONS = ["mp4", "mov", "mkv", "webm", "avi", "flv", "wmv", "m4v", "ts", "mpeg", "mpg"];

type Tab = "settings" | "video" | "color" | "transition" | "zoom";

export interface RegionDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  scene: EditorSceneDraft;
  region: EditorRegionDraft;
  n: number;
  sourceAspect: number | null;
  outW: number;
  outH: number;
  items: readonly LibraryItem[];
  folders: readonly Folder[];
  contentPath: string;
  onChange(change: Partial<EditorRegionDraft>): void;
  onRemove(): void;
  /** The output frame at the playhead: the whole composition, or this region alone. */
  renderPreview(alone: boolean): React.ReactNode;
  /** Plays the scene's window over and over, or stops. */
  looping: boolean;
  onLoop(on: boolean): void;
  /** Editor time of the player, and seeking it: the zoom tab's needle. */
  time?: number;
  onSeek?(t: number): void;
  /** The letter that adds a zoom key. */
  addZoomKey?: string;
  /** The source's frame at the playhead, for the looks and the zoom tab's frame view. */
  sourceFrame?(): HTMLCanvasElement | null;
}

const percent = (value: number | undefined) => Math.round((value ?? 0) * 100);

function Slider({ label, value, min = 0, max = 100, step = 1, onChange, testId }: { label: string; value: number; min?: number; max?: number; step?: number; onChange(v: number): void; testId?: string }) {
  return (
    <label className="editor-slider small">
      <span>
        {label} <span className="muted">{value}</span>
      </span>
      <input type="range" min={min} max={max} step={step} value={value} data-testid={testId} onChange={(event) => onChange(Number(event.currentTarget.value))} />
    </label>
  );
}

export function RegionDialog(props: RegionDialogProps) {
  const { t } = useTranslation();
  const { region, scene } = props;
  const isVideo = !!(region.videoFile || region.videoUrl);
  const [tab, setTab] = useState<Tab>(isVideo ? "video" : "settings");
  const [alone, setAlone] = useState(false);
  const tabs: Tab[] = isVideo ? ["video", "settings", "color", "transition", "zoom"] : ["settings", "video", "color", "transition", "zoom"];
  const rect = (change: Partial<EditorRegionDraft>) => props.onChange(clampRegion({ ...region, ...change }));
  const box = (change: Partial<EditorRegionDraft>) => props.onChange(clampOutBox({ ...region, ...change }));
  const detachable = canDetach(scene, region.uid);
  // Pictures of the frame, taken when the colour or zoom tab opens (a region with its own video keeps the samples).
  const [pictures, setPictures] = useState<{ whole: string | null; region: string | null }>({ whole: null, region: null });
  const sourceFrame = useRef(props.sourceFrame);
  sourceFrame.current = props.sourceFrame;
  const { x, y, width, height } = region;
  useEffect(() => {
    const take = sourceFrame.current;
    if ((tab !== "color" && tab !== "zoom") || isVideo || !take) return;
    const frame = take();
    setPictures({ whole: framePicture(frame, { x: 0, y: 0, width: 1, height: 1 }, 320), region: framePicture(frame, { x, y, width, height }, 120) });
  }, [tab, isVideo, x, y, width, height]);
  const fullOut = (side: "width" | "height") => {
    const out = clampOutBox(region);
    // With "contain" and a known picture aspect the other side follows the picture.
    const aspect = props.sourceAspect && region.objectFit === "contain" ? (props.sourceAspect * region.width) / region.height : null;
    if (side === "width") {
      const outHeight = aspect ? props.outW / (aspect * props.outH) : out.outHeight!;
      box({ outX: 0, outWidth: 1, ...(aspect ? { outHeight, outY: (1 - outHeight) / 2 } : {}) });
    } else {
      const outWidth = aspect ? (aspect * props.outH) / props.outW : out.outWidth!;
      box({ outY: 0, outHeight: 1, ...(aspect ? { outWidth, outX: (1 - outWidth) / 2 } : {}) });
    }
  };
  return (
    <Modal open={props.open} onOpenChange={props.onOpenChange} title={t("editor.regionSettingsTitle", { n: props.n })} className="modal-wide region-dialog" testId="region-dialog">
      <div className="region-preview">
        {props.renderPreview(alone)}
        <div className="region-preview-bar">
          <div className="segmented">
            <button type="button" className={alone ? "segment" : "segment active"} onClick={() => setAlone(false)}>
              {t("editor.regionPreviewComposition")}
            </button>
            <button type="button" className={alone ? "segment active" : "segment"} onClick={() => setAlone(true)}>
              {t("editor.regionPreviewAlone")}
            </button>
          </div>
          <button type="button" className="icon-button" title={props.looping ? t("editor.pause") : t("editor.play")} onClick={() => props.onLoop(!props.looping)} data-testid="region-loop">
            {props.looping ? <Pause size={16} /> : <Play size={16} />}
          </button>
        </div>
      </div>
      <div className="segmented">
        {tabs.map((name) => (
          <button key={name} type="button" className={tab === name ? "segment active" : "segment"} onClick={() => setTab(name)}>
            {t(`editor.regionTabs.${name}`)}
          </button>
        ))}
      </div>
      {tab === "settings" && (
        <div className="region-settings">
          <div className="region-grid">
            <Slider label={t("editor.regionX")} value={percent(region.x)} max={95} onChange={(v) => rect({ x: v / 100 })} />
            <Slider label={t("editor.regionY")} value={percent(region.y)} max={95} onChange={(v) => rect({ y: v / 100 })} />
            <Slider label={t("editor.regionWidth")} value={percent(region.width)} min={5} onChange={(v) => rect({ width: v / 100 })} testId="region-width" />
            <Slider label={t("editor.regionHeight")} value={percent(region.height)} min={5} onChange={(v) => rect({ height: v / 100 })} />
          </div>
          <div className="region-buttons">
            <button type="button" className="button" onClick={() => rect({ x: (1 - region.width) / 2 })}>
              {t("editor.regionCenterH")}
            </button>
            <button type="button" className="button" onClick={() => rect({ y: (1 - region.height) / 2 })}>
              {t("editor.regionCenterV")}
            </button>
            <button type="button" className="button" onClick={() => rect({ x: 0, width: 1 })}>
              {t("editor.regionFullWidth")}
            </button>
            <button type="button" className="button" onClick={() => rect({ y: 0, height: 1 })}>
              {t("editor.regionFullHeight")}
            </button>
          </div>
          <Slider label={t("editor.regionBlur")} value={percent(region.blur)} onChange={(v) => props.onChange({ blur: v / 100 })} />
          <label className="form-label small">
            {t("editor.regionFit")}
            <select className="text-field" value={region.objectFit ?? "cover"} onChange={(event) => props.onChange({ objectFit: event.currentTarget.value as ObjectFit })}>
              {(["cover", "contain", "fill"] as const).map((fit) => (
                <option key={fit} value={fit}>
                  {t(`editor.fit.${fit}`)}
                </option>
              ))}
            </select>
          </label>
          {region.objectFit === "contain" && (
            <Slider label={t("editor.regionCropBlur")} value={percent(region.cropBlur)} onChange={(v) => props.onChange({ cropBlur: v / 100 })} />
          )}
          <label className="editor-check small">
            <input type="checkbox" checked={!!region.flipX} onChange={(event) => props.onChange({ flipX: event.currentTarget.checked })} />
            {t("editor.regionFlipX")}
          </label>
          <label className="editor-check small">
            <input type="checkbox" checked={!!region.flipY} onChange={(event) => props.onChange({ flipY: event.currentTarget.checked })} />
            {t("editor.regionFlipY")}
          </label>
          <label className="editor-check small" title={detachable ? undefined : t("editor.regionDetachLastAttached")}>
            <input type="checkbox" checked={!!region.detached} disabled={!detachable} onChange={(event) => props.onChange(detachChange(region, event.currentTarget.checked))} />
            {t("editor.regionDetach")}
          </label>
          <Slider label={t("editor.regionBorder")} value={region.outBorderWidth ?? 0} max={60} onChange={(v) => props.onChange({ outBorderWidth: v })} />
          <label className="editor-time-field small">
            {t("editor.regionBorderColor")}
            <input
              type="color"
              value={`#${(region.outBorderColor ?? 0).toString(16).padStart(6, "0")}`}
              onChange={(event) => props.onChange({ outBorderColor: parseInt(event.currentTarget.value.slice(1), 16) })}
            />
          </label>
          {region.detached && (
            <>
              <h4 className="section-heading">{t("editor.regionOutBox")}</h4>
              <div className="region-buttons">
                <button type="button" className="button" onClick={() => box({ outX: (1 - clampOutBox(region).outWidth!) / 2 })}>
                  {t("editor.regionCenterH")}
                </button>
                <button type="button" className="button" onClick={() => box({ outY: (1 - clampOutBox(region).outHeight!) / 2 })}>
                  {t("editor.regionCenterV")}
                </button>
                <button type="button" className="button" onClick={() => fullOut("width")}>
                  {t("editor.regionFullWidth")}
                </button>
                <button type="button" className="button" onClick={() => fullOut("height")}>
                  {t("editor.regionFullHeight")}
                </button>
              </div>
              <Slider label={t("editor.regionRadius")} value={percent(region.outBorderRadius)} max={50} onChange={(v) => props.onChange({ outBorderRadius: v / 100 })} />
              <Slider
                label={t("editor.regionShadow")}
                value={percent(region.outShadowOpacity)}
                onChange={(v) => props.onChange({ outShadowOpacity: v / 100, outShadowColor: region.outShadowColor ?? 0, outShadowBlur: region.outShadowBlur ?? 24 })}
              />
            </>
          )}
          <div className="modal-actions">
            <button type="button" className="button" onClick={() => props.onChange({ ...DEFAULT_REGION, blur: 0, cropBlur: 0, objectFit: "cover", flipX: false, flipY: false })}>
              {t("editor.regionReset")}
            </button>
            <button type="button" className="button button-danger" onClick={props.onRemove}>
              {t("editor.regionRemove")}
            </button>
          </div>
        </div>
      )}
      {tab === "video" && <RegionVideoTab {...props} />}
      {tab === "color" && <GradePanel grade={region.grade} picture={isVideo ? null : pictures.region} onChange={(grade) => props.onChange({ grade })} />}
      {tab === "transition" && (
        <TransitionPanel
          transition={region.transition}
          length={scene.endSeconds - scene.startSeconds}
          hint={region.detached ? "transitionHintDetached" : "transitionHintAttached"}
          onChange={(transition) => props.onChange({ transition })}
        />
      )}
      {tab === "zoom" && (
        <ZoomPanel
          region={region}
          sourceAspect={props.sourceAspect}
          sourcePicture={isVideo ? null : pictures.whole}
          length={scene.endSeconds - scene.startSeconds}
          needle={Math.min(Math.max((props.time ?? scene.startSeconds) - scene.startSeconds, 0), scene.endSeconds - scene.startSeconds)}
          addKey={props.addZoomKey ?? "z"}
          onNeedle={(t) => props.onSeek?.(scene.startSeconds + t)}
          onChange={(zoom) => props.onChange({ zoom })}
        />
      )}
      <div className="modal-actions">
        <button type="button" className="button button-primary" onClick={() => props.onOpenChange(false)}>
          {t("editor.regionDone")}
        </button>
      </div>
    </Modal>
  );
}

function RegionVideoTab({ region, scene, items, folders, contentPath, onChange }: RegionDialogProps) {
  const { t } = useTranslation();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [libraryOpen, setLibraryOpen] = useState(false);
  const [length, setLength] = useState<number | null>(null);
  const sceneLength = scene.endSeconds - scene.startSeconds;

  // The video's length bounds its window; an unset end becomes min(length, scene length).
  useEffect(() => {
    if (!region.videoUrl) return;
    const probe = document.createElement("video");
    probe.preload = "metadata";
    probe.src = region.videoUrl;
    probe.onloadedmetadata = () => setLength(Number.isFinite(probe.duration) ? probe.duration : null);
    return () => {
      probe.removeAttribute("src");
    };
  }, [region.videoUrl]);
  useEffect(() => {
    if (length !== null && region.videoEnd === undefined) onChange({ videoEnd: Math.min(length, sceneLength) });
  }, [length, region.videoEnd, sceneLength, onChange]);

  const importPath = async (path: string, name: string) => {
    setBusy(true);
    setError(null);
    try {
      const saved = await regionVideoCommands.save(path);
      onChange({ videoUrl: fileUrl(saved.path), videoFile: saved.file, videoName: name, videoStart: 0, videoEnd: undefined, x: 0, y: 0, width: 1, height: 1 });
    } catch (reason) {
      setError(String(reason));
    } finally {
      setBusy(false);
    }
  };
  const fromComputer = async () => {
    const path = await dialogs.open({ filters: [{ name: t("editor.regionVideoFilter"), extensions: REGION_VIDEO_EXTENSIONS }] }).catch((reason: unknown) => {
      setError(String(reason));
      return null;
    });
    if (path) await importPath(path, path.split(/[\\/]/).pop() ?? path);
  };
  const fromLibrary = async (item: LibraryItem) => {
    setLibraryOpen(false);
    try {
      // The path comes from the core, never from typed text.
      const info = await folderCommands.itemFileInfo(item.id);
      if (!info.exists || !info.path) throw new Error(t("editor.errors.noSource"));
      await importPath(info.path, info.fileName ?? item.title);
    } catch (reason) {
      setError(reason instanceof Error ? reason.message : String(reason));
    }
  };
  const start = region.videoStart ?? 0;
  const end = region.videoEnd;
  const maxStart = length !== null ? Math.max(0, length - 0.05) : Number.POSITIVE_INFINITY;
  const maxEnd = Math.min(length ?? Number.POSITIVE_INFINITY, start + sceneLength);
  return (
    <div className="region-video">
      <div className="region-buttons">
        <button type="button" className="button" disabled={busy} onClick={() => void fromComputer()} data-testid="region-video-computer">
          {busy ? t("editor.regionVideoImporting") : t("editor.regionVideoFromComputer")}
        </button>
        <button type="button" className="button" disabled={busy} onClick={() => setLibraryOpen(true)}>
          {t("editor.regionVideoFromLibrary")}
        </button>
        {(region.videoFile || region.videoUrl) && (
          <button
            type="button"
            className="button button-danger"
            onClick={() => onChange({ videoUrl: undefined, videoFile: undefined, videoName: undefined, videoStart: undefined, videoEnd: undefined })}
          >
            {t("editor.regionVideoRemove")}
          </button>
        )}
      </div>
      {error && (
        <p className="error-text" role="alert">
          {error}
        </p>
      )}
      {region.videoFile || region.videoUrl ? (
        <>
          <p className="small">{region.videoName ?? region.videoFile}</p>
          {region.videoUrl && <RegionVideoPlayer url={region.videoUrl} start={start} />}
          <Slider
            label={`${t("editor.regionVideoStart")} (${formatTimeMs(start)})`}
            value={Math.round(start * 100) / 100}
            max={Number.isFinite(maxStart) ? maxStart : Math.max(60, start + 10)}
            step={0.05}
            onChange={(v) => {
              const videoStart = Math.min(Math.max(0, v), maxStart);
              const videoEnd = end === undefined ? undefined : Math.min(Math.max(end, videoStart + 0.05), Math.min(length ?? Infinity, videoStart + sceneLength));
              onChange({ videoStart, videoEnd });
            }}
          />
          {end !== undefined && (
            <Slider
              label={`${t("editor.regionVideoEnd")} (${formatTimeMs(end)})`}
              value={Math.round(end * 100) / 100}
              min={start + 0.05}
              max={Number.isFinite(maxEnd) ? maxEnd : start + sceneLength}
              step={0.05}
              onChange={(v) => onChange({ videoEnd: Math.min(Math.max(v, start + 0.05), maxEnd) })}
            />
          )}
          {end !== undefined && sceneLength - (end - start) > 0.05 && <p className="muted small">{t("editor.regionVideoLoopHint")}</p>}
          <Slider label={t("editor.regionVideoVolume")} value={percent(region.videoVolume ?? 1)} onChange={(v) => onChange({ videoVolume: v / 100 })} />
        </>
      ) : (
        <p className="muted small">{t("editor.regionVideoNone")}</p>
      )}
      <JoinDialog
        open={libraryOpen}
        onOpenChange={setLibraryOpen}
        items={items}
        clips={[]}
        anySize
        folders={folders}
        contentPath={contentPath}
        onAdd={(item) => void fromLibrary(item)}
        title={t("editor.regionVideoFromLibrary")}
      />
    </div>
  );
}

/** The region's own video in the tab: Space plays or pauses, ←/→ move 5 s (not while typing). */
function RegionVideoPlayer({ url, start }: { url: string; start: number }) {
  const video = useRef<HTMLVideoElement>(null);
  useEffect(() => {
    const element = video.current;
    if (element && element.readyState >= 1) element.currentTime = start;
  }, [start]);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const element = video.current;
      if (!element || typingTarget(event.target) || event.ctrlKey || event.metaKey || event.altKey) return;
      if (event.key === " ") {
        event.preventDefault();
        event.stopPropagation();
        if (element.paused) void Promise.resolve(element.play()).catch(() => undefined);
        else element.pause();
      } else if (event.key === "ArrowLeft" || event.key === "ArrowRight") {
        event.preventDefault();
        event.stopPropagation();
        element.currentTime = Math.max(0, element.currentTime + (event.key === "ArrowLeft" ? -5 : 5));
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);
  return <video ref={video} className="region-video-player" src={url} controls preload="metadata" data-testid="region-video-player" />;
}

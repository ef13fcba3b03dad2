// The editor: the source player with the active scene's regions, the output
// preview, the tabs (scenes here; the other tools join as their own tabs),
// the timeline, undo, keys, screenshot and the render of the edit.
import { ArrowLeft, Camera, Maximize2, Pause, Play, Volume2, VolumeX } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { invoke } from "../../core/bridge";
import { isMacOS } from "../../core/platform";
import { mediaUrl, type Trim } from "../../domains/editor/flow";
import { checkpoint, commit, historyKey, historyOf, redo, replacePresent, typingTarget, undo, type History } from "../../domains/editor/history";
import { buildEditorJob, submitProblem } from "../../domains/editor/job";
import { defaultMainSound, mainGainAt, soundForJob, type MainSound } from "../../domains/editor/sound";
import { clampTime, nextStepMs, playerKeyAction } from "../../domains/editor/keys";
import { overwriteName, presetBodyOf, presetCommands, presetRows, regionVideoCommands, stageEditorFile, withRegionVideoUrls, type KeyframePreset } from "../../domains/editor/presets";
import {
  addSceneAt,
  adjustRegionWeights,
  adjustRowWeights,
  allRegions,
  defaultRow,
  fitToDuration,
  newScene,
  removeRegion,
  SCENE_HISTORY_CAP,
  sceneIndexAt,
  sceneLength,
  setBoundary,
  updateRegion,
  updateScene,
  type EditorRowDraft,
  type EditorSceneDraft,
  type OutputMode,
  type SourceShape,
} from "../../domains/editor/scenes";
import { stageDetachedRegions } from "../../domains/editor/staging";
import { audioCommands, audioRecordsForJob, planAudiosOf, trackFromFile, type EditorAudioDraft } from "../../domains/editor/audioTracks";
import { chatPendingOf, handOverChat } from "../../domains/editor/chatHandOver";
import type { CompiledChat } from "../../domains/editor/chatEdit";
import { readPicked, revokePicked } from "../../domains/editor/pickedFiles";
import { useSavedAudios } from "../../domains/editor/savedAudios";
import type { ChatBoxDraft } from "../../domains/chatBoxes/model";
import { formatTimeMs } from "../../domains/editor/time";
import { registerEditorPlacement } from "../../domains/folders/placement";
import type { Folder } from "../../domains/folders/model";
import type { LibraryApi } from "../../domains/library/hooks";
import { EDITOR_OUT_H, EDITOR_OUT_W } from "../../domains/library/model";
import { useUiPrefs } from "../../domains/uiPrefs/hooks";
import { EditorFolderTargetButton } from "../folders/MoveToFolderDialog";
import { EditorPreview } from "./EditorPreview";
import { FitBox, useElementSize } from "./FitBox";
import { RegionBoxes } from "./RegionBoxes";
import { AudioPanel } from "./AudioPanel";
import { AssetsPanel } from "./AssetsPanel";
import { drawShownLayers, LayerBoxes } from "./LayerBoxes";
import { useEditorLayers } from "./useEditorLayers";
import { assetCanvasWidth } from "../../domains/editor/layers";
import { stageLayers } from "../../domains/editor/layerStaging";
import { RegionDialog } from "./RegionDialog";
import { OverlayPickerDialog, PresetsDialog, SavePresetDialog, SceneTransitionDialog, useOverlays, usePresets } from "./SceneDialogs";
import { SceneTimeline } from "./SceneTimeline";
import { ScenesPanel } from "./ScenesPanel";
import { ScreenshotDialog } from "./ScreenshotDialog";
import { useEditorVideo } from "./useEditorVideo";
import { useEditorCaptions } from "../../domains/captions/useEditorCaptions";
import { editorPlanSources } from "../../domains/whisper/planBuilders";
import { CaptionOverlay } from "../captions/CaptionOverlay";
import { CaptionsTab } from "../captions/CaptionsTab";
import { CaptionTranscribeProgress } from "../captions/CaptionTranscribeProgress";
import { AudioTracksPanel } from "./AudioTracksPanel";
import { ChatLayer } from "./ChatOverlay";
import { ChatPanel } from "./ChatPanel";
import { useEditorChat } from "./useEditorChat";
import { useTrackSync } from "./useTrackSync";

export type EditorMode = "keyframes" | "assets" | "audio" | "captions" | "chat";

export interface EditorSource {
  fileName: string;
  title: string;
  filesFolderId: string | null;
  /** The library item, for thumbnails; none for a compiled source. */
  itemId: string | null;
  version: string;
}

export interface EditorScreenProps {
  source: EditorSource;
  trim: Trim | null;
  outputMode: OutputMode;
  outputName: string;
  onOutputName(name: string): void;
  destFolderId: string | null;
  onDestFolder(folderId: string | null): void;
  library: LibraryApi;
  folders: readonly Folder[];
  onBack(): void;
  /** The edit was queued: the flow keeps its files and closes. */
  onSubmitted(): void;
  /** The chat of joined clips, mapped onto the compiled source. */
  compiledChat?: CompiledChat | null;
}

type Dialog =
  | { kind: "region"; uid: string; restore: number }
  | { kind: "overlay"; index: number }
  | { kind: "transition"; index: number }
  | { kind: "presets" }
  | { kind: "savePreset"; index: number }
  | { kind: "screenshot" }
  | { kind: "expand"; view: "original" | "preview" }
  | null;

const TABS: EditorMode[] = ["keyframes", "assets", "audio", "captions"];

export function EditorScreen(props: EditorScreenProps) {
  const { t } = useTranslation();
  const { prefs } = useUiPrefs();
  const { source, trim, outputMode, library, folders } = props;
  const trimStart = trim?.trimStart ?? 0;
  const url = useMemo(
    () => mediaUrl({ rel: source.fileName, filesFolderId: source.filesFolderId }, source.version, library.contentPath, folders),
    [source, library.contentPath, folders],
  );
  const [sound, setSound] = useState<MainSound>(defaultMainSound);
  const gain = useCallback((time: number) => mainGainAt(sound, time), [sound]);
  const video = useEditorVideo(url, trimStart, trim?.trimEnd ?? null, gain);
  const [tracks, setTracks] = useState<EditorAudioDraft[]>([]);
  useEffect(() => revokePicked, []);
  const savedAudios = useSavedAudios();
  useTrackSync(video.ref, tracks, trimStart, sound.master, video.volume, video.muted, video.duration > 0);
  // Audio files dropped on the "Mídias" tab become tracks, as if picked in "Áudios".
  const addDroppedTracks = async (files: File[], at: number) => {
    const added = (await Promise.all(files.map((file) => trackFromFile(file, video.duration, at)))).filter((track): track is EditorAudioDraft => track !== null);
    if (added.length < files.length) toast(t("editor.tracks.noRoom"));
    if (added.length === 0) return;
    setTracks((current) => [...current, ...added]);
    toast.success(t("editor.assets.dropTracks", { count: added.length }));
  };
  const chat = useEditorChat(source.itemId, trim, library.items, props.compiledChat ?? null);
  const [chatBoxes, setChatBoxes] = useState<ChatBoxDraft[]>([]);
  const [chatSelected, setChatSelected] = useState<string | null>(null);
  const [history, setHistory] = useState<History<EditorSceneDraft[]>>(() => historyOf([]));
  const scenes = history.present;
  const [activeIndex, setActiveIndex] = useState(-1);
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set());
  const [mode, setMode] = useState<EditorMode>("keyframes");
  const [dialog, setDialog] = useState<Dialog>(null);
  const [submitting, setSubmitting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [folderDialog, setFolderDialog] = useState(false);
  const previewCanvas = useRef<HTMLCanvasElement | null>(null);
  const previewDraw = useRef<((ctx: CanvasRenderingContext2D, width: number, height: number) => void) | null>(null);
  const playerFrame = useRef<HTMLDivElement>(null);
  const frameSize = useElementSize(playerFrame);
  const { overlays, path: overlaysPath } = useOverlays();
  const { presets, reload: reloadPresets } = usePresets();
  const layers = useEditorLayers();
  const [chooserAt, setChooserAt] = useState<number | null>(null);

  const outW = outputMode === "9:16" ? EDITOR_OUT_W : (video.size?.width ?? null);
  const outH = outputMode === "9:16" ? EDITOR_OUT_H : (video.size?.height ?? null);
  const layoutW = outW ?? 1920;
  const layoutH = outH ?? 1080;
  const shape: SourceShape = useMemo(() => ({ mode: outputMode, width: video.size?.width ?? null, height: video.size?.height ?? null }), [outputMode, video.size]);

  const captionSource = useMemo(
    () => (source.fileName && video.duration > 0 ? { sourceRel: source.fileName, durationSeconds: video.duration, startSeconds: trim?.trimStart ?? null, endSeconds: trim?.trimEnd ?? null } : null),
    [source.fileName, video.duration, trim],
  );
  const captionPlan = useCallback(async () => {
    const { keyframes } = buildEditorJob({ name: props.outputName, sourceRel: source.fileName, scenes, trimStart, outputMode });
    return editorPlanSources({ keyframes, ...soundForJob(sound), audios: await planAudiosOf(tracks, readPicked) });
  }, [props.outputName, source.fileName, scenes, trimStart, outputMode, sound, tracks]);
  const captions = useEditorCaptions({
    source: captionSource,
    planSources: captionPlan,
    output: outW && outH ? { width: outW, height: outH } : null,
    currentTime: video.time,
    paused: !video.playing,
    tabOpen: mode === "captions",
    onSeek: video.seek,
  });

  const change = useCallback((next: EditorSceneDraft[]) => setHistory((h) => commit(h, next, SCENE_HISTORY_CAP)), []);
  const live = useCallback((next: EditorSceneDraft[]) => setHistory((h) => replacePresent(h, next)), []);
  const snapshot = useCallback(() => setHistory((h) => checkpoint(h, SCENE_HISTORY_CAP)), []);

  // The first scene once the duration is known; the last scene's end follows the duration.
  useEffect(() => {
    if (!(video.duration > 0) || !video.size) return;
    setHistory((h) => {
      if (h.present.length === 0) {
        const first = newScene(0, video.duration, [defaultRow(shape)]);
        setActiveIndex(0);
        setSelected(new Set(first.rows[0]!.regions.map((r) => r.uid)));
        return historyOf([first]);
      }
      return replacePresent(h, fitToDuration(h.present, video.duration));
    });
  }, [video.duration, video.size, shape]);

  // The scene under the playhead becomes active, unless a region dialog holds the scene.
  const sceneLock = dialog?.kind === "region";
  useEffect(() => {
    if (sceneLock || scenes.length === 0) return;
    const index = sceneIndexAt(scenes, video.time);
    if (index !== activeIndex) setActiveIndex(index);
  }, [video.time, scenes, sceneLock, activeIndex]);

  const activeScene = scenes[activeIndex];

  const select = useCallback((uid: string, add: boolean) => {
    setSelected((current) => {
      if (!add) return new Set([uid]);
      const next = new Set(current);
      if (next.has(uid)) next.delete(uid);
      else next.add(uid);
      return next;
    });
  }, []);

  const activate = useCallback(
    (index: number) => {
      const scene = scenes[index];
      if (!scene) return;
      setActiveIndex(index);
      setSelected(new Set(allRegions(scene).map((r) => r.uid)));
      video.seek(scene.startSeconds);
    },
    [scenes, video],
  );

  const addScene = useCallback(
    (rows: readonly EditorRowDraft[] | undefined, options: { clone?: boolean; overlay?: EditorSceneDraft["overlay"]; zoomDur?: number; presetId?: string; accentColor?: string } = {}) => {
      const result = addSceneAt(scenes, video.time, shape, {
        ...(rows ? { rows } : {}),
        ...(options.clone !== undefined ? { clone: options.clone } : {}),
        ...(options.overlay !== undefined ? { overlay: options.overlay } : {}),
        ...(options.zoomDur !== undefined ? { zoomDur: options.zoomDur } : {}),
        ...(options.presetId ? { presetId: options.presetId } : {}),
        ...(options.accentColor ? { accentColor: options.accentColor } : {}),
      });
      if (!result.ok) {
        toast(t(`editor.toasts.${result.refusal}`));
        return;
      }
      change(result.scenes);
      setActiveIndex(result.index);
      setSelected(result.selected ? new Set([result.selected]) : new Set());
    },
    [scenes, video.time, shape, change, t],
  );

  const addSceneFromCurrent = useCallback(
    (blank: boolean) => {
      const current = scenes[sceneIndexAt(scenes, video.time)];
      if (blank || !current) addScene(undefined);
      else addScene(current.rows, { clone: true, overlay: current.overlay });
    },
    [scenes, video.time, addScene],
  );

  // Keys of the whole editor; never while typing, never while one of its dialogs is open.
  const step = useRef(0);
  const screenRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (typingTarget(event.target) || dialog !== null || folderDialog || chooserAt !== null || insideDialog(event.target, screenRef.current)) return;
      const action = historyKey(event, isMacOS());
      if (action) {
        if (mode === "assets") {
          event.preventDefault();
          if (action === "undo") layers.undo();
          else layers.redo();
          return;
        }
        if (mode === "captions") {
          if (!captions.editorOpen) return;
          event.preventDefault();
          if (action === "undo") captions.editor.undo();
          else captions.editor.redo();
          return;
        }
        if (mode !== "keyframes") return;
        event.preventDefault();
        setHistory((h) => (action === "undo" ? undo(h) : redo(h)));
        return;
      }
      if (event.ctrlKey || event.metaKey || event.altKey) return;
      if (event.key.toLowerCase() === prefs.editorAddMediaKey.toLowerCase() && video.duration > 0) {
        event.preventDefault();
        setMode("assets");
        setChooserAt(video.time);
        return;
      }
      if (event.key === "Delete" && mode === "assets" && layers.selected.size > 0) {
        event.preventDefault();
        layers.remove(layers.selected);
        return;
      }
      if (event.key.toLowerCase() === prefs.editorAddSceneKey.toLowerCase() && mode === "keyframes") {
        event.preventDefault();
        addSceneFromCurrent(event.shiftKey);
        return;
      }
      if (event.key === "," || event.key === ".") step.current = nextStepMs(step.current, event.repeat);
      const player = playerKeyAction(event.key, step.current);
      if (!player) return;
      event.preventDefault();
      if (player.kind === "toggle") video.toggle();
      else {
        if (player.pause) video.pause();
        video.seek(clampTime(video.time + player.delta, video.duration));
      }
    };
    const onUp = (event: KeyboardEvent) => {
      if (event.key === "," || event.key === ".") step.current = 0;
    };
    window.addEventListener("keydown", onKey);
    window.addEventListener("keyup", onUp);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("keyup", onUp);
    };
  }, [dialog, folderDialog, mode, prefs.editorAddSceneKey, prefs.editorAddMediaKey, addSceneFromCurrent, video, layers, chooserAt, captions.editorOpen, captions.editor.undo, captions.editor.redo]);

  // A region dialog session is one undo step: its first change is committed, the rest follow live.
  const regionSession = useRef(false);
  const changeInSession = (next: EditorSceneDraft[]) => {
    if (regionSession.current) live(next);
    else {
      regionSession.current = true;
      change(next);
    }
  };
  const openRegion = (uid: string) => {
    regionSession.current = false;
    const restore = video.time;
    video.pause();
    if (activeScene && (video.time < activeScene.startSeconds || video.time >= activeScene.endSeconds)) video.seek(activeScene.startSeconds);
    setDialog({ kind: "region", uid, restore });
  };
  // The region dialog's play button: the scene's window over and over.
  const [looping, setLooping] = useState(false);
  useEffect(() => {
    if (!looping || !activeScene) return;
    if (video.time >= activeScene.endSeconds - 0.02 || video.time < activeScene.startSeconds) video.seek(activeScene.startSeconds);
  }, [looping, activeScene, video]);
  const loop = (on: boolean) => {
    setLooping(on);
    if (on && activeScene) {
      if (video.time < activeScene.startSeconds || video.time >= activeScene.endSeconds - 0.02) video.seek(activeScene.startSeconds);
      video.play();
    } else video.pause();
  };
  const closeDialog = () => {
    if (looping) {
      setLooping(false);
      video.pause();
    }
    if (dialog?.kind === "region") video.seek(dialog.restore);
    setDialog(null);
  };

  const loadPreset = async (preset: KeyframePreset, asNewScene: boolean) => {
    const target = asNewScene ? null : activeScene;
    const length = target ? sceneLength(target) : Math.max(0, (scenes[sceneIndexAt(scenes, video.time)]?.endSeconds ?? 0) - video.time);
    const rows = await withRegionVideoUrls(presetRows(preset, length > 0 ? length : (preset.durSeconds ?? 1)), regionVideoCommands.path);
    if (asNewScene) {
      addScene(rows, { overlay: preset.overlay ?? null, presetId: preset.id, ...(preset.accentColor ? { accentColor: preset.accentColor } : {}) });
      return;
    }
    if (!target) return;
    change(
      updateScene(scenes, activeIndex, (scene) => ({
        ...scene,
        rows,
        overlay: preset.overlay ?? null,
        savedPresetId: preset.id,
        ...(preset.accentColor ? { accentColor: preset.accentColor } : {}),
      })),
    );
  };

  const savePreset = async (index: number, name: string | null) => {
    const scene = scenes[index];
    if (!scene) return;
    try {
      const linked = scene.savedPresetId ? presets.find((p) => p.id === scene.savedPresetId) : undefined;
      const saved =
        name === null && scene.savedPresetId
          ? await presetCommands.update(scene.savedPresetId, presetBodyOf(scene, overwriteName(scene, linked), layoutW, layoutH))
          : await presetCommands.save(presetBodyOf(scene, name ?? overwriteName(scene, undefined), layoutW, layoutH));
      live(updateScene(scenes, index, (s) => ({ ...s, savedPresetId: saved.id })));
      reloadPresets();
      toast.success(t("editor.presets.saved"));
    } catch (reason) {
      toast.error(String(reason));
    }
  };

  const drawShot = (kind: "player" | "preview", options: { assets: boolean } = { assets: true }): HTMLCanvasElement | null => {
    const element = video.ref.current;
    if (!element || !(element.videoWidth > 0)) return null;
    const canvas = document.createElement("canvas");
    const ctx = canvas.getContext("2d");
    if (!ctx) return null;
    if (kind === "player") {
      canvas.width = element.videoWidth;
      canvas.height = element.videoHeight;
      ctx.drawImage(element, 0, 0);
      return canvas;
    }
    canvas.width = layoutW;
    canvas.height = layoutH;
    if (!previewDraw.current) return null;
    previewDraw.current(ctx, layoutW, layoutH);
    const frame = previewCanvas.current?.parentElement;
    if (options.assets && frame) drawShownLayers(ctx, frame, layers.layers, video.time, layoutW, layoutH);
    return canvas;
  };

  const submit = async () => {
    setError(null);
    const problem = submitProblem(props.outputName, source.fileName, scenes);
    if (problem) {
      setError(t(problem.key, "n" in problem ? { n: problem.n } : {}));
      return;
    }
    setSubmitting(true);
    try {
      const caption = await captions.recipeForSubmit();
      if ("error" in caption) {
        setError(caption.error);
        setSubmitting(false);
        return;
      }
      const audios = await audioRecordsForJob(tracks, (track) => readPicked(track.previewUrl ?? ""), audioCommands.stage);
      const chatPending = chatPendingOf(chat.hasChat, chatBoxes);
      const staged = await stageDetachedRegions(scenes, layoutW, layoutH, (base64) => stageEditorFile("asset", "png", base64));
      const assets = await stageLayers(layers.layers, assetCanvasWidth(outW, outH), { stage: (ext, base64) => stageEditorFile("asset", ext, base64) });
      const job = buildEditorJob({ name: props.outputName, sourceRel: source.fileName, scenes: staged, trimStart, outputMode, sound, assets });
      const id = await library.startEditor(job.title, job.sourceRel, job.keyframes, { ...job.options, captionRecipe: caption.recipe, audios, chatPending, chatChannels: chat.channels });
      registerEditorPlacement(id, props.destFolderId);
      // The render starts meanwhile and waits for the chat frames; an empty list releases it at worst.
      if (chatPending) void handOverChat(id, chatBoxes, chat.records, layoutW, layoutH);
      if (chat.hasChat && chat.channels.length > 0 && chat.copy.length > 0) {
        invoke("append_chat_records", { recordingId: id, records: chat.copy }).catch((reason: unknown) => console.error("append_chat_records failed", reason));
      }
      revokePicked();
      const element = video.ref.current;
      if (element) {
        element.muted = false;
        element.volume = 1;
      }
      props.onSubmitted();
    } catch (reason) {
      setError(reason instanceof Error ? reason.message : String(reason));
      setSubmitting(false);
    }
  };

  const badge =
    outputMode === "9:16"
      ? t("editor.outputBadge", { w: EDITOR_OUT_W, h: EDITOR_OUT_H })
      : t("editor.outputBadgeOriginal", { w: outW ?? "?", h: outH ?? "?" });
  const regionDialog = dialog?.kind === "region" && activeScene ? allRegions(activeScene).find((r) => r.uid === dialog.uid) : undefined;
  const aspect = video.size ? video.size.width / video.size.height : 16 / 9;
  const share = outputMode === "9:16" ? "256fr 81fr" : "1fr 1fr";

  const chatLayer =
    chat.hasChat && chatBoxes.length > 0 ? (
      <ChatLayer
        boxes={chatBoxes}
        records={chat.records}
        time={video.time}
        editable={mode === "chat"}
        selected={chatSelected}
        onSelect={setChatSelected}
        onRect={(uid, rect) => setChatBoxes((boxes) => boxes.map((box) => (box.uid === uid ? { ...box, ...rect } : box)))}
      />
    ) : null;

  // What both previews and the side panels take of the playing video and the output size.
  const previewVideo = { time: video.time, outW: layoutW, outH: layoutH, main: video.ref, playing: video.playing };
  const panelFrame = { duration: video.duration, time: video.time, outW: layoutW, outH: layoutH };

  const preview = (className?: string) => (
    <EditorPreview
      scenes={scenes}
      activeIndex={activeIndex}
      {...previewVideo}
      selected={selected}
      overlaysPath={overlaysPath}
      canvasRef={previewCanvas}
      drawRef={previewDraw}
      {...(className ? { className } : {})}
      onBoxChange={(uid, box) => live(updateRegion(scenes, activeIndex, uid, box))}
      onRowDivider={(rowIndex, firstPx, pairPx) => live(adjustRowWeights(scenes, activeIndex, rowIndex, firstPx, pairPx))}
      onRegionDivider={(rowUid, regionIndex, firstPx, pairPx) => live(adjustRegionWeights(scenes, activeIndex, rowUid, regionIndex, firstPx, pairPx))}
      onDragStart={snapshot}
      onSelect={select}
    >
      <LayerBoxes
        layers={layers.layers}
        selected={layers.selected}
        time={video.time}
        canvasWidth={assetCanvasWidth(outW, outH)}
        editable={mode === "assets"}
        onSelect={layers.select}
        onDragStart={layers.snapshot}
        onLive={(uid, partial) => layers.update(uid, partial, "live")}
      />
      {chatLayer}
    </EditorPreview>
  );

  return (
    <div className="editor-screen" data-testid="editor-screen" ref={screenRef}>
      <div className="editor-header">
        <button type="button" className="button" onClick={props.onBack} data-testid="editor-back">
          <ArrowLeft size={14} /> {t("editor.back")}
        </button>
        <input
          className="text-field editor-name"
          aria-label={t("editor.nameLabel")}
          value={props.outputName}
          onChange={(event) => props.onOutputName(event.currentTarget.value)}
          data-testid="editor-name"
        />
        <span className="badge" data-testid="output-badge">
          {badge}
        </span>
        <EditorFolderTargetButton destFolderId={props.destFolderId} onChange={props.onDestFolder} onDialogOpenChange={setFolderDialog} folders={folders} />
        <span className="adjust-toolbar-space" />
        <button type="button" className="button" onClick={() => setDialog({ kind: "screenshot" })} data-testid="editor-screenshot">
          <Camera size={14} /> {t("editor.screenshot.button")}
        </button>
        <button
          type="button"
          className="button button-primary"
          disabled={submitting || !source.fileName || scenes.length === 0 || captions.transcription.running}
          onClick={() => void submit()}
          data-testid="editor-submit"
        >
          {captions.transcription.running ? t("editor.waitingTranscription") : submitting ? t("editor.submitting") : t("editor.submit", { count: scenes.length })}
        </button>
      </div>
      {error && (
        <p className="error-text editor-error" role="alert" data-testid="editor-error">
          {error}
        </p>
      )}
      <div className="editor-stage" style={{ gridTemplateColumns: share }}>
        <div className="editor-player">
          <FitBox ref={playerFrame} aspect={aspect} className="editor-player-frame">
            {url && <video ref={video.ref} src={url} className="editor-video" data-trim-start={trimStart} playsInline preload="auto" data-testid="editor-video" />}
            {video.size && (
              <RegionBoxes
                scene={activeScene}
                selected={selected}
                size={frameSize}
                onSelect={select}
                onDragStart={snapshot}
                onChange={(uid, rect) => live(updateRegion(scenes, activeIndex, uid, rect))}
              />
            )}
            {mode === "captions" && <CaptionOverlay editor={captions.editor} frameHeight={frameSize.height} />}
            {mode === "chat" && chatLayer}
            {!(video.duration > 0) && <div className="editor-loading muted">{t("editor.loadingVideo")}</div>}
          </FitBox>
          <div className="adjust-controls">
            <button type="button" className="icon-button" onClick={video.toggle} title={video.playing ? t("editor.pause") : t("editor.play")} data-testid="editor-play">
              {video.playing ? <Pause size={16} /> : <Play size={16} />}
            </button>
            <span className="adjust-time small" data-testid="editor-time">
              {formatTimeMs(video.time)} / {formatTimeMs(video.duration)}
            </span>
            <button type="button" className="icon-button" onClick={() => video.setMuted(!video.muted)} title={video.muted ? t("editor.unmute") : t("editor.mute")}>
              {video.muted ? <VolumeX size={16} /> : <Volume2 size={16} />}
            </button>
            <input type="range" min={0} max={1} step={0.01} value={video.volume} onChange={(event) => video.setVolume(Number(event.currentTarget.value))} className="editor-volume" />
            <button type="button" className="button" onClick={() => setDialog({ kind: "expand", view: "preview" })}>
              <Maximize2 size={14} /> {t("editor.expand.button")}
            </button>
          </div>
        </div>
        {preview()}
      </div>
      <div className="editor-tabs segmented">
        {(chat.hasChat ? [...TABS, "chat" as const] : TABS).map((tab) => (
          <button key={tab} type="button" className={mode === tab ? "segment active" : "segment"} onClick={() => setMode(tab)} data-testid={`editor-tab-${tab}`}>
            {t(`editor.modes.${tab}`)}
          </button>
        ))}
      </div>
      <SceneTimeline
        scenes={scenes}
        activeIndex={activeIndex}
        duration={video.duration}
        time={video.time}
        itemId={source.itemId}
        trimStart={trimStart}
        onSeek={video.seek}
        onSceneClick={activate}
        onBoundaryStart={snapshot}
        onBoundary={(index, time) => live(setBoundary(scenes, index, time))}
      />
      {mode === "assets" && (
        <AssetsPanel
          api={layers}
          {...panelFrame}
          chooserAt={chooserAt}
          onChooser={setChooserAt}
          onError={setError}
          onAudioFiles={(files, at) => void addDroppedTracks(files, at)}
        />
      )}
      {mode === "audio" && <AudioPanel sound={sound} duration={video.duration} time={video.time} onChange={setSound} />}
      {mode === "audio" && (
        <AudioTracksPanel
          tracks={tracks}
          duration={video.duration}
          time={video.time}
          saved={savedAudios.audios}
          savedPath={savedAudios.path}
          addKey={prefs.editorAddAudioKey}
          keysEnabled={dialog === null && !folderDialog}
          onChange={setTracks}
          onSeek={video.seek}
          onError={setError}
        />
      )}
      {mode === "chat" && chat.hasChat && (
        <ChatPanel
          boxes={chatBoxes}
          records={chat.records}
          {...panelFrame}
          selected={chatSelected}
          onSelect={setChatSelected}
          onChange={setChatBoxes}
          onSeek={video.seek}
        />
      )}
      {mode !== "captions" && <CaptionTranscribeProgress running={captions.transcription.running} />}
      {mode === "captions" && <CaptionsTab captions={captions} hasSource={captionSource !== null} duration={video.duration} onSeek={video.seek} />}
      {mode === "keyframes" && (
        <ScenesPanel
          scenes={scenes}
          activeIndex={activeIndex}
          selected={selected}
          shape={shape}
          duration={video.duration}
          onChange={change}
          onActivate={activate}
          onSelectRegion={select}
          onAddScene={(blank) => addSceneFromCurrent(blank)}
          onCopyScene={(index) => {
            const scene = scenes[index];
            if (scene) addScene(scene.rows, { clone: true, overlay: scene.overlay });
          }}
          onOpenRegion={openRegion}
          onOpenOverlay={(index) => setDialog({ kind: "overlay", index })}
          onOpenTransition={(index) => setDialog({ kind: "transition", index })}
          onSavePreset={(index) => setDialog({ kind: "savePreset", index })}
          onOpenPresets={() => setDialog({ kind: "presets" })}
        />
      )}
      {regionDialog && activeScene && (
        <RegionDialog
          open
          onOpenChange={(open) => !open && closeDialog()}
          scene={activeScene}
          region={regionDialog}
          n={allRegions(activeScene).indexOf(regionDialog) + 1}
          sourceAspect={video.size ? video.size.width / video.size.height : null}
          outW={layoutW}
          outH={layoutH}
          items={library.items ?? []}
          folders={folders}
          contentPath={library.contentPath}
          onChange={(partial) => changeInSession(updateRegion(scenes, activeIndex, regionDialog.uid, partial))}
          onRemove={() => {
            change(removeRegion(scenes, activeIndex, regionDialog.uid));
            closeDialog();
          }}
          looping={looping}
          onLoop={loop}
          time={video.time}
          onSeek={video.seek}
          addZoomKey={prefs.editorAddZoomKey}
          sourceFrame={() => drawShot("player")}
          renderPreview={(alone) => {
            const shown = alone
              ? [{ ...activeScene, overlay: null, rows: [{ uid: "alone", weight: 1, regions: [{ ...regionDialog, detached: false }] }] }]
              : scenes;
            return (
              <EditorPreview
                scenes={shown}
                activeIndex={alone ? 0 : activeIndex}
                {...previewVideo}
                selected={new Set()}
                overlaysPath={overlaysPath}
                onBoxChange={() => undefined}
                onRowDivider={() => undefined}
                onRegionDivider={() => undefined}
                onDragStart={() => undefined}
                onSelect={() => undefined}
              />
            );
          }}
        />
      )}
      {dialog?.kind === "overlay" && (
        <OverlayPickerDialog
          open
          onOpenChange={(open) => !open && closeDialog()}
          current={scenes[dialog.index]?.overlay ?? null}
          overlays={overlays}
          path={overlaysPath}
          onApply={(overlay) => change(updateScene(scenes, dialog.index, (scene) => ({ ...scene, overlay })))}
        />
      )}
      {dialog?.kind === "transition" && scenes[dialog.index + 1] && (
        <SceneTransitionDialog
          open
          onOpenChange={(open) => !open && closeDialog()}
          current={scenes[dialog.index]!.sceneTransition}
          outgoing={sceneLength(scenes[dialog.index]!)}
          incoming={sceneLength(scenes[dialog.index + 1]!)}
          onApply={(transition) =>
            change(
              updateScene(scenes, dialog.index, (scene) => {
                const { sceneTransition: _old, ...rest } = scene;
                return transition ? { ...rest, sceneTransition: transition } : rest;
              }),
            )
          }
        />
      )}
      {dialog?.kind === "presets" && (
        <PresetsDialog open onOpenChange={(open) => !open && closeDialog()} presets={presets} outW={layoutW} outH={layoutH} reload={reloadPresets} onLoad={(preset, asNew) => void loadPreset(preset, asNew)} />
      )}
      {dialog?.kind === "savePreset" && scenes[dialog.index] && (
        <SavePresetDialog
          open
          onOpenChange={(open) => !open && closeDialog()}
          linked={!!scenes[dialog.index]!.savedPresetId}
          defaultName={scenes[dialog.index]!.name ?? ""}
          onOverwrite={() => void savePreset(dialog.index, null)}
          onSaveNew={(name) => {
            const index = dialog.index;
            live(updateScene(scenes, index, (s) => {
              const { savedPresetId: _p, ...rest } = s;
              return rest;
            }));
            void savePreset(index, name);
          }}
        />
      )}
      {dialog?.kind === "screenshot" && <ScreenshotDialog open onOpenChange={(open) => !open && closeDialog()} outputName={props.outputName} draw={(kind, options) => drawShot(kind, options)} />}
      {dialog?.kind === "expand" && (
        <div className="editor-expand" data-testid="editor-expand">
          <div className="editor-expand-bar">
            <div className="segmented">
              {(["original", "preview"] as const).map((view) => (
                <button key={view} type="button" className={dialog.view === view ? "segment active" : "segment"} onClick={() => setDialog({ kind: "expand", view })}>
                  {t(`editor.expand.${view}`)}
                </button>
              ))}
            </div>
            <button type="button" className="icon-button" onClick={video.toggle}>
              {video.playing ? <Pause size={16} /> : <Play size={16} />}
            </button>
            <button type="button" className="icon-button" onClick={() => video.setMuted(!video.muted)}>
              {video.muted ? <VolumeX size={16} /> : <Volume2 size={16} />}
            </button>
            <input type="range" min={0} max={1} step={0.01} value={video.volume} onChange={(event) => video.setVolume(Number(event.currentTarget.value))} className="editor-volume" />
            <button type="button" className="button" onClick={closeDialog}>
              {t("editor.expand.close")}
            </button>
          </div>
          {dialog.view === "preview" ? preview("editor-expand-preview") : <ExpandedOriginal source={video.ref} />}
        </div>
      )}
    </div>
  );
}

/** The source frame drawn large, following the one player element. */
function ExpandedOriginal({ source }: { source: React.RefObject<HTMLVideoElement> }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    let frame = 0;
    const draw = () => {
      frame = requestAnimationFrame(draw);
      const element = source.current;
      const target = canvas.current;
      const ctx = target?.getContext("2d");
      if (!element || !target || !ctx || !(element.videoWidth > 0)) return;
      if (target.width !== element.videoWidth) target.width = element.videoWidth;
      if (target.height !== element.videoHeight) target.height = element.videoHeight;
      ctx.drawImage(element, 0, 0);
    };
    frame = requestAnimationFrame(draw);
    return () => cancelAnimationFrame(frame);
  }, [source]);
  return <canvas ref={canvas} className="editor-expand-original" />;
}

/** A key pressed inside one of the editor's dialogs stays there. */
/** A dialog opened over the editor, not the one the editor itself may be shown in. */
const insideDialog = (target: EventTarget | null, screen: HTMLElement | null): boolean => {
  const dialog = target instanceof Element ? target.closest('[role="dialog"]') : null;
  return dialog !== null && !(screen !== null && dialog.contains(screen));
};

// The caption editor: style, position keys with their undo history, the cue on screen, the
// remembered style and the designs. The keys, the two colours and a picked design are undo steps;
// other style changes are not.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { allWords } from "../captionFrames/timing";
import type { CaptionRecipe } from "../captionFrames/model";
import { checkpoint, commit, historyOf, redo, replacePresent, undo, type History } from "../editor/history";
import type { TranscriptResult } from "../whisper/model";
import { buildCues, cueAt, segmentTextAt, type CueShown } from "./cues";
import { saveCaptionDesign, type CaptionDesign } from "./designs";
import {
  addSceneAt,
  anchorKey,
  clearKeys,
  duplicateKey,
  keyIndexAt,
  moveAnchor,
  moveKeyAt,
  positionAt,
  recentreKey,
  removeKey,
  retimeKey,
  type CaptionPositionKey,
} from "./keys";
import { getCaptionStyle, saveCaptionStyle } from "./prefs";
import { buildCaptionJob } from "./recipe";
import { applyDesignStyle, defaultCaptionFontSize, editorCaptionStyle, rememberedStyleOf, restoreRememberedStyle, type CaptionEditorStyle } from "./style";

export const CAPTION_HISTORY_CAP = 200;
const REMEMBER_DELAY_MS = 400;

interface CaptionState {
  style: CaptionEditorStyle;
  keys: CaptionPositionKey[];
}

export interface CaptionEditorInput {
  transcript: TranscriptResult | null;
  width: number;
  height: number;
  currentTime: number;
  /** The time the spoken word follows (the sample's loop clock in render mode). */
  highlightTime?: number;
  /** A change resets the keys and clears the history (a new source). */
  resetKey?: unknown;
  paused?: boolean;
}

export function useCaptionEditor(input: CaptionEditorInput) {
  const { transcript, width, height, currentTime, paused = false } = input;
  const [history, setHistory] = useState<History<CaptionState>>(() => historyOf({ style: editorCaptionStyle(width, height), keys: [anchorKey()] }));
  const { style, keys } = history.present;
  const loaded = useRef(false);

  // The remembered style, once.
  useEffect(() => {
    let live = true;
    getCaptionStyle().then(
      (saved) => {
        if (!live) return;
        setHistory((h) => replacePresent(h, { ...h.present, style: restoreRememberedStyle(h.present.style, saved) }));
        loaded.current = true;
      },
      (error: unknown) => {
        console.error("get_caption_prefs failed", error);
        loaded.current = true;
      },
    );
    return () => {
      live = false;
    };
  }, []);

  // Every change after loading is remembered a moment after the last one.
  const remembered = useMemo(() => JSON.stringify(rememberedStyleOf(style)), [style]);
  useEffect(() => {
    if (!loaded.current) return;
    const timer = setTimeout(() => void saveCaptionStyle(JSON.parse(remembered) as object), REMEMBER_DELAY_MS);
    return () => clearTimeout(timer);
  }, [remembered]);

  // The font size follows the output size.
  useEffect(() => {
    const fontSize = defaultCaptionFontSize(width, height);
    setHistory((h) => (h.present.style.fontSize === fontSize ? h : replacePresent(h, { ...h.present, style: { ...h.present.style, fontSize } })));
  }, [width, height]);

  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    setHistory((h) => historyOf({ ...h.present, keys: [anchorKey()] }));
  }, [input.resetKey]);

  const commitKeys = useCallback((change: (keys: CaptionPositionKey[]) => CaptionPositionKey[]) => {
    setHistory((h) => commit(h, { ...h.present, keys: change(h.present.keys) }, CAPTION_HISTORY_CAP));
  }, []);

  /** Colour changes are undo steps; the rest change the style in place. */
  const setStyle = useCallback((partial: Partial<CaptionEditorStyle>) => {
    setHistory((h) => {
      const next = { ...h.present, style: { ...h.present.style, ...partial } };
      return "captionColor" in partial || "highlightColor" in partial ? commit(h, next, CAPTION_HISTORY_CAP) : replacePresent(h, next);
    });
  }, []);

  const words = useMemo(() => allWords(transcript?.segments ?? []), [transcript]);
  const cues = useMemo(() => buildCues(words, style.wordsPerChunk), [words, style.wordsPerChunk]);
  const at = input.highlightTime ?? currentTime;
  const shown: CueShown | null = useMemo(() => cueAt(cues, at, paused), [cues, at, paused]);
  const fallbackText = words.length === 0 && transcript ? segmentTextAt(transcript.segments, at) : null;
  const position = positionAt(keys, currentTime);
  const activeKey = keyIndexAt(keys, currentTime);

  // A drag writes into the key in effect when it started: one undo step per drag.
  const dragFrom = useRef<number | null>(null);
  const dragStart = useCallback(() => {
    dragFrom.current = currentTime;
    setHistory((h) => checkpoint(h, CAPTION_HISTORY_CAP));
  }, [currentTime]);
  const dragMove = useCallback(
    (x: number, y: number) => {
      const t = dragFrom.current ?? currentTime;
      setHistory((h) => replacePresent(h, { ...h.present, keys: moveKeyAt(h.present.keys, t, x, y) }));
    },
    [currentTime],
  );
  const dragEnd = useCallback(() => {
    dragFrom.current = null;
  }, []);

  // Retiming on the lane: one undo step per drag, the key kept between its neighbours.
  const retiming = useRef<string | null>(null);
  const retimeStart = useCallback((id: string) => {
    retiming.current = id;
    setHistory((h) => checkpoint(h, CAPTION_HISTORY_CAP));
  }, []);
  const retimeMove = useCallback((time: number) => {
    const id = retiming.current;
    if (id === null) return;
    setHistory((h) => replacePresent(h, { ...h.present, keys: retimeKey(h.present.keys, id, time) }));
  }, []);
  const retimeEnd = useCallback(() => {
    retiming.current = null;
  }, []);

  const applyDesign = useCallback((design: CaptionDesign) => {
    setHistory((h) => {
      const position = design.style.position as { x?: unknown; y?: unknown } | undefined;
      const keys =
        position && typeof position.x === "number" && typeof position.y === "number" ? moveAnchor(h.present.keys, { x: position.x, y: position.y }) : h.present.keys;
      return commit(h, { style: applyDesignStyle(h.present.style, design.style), keys }, CAPTION_HISTORY_CAP);
    });
  }, []);

  const saveDesign = useCallback((name: string) => saveCaptionDesign(name, { ...style, position }), [style, position]);

  const undoStep = useCallback(() => setHistory(undo), []);
  const redoStep = useCallback(() => setHistory(redo), []);

  const buildJob = useCallback((): CaptionRecipe | null => (transcript ? buildCaptionJob(transcript.segments, style, keys) : null), [transcript, style, keys]);

  return {
    style,
    setStyle,
    keys,
    activeKey,
    cues,
    shown,
    fallbackText,
    position,
    dragStart,
    dragMove,
    dragEnd,
    addScene: () => commitKeys((k) => addSceneAt(k, currentTime)),
    duplicateKey: (id: string) => commitKeys((k) => duplicateKey(k, id, currentTime)),
    retimeKey: (id: string, time: number) => commitKeys((k) => retimeKey(k, id, time)),
    retimeStart,
    retimeMove,
    retimeEnd,
    time: currentTime,
    removeKey: (id: string) => commitKeys((k) => removeKey(k, id)),
    recentreKey: (id: string) => commitKeys((k) => recentreKey(k, id)),
    clearKeys: () => commitKeys(clearKeys),
    canUndo: history.past.length > 0,
    canRedo: history.future.length > 0,
    undo: undoStep,
    redo: redoStep,
    applyDesign,
    saveDesign,
    buildJob,
  };
}

export type CaptionEditor = ReturnType<typeof useCaptionEditor>;

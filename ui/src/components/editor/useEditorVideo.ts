// The editor's source player: editor time is the file's time less trimStart,
// kept inside [0, duration]; the preview volume is read once from the
// interface preferences and written back after the last change.
import { useCallback, useEffect, useRef, useState } from "react";
import { clampTime } from "../../domains/editor/keys";
import { VOLUME_SAVE_DELAY_MS } from "../../domains/uiPrefs/model";
import { setUiPrefs } from "../../domains/uiPrefs/hooks";
import { uiPrefsStore } from "../../domains/uiPrefs/store";

export interface EditorVideo {
  ref: React.RefObject<HTMLVideoElement>;
  /** Editor time, seconds from trimStart. */
  time: number;
  duration: number;
  size: { width: number; height: number } | null;
  playing: boolean;
  seek(t: number): void;
  play(): void;
  pause(): void;
  toggle(): void;
  volume: number;
  muted: boolean;
  setVolume(volume: number): void;
  setMuted(muted: boolean): void;
}

const clamp01 = (value: number) => (Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 1);

/** The preview volume of the editor: UiPrefs `editorPreviewVolume`, stored 400 ms after the last change and on leaving. */
export function useEditorPreviewVolume(): [number, (volume: number) => void] {
  const [volume, setLocal] = useState(() => clamp01(uiPrefsStore.get().editorPreviewVolume));
  const timer = useRef<number | undefined>(undefined);
  const pending = useRef<number | null>(null);
  const flush = useCallback(() => {
    window.clearTimeout(timer.current);
    if (pending.current === null) return;
    const value = pending.current;
    pending.current = null;
    void setUiPrefs({ ...uiPrefsStore.get(), editorPreviewVolume: value });
  }, []);
  useEffect(() => flush, [flush]);
  const set = useCallback(
    (next: number) => {
      const value = clamp01(next);
      setLocal(value);
      pending.current = value;
      window.clearTimeout(timer.current);
      timer.current = window.setTimeout(flush, VOLUME_SAVE_DELAY_MS);
    },
    [flush],
  );
  return [volume, set];
}

export function useEditorVideo(url: string | null, trimStart: number, trimEnd: number | null, gain: (time: number) => number): EditorVideo {
  const ref = useRef<HTMLVideoElement>(null);
  const [time, setTime] = useState(0);
  const [fileDuration, setFileDuration] = useState(0);
  const [size, setSize] = useState<{ width: number; height: number } | null>(null);
  const [playing, setPlaying] = useState(false);
  const [volume, setVolume] = useEditorPreviewVolume();
  const [muted, setMuted] = useState(false);
  const end = trimEnd !== null && Number.isFinite(trimEnd) ? Math.min(trimEnd, fileDuration || trimEnd) : fileDuration;
  const duration = Math.max(0, end - trimStart);
  const state = useRef({ trimStart, duration, gain, volume, muted });
  state.current = { trimStart, duration, gain, volume, muted };

  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    const onMeta = () => {
      setFileDuration(Number.isFinite(element.duration) ? element.duration : 0);
      if (element.videoWidth > 0) setSize({ width: element.videoWidth, height: element.videoHeight });
      if (element.currentTime < state.current.trimStart) element.currentTime = state.current.trimStart;
    };
    const onTime = () => {
      const t = element.currentTime - state.current.trimStart;
      if (state.current.duration > 0 && t >= state.current.duration && !element.paused) {
        element.pause();
      }
      setTime(clampTime(t, state.current.duration));
    };
    const onPlay = () => setPlaying(true);
    const onPause = () => setPlaying(false);
    element.addEventListener("loadedmetadata", onMeta);
    element.addEventListener("timeupdate", onTime);
    element.addEventListener("seeked", onTime);
    element.addEventListener("play", onPlay);
    element.addEventListener("pause", onPause);
    if (element.readyState >= 1) onMeta();
    return () => {
      element.removeEventListener("loadedmetadata", onMeta);
      element.removeEventListener("timeupdate", onTime);
      element.removeEventListener("seeked", onTime);
      element.removeEventListener("play", onPlay);
      element.removeEventListener("pause", onPause);
    };
  }, [url]);

  // Smooth playhead while playing: time updates come only a few times a second.
  useEffect(() => {
    if (!playing) return;
    let frame = 0;
    const tick = () => {
      frame = requestAnimationFrame(tick);
      const element = ref.current;
      if (!element) return;
      const t = element.currentTime - state.current.trimStart;
      if (state.current.duration > 0 && t >= state.current.duration) element.pause();
      setTime(clampTime(t, state.current.duration));
    };
    frame = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(frame);
  }, [playing]);

  // The element's volume: the main track's gain at the playhead × the preview volume.
  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    element.muted = muted;
    element.volume = clamp01(gain(time) * volume);
  }, [time, volume, muted, gain]);

  const seek = useCallback((t: number) => {
    const element = ref.current;
    const bounded = clampTime(t, state.current.duration);
    setTime(bounded);
    if (element) element.currentTime = bounded + state.current.trimStart;
  }, []);
  const play = useCallback(() => {
    const element = ref.current;
    if (!element) return;
    if (element.currentTime - state.current.trimStart >= state.current.duration - 0.01) element.currentTime = state.current.trimStart;
    void Promise.resolve(element.play()).catch(() => undefined);
  }, []);
  const pause = useCallback(() => ref.current?.pause(), []);
  const toggle = useCallback(() => {
    const element = ref.current;
    if (!element) return;
    if (element.paused) play();
    else element.pause();
  }, [play]);

  return { ref, time, duration, size, playing, seek, play, pause, toggle, volume, muted, setVolume, setMuted };
}

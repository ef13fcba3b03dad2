// One video element playing the joined cuts: each clip at its speed, the next
// clip following without a seek when it continues the same file, and a
// resync when the file position drifts from where the cut should be.
import { useCallback, useEffect, useRef, useState } from "react";
import { clipAtOutput, outputStarts, sameSource, speedOf, totalOutput, type AdjustClip } from "../../domains/editor/adjust";

const CONTINUE_GAP = 0.05;
const DRIFT = 0.3;

export interface JoinedPlayback {
  video: React.RefObject<HTMLVideoElement>;
  src: string | null;
  playhead: number;
  playing: boolean;
  failed: boolean;
  seek(t: number): void;
  toggle(): void;
  pause(): void;
  retry(): void;
}

/** `urlOf` gives the playable URL of a clip's file; in segment mode the playhead is the active source's time. */
export function useJoinedPlayback(clips: readonly AdjustClip[], urlOf: (clip: AdjustClip) => string | null, segment: AdjustClip | null): JoinedPlayback {
  const video = useRef<HTMLVideoElement>(null);
  const [index, setIndex] = useState(0);
  const [playhead, setPlayhead] = useState(0);
  const [playing, setPlaying] = useState(false);
  const [failed, setFailed] = useState(false);
  const pendingSeek = useRef<number | null>(null);
  const state = useRef({ clips, index, segment });
  state.current = { clips, index, segment };

  const current = segment ?? clips[Math.min(index, clips.length - 1)] ?? null;
  const src = current ? urlOf(current) : null;

  const place = useCallback((sourceTime: number) => {
    const element = video.current;
    if (!element) return;
    if (element.readyState >= 1) element.currentTime = sourceTime;
    else pendingSeek.current = sourceTime;
  }, []);

  const seek = useCallback(
    (t: number) => {
      const { clips: list, segment: seg } = state.current;
      if (seg) {
        const bounded = Math.min(Math.max(0, t), seg.sourceDurationSeconds ?? Number.POSITIVE_INFINITY);
        setPlayhead(bounded);
        place(bounded);
        return;
      }
      const total = totalOutput(list);
      const bounded = Math.min(Math.max(0, t), total);
      const at = clipAtOutput(list, bounded);
      setPlayhead(bounded);
      if (!at) return;
      const changesFile = !list[state.current.index] || !sameSource(list[state.current.index]!, list[at.index]!);
      setIndex(at.index);
      if (changesFile) pendingSeek.current = at.sourceTime;
      else place(at.sourceTime);
      if (video.current) video.current.playbackRate = speedOf(list[at.index]!);
    },
    [place],
  );

  // The source changed under the element: apply the waiting seek once it knows its length.
  useEffect(() => {
    const element = video.current;
    if (!element) return;
    setFailed(false);
    const onLoaded = () => {
      if (pendingSeek.current !== null) {
        element.currentTime = pendingSeek.current;
        pendingSeek.current = null;
      }
      const clip = state.current.segment ?? state.current.clips[state.current.index];
      element.playbackRate = state.current.segment || !clip ? 1 : speedOf(clip);
      if (playingRef.current) void Promise.resolve(element.play()).catch(() => undefined);
    };
    const onError = () => setFailed(true);
    element.addEventListener("loadedmetadata", onLoaded);
    element.addEventListener("error", onError);
    return () => {
      element.removeEventListener("loadedmetadata", onLoaded);
      element.removeEventListener("error", onError);
    };
  }, [src]);

  const playingRef = useRef(false);
  playingRef.current = playing;

  // While playing, the playhead follows the element and the next clip takes over at a clip's end.
  useEffect(() => {
    if (!playing) return;
    let frame = 0;
    const tick = () => {
      frame = requestAnimationFrame(tick);
      const element = video.current;
      if (!element) return;
      const { clips: list, index: at, segment: seg } = state.current;
      if (seg) {
        setPlayhead(element.currentTime);
        return;
      }
      const clip = list[at];
      if (!clip) return;
      const starts = outputStarts(list);
      if (element.currentTime < clip.startSec - DRIFT || element.currentTime > clip.endSec + DRIFT) {
        element.currentTime = clip.startSec;
      }
      if (element.currentTime >= clip.endSec - 0.01 || element.ended) {
        const next = list[at + 1];
        if (!next) {
          element.pause();
          setPlaying(false);
          setPlayhead(totalOutput(list));
          return;
        }
        setIndex(at + 1);
        state.current = { ...state.current, index: at + 1 };
        element.playbackRate = speedOf(next);
        const continues = sameSource(next, clip) && Math.abs(next.startSec - clip.endSec) <= CONTINUE_GAP;
        if (!continues) {
          if (sameSource(next, clip)) element.currentTime = next.startSec;
          else pendingSeek.current = next.startSec;
        }
        setPlayhead(starts[at + 1]!);
        return;
      }
      setPlayhead(starts[at]! + Math.max(0, element.currentTime - clip.startSec) / speedOf(clip));
    };
    frame = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(frame);
  }, [playing]);

  const pause = useCallback(() => {
    video.current?.pause();
    setPlaying(false);
  }, []);

  const toggle = useCallback(() => {
    const element = video.current;
    if (!element) return;
    if (playingRef.current) {
      pause();
      return;
    }
    const { clips: list, segment: seg } = state.current;
    if (!seg && playhead >= totalOutput(list) - 0.01) seek(0);
    setPlaying(true);
    void Promise.resolve(element.play()).catch(() => setPlaying(false));
  }, [pause, playhead, seek]);

  const retry = useCallback(() => {
    setFailed(false);
    video.current?.load();
  }, []);

  return { video, src, playhead, playing, failed, seek, toggle, pause, retry };
}

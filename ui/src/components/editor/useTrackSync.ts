// The added tracks heard with the preview: one hidden audio element per track,
// kept on the player's time (sought when more than 0.1 s off), at the track's
// volume under the master and preview volumes, playing only inside its window.
import { useEffect, useRef } from "react";
import type { EditorAudioDraft } from "../../domains/editor/audioTracks";
import { trackVolumeAt } from "../../domains/editor/layers";

const DRIFT = 0.1;

export function useTrackSync(
  video: React.RefObject<HTMLVideoElement>,
  tracks: readonly EditorAudioDraft[],
  trimStart: number,
  master: number,
  previewVolume: number,
  muted: boolean,
  /** The player element exists (its media has loaded). */
  ready: boolean,
): void {
  const elements = useRef(new Map<string, { url: string; element: HTMLAudioElement }>());
  const state = useRef({ tracks, trimStart, master, previewVolume, muted });
  state.current = { tracks, trimStart, master, previewVolume, muted };

  // One element per track with a preview; a changed or removed track lets its element go.
  useEffect(() => {
    const pool = elements.current;
    const wanted = new Set<string>();
    for (const track of tracks) {
      if (!track.previewUrl) continue;
      wanted.add(track.uid);
      const held = pool.get(track.uid);
      if (held && held.url === track.previewUrl) continue;
      if (held) release(held.element);
      const element = new Audio();
      element.preload = "auto";
      element.src = track.previewUrl;
      pool.set(track.uid, { url: track.previewUrl, element });
    }
    for (const [uid, held] of pool) {
      if (wanted.has(uid)) continue;
      release(held.element);
      pool.delete(uid);
    }
  }, [tracks]);

  useEffect(() => {
    const pool = elements.current;
    return () => {
      for (const held of pool.values()) release(held.element);
      pool.clear();
    };
  }, []);

  useEffect(() => {
    const player = video.current;
    if (!player) return;
    let frame = 0;
    const sync = () => {
      const current = state.current;
      const t = player.currentTime - current.trimStart;
      const playing = !player.paused && !player.ended;
      for (const track of current.tracks) {
        const element = elements.current.get(track.uid)?.element;
        if (!element) continue;
        const volume = trackVolumeAt(track, current.master, current.previewVolume, t);
        if (volume === null) {
          if (!element.paused) element.pause();
          continue;
        }
        const offset = t - track.startSeconds;
        if (Math.abs(element.currentTime - offset) > DRIFT) element.currentTime = Math.max(0, offset);
        element.volume = volume;
        element.muted = current.muted;
        if (element.playbackRate !== player.playbackRate) element.playbackRate = player.playbackRate;
        if (playing && element.paused) void Promise.resolve(element.play()).catch(() => undefined);
        else if (!playing && !element.paused) element.pause();
      }
    };
    const loop = () => {
      sync();
      frame = player.paused ? 0 : requestAnimationFrame(loop);
    };
    const onPlay = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(loop);
    };
    const events = ["pause", "seeked", "timeupdate", "ratechange"] as const;
    player.addEventListener("play", onPlay);
    for (const name of events) player.addEventListener(name, sync);
    sync();
    if (!player.paused) onPlay();
    return () => {
      cancelAnimationFrame(frame);
      player.removeEventListener("play", onPlay);
      for (const name of events) player.removeEventListener(name, sync);
    };
  }, [video, ready]);

  // Volumes follow the sliders at once, also while paused.
  useEffect(() => {
    const player = video.current;
    if (!player) return;
    const t = player.currentTime - trimStart;
    for (const track of tracks) {
      const element = elements.current.get(track.uid)?.element;
      const volume = trackVolumeAt(track, master, previewVolume, t);
      if (element && volume !== null) {
        element.volume = volume;
        element.muted = muted;
      }
    }
  }, [video, tracks, trimStart, master, previewVolume, muted]);
}

function release(element: HTMLAudioElement): void {
  element.pause();
  element.removeAttribute("src");
  element.load();
}

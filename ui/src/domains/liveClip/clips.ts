// Where the panel places its clips: the first one follows the live edge until
// the user edits it; a new one starts at the play head.
import { fmtTime, fmtTimePrecise, generateClipName, newClip, newClipId, type Clip } from "../clips/model";

/** Live edge clip: the last fifth of what was recorded, at least half a second. */
export function liveEdgeRange(elapsed: number): { start: string; end: string } {
  const end = Math.max(elapsed, 0.5);
  const length = Math.max(0.5, 0.2 * end);
  return { start: fmtTime(Math.max(0, end - length)), end: fmtTime(end) };
}

/** The clip a panel opens with: the whole video (VOD), else an empty one. */
export const openingClip = (vodDuration: number | null): Clip =>
  vodDuration && vodDuration > 0 ? { ...newClip(), start: fmtTimePrecise(0), end: fmtTimePrecise(vodDuration) } : newClip();

/** "Adicionar clipe": a tenth of the duration from the play head, pulled back to fit. */
export function addedClip(duration: number, current: number): Clip {
  if (!(duration > 0)) return newClip();
  const length = Math.min(duration, Math.max(0.5, 0.1 * duration));
  const start = Math.max(0, Math.min(duration - length, current));
  return { id: newClipId(), name: generateClipName(), start: fmtTimePrecise(start), end: fmtTimePrecise(start + length) };
}

export const clampSeek = (seconds: number, duration: number): number => Math.min(Math.max(0, Number.isFinite(seconds) ? seconds : 0), Math.max(0, duration));

/** The pop-out window of a recording: one per recording, found again by its label. */
export function liveClipPopout(recordingId: string, title: string, playUrl: string | null) {
  const suffix = recordingId.replace(/[^a-zA-Z0-9_-]/g, "").slice(0, 50) || "x";
  const query = new URLSearchParams({ id: recordingId, title, play: playUrl ?? "" });
  return {
    label: `live-clip-popout-${suffix}`,
    url: `/live-clip/?${query.toString()}`,
    title: `Quorvanto — ${title.trim() || "Extração"}`,
    width: 1280,
    height: 800,
    minWidth: 600,
    minHeight: 400,
  };
}

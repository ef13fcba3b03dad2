// The edit's own sound: master volume and the volume ranges of the main track,
// as the editor keeps them and as the job carries them.
import { buildRangeAt, moveRangeTo, resizeRangeEdge, volumeAt, type TimeWindow } from "./ranges";
import { prefixedUid } from "./time";

export const DEFAULT_RANGE_VOLUME = 0;

export interface VolumeRangeDraft extends TimeWindow {
  uid: string;
  volume: number;
}

export interface MainSound {
  master: number;
  ranges: VolumeRangeDraft[];
}

export const defaultMainSound = (): MainSound => ({ master: 1, ranges: [] });

const sorted = (ranges: VolumeRangeDraft[]) => [...ranges].sort((a, b) => a.startSeconds - b.startSeconds);

/** The sound with a silent range at t (see `buildRangeAt`), and its uid; unchanged when there is no room. */
export function addRangeAt(sound: MainSound, duration: number, t: number): { sound: MainSound; uid: string | null } {
  const window = buildRangeAt(sound.ranges, duration, t);
  if (!window) return { sound, uid: null };
  const range: VolumeRangeDraft = { uid: prefixedUid("rng"), ...window, volume: DEFAULT_RANGE_VOLUME };
  return { sound: { ...sound, ranges: sorted([...sound.ranges, range]) }, uid: range.uid };
}

const indexOf = (sound: MainSound, uid: string) => sound.ranges.findIndex((range) => range.uid === uid);

export const moveRange = (sound: MainSound, uid: string, start: number, duration: number): MainSound =>
  indexOf(sound, uid) < 0 ? sound : { ...sound, ranges: moveRangeTo(sound.ranges, indexOf(sound, uid), start, duration) };

export const resizeRange = (sound: MainSound, uid: string, edge: "start" | "end", time: number, duration: number): MainSound =>
  indexOf(sound, uid) < 0 ? sound : { ...sound, ranges: resizeRangeEdge(sound.ranges, indexOf(sound, uid), edge, time, duration) };

export const setRangeVolume = (sound: MainSound, uid: string, volume: number): MainSound => ({
  ...sound,
  ranges: sound.ranges.map((range) => (range.uid === uid ? { ...range, volume: Math.min(Math.max(volume, 0), 1) } : range)),
});

export const removeRange = (sound: MainSound, uid: string): MainSound => ({ ...sound, ranges: sound.ranges.filter((range) => range.uid !== uid) });

/** The gain of the source at editor time t, before the preview volume. */
export const mainGainAt = (sound: MainSound, t: number): number => volumeAt(sound.ranges, t) * sound.master;

/** The job's audioRanges and audioMasterVolume. */
export const soundForJob = (sound: MainSound) => ({
  audioRanges: sound.ranges.map(({ startSeconds, endSeconds, volume }) => ({ startSeconds, endSeconds, volume })),
  audioMasterVolume: sound.master,
});

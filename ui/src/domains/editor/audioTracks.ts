// Music and other added audio tracks of an edit: where a picked or saved audio
// lands on the timeline, how its bar and its own volume ranges change, what is
// sent to save it, and the records the job carries.
import { invoke } from "../../core/bridge";
import { fileExtension, MISSING_SAVED_AUDIO } from "./layers";
import { dragBar, layerWindowAt, MIN_WINDOW, snapTime, type TimeWindow } from "./ranges";
import { addRangeAt, type MainSound, type VolumeRangeDraft } from "./sound";
import { probeAudioLength, rememberPicked } from "./pickedFiles";
import { parseTimeMs, prefixedUid } from "./time";

export const DEFAULT_TRACK_VOLUME = 0.8;
export const AUDIO_FILE_ACCEPT = "audio/mpeg,audio/wav,audio/ogg,audio/aac,audio/flac,audio/mp4,.mp3,.wav,.ogg,.aac,.flac,.m4a";
/** Waiting longer than this for a file's length places it with the default window. */
export const AUDIO_PROBE_MS = 5000;

export interface EditorAudioDraft extends TimeWindow {
  uid: string;
  name: string;
  volume: number;
  /** Times relative to the track's own start. */
  ranges?: VolumeRangeDraft[];
  previewUrl?: string;
  savedFile?: string;
  accentColor?: string;
  /** The picked file's own extension, kept for staging and saving. */
  ext?: string;
}

export interface SavedAudio {
  id: string;
  name: string;
  file: string;
  createdAt: string;
  durationSeconds?: number | null;
  volume?: number | null;
  ranges?: { startSeconds: number; endSeconds: number; volume: number }[] | null;
  accentColor?: string | null;
}

/** The record of one track in `start_editor`'s audios. */
export interface EditorAudio {
  file: string;
  startSeconds: number;
  endSeconds: number;
  volume: number;
  ranges: { startSeconds: number; endSeconds: number; volume: number }[];
  ephemeralPath?: string;
}

const clamp = (v: number, low: number, high: number) => Math.min(Math.max(v, low), high);
export const trackLength = (track: TimeWindow): number => track.endSeconds - track.startSeconds;

/**
 * The window of a new track at `at`: from there (kept where half a second still fits) for the
 * file's length, or a tenth of the edit when the length is unknown; null when less than 0.5 s fits.
 */
export function trackWindowAt(duration: number, at: number, fileLength: number | null | undefined): TimeWindow | null {
  if (!(duration > 0) || !Number.isFinite(duration)) return null;
  const start = clamp(Number.isFinite(at) ? at : 0, 0, Math.max(0, duration - MIN_WINDOW));
  const known = typeof fileLength === "number" && Number.isFinite(fileLength) && fileLength > 0;
  const length = known ? Math.max(MIN_WINDOW, fileLength) : Math.max(MIN_WINDOW, 0.1 * duration);
  const end = Math.min(duration, start + length);
  return end - start < MIN_WINDOW - 1e-9 ? null : { startSeconds: start, endSeconds: end };
}

/** The name a picked file gives its track: without its extension. */
export const nameOfFile = (fileName: string): string => fileName.replace(/\.[^./\\]*$/, "") || fileName;

export function pickedTrack(fileName: string, previewUrl: string, window: TimeWindow): EditorAudioDraft {
  return { uid: prefixedUid("au"), name: nameOfFile(fileName), ...window, volume: DEFAULT_TRACK_VOLUME, previewUrl, ext: fileExtension(fileName, "mp3") };
}

/** The saved ranges that fall inside the track, clipped to it; those left empty are dropped. */
/** A picked or dropped audio file as a new track at `at`, kept to read at submit; null without room. */
export async function trackFromFile(file: File, duration: number, at: number): Promise<EditorAudioDraft | null> {
  const url = rememberPicked(file);
  const length = await probeAudioLength(url, AUDIO_PROBE_MS);
  const window = trackWindowAt(duration, at, length);
  return window ? pickedTrack(file.name, url, window) : null;
}

export function clipRanges(ranges: SavedAudio["ranges"], length: number): VolumeRangeDraft[] {
  const out: VolumeRangeDraft[] = [];
  for (const range of ranges ?? []) {
    const start = clamp(range.startSeconds, 0, length);
    const end = clamp(range.endSeconds, 0, length);
    if (end - start > 1e-6) out.push({ uid: prefixedUid("rng"), startSeconds: start, endSeconds: end, volume: clamp(range.volume, 0, 1) });
  }
  return out.sort((a, b) => a.startSeconds - b.startSeconds);
}

/** A saved audio placed at `at`; null when it does not fit. */
export function savedTrack(saved: SavedAudio, duration: number, at: number, previewUrl: string | undefined): EditorAudioDraft | null {
  const window = trackWindowAt(duration, at, saved.durationSeconds ?? null);
  if (!window) return null;
  const ranges = clipRanges(saved.ranges, trackLength(window));
  return {
    uid: prefixedUid("au"),
    name: saved.name,
    ...window,
    volume: typeof saved.volume === "number" ? clamp(saved.volume, 0, 1) : DEFAULT_TRACK_VOLUME,
    ...(ranges.length > 0 ? { ranges } : {}),
    ...(previewUrl ? { previewUrl } : {}),
    savedFile: saved.file,
    ...(saved.accentColor ? { accentColor: saved.accentColor } : {}),
  };
}

/** A copy at the playhead with a new layer's window; null when there is no room. */
export function copyTrack(track: EditorAudioDraft, duration: number, at: number): EditorAudioDraft | null {
  const window = layerWindowAt(duration, at);
  if (!window) return null;
  const length = trackLength(window);
  const ranges = (track.ranges ?? []).filter((r) => r.startSeconds < length).map((r) => ({ ...r, uid: prefixedUid("rng"), endSeconds: Math.min(r.endSeconds, length) }));
  const { ranges: _old, ...rest } = track;
  return { ...rest, uid: prefixedUid("au"), ...window, ...(ranges.length > 0 ? { ranges } : {}) };
}

export const updateTrack = (tracks: readonly EditorAudioDraft[], uid: string, change: (track: EditorAudioDraft) => EditorAudioDraft): EditorAudioDraft[] =>
  tracks.map((track) => (track.uid === uid ? change(track) : track));

/** The start field: parsed text kept in [0, end - 0.5]; unchanged when it does not read. */
export function withStartText(track: EditorAudioDraft, text: string): EditorAudioDraft {
  const seconds = parseTimeMs(text);
  if (seconds === null || !Number.isFinite(seconds)) return track;
  return { ...track, startSeconds: clamp(seconds, 0, Math.max(0, track.endSeconds - MIN_WINDOW)) };
}

/** The end field: parsed text kept in [start + 0.5, duration]. */
export function withEndText(track: EditorAudioDraft, text: string, duration: number): EditorAudioDraft {
  const seconds = parseTimeMs(text);
  if (seconds === null || !Number.isFinite(seconds)) return track;
  return { ...track, endSeconds: clamp(seconds, track.startSeconds + MIN_WINDOW, Math.max(track.startSeconds + MIN_WINDOW, duration)) };
}

/** A bar dragged on the lane: moved whole, or one edge, at least 0.5 s, snapping with the magnet. */
export function dragTrackBar<T extends TimeWindow>(
  bar: T,
  part: "body" | "start" | "end",
  time: number,
  others: readonly TimeWindow[],
  duration: number,
  pxPerSecond: number,
  magnet: boolean,
): T {
  if (part === "body") return { ...bar, ...dragBar(bar, time, others, duration, pxPerSecond, magnet) };
  const targets = [0, duration, ...others.flatMap((o) => [o.startSeconds, o.endSeconds])];
  const snapped = snapTime(time, targets, pxPerSecond, magnet);
  if (part === "start") return { ...bar, startSeconds: clamp(snapped, 0, bar.endSeconds - MIN_WINDOW) };
  return { ...bar, endSeconds: clamp(snapped, bar.startSeconds + MIN_WINDOW, Math.max(duration, bar.startSeconds + MIN_WINDOW)) };
}

/** Several selected bars moved together by the same time, kept inside [0, duration]. */
export function moveBarGroup<T extends TimeWindow & { uid: string }>(bars: readonly T[], uids: ReadonlySet<string>, delta: number, duration: number): T[] {
  const moving = bars.filter((bar) => uids.has(bar.uid));
  if (moving.length === 0) return [];
  const low = Math.min(...moving.map((bar) => bar.startSeconds));
  const high = Math.max(...moving.map((bar) => bar.endSeconds));
  const shift = clamp(delta, -low, Math.max(-low, duration - high));
  return moving.map((bar) => ({ ...bar, startSeconds: bar.startSeconds + shift, endSeconds: bar.endSeconds + shift }));
}

/** One edge of every selected bar moved by the same time: each kept at least 0.5 s long and inside [0, duration]. */
export function resizeBarGroup<T extends TimeWindow & { uid: string }>(bars: readonly T[], uids: ReadonlySet<string>, edge: "start" | "end", delta: number, duration: number): T[] {
  const moving = bars.filter((bar) => uids.has(bar.uid));
  if (moving.length === 0) return [];
  const limits = moving.map((bar) =>
    edge === "start" ? [-bar.startSeconds, bar.endSeconds - MIN_WINDOW - bar.startSeconds] : [bar.startSeconds + MIN_WINDOW - bar.endSeconds, duration - bar.endSeconds],
  );
  const low = Math.max(...limits.map(([a]) => a!));
  const high = Math.min(...limits.map(([, b]) => b!));
  const shift = clamp(delta, Math.min(low, 0), Math.max(high, 0));
  return moving.map((bar) => (edge === "start" ? { ...bar, startSeconds: bar.startSeconds + shift } : { ...bar, endSeconds: bar.endSeconds + shift }));
}

/** The track's own ranges seen through the main-track helpers (times on the track). */
export const trackSound = (track: EditorAudioDraft): MainSound => ({ master: track.volume, ranges: track.ranges ?? [] });
export const withTrackSound = (track: EditorAudioDraft, sound: MainSound): EditorAudioDraft => {
  const { ranges: _old, ...rest } = track;
  return sound.ranges.length > 0 ? { ...rest, ranges: sound.ranges } : rest;
};

/** A silent range on the track's own lane at offset t; the track unchanged when there is no room. */
export function addTrackRangeAt(track: EditorAudioDraft, t: number): { track: EditorAudioDraft; uid: string | null } {
  const result = addRangeAt(trackSound(track), trackLength(track), t);
  return { track: withTrackSound(track, result.sound), uid: result.uid };
}

const plainRanges = (ranges: readonly VolumeRangeDraft[] | undefined) => (ranges ?? []).map(({ startSeconds, endSeconds, volume }) => ({ startSeconds, endSeconds, volume }));

/** The arguments of `save_audio` for a picked track; the file keeps its own extension. */
export const saveAudioArgs = (track: EditorAudioDraft, base64Data: string) => ({
  name: track.name.trim() || "Áudio",
  ext: track.ext ?? "mp3",
  volume: track.volume,
  ranges: track.ranges && track.ranges.length > 0 ? plainRanges(track.ranges) : null,
  accentColor: track.accentColor ?? null,
  base64Data,
});

/** The arguments of `update_audio` for the saved audio the track came from, or the missing-audio error. */
export function updateAudioArgs(track: EditorAudioDraft, saved: readonly SavedAudio[]): { error: string } | { id: string; name: string; volume: number; ranges: ReturnType<typeof plainRanges> | null; accentColor: string } {
  const found = saved.find((audio) => audio.file === track.savedFile);
  if (!found) return { error: MISSING_SAVED_AUDIO };
  return {
    id: found.id,
    name: track.name.trim() || "Áudio",
    volume: track.volume,
    ranges: track.ranges && track.ranges.length > 0 ? plainRanges(track.ranges) : null,
    accentColor: track.accentColor ?? "",
  };
}

export const audioCommands = {
  list: () => invoke<SavedAudio[]>("list_audios"),
  path: () => invoke<string>("get_audios_path"),
  save: (args: ReturnType<typeof saveAudioArgs>) => invoke<SavedAudio>("save_audio", args),
  update: (args: { id: string; name: string; volume: number; ranges: unknown; accentColor: string }) => invoke<void>("update_audio", args),
  stage: (ext: string, base64Data: string) => invoke<string>("stage_editor_file", { scope: "audio", ext, base64Data }),
};

/**
 * The job's audios: a saved track by its file, a picked one staged with its own extension;
 * a track with neither is left out. A staging failure stops the submit with its text.
 */
export async function audioRecordsForJob(tracks: readonly EditorAudioDraft[], readPreview: (track: EditorAudioDraft) => Promise<string>, stage: (ext: string, base64: string) => Promise<string>): Promise<EditorAudio[]> {
  const records: EditorAudio[] = [];
  for (const track of tracks) {
    const base = { startSeconds: track.startSeconds, endSeconds: track.endSeconds, volume: track.volume, ranges: plainRanges(track.ranges) };
    if (track.savedFile) records.push({ file: track.savedFile, ...base });
    else if (track.previewUrl) records.push({ file: "", ...base, ephemeralPath: await stage(track.ext ?? "mp3", await readPreview(track)) });
  }
  return records;
}

/** The tracks as the transcription plan hears them: a saved file, else the picked file's bytes. */
export async function planAudiosOf(tracks: readonly EditorAudioDraft[], readPreview: (url: string) => Promise<string>): Promise<{ file?: string | null; previewBase64?: string | null; startSeconds: number; endSeconds: number; volume: number; ranges: EditorAudio["ranges"] }[]> {
  const out = [];
  for (const track of tracks) {
    const base = { startSeconds: track.startSeconds, endSeconds: track.endSeconds, volume: track.volume, ranges: plainRanges(track.ranges) };
    if (track.savedFile) out.push({ file: track.savedFile, ...base });
    else if (track.previewUrl) {
      try {
        out.push({ previewBase64: await readPreview(track.previewUrl), ...base });
      } catch (error) {
        console.warn("[caption] track preview unreadable, skipping", error);
      }
    }
  }
  return out;
}

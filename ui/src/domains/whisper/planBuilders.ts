// Plans for the two places that caption an edit: the editor (from the edit job it holds) and an
// automation's caption recipe.
import { invoke } from "../../core/bridge";
import type { CaptionModelPrefs } from "../captions/prefs";
import { AUTOMATION_TRANSCRIPTION_DEFAULTS, transcriptionChoices } from "./choices";
import type { TimeRange } from "./model";
import type { ExtraSource, PlanSources, TranscriptionPlan } from "./plan";

const AUDIBLE = 0.01;
const SHORTEST_SOURCE = 0.05;

export interface VolumeRange {
  startSeconds: number;
  endSeconds: number;
  volume: number;
}

/** The parts of a region the plan reads. */
export interface PlanRegion {
  videoFile?: string | null;
  videoStart?: number | null;
  videoEnd?: number | null;
  videoVolume?: number | null;
  videoAudioRanges?: VolumeRange[];
}

export interface PlanScene {
  startSeconds: number;
  endSeconds: number;
  rows?: { regions: PlanRegion[] }[];
  regions?: PlanRegion[];
}

/** An added audio: saved ones have a file name; unsaved ones only their preview's bytes. */
export interface PlanAudio {
  file?: string | null;
  /** Base64 of the unsaved audio's preview (mp3). */
  previewBase64?: string | null;
  startSeconds: number;
  endSeconds: number;
  volume?: number;
  ranges?: VolumeRange[];
}

/** The edit job as the editor holds it, as far as its sound goes. */
export interface PlanEditorJob {
  keyframes: PlanScene[];
  audios?: PlanAudio[];
  audioRanges?: VolumeRange[];
  audioMasterVolume?: number;
}

const mutedRanges = (ranges: VolumeRange[] | undefined, shift = 0): TimeRange[] =>
  (ranges ?? [])
    .filter((range) => range.volume < AUDIBLE)
    .map((range) => ({ start: Math.max(0, range.startSeconds + shift), end: Math.max(0, range.endSeconds + shift) }));

const sceneRegions = (scene: PlanScene): PlanRegion[] => (scene.rows ? scene.rows.flatMap((row) => row.regions) : (scene.regions ?? []));

async function regionSource(region: PlanRegion, sceneStart: number, length: number): Promise<ExtraSource | null> {
  if (!region.videoFile || (region.videoVolume ?? 1) < AUDIBLE) return null;
  let path: string;
  try {
    path = await invoke<string>("region_video_path", { file: region.videoFile });
  } catch (error) {
    console.warn("[caption] region video unavailable, skipping", error);
    return null;
  }
  const inStart = Math.max(0, region.videoStart ?? 0);
  const inEnd = region.videoEnd != null && region.videoEnd > inStart ? region.videoEnd : inStart + length;
  return {
    path,
    durationSeconds: Math.max(SHORTEST_SOURCE, inEnd - inStart),
    inStart,
    inEnd,
    outputStart: sceneStart,
    outputDur: length,
    muted: mutedRanges(region.videoAudioRanges, -inStart),
  };
}

async function audioPath(audio: PlanAudio): Promise<string | null> {
  try {
    if (audio.file) return await invoke<string>("audio_file_path", { file: audio.file });
    if (audio.previewBase64) return await invoke<string>("stage_editor_file", { scope: "audio", ext: "mp3", base64Data: audio.previewBase64 });
  } catch (error) {
    console.warn("[caption] audio unavailable, skipping", error);
  }
  return null;
}

async function audioSource(audio: PlanAudio): Promise<ExtraSource | null> {
  if ((audio.volume ?? 1) < AUDIBLE) return null;
  const path = await audioPath(audio);
  if (path === null) return null;
  const length = Math.max(SHORTEST_SOURCE, audio.endSeconds - audio.startSeconds);
  return { path, durationSeconds: length, inStart: 0, inEnd: length, outputStart: audio.startSeconds, outputDur: length, muted: mutedRanges(audio.ranges) };
}

/** The heard sources of an edit; scenes follow each other on the output timeline. */
export async function editorPlanSources(job: PlanEditorJob): Promise<PlanSources> {
  const extraSources: ExtraSource[] = [];
  let sceneStart = 0;
  for (const scene of job.keyframes) {
    const length = Math.max(0, scene.endSeconds - scene.startSeconds);
    for (const region of sceneRegions(scene)) {
      const source = await regionSource(region, sceneStart, length);
      if (source) extraSources.push(source);
    }
    sceneStart += length;
  }
  for (const audio of job.audios ?? []) {
    const source = await audioSource(audio);
    if (source) extraSources.push(source);
  }
  return {
    mainSkip: (job.audioMasterVolume ?? 1) < AUDIBLE,
    mainMutedRanges: mutedRanges(job.audioRanges),
    extraSources,
  };
}

/** The caption panel's builder for the editor: nothing while no edit job is held. */
export function editorPlanBuilder(job: PlanEditorJob | null | undefined): () => Promise<PlanSources | null> {
  return async () => (job ? editorPlanSources(job) : null);
}

/** An automation's caption recipe: the edit's own source only, under the saved caption preferences. */
export function automationCaptionPlan(prefs: CaptionModelPrefs, source: { sourceRel: string; durationSeconds: number }): TranscriptionPlan {
  const choices = transcriptionChoices(prefs, AUTOMATION_TRANSCRIPTION_DEFAULTS);
  return {
    mainSkip: false,
    mainMutedRanges: [],
    extraSources: [],
    model: choices.model,
    language: prefs.language || "auto",
    useGpu: choices.accel === "gpu",
    resourceUsage: choices.resourceUsage,
    vad: false,
    wordTimestamps: true,
    sourceRel: source.sourceRel,
    durationSeconds: source.durationSeconds,
  };
}

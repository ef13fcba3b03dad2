// The checks before an edit is queued and the arguments of "start_editor".
import type { EditorOptions } from "../library/hooks";
import { soundForJob, type MainSound } from "./sound";
import { allRegions, type EditorOverlay, type EditorRegion, type EditorRegionDraft, type EditorSceneDraft, type OutputMode, type SceneTransition } from "./scenes";

export type SubmitProblem =
  | { key: "editor.errors.nameRequired" }
  | { key: "editor.errors.noSource" }
  | { key: "editor.errors.noKeyframes" }
  | { key: "editor.errors.tooShort" | "editor.errors.noRegions" | "editor.errors.regionTooSmall"; n: number };

/** The first reason the edit cannot be queued, in the order the user is told; null when it can. */
export function submitProblem(name: string, sourceRel: string | null | undefined, scenes: readonly EditorSceneDraft[]): SubmitProblem | null {
  if (name.trim() === "") return { key: "editor.errors.nameRequired" };
  if (!sourceRel) return { key: "editor.errors.noSource" };
  if (scenes.length === 0) return { key: "editor.errors.noKeyframes" };
  for (let i = 0; i < scenes.length; i += 1) {
    const scene = scenes[i]!;
    const n = i + 1;
    if (scene.endSeconds - scene.startSeconds < 0.01) return { key: "editor.errors.tooShort", n };
    const regions = allRegions(scene);
    if (regions.length === 0) return { key: "editor.errors.noRegions", n };
    if (regions.some((r) => r.width < 0.05 || r.height < 0.05)) return { key: "editor.errors.regionTooSmall", n };
  }
  return null;
}

export interface EditorKeyframeRaw {
  startSeconds: number;
  endSeconds: number;
  rows: { weight: number; regions: EditorRegion[] }[];
  overlay: EditorOverlay | null;
  sceneTransition?: SceneTransition;
}

/** What the core reads of a region: no uid, no display-only fields. */
export function regionForJob(region: EditorRegionDraft): EditorRegion {
  const { uid: _uid, videoUrl: _url, videoName: _name, ...rest } = region;
  return rest;
}

/** One keyframe per scene, shifted onto the source file's time; names and colours stay in the editor. */
export function keyframesOf(scenes: readonly EditorSceneDraft[], trimStart: number): EditorKeyframeRaw[] {
  return scenes.map((scene) => ({
    startSeconds: scene.startSeconds + trimStart,
    endSeconds: scene.endSeconds + trimStart,
    rows: scene.rows.map((row) => ({ weight: row.weight, regions: row.regions.map(regionForJob) })),
    overlay: scene.overlay ?? null,
    ...(scene.sceneTransition ? { sceneTransition: scene.sceneTransition } : {}),
  }));
}

export interface EditorJobInput {
  name: string;
  sourceRel: string;
  scenes: readonly EditorSceneDraft[];
  trimStart: number;
  outputMode: OutputMode;
  /** The main track's volume ranges and master volume; none and 1 when absent. */
  sound?: MainSound;
}

export interface EditorJobArgs {
  title: string;
  sourceRel: string;
  keyframes: EditorKeyframeRaw[];
  options: Required<EditorOptions>;
}

/**
 * The arguments of `start_editor`. Layers, added audio tracks, captions and chat boxes have no editor
 * yet, so their parts of the job stay empty.
 */
export function buildEditorJob(input: EditorJobInput): EditorJobArgs {
  return {
    title: input.name.trim(),
    sourceRel: input.sourceRel,
    keyframes: keyframesOf(input.scenes, input.trimStart),
    options: {
      assets: [],
      audios: [],
      ...soundForJob(input.sound ?? { master: 1, ranges: [] }),
      preserveOriginal: input.outputMode === "original",
      captionRecipe: null,
      chatPending: false,
      chatChannels: [],
    },
  };
}

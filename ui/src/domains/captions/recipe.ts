// The caption recipe an edit is queued with: the caption job, the output size and, when the
// transcription is left to the render, the plan the caption worker runs.
import type { CaptionRecipe } from "../captionFrames/model";
import type { ResourceUsage, TranscriptResult } from "../whisper/model";
import type { PlanSources, TranscriptionPlan } from "../whisper/plan";
import type { CaptionPositionKey } from "./keys";
import { captionJobStyle, type CaptionEditorStyle } from "./style";

export const CAPTION_PLAN_FAILED =
  "A legenda está ativa, mas não foi possível preparar a transcrição. Confira a engine, o modelo e o idioma na aba Legenda, ou remova a legenda para renderizar sem ela.";

/** What `start_editor` carries as captionRecipe and `get_caption_recipe` answers. */
export interface EditorCaptionRecipe {
  recipe: CaptionRecipe;
  width: number;
  height: number;
  transcribePlan?: TranscriptionPlan;
}

export function buildCaptionJob(segments: TranscriptResult["segments"], style: CaptionEditorStyle, keys: readonly CaptionPositionKey[]): CaptionRecipe {
  return {
    segments,
    style: captionJobStyle(style),
    keyframes: keys.map((key) => ({ time: key.time, x: key.x, y: key.y })),
    wordsPerChunk: style.wordsPerChunk,
    maxLines: style.maxLines,
    highlight: style.highlight,
  };
}

export interface CaptionRecipeInput {
  /** The output size; null while unknown (the original size before the video is read). */
  output: { width: number; height: number } | null;
  transcript: TranscriptResult | null;
  transcribeOnRender: boolean;
  /** A language is chosen and the engine and chosen model are installed. */
  active: boolean;
  source: { sourceRel: string; durationSeconds: number; startSeconds?: number | null; endSeconds?: number | null } | null;
  /** The heard sources of the edit; may throw or answer nothing. */
  planSources: () => Promise<PlanSources | null | undefined>;
  options: { model: string; language: string; useGpu: boolean; resourceUsage: ResourceUsage };
  style: CaptionEditorStyle;
  keys: readonly CaptionPositionKey[];
}

/** Whether the edit should carry captions: then a missing recipe stops the submit. */
export const captionsExpected = (input: Pick<CaptionRecipeInput, "transcript" | "transcribeOnRender" | "active">): boolean =>
  input.transcript !== null || (input.transcribeOnRender && input.active);

export async function buildCaptionRecipe(input: CaptionRecipeInput): Promise<EditorCaptionRecipe | null> {
  const { output } = input;
  if (!output || !(output.width > 0) || !(output.height > 0)) return null;
  const { width, height } = output;
  if (input.transcript) return { recipe: buildCaptionJob(input.transcript.segments, input.style, input.keys), width, height };
  if (!input.transcribeOnRender || !input.active || !input.source) return null;
  let sources: PlanSources | null | undefined;
  try {
    sources = await input.planSources();
  } catch (error) {
    console.error("[caption] plan builder failed", error);
    return null;
  }
  if (!sources || (sources.mainSkip && sources.extraSources.length === 0)) return null;
  const { source } = input;
  return {
    recipe: buildCaptionJob([], input.style, input.keys),
    width,
    height,
    transcribePlan: {
      ...sources,
      ...input.options,
      vad: false,
      wordTimestamps: true,
      sourceRel: source.sourceRel,
      durationSeconds: source.durationSeconds,
      startSeconds: source.startSeconds ?? null,
      endSeconds: source.endSeconds ?? null,
    },
  };
}

/** The submit's caption step: the recipe to send, or the refusal when captions are expected but none came out. */
export async function captionRecipeForSubmit(input: CaptionRecipeInput): Promise<{ recipe: EditorCaptionRecipe | null } | { error: string }> {
  const recipe = await buildCaptionRecipe(input);
  if (!recipe && captionsExpected(input)) return { error: CAPTION_PLAN_FAILED };
  return { recipe };
}

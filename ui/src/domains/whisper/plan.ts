// The transcription plan of an edit: each audible source transcribed on its own, muted words dropped,
// the words of every extra source moved onto the output timeline (repeated while the source loops),
// and everything joined into one transcript.
import type { ResourceUsage, TimeRange, TranscribeOptions, TranscriptResult, TranscriptSegment, TranscriptWord } from "./model";

export interface ExtraSource {
  /** Absolute file path. */
  path: string;
  durationSeconds: number;
  /** The part of the file that is heard, seconds of the file. */
  inStart: number;
  inEnd: number;
  /** Where and how long it plays on the output. */
  outputStart: number;
  outputDur: number;
  /** Silent stretches, seconds from inStart. */
  muted: TimeRange[];
}

/** What a plan builder gives: which sources are heard. */
export interface PlanSources {
  mainSkip: boolean;
  mainMutedRanges: TimeRange[];
  extraSources: ExtraSource[];
}

export const EMPTY_PLAN_SOURCES: PlanSources = { mainSkip: false, mainMutedRanges: [], extraSources: [] };

export interface TranscriptionPlan extends PlanSources {
  model: string;
  language: string;
  useGpu: boolean;
  resourceUsage: ResourceUsage;
  vad: boolean;
  wordTimestamps: boolean;
  sourceRel: string;
  durationSeconds?: number;
  startSeconds?: number | null;
  endSeconds?: number | null;
}

export type Transcribe = (options: TranscribeOptions) => Promise<TranscriptResult>;

const LOOP_LIMIT = 500;
const SHORTEST_SPAN = 0.05;

const middle = (span: { start: number; end: number }) => (span.start + span.end) / 2;
const within = (point: number, range: TimeRange) => range.start <= point && point < range.end;

/** Keeps the words that `keep` accepts; a segment left without words goes. */
function keepWords(segments: TranscriptSegment[], keep: (word: { start: number; end: number }) => boolean): TranscriptSegment[] {
  const out: TranscriptSegment[] = [];
  for (const segment of segments) {
    // A segment without word times stands or falls as a whole.
    if (segment.words.length === 0) {
      if (keep(segment)) out.push(segment);
      continue;
    }
    const words = segment.words.filter(keep);
    const first = words[0];
    const last = words[words.length - 1];
    if (!first || !last) continue;
    if (words.length === segment.words.length) {
      out.push(segment);
      continue;
    }
    const text = words.map((word) => word.text).join(" ").trim();
    out.push({ start: first.start, end: last.end, text: text || segment.text, words });
  }
  return out;
}

export function dropMutedWords(segments: TranscriptSegment[], muted: TimeRange[]): TranscriptSegment[] {
  if (muted.length === 0) return segments;
  return keepWords(segments, (word) => !muted.some((range) => within(middle(word), range)));
}

export function keepWindow(segments: TranscriptSegment[], window: TimeRange): TranscriptSegment[] {
  return keepWords(segments, (word) => within(middle(word), window));
}

export function shiftSegments(segments: TranscriptSegment[], offset: number): TranscriptSegment[] {
  const shift = (word: TranscriptWord): TranscriptWord => ({ ...word, start: word.start + offset, end: word.end + offset });
  return segments.map((segment) => ({ ...shift(segment), words: segment.words.map(shift) }));
}

/** The segments of one extra source on the output timeline. */
export function placeExtraSource(segments: TranscriptSegment[], source: ExtraSource): TranscriptSegment[] {
  const heard = dropMutedWords(segments, source.muted);
  const window = { start: source.outputStart, end: source.outputStart + source.outputDur };
  const span = Math.max(source.inEnd - source.inStart, 0);
  if (span <= SHORTEST_SPAN || heard.length === 0) return keepWindow(shiftSegments(heard, source.outputStart), window);
  const placed: TranscriptSegment[] = [];
  for (let round = 0, s = 0; s < source.outputDur - SHORTEST_SPAN && round < LOOP_LIMIT; round++, s += span) {
    placed.push(...keepWindow(shiftSegments(heard, source.outputStart + s), window));
  }
  return placed;
}

/** Runs the plan one transcription after another; `cancelled` is asked before each extra source. */
export async function runCaptionTranscription(transcribe: Transcribe, plan: TranscriptionPlan, cancelled: () => boolean): Promise<TranscriptResult> {
  let language = plan.language;
  let durationSeconds = plan.durationSeconds ?? 0;
  const segments: TranscriptSegment[] = [];
  const shared = {
    model: plan.model,
    language: plan.language,
    wordTimestamps: plan.wordTimestamps,
    useGpu: plan.useGpu,
    resourceUsage: plan.resourceUsage,
    vad: plan.vad,
  };
  if (!plan.mainSkip) {
    const main = await transcribe({
      ...shared,
      sourceRel: plan.sourceRel,
      durationSeconds: plan.durationSeconds ?? 0,
      startSeconds: plan.startSeconds ?? null,
      endSeconds: plan.endSeconds ?? null,
    });
    language = main.language || plan.language;
    durationSeconds = main.durationSeconds;
    segments.push(...dropMutedWords(main.segments, plan.mainMutedRanges));
  }
  for (const source of plan.extraSources) {
    if (cancelled()) break;
    let answer: TranscriptResult;
    try {
      answer = await transcribe({
        ...shared,
        sourceRel: source.path,
        durationSeconds: source.durationSeconds,
        startSeconds: source.inStart,
        endSeconds: source.inEnd,
      });
    } catch (error) {
      console.warn("[caption] source transcription failed, skipping", error);
      continue;
    }
    segments.push(...placeExtraSource(answer.segments, source));
  }
  segments.sort((a, b) => a.start - b.start);
  return { language, durationSeconds, segments };
}
